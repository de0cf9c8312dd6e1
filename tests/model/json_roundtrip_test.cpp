// The data classes and collections through the JSON bridge: made from JSON,
// read back as JSON with their published names, and reached by calls by name.
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/json.hpp"
#include "wcorvelin/model.hpp"

using namespace wcv;
using wcv::json::Json;

namespace {

// A JSON value of class `className` with every member set to a distinct
// non-default value (objects and collections filled in turn), as the bridge
// writes it.
Json filled(const std::string& className, int& seed) {
    const ClassInfo* ci = ClassRegistry::instance().find(className);
    EXPECT_TRUE(ci) << className;
    if (!ci) return nullptr;
    Json members = Json::object();
    for (const auto& p : ci->properties) {
        if (!p.put) continue; // Count
        ++seed;
        switch (p.kind) {
        case ValueKind::String: members[p.name] = p.name + " \"" + std::to_string(seed) + "\" <&> Ação"; break;
        case ValueKind::Integer: members[p.name] = json::toJson(Variant(static_cast<std::int16_t>(seed))); break;
        case ValueKind::Long: members[p.name] = json::toJson(Variant(static_cast<std::int32_t>(-1000 * seed))); break;
        case ValueKind::Currency: members[p.name] = json::toJson(Variant(Currency::fromRaw(seed * 10001 + 7))); break;
        case ValueKind::Boolean: members[p.name] = true; break;
        case ValueKind::Object: members[p.name] = filled(p.objectClass, seed); break;
        default: ADD_FAILURE() << className << "." << p.name;
        }
    }
    if (!ci->isCollection()) return members;
    Json items = Json::array();
    for (int i = 0; i < 2; ++i) items.push_back(filled(ci->elementClass, seed));
    if (!ci->findProperty("int_Error")) return items;
    members["Items"] = std::move(items);
    return members;
}

class JsonRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonRoundTrip, MadeFromJsonAndReadBackUnchanged) {
    int seed = 0;
    const std::string text = json::dump(filled(GetParam(), seed));
    ObjectRef o = json::objectFromJson(Json::parse(text), GetParam());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->classInfo().name, GetParam());
    EXPECT_EQ(json::dump(json::objectToJson(*o)), text);
    EXPECT_GT(text.size(), 40u);
}

TEST_P(JsonRoundTrip, NewObjectReadsAsItsDefaults) {
    ObjectRef o = createObject(GetParam());
    Json j = json::objectToJson(*o);
    const ClassInfo& ci = o->classInfo();
    if (ci.isCollection() && !ci.findProperty("int_Error")) {
        EXPECT_EQ(j, Json::array());
        return;
    }
    for (const auto& p : ci.properties) {
        if (ci.isCollection() && p.name == "Count") continue;
        ASSERT_TRUE(j.contains(p.name)) << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Model, JsonRoundTrip,
                         ::testing::Values("cClient", "cInvoice", "cItem", "cTax", "cTable", "cEquivalentItems",
                                           "cItemReference", "cItems", "cInvoices", "cTables", "cEquivalentItemsCOL",
                                           "cItemReferences"));

TEST(JsonModel, PublishedNamesAndDefaultsAsTheHostSeesThem) {
    EXPECT_EQ(json::dump(json::objectToJson(cTable{})),
              R"({"int_ErrorDesc":"","int_ErrorCode":0,"int_Error":false,"Description":"","Code":""})");
    const std::string inv = json::dump(json::objectToJson(cInvoice{}));
    EXPECT_NE(inv.find(R"("typee":"")"), std::string::npos);
    EXPECT_NE(inv.find(R"("Items":[],"Client":{"Country":"")"), std::string::npos);
    EXPECT_NE(inv.find(R"("sum_valorIliq":0,)"), std::string::npos);
    EXPECT_EQ(json::dump(json::objectToJson(cEquivalentItemsCOL{})),
              R"({"int_ErrorDesc":"","int_ErrorCode":0,"int_Error":false,"Items":[]})");
}

TEST(JsonModel, HostFillsAnInvoiceFromJson) {
    const Json in = Json::parse(R"({
        "Client": {"Code": "C1", "ClientName": "Ana"},
        "Items": [{"Id": "P1", "Quantity": "2.5", "UnitPrice": 10.1234, "Tax": {"Id": "NOR", "TaxValue": 23}},
                  {"Id": "P2", "Tax": null}],
        "IDate": "2024-05-01", "Retention": "0.0001"})");
    auto inv = std::dynamic_pointer_cast<cInvoice>(json::objectFromJson(in, "cInvoice"));
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->Client->ClientName, "Ana");
    ASSERT_EQ(inv->Items->Count(), 2);
    EXPECT_EQ(inv->Items->Item(1)->Quantity, Currency::fromRaw(25000));
    EXPECT_EQ(inv->Items->Item(1)->UnitPrice, Currency::fromRaw(101234));
    EXPECT_EQ(inv->Items->Item(1)->Tax->TaxValue, Currency::fromInt(23));
    EXPECT_FALSE(inv->Items->Item(2)->Tax);
    EXPECT_TRUE(inv->Items->Item(2)->Reference_Mov); // made with the item
    EXPECT_EQ(inv->Retention, Currency::fromRaw(1));
}

TEST(JsonModel, WrongInputIsAClearError) {
    EXPECT_THROW(json::objectFromJson(Json::parse(R"({"NoSuch": 1})"), "cClient"), AutomationError);
    EXPECT_THROW(json::objectFromJson(Json::parse(R"({"Items": {"Id": "x"}})"), "cInvoice"), AutomationError);
    EXPECT_THROW(json::objectFromJson(Json::parse(R"([{"Code": "x"}])"), "cItems"), AutomationError);
    EXPECT_THROW(json::objectFromJson(Json::parse(R"({"Interact": 40000})"), "cItem"), AutomationError);
}

TEST(JsonModel, CollectionMethodsByName) {
    Json a = json::call("cTables", "Add", Json::parse(R"(["PT", "Portugal", "k"])"));
    EXPECT_EQ(json::dump(a["result"]),
              R"({"int_ErrorDesc":"","int_ErrorCode":0,"int_Error":false,"Description":"Portugal","Code":"PT"})");
    Json b = json::call("cInvoices", "AddOject", Json::parse(R"([{"typee": "FT", "Status": "draft"}, "K"])"));
    ASSERT_TRUE(b.contains("result")) << json::dump(b);
    EXPECT_EQ(b["result"]["typee"], "FT");
    Json c = json::call("cItems", "Item", Json::parse("[1]"));
    ASSERT_TRUE(c.contains("error"));
    EXPECT_EQ(c["error"]["number"], err::SubscriptOutOfRange);
    Json d = json::call("cItems", "AddObject", Json::parse("[null]"));
    ASSERT_TRUE(d.contains("error"));
    EXPECT_EQ(d["error"]["number"], err::ObjectRequired);
}

} // namespace
