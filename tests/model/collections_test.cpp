/*
 * Tests the five collection classes of the model, first through their C++ interface and then
 * through dispatch by member name. Small trait structs give each class a uniform add, so one typed
 * suite can run the shared rules for position, key, removal and bridging on all five. A second
 * suite, run once per class name, compares the published metadata with a fixed table and then uses
 * that same metadata to build the arguments for Add. The closing tests cover what differs between
 * classes: objects kept by reference, members Add leaves alone, refused objects and the error
 * triple that belongs to the collection itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "wcorvelin/model.hpp"

using namespace wcv;

namespace {

// Turns a thrown AutomationError into its number so that failures can be compared as plain values.
// A result of 0 means that nothing was thrown. An exception of another type is not caught here and
// fails the test that made the call.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

// How each collection makes and adds an element through its own Add.
struct ItemsT {
    using C = cItems;
    // The tax and the movement reference are real objects and the rest is mostly blank, because
    // the shared tests look at identity, order and key and not at member values.
    static auto add(C& c, std::string_view key) {
        return c.Add("P", "Name", "", {}, {}, "UN", {}, std::make_shared<cTax>(), {}, {}, "", {}, 0,
                     std::make_shared<cItemReference>(), "", false, 0, "", key);
    }
};
struct InvoicesT {
    using C = cInvoices;
    static auto add(C& c, std::string_view key) {
        return c.Add("2024-01-01", "", "", "", {}, "", "", "", std::make_shared<cClient>(), std::make_shared<cItems>(),
                     false, 0, "", "", "", "", "", "", {}, {}, {}, {}, {}, "", key);
    }
};
struct TablesT {
    using C = cTables;
    static auto add(C& c, std::string_view key) { return c.Add("1", "One", key); }
};
struct EquivalentT {
    using C = cEquivalentItemsCOL;
    // The cItem passed here becomes the base item of a new element. What comes back is that
    // element, so the shared tests compare elements and never the cItem.
    static auto add(C& c, std::string_view key) { return c.Add(std::make_shared<cItem>(), key); }
};
struct ReferencesT {
    using C = cItemReferences;
    static auto add(C& c, std::string_view key) {
        return c.Add("s", "", "g", "", "r", "", "m", "", "c", "", "z", "", "l", "", "f", "", "k", key);
    }
};

// The fixture holds no state. TypeParam is one of the trait structs, and each test makes its own
// collection, so nothing carries over between tests or classes.
template <class T> class Collection : public ::testing::Test {};
using AllCollections = ::testing::Types<ItemsT, InvoicesT, TablesT, EquivalentT, ReferencesT>;
TYPED_TEST_SUITE(Collection, AllCollections);

TYPED_TEST(Collection, NewCollectionIsEmpty) {
    typename TypeParam::C c;
    EXPECT_EQ(c.Count(), 0);
    // Positions count from 1, so even the first position is out of range while the collection is
    // empty.
    EXPECT_EQ(errorOf([&] { (void)c.Item(1); }), err::SubscriptOutOfRange);
    EXPECT_EQ(c.begin(), c.end());
    EXPECT_TRUE(c.classInfo().elements(c).empty());
}

TYPED_TEST(Collection, AddsInOrderByPositionAndKey) {
    typename TypeParam::C c;
    // An empty key adds the element without a usable key; it is then reached by position, while
    // the second element answers to both position 2 and its key.
    auto a = TypeParam::add(c, "");
    auto b = TypeParam::add(c, "Key");
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(1), a);
    EXPECT_EQ(c.Item(2), b);
    // The key was added as "Key" and is found as "key": lookup ignores case.
    EXPECT_EQ(c.Item("key"), b);
    EXPECT_EQ(c.Item(Variant(2.0)), b); // any number selects by position
    std::vector<std::shared_ptr<AutoObject>> walked;
    for (const auto& e : c) walked.push_back(e);
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked[0], a);
    EXPECT_EQ(walked[1], b);
}

TYPED_TEST(Collection, DuplicateKeyInOtherCaseFailsAndAddsNothing) {
    typename TypeParam::C c;
    TypeParam::add(c, "abc");
    // "ABC" collides with "abc" because keys are compared without regard to case. The count
    // checked next shows that the refused element was not left behind at position 2.
    EXPECT_EQ(errorOf([&] { TypeParam::add(c, "ABC"); }), err::DuplicateKey);
    EXPECT_EQ(c.Count(), 1);
}

TYPED_TEST(Collection, BadPositionOrKeyFailsAndChangesNothing) {
    typename TypeParam::C c;
    TypeParam::add(c, "a");
    // With one element, 1 is the sole valid position, so 0, 2 and -1 fall just outside it. Text is
    // taken as a key, even when empty, and an unknown key gives a different error from a bad
    // position. Null is refused as an index with an error of its own.
    struct Case { Variant index; int error; } cases[] = {
        {Variant(std::int32_t{0}), err::SubscriptOutOfRange},
        {Variant(std::int32_t{2}), err::SubscriptOutOfRange},
        {Variant(std::int32_t{-1}), err::SubscriptOutOfRange},
        {Variant("b"), err::InvalidCall},
        {Variant(""), err::InvalidCall},
        {Variant(Null), err::InvalidUseOfNull},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(errorOf([&] { (void)c.Item(k.index); }), k.error) << k.index.toString();
        // Remove must refuse the same indexes with the same errors as Item, and the count after
        // the loop proves that none of the failed calls took the element away.
        EXPECT_EQ(errorOf([&] { c.Remove(k.index); }), k.error);
    }
    EXPECT_EQ(c.Count(), 1);
}

TYPED_TEST(Collection, RemoveClosesTheGap) {
    typename TypeParam::C c;
    auto a = TypeParam::add(c, "a");
    auto b = TypeParam::add(c, "b");
    auto d = TypeParam::add(c, "d");
    // Removing position 1 from a, b, d leaves b, d, so b moves from position 2 to 1. Removing "D"
    // afterwards shows that a key stays with its element when positions shift.
    c.Remove(Variant(std::int32_t{1}));
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(1), b);
    c.Remove(Variant("D"));
    EXPECT_EQ(c.Count(), 1);
    EXPECT_EQ(c.Item(1), b);
    // A count of 1 means the local pointer is the last owner, so Remove must drop every reference
    // the collection held, including one kept for key lookup.
    EXPECT_EQ(a.use_count(), 1); // lives on where others hold it
}

TYPED_TEST(Collection, DispatchReachesItemCountRemove) {
    typename TypeParam::C c;
    auto a = TypeParam::add(c, "x");
    std::vector<Variant> args{Variant("X")};
    EXPECT_EQ(invokeMethod(c, "Item", args).toObject(), a);
    EXPECT_EQ(getProperty(c, "Count").toInt32(), 1);
    // A 16-bit number is a position just like the 32-bit and floating-point numbers used
    // elsewhere, so dispatch must not depend on the width the caller sends.
    args = {Variant(std::int16_t{1})};
    invokeMethod(c, "Remove", args);
    EXPECT_EQ(c.Count(), 0);
}

TYPED_TEST(Collection, BuiltFromElementsForTheBridge) {
    typename TypeParam::C c;
    const ClassInfo& ci = c.classInfo();
    ASSERT_TRUE(ci.isCollection());
    // The element is made from the class name in the metadata and handed to append, with no
    // compile-time knowledge of its type. That is why elementClass has to name a class that
    // createObject can make.
    ObjectRef e = createObject(ci.elementClass);
    ci.append(c, e);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_EQ(ci.elements(c).at(0), e);
    // cClient is not the element class of any of the five collections, so this one wrong object
    // serves them all. A wrong class and a missing object give different errors, and neither
    // changes the count.
    EXPECT_EQ(errorOf([&] { ci.append(c, std::make_shared<cClient>()); }), err::TypeMismatch);
    EXPECT_EQ(errorOf([&] { ci.append(c, nullptr); }), err::ObjectRequired);
    EXPECT_EQ(c.Count(), 1);
}

// ---------------------------------------------------------------------------
// Published method lists and argument mapping
// ---------------------------------------------------------------------------

struct Published {
    // These lists are compared as whole vectors, so order counts as well as spelling: moving a
    // member in the metadata fails the test even if the set of names is the same.
    std::vector<std::string> methods;
    std::vector<std::string> properties;
    std::vector<std::string> addArgs;
    std::string elementClass;
};

// The expected metadata by class name. The names are matched letter for letter, including AddOject
// on cInvoices, and cEquivalentItemsCOL is listed with no method for adding an existing object.
// The table is built on first use and lives on, so the returned reference stays valid.
const std::map<std::string, Published>& published() {
    static const std::vector<std::string> itemArgs = {
        "Id", "ProductName", "ProductDescription", "UnitPrice", "Quantity", "Unit", "Discount", "Tax",
        "CurrentStock", "Tax_Duties", "ProductNotes", "Weight", "Reference", "Reference_Mov", "Line_Note",
        "int_Error", "int_ErrorCode", "int_ErrorDesc", "sKey"};
    static const std::map<std::string, Published> m = {
        {"cItems", {{"Add", "AddObject", "Item", "Remove"}, {"Count"}, itemArgs, "cItem"}},
        {"cInvoices",
         {{"Add", "AddOject", "Item", "Remove"},
          {"Count"},
          {"IDate", "DueDate", "Reference", "Observations", "Retention", "TaxExemption", "SequenceID",
           "ManualSequenceNumber", "Client", "Items", "int_Error", "int_ErrorCode", "int_ErrorDesc", "sequence_number",
           "typee", "archived", "Status", "Id", "Total", "taxes", "before_taxes", "Discount", "sum_valorIliq",
           "PaymentMechanism", "sKey"},
          "cInvoice"}},
        {"cTables", {{"Add", "AddObject", "Item", "Remove"}, {"Count"}, {"Code", "Description", "sKey"}, "cTable"}},
        {"cEquivalentItemsCOL",
         {{"Add", "Item", "Remove"},
          {"int_ErrorDesc", "int_ErrorCode", "int_Error", "Count"},
          {"BaseItem", "sKey"},
          "cEquivalentItems"}},
        {"cItemReferences",
         {{"Add", "AddObject", "Item", "Remove"},
          {"int_ErrorDesc", "int_ErrorCode", "int_Error", "Count"},
          {"Season", "Season_Desc", "Gender", "Gender_Desc", "Reference", "Reference_Desc", "Model", "Model_Desc",
           "Color", "Color_Desc", "Size", "Size_Desc", "Length", "Length_Desc", "Supplier", "Supplier_Desc",
           "ReferenceKey", "sKey"},
          "cItemReference"}},
    };
    return m;
}

class CollectionClass : public ::testing::TestWithParam<std::string> {};

TEST_P(CollectionClass, PublishesItsMembersInOrder) {
    const Published& want = published().at(GetParam());
    ObjectRef c = createObject(GetParam());
    const ClassInfo& ci = c->classInfo();
    std::vector<std::string> methods, properties, addArgs;
    for (const auto& m : ci.methods) methods.push_back(m.name);
    for (const auto& p : ci.properties) properties.push_back(p.name);
    EXPECT_EQ(methods, want.methods);
    EXPECT_EQ(properties, want.properties);
    for (const auto& p : ci.findMethod("Add")->params) {
        addArgs.push_back(p.name);
        // Every argument of Add is published as by reference, and sKey is the one that may be left
        // out.
        EXPECT_TRUE(p.byRef) << p.name;
        EXPECT_EQ(p.optional, p.name == "sKey") << p.name;
    }
    EXPECT_EQ(addArgs, want.addArgs);
    EXPECT_EQ(ci.elementClass, want.elementClass);
    ASSERT_TRUE(ci.findMethod("Item"));
    EXPECT_EQ(ci.findMethod("Item")->params.at(0).name, "vntIndexKey");
}

// Add through dispatch with a distinct value per argument: each argument must
// land in the element member of the same name (objects by reference).
TEST_P(CollectionClass, AddWritesEachArgumentIntoItsMember) {
    ObjectRef c = createObject(GetParam());
    const MethodInfo* add = c->classInfo().findMethod("Add");
    std::vector<Variant> args;
    int seed = 1;
    for (const auto& p : add->params) {
        // Stopping at the key keeps args limited to values that have a member to land in. The key
        // is appended later, after the copy is taken.
        if (p.name == "sKey") break;
        switch (p.kind) {
        case ValueKind::String: args.emplace_back("v" + std::to_string(seed)); break;
        // The seed goes up by one per argument, so two swapped arguments of the same kind give
        // different values: the fourth argument of cItems, UnitPrice, gets raw 444, which is
        // 0.0444. Booleans are the exception, since each is simply true, which still differs from
        // the default.
        case ValueKind::Currency: args.emplace_back(Currency::fromRaw(seed * 111)); break;
        case ValueKind::Integer: args.emplace_back(static_cast<std::int16_t>(seed)); break;
        case ValueKind::Long: args.emplace_back(static_cast<std::int32_t>(seed * 1000)); break;
        case ValueKind::Boolean: args.emplace_back(true); break;
        case ValueKind::Object: args.emplace_back(createObject(p.objectClass)); break;
        // A parameter of a kind not handled above stops the test, because skipping it would shift
        // the later values against their parameters.
        default: FAIL() << p.name;
        }
        ++seed;
    }
    // The expected values are copied before the call, so the comparison holds whatever the call
    // does to args. Index i in this copy matches parameter i.
    std::vector<Variant> sent = args;
    args.emplace_back("TheKey");
    ObjectRef e = invokeMethod(*c, "Add", args).toObject();
    ASSERT_TRUE(e);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::string& name = add->params[i].name;
        EXPECT_EQ(getProperty(*e, name), sent[i]) << GetParam() << ".Add " << name;
    }
    std::vector<Variant> key{Variant("thekey")};
    EXPECT_EQ(invokeMethod(*c, "Item", key).toObject(), e);
}

// Sends an empty argument list and expects the call to be refused. Which single argument may be
// omitted is checked through the optional flags in the test of published members.
TEST_P(CollectionClass, AddRequiresEveryArgumentButTheKey) {
    ObjectRef c = createObject(GetParam());
    std::vector<Variant> none;
    EXPECT_EQ(errorOf([&] { invokeMethod(*c, "Add", none); }), 449);
}

// Each name must also be a key of published(), whose at() throws for an unknown one.
INSTANTIATE_TEST_SUITE_P(Model, CollectionClass,
                         ::testing::Values("cItems", "cInvoices", "cTables", "cEquivalentItemsCOL", "cItemReferences"));

// ---------------------------------------------------------------------------
// What each Add does beyond filling members
// ---------------------------------------------------------------------------

TEST(ItemsAdd, NoTaxObjectLeavesTaxEmptyAndOtherMembersDefault) {
    cItems c;
    auto it = c.Add("A", "B", "C", Currency::fromInt(2), Currency::fromInt(3), "UN", {}, nullptr, {}, {}, "", {}, 1,
                    nullptr, "note", false, 0, "");
    // A new cItem comes with its own tax and movement reference, so passing null has to overwrite
    // them and not leave the made objects in place.
    EXPECT_FALSE(it->Tax);
    EXPECT_FALSE(it->Reference_Mov);
    EXPECT_EQ(it->Interact, 0);
    // Add does not calculate: with a unit price of 2 and a quantity of 3 the total remains zero,
    // not 6.
    EXPECT_TRUE(it->Total.isZero());
    EXPECT_EQ(it->Pro_Promotion, "");
}

TEST(ItemsAdd, TaxIsStoredByReference) {
    cItems c;
    auto tax = std::make_shared<cTax>();
    auto a = ItemsT::add(c, "");
    // One element gets the tax by assignment and the other through Add. The value is changed only
    // afterwards, so seeing 6 through the collection proves that the object is shared and not
    // copied.
    a->Tax = tax;
    auto b = c.Add("B", "", "", {}, {}, "", {}, tax, {}, {}, "", {}, 0, nullptr, "", false, 0, "");
    tax->TaxValue = Currency::fromInt(6);
    EXPECT_EQ(c.Item(1)->Tax->TaxValue, Currency::fromInt(6));
    EXPECT_EQ(b->Tax, tax);
}

TEST(InvoicesAdd, ClientAndItemsAreThePassedObjects) {
    cInvoices c;
    auto client = std::make_shared<cClient>();
    auto items = std::make_shared<cItems>();
    auto inv = c.Add("2024-01-01", "2024-02-01", "", "", {}, "", "", "", client, items, false, 0, "", "", "FT", "false",
                     "draft", "id", {}, {}, {}, {}, {}, "NU");
    EXPECT_EQ(inv->Client, client);
    EXPECT_EQ(inv->Items, items);
    // The hash, exchange currency and message are not arguments of Add, so they must keep their
    // empty defaults.
    EXPECT_EQ(inv->Saft_Hash, "");
    EXPECT_EQ(inv->CambioCurrency, "");
    EXPECT_EQ(inv->Message, "");
    EXPECT_EQ(inv->typee, "FT");
}

TEST(InvoicesAdd, AddOjectAddsTheObjectItself) {
    cInvoices c;
    auto inv = std::make_shared<cInvoice>();
    // The cast to the base class keeps the same object and ownership, so the result can still be
    // compared with inv.
    std::vector<Variant> args{Variant(std::static_pointer_cast<AutoObject>(inv)), Variant("K")};
    EXPECT_EQ(invokeMethod(c, "AddOject", args).toObject(), inv);
    EXPECT_EQ(c.Item("k"), inv);
    inv->Status = "final";
    EXPECT_EQ(c.Item(1)->Status, "final");
    // On this class the name AddObject is unknown to dispatch, and calling it gives NotSupported.
    EXPECT_EQ(errorOf([&] { std::vector<Variant> a{Variant(std::static_pointer_cast<AutoObject>(inv))};
                            invokeMethod(c, "AddObject", a); }),
              err::NotSupported);
}

TEST(Collections, AddObjectRefusesNoObjectAndAnotherClass) {
    cItems c;
    EXPECT_EQ(errorOf([&] { c.AddObject(nullptr); }), err::ObjectRequired);
    std::vector<Variant> wrong{Variant(std::static_pointer_cast<AutoObject>(std::make_shared<cTax>()))};
    EXPECT_EQ(errorOf([&] { invokeMethod(c, "AddObject", wrong); }), err::TypeMismatch);
    // A Variant that holds an empty object reference is reported as a missing object, not as a
    // wrong class, just like null passed directly.
    std::vector<Variant> nothing{Variant(ObjectRef{})};
    EXPECT_EQ(errorOf([&] { invokeMethod(c, "AddObject", nothing); }), err::ObjectRequired);
    EXPECT_EQ(c.Count(), 0);
}

TEST(Collections, SameObjectMayStandTwice) {
    cTables c;
    auto t = std::make_shared<cTable>();
    c.AddObject(t);
    // Uniqueness applies to keys and not to objects, so the same table takes positions 1 and 2,
    // with a key for the second.
    c.AddObject(t, "second");
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(1), c.Item("SECOND"));
}

TEST(TablesAdd, FillsCodeAndDescriptionOnly) {
    cTables c;
    auto t = c.Add("PT", "Portugal");
    EXPECT_EQ(t->Code, "PT");
    EXPECT_EQ(t->Description, "Portugal");
    EXPECT_FALSE(t->int_Error);
    EXPECT_EQ(t->int_ErrorCode, 0);
}

TEST(EquivalentItemsAdd, BaseItemByReferenceAndFreshEquivalents) {
    cEquivalentItemsCOL c;
    auto base = std::make_shared<cItem>();
    auto e = c.Add(base, "BASE1");
    EXPECT_EQ(e->BaseItem, base);
    // The list of equivalents is not an argument of Add; the element brings its own, and it starts
    // empty.
    ASSERT_TRUE(e->EquivalentItems);
    EXPECT_EQ(e->EquivalentItems->Count(), 0);
    EXPECT_EQ(c.Item("base1"), e);
    EXPECT_FALSE(c.classInfo().findMethod("AddObject"));
}

TEST(ErrorTripleCollections, TripleIsApartFromElements) {
    cItemReferences c;
    ReferencesT::add(c, "a");
    // The triple is set between adding and removing elements, to show that neither operation
    // resets it and that writing it leaves the elements alone.
    putProperty(c, "int_ErrorCode", Variant(std::int32_t{400}));
    putProperty(c, "int_ErrorDesc", Variant("bad"));
    putProperty(c, "int_Error", Variant(true));
    EXPECT_EQ(c.Count(), 1);
    EXPECT_EQ(c.Item(1)->Season, "s");
    ReferencesT::add(c, "");
    c.Remove(Variant(std::int32_t{1}));
    EXPECT_EQ(c.int_ErrorCode, 400);
    EXPECT_EQ(c.int_ErrorDesc, "bad");
    EXPECT_TRUE(c.int_Error);

    cEquivalentItemsCOL e;
    EXPECT_FALSE(e.int_Error);
    EXPECT_EQ(e.int_ErrorCode, 0);
    EXPECT_EQ(e.int_ErrorDesc, "");
}

} // namespace
