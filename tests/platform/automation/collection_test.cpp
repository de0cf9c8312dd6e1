/*
 * Builds small keyed collections of named elements and checks lookup, insertion and removal
 * against expected names, counts and error numbers. Most tests start from the same three-element
 * collection, in which the middle element has no key, so positions and keys can be told apart.
 * Failures are read as numbers through errorOf, and the order of the elements is compared as a
 * list of names, which shows that a refused call left the collection as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/regional.hpp"
#include "wcorvelin/collection.hpp"

using namespace wcv;
using wcv::test::errorOf;

namespace {

struct Elem {
    std::string name;
};
using Col = KeyedCollection<Elem>;

std::shared_ptr<Elem> mk(std::string n) { return std::make_shared<Elem>(Elem{std::move(n)}); }

std::vector<std::string> names(const Col& c) {
    std::vector<std::string> out;
    for (const auto& e : c) out.push_back(e->name);
    return out;
}

// a (key "Alpha"), b (no key), c (key "Gamma")
Col abc() {
    Col c;
    c.Add(mk("a"), "Alpha");
    // Added without a key, so this element can be reached by position 2 but by no key.
    c.Add(mk("b"));
    c.Add(mk("c"), "Gamma");
    return c;
}

} // namespace

TEST(KeyedCollection, NewCollectionIsEmpty) {
    Col c;
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(errorOf([&] { (void)c.Item(1); }), 9);
    EXPECT_TRUE(names(c).empty());
}

TEST(KeyedCollection, PositionsAreOneBasedAndKeysIgnoreCase) {
    Col c = abc();
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(1)->name, "a");
    EXPECT_EQ(c.Item(3)->name, "c");
    EXPECT_EQ(c.Item("alpha")->name, "a");
    EXPECT_EQ(c.Item("GAMMA")->name, "c");
    // A numeric Variant is a position whatever its numeric type, so 2.0 picks the second element;
    // a text Variant is a key.
    EXPECT_EQ(c.Item(Variant(2.0))->name, "b");
    EXPECT_EQ(c.Item(Variant(std::int16_t(1)))->name, "a");
    EXPECT_EQ(c.Item(Variant("Gamma"))->name, "c");
    // Accented capitals fold too.
    Col u;
    u.Add(mk("x"), "ÁGUA");
    EXPECT_EQ(u.Item("água")->name, "x");
}

TEST(KeyedCollection, ElementsAreTheVeryObjectsAdded) {
    Col c;
    auto e = mk("one");
    auto added = c.Add(e, "k");
    // Nothing is read from this loop: its hundred keyless elements only force growth between the
    // first Add and the pointer checks below.
    for (int i = 0; i < 100; ++i) c.Add(mk("more")); // storage grows; handed-out references stay valid
    EXPECT_EQ(added.get(), e.get());
    EXPECT_EQ(c.Item("K").get(), e.get());
    c.Item(1)->name = "changed";
    EXPECT_EQ(e->name, "changed");
    // The same object may stand at two positions.
    c.Add(e);
    EXPECT_EQ(c.Item(c.Count()).get(), e.get());
}

TEST(KeyedCollection, BadIndexMissingKeyAndDuplicateRaiseAndChangeNothing) {
    // With three elements the valid positions are 1 to 3, so 0, 4 and -1 give 9. A text that
    // matches no key gives 5, and the empty text counts as such a text.
    struct Case { const char* what; Variant index; int err; } cases[] = {
        {"position 0", Variant(0), 9},       {"position past the end", Variant(4), 9},
        {"negative position", Variant(-1), 9}, {"missing key", Variant("Beta"), 5},
        {"empty key", Variant(""), 5},       {"Null", Variant(Null), 94},
        {"array", Variant(VariantArray{}), 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new collection for each case, so that a Remove that wrongly succeeds cannot spoil the
        // cases after it.
        Col col = abc();
        EXPECT_EQ(errorOf([&] { (void)col.Item(c.index); }), c.err);
        EXPECT_EQ(errorOf([&] { col.Remove(c.index); }), c.err);
        EXPECT_EQ(names(col), (std::vector<std::string>{"a", "b", "c"}));
    }
    Col col = abc();
    // Keys are compared without regard to case, so "ALPHA" collides with the stored "Alpha"; the
    // refused element must not be appended either.
    EXPECT_EQ(errorOf([&] { col.Add(mk("dup"), "ALPHA"); }), 457);
    EXPECT_EQ(errorOf([&] { col.Add(mk("dup"), "gamma"); }), 457);
    EXPECT_EQ(col.Count(), 3);
    EXPECT_EQ(col.Item("Alpha")->name, "a");
    EXPECT_EQ(names(col), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(KeyedCollection, RemoveByPositionOrKeyClosesTheGap) {
    Col c = abc();
    c.Remove(Variant(1));
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(1)->name, "b");
    EXPECT_EQ(errorOf([&] { (void)c.Item("Alpha"); }), 5); // the key went with its element
    c.Add(mk("a2"), "alpha");                                // and may be used again
    c.Remove(Variant("GAMMA"));
    // After the first removal the order is b, c; a2 goes to the end, giving b, c, a2, and removing
    // c by its key leaves b, a2.
    EXPECT_EQ(names(c), (std::vector<std::string>{"b", "a2"}));
    // The last position goes first, so position 1 still names b on the next line.
    c.Remove(Variant(2));
    c.Remove(Variant(1));
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(errorOf([&] { c.Remove(Variant(1)); }), 9);
}
