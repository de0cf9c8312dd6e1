// The answer's text written straight from the values is the text of the Json
// value the same values make: every kind of value, objects, collections with
// and without an error triple, nesting, invalid UTF-8 and the nesting limit.
#include <gtest/gtest.h>

#include <memory>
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

TEST(JsonWriter, RefusesWhatIsNestedTooDeeplyAsTheJsonValueDoes) {
    Variant v("leaf");
    for (int i = 0; i < json::MaxDepth + 1; ++i) v = Variant(VariantArray{v});
    EXPECT_THROW(json::toJson(v), AutomationError);
    EXPECT_THROW(written(v), AutomationError);
    // And the depth counted is given back after the refusal.
    EXPECT_EQ(written(Variant(VariantArray{Variant(1.0)})), "[1.0]");
}

} // namespace
