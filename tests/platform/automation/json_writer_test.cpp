// The answer's text written straight from the values is the text of the Json
// value the same values make: every kind of value, objects, collections with
// and without an error triple, nesting, invalid UTF-8 and the nesting limit.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/automation/json.hpp"
#include "support/regional.hpp"
#include "wcorvelin/model.hpp"
#include "wcorvelin/taxes.hpp"

using namespace wcv;

namespace {

std::string written(const Variant& v) {
    std::string out;
    json::Writer w(out);
    w.value(v);
    return out;
}

Variant objectOf(std::shared_ptr<AutoObject> o) { return Variant(ObjectRef(std::move(o))); }

TEST(JsonWriter, WritesWhatTheJsonValueDumps) {
    auto tax = std::make_shared<cTax>();
    tax->Id = "01";
    tax->TaxName = "Taxa \"normal\"\n\xC3\xA1 \xFF\xFE"; // quotes, a control, a letter, invalid UTF-8
    tax->TaxValue = Currency::fromDouble(23.0001);
    tax->int_ErrorCode = -2147483647 - 1;
    auto taxes = std::make_shared<cTaxes>();
    taxes->Add("01", "Normal", Currency::fromDouble(23), "PT", "0", false, 0, "", 0);
    taxes->Add("", "", Currency(), "", "", true, 4, "Sem taxas", 0);
    auto empty = std::make_shared<cTaxes>();
    auto items = std::make_shared<cItems>();
    auto equivalents = std::make_shared<cEquivalentItemsCOL>();
    equivalents->Add(std::make_shared<cItem>());

    const std::vector<std::pair<const char*, Variant>> cases = {
        {"empty", Variant()},
        {"null", Variant(NullValue{})},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"integer", Variant(std::int16_t{-32768})},
        {"long", Variant(std::int32_t{2147483647})},
        {"byte", Variant(std::uint8_t{255})},
        {"single", Variant(0.1f)},
        {"double", Variant(1e300)},
        {"negative zero", Variant(-0.0)},
        {"currency", Variant(Currency::fromDouble(-1234.5678))},
        {"date", Variant(Date(45000.5))},
        {"text", Variant(std::string("a\\b\t\x01\xC3"))},
        {"no object", Variant(ObjectRef())},
        {"object", objectOf(tax)},
        {"collection", objectOf(taxes)},
        {"empty collection", objectOf(empty)},
        {"another collection", objectOf(items)},
        {"nested objects and collections", objectOf(equivalents)},
        {"array", Variant(VariantArray{Variant(1.5), Variant("x"), objectOf(tax), Variant(VariantArray{})})},
    };
    for (const auto& [what, v] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(written(v), json::dump(json::toJson(v)));
    }
}

TEST(JsonWriter, WritesEveryTextAsTheSerializerDoes) {
    // Texts of every kind of character: controls, quotes and backslashes,
    // well-formed UTF-8 of every length, and (now and then) bytes that make
    // it ill-formed, which the serializer replaces; short texts and texts
    // longer than the writer gathers at once.
    std::mt19937 rng(20261218);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const characters[] = {"\xC2\x80", "\xC3\xA1", "\xDF\xBF", "\xE0\xA0\x80", "\xE2\x82\xAC",
                                             "\xED\x9F\xBF", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    static const char* const illFormed[] = {"\x80", "\xBF", "\xC0\xAF", "\xC2", "\xE0\x80\xAF", "\xED\xA0\x80",
                                            "\xE2\x82", "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xF8", "\xFF"};
    for (int i = 0; i < 3000; ++i) {
        const bool wellFormed = pick(0, 3) != 0;
        std::string s;
        const int n = pick(0, 9) == 0 ? pick(200, 700) : pick(0, 30);
        for (int k = 0; k < n; ++k) {
            switch (pick(0, 9)) {
            case 0: s += static_cast<char>(pick(0, 0x1F)); break;
            case 1: s += pick(0, 1) ? '"' : '\\'; break;
            case 2:
            case 3: s += characters[pick(0, 8)]; break;
            case 4:
                if (!wellFormed && pick(0, 4) == 0) s += illFormed[pick(0, 10)];
                break;
            default: s += static_cast<char>(pick(0x20, 0x7F));
            }
        }
        SCOPED_TRACE(json::dump(json::Json(s)).substr(0, 200));
        const std::string expected = json::dump(json::Json(s));
        EXPECT_EQ(written(Variant(s)), expected);
        std::string keyed = "{";
        json::Writer w(keyed);
        w.key(s);
        EXPECT_EQ(keyed, "{" + expected + ":");
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(JsonWriter, RefusesWhatIsNestedTooDeeplyAsTheJsonValueDoes) {
    Variant v("leaf");
    for (int i = 0; i < json::MaxDepth + 1; ++i) v = Variant(VariantArray{v});
    EXPECT_THROW(json::toJson(v), AutomationError);
    EXPECT_THROW(written(v), AutomationError);
    // And the depth counted is given back after the refusal.
    EXPECT_EQ(written(Variant(VariantArray{Variant(1.0)})), "[1.0]");
}

} // namespace
