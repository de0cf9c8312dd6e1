/*
 * Tests the seven data classes of the model, mostly through their metadata and by-name property
 * access. Two tables state what is expected: the published member order, and which object members
 * a class makes for itself. A suite run once per class name uses them to check order, defaults and
 * the independence of members. The remaining tests use concrete classes to cover text storage,
 * coercion, sharing of member objects, refusal of a wrong class and release of ownership.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "wcorvelin/model.hpp"

using namespace wcv;

namespace {

// Expected member names by class, in published order. The order is part of the check, so a new
// member has to be entered here at the same place as in the metadata.
const std::map<std::string, std::vector<std::string>>& publishedMembers() {
    static const std::map<std::string, std::vector<std::string>> m = {
        {"cClient",
         {"Country", "int_ErrorDesc", "int_ErrorCode", "int_Error", "SendOptions", "Observations", "pref_Phone",
          "pref_Email", "pref_Name", "Fax", "Phone", "WebSite", "FiscalID", "Postal_Code", "City", "Address", "Email",
          "Code", "Language", "ClientName", "Grupo", "GrupoDesc", "Familia", "FamiliaDesc", "SubFamilia",
          "SubFamiliaDesc", "Login"}},
        {"cInvoice",
         {"Saft_Hash", "CambioCurrency", "Message", "sum_valorIliq", "Discount", "before_taxes", "taxes", "Total",
          "Id", "Status", "archived", "typee", "sequence_number", "int_ErrorDesc", "int_ErrorCode", "int_Error",
          "Items", "Client", "ManualSequenceNumber", "SequenceID", "TaxExemption", "Retention", "Observations",
          "Reference", "DueDate", "IDate", "PaymentMechanism"}},
        {"cItem",
         {"Interact", "Ordem", "int_Medic", "int_Portes", "int_Servicos", "SubTotal", "TaxAmount", "DiscountAmount",
          "Total", "int_ErrorDesc", "int_ErrorCode", "int_Error", "Tax", "Discount", "Unit", "Quantity", "UnitPrice",
          "ProductDescription", "ProductName", "Id", "CurrentStock", "Tax_Duties", "Grupo", "GrupoDesc", "Familia",
          "FamiliaDesc", "SubFamilia", "SubFamiliaDesc", "ProductNotes", "Weight", "Reference", "Reference_Mov",
          "Line_Note", "Pro_Discount", "Pro_Promotion"}},
        {"cTax",
         {"int_Portes", "int_Servicos", "int_Incluido", "int_ErrorDesc", "int_ErrorCode", "int_Error", "TaxDefault",
          "TaxRegion", "TaxValue", "TaxName", "Id"}},
        {"cTable", {"int_ErrorDesc", "int_ErrorCode", "int_Error", "Description", "Code"}},
        {"cEquivalentItems", {"EquivalentItems", "BaseItem"}},
        {"cItemReference",
         {"ReferenceKey", "Supplier", "Length", "Size", "Color", "Model", "Reference", "Gender", "Season",
          "Supplier_Desc", "Length_Desc", "Size_Desc", "Color_Desc", "Model_Desc", "Reference_Desc", "Gender_Desc",
          "Season_Desc"}},
    };
    return m;
}

// Object members that the class fills when it is made.
const std::map<std::string, std::map<std::string, std::string>>& madeMembers() {
    // The outer key is the owning class and the inner map leads from member to the class made for
    // it. An object member that is not listed here is expected to start empty.
    static const std::map<std::string, std::map<std::string, std::string>> m = {
        {"cInvoice", {{"Items", "cItems"}, {"Client", "cClient"}}},
        {"cItem", {{"Tax", "cTax"}, {"Reference_Mov", "cItemReference"}}},
        {"cEquivalentItems", {{"EquivalentItems", "cItems"}, {"BaseItem", "cItem"}}},
    };
    return m;
}

// A value of a property's kind that differs from its default.
Variant sampleFor(ValueKind k, int seed) {
    // The seed is the member's index and may be 0, so the Integer case adds 1 to stay off the
    // default. The padding around the text would reveal trimming. Other kinds give an empty
    // Variant, which is why the caller handles objects itself.
    switch (k) {
    case ValueKind::String: return Variant("  value " + std::to_string(seed) + "  ");
    case ValueKind::Integer: return Variant(static_cast<std::int16_t>(seed + 1));
    case ValueKind::Long: return Variant(static_cast<std::int32_t>(100000 + seed));
    case ValueKind::Currency: return Variant(Currency::fromRaw(12345 + seed));
    case ValueKind::Boolean: return Variant(true);
    default: return Variant();
    }
}

// Checks that every value member of `obj` holds its default (recursing into
// the member objects made with it).
void expectDefaults(const AutoObject& obj, const std::string& path) {
    const ClassInfo& ci = obj.classInfo();
    // The count is tested first because at() throws for a class without made members, such as
    // cClient or cTax.
    auto made = madeMembers().count(ci.name) ? madeMembers().at(ci.name) : std::map<std::string, std::string>{};
    for (const auto& p : ci.properties) {
        Variant v = p.get(obj);
        const std::string where = path + "." + p.name;
        switch (p.kind) {
        // Each case reads the C++ type that belongs to the published kind, so a property whose
        // getter returns another type does not pass as a default.
        case ValueKind::String: EXPECT_EQ(*v.get<std::string>(), "") << where; break;
        case ValueKind::Integer: EXPECT_EQ(*v.get<std::int16_t>(), 0) << where; break;
        case ValueKind::Long:
            if (ci.isCollection() && p.name == "Count") break;
            EXPECT_EQ(*v.get<std::int32_t>(), 0) << where;
            break;
        case ValueKind::Currency: EXPECT_TRUE(v.get<Currency>()->isZero()) << where; break;
        case ValueKind::Boolean: EXPECT_FALSE(*v.get<bool>()) << where; break;
        case ValueKind::Object: {
            ObjectRef o = v.toObject();
            if (made.count(p.name)) {
                // ASSERT_TRUE leaves only this helper, not the test that called it. It has to come
                // before the lines that dereference the object.
                ASSERT_TRUE(o) << where;
                EXPECT_EQ(o->classInfo().name, made.at(p.name)) << where;
                // A made collection just has to be empty, while any other made object is checked
                // in turn. From cEquivalentItems this goes through BaseItem to its Tax, giving
                // paths such as cEquivalentItems.BaseItem.Tax.TaxValue. It ends there because cTax
                // makes no objects of its own.
                if (o->classInfo().isCollection()) EXPECT_TRUE(o->classInfo().elements(*o).empty()) << where;
                else expectDefaults(*o, where);
            } else {
                EXPECT_FALSE(o) << where;
            }
            break;
        }
        // This records a failure without stopping, so the remaining members are still checked.
        default: ADD_FAILURE() << "unexpected kind at " << where;
        }
    }
}

class DataClass : public ::testing::TestWithParam<std::string> {};

TEST_P(DataClass, MembersStandInPublishedOrder) {
    ObjectRef o = createObject(GetParam());
    ASSERT_TRUE(o);
    std::vector<std::string> names;
    for (const auto& p : o->classInfo().properties) names.push_back(p.name);
    EXPECT_EQ(names, publishedMembers().at(GetParam()));
    EXPECT_TRUE(o->classInfo().methods.empty());
    EXPECT_FALSE(o->classInfo().isCollection());
}

TEST_P(DataClass, NewObjectHoldsDefaultsAndMadeMembers) {
    ObjectRef o = createObject(GetParam());
    expectDefaults(*o, GetParam());
}

// Every member reads back what was last written, and writing it leaves every
// other member as it was.
TEST_P(DataClass, EachMemberIsIndependent) {
    // The object made here is gone at the end of the statement while the reference is used
    // throughout the test, so class information must not be owned by an instance.
    const ClassInfo& ci = createObject(GetParam())->classInfo();
    for (std::size_t i = 0; i < ci.properties.size(); ++i) {
        // A fresh object for each member keeps an earlier write from hiding or causing a change
        // seen later.
        ObjectRef o = createObject(GetParam());
        std::vector<Variant> before;
        for (const auto& p : ci.properties) before.push_back(p.get(*o));
        const auto& target = ci.properties[i];
        Variant value;
        // The new object has the published class, so the write is accepted, and it is a different
        // object from the one the owner may have made for itself.
        if (target.kind == ValueKind::Object) value = Variant(createObject(target.objectClass));
        else value = sampleFor(target.kind, static_cast<int>(i));
        putProperty(*o, target.name, value);
        for (std::size_t j = 0; j < ci.properties.size(); ++j) {
            Variant now = ci.properties[j].get(*o);
            if (j == i) EXPECT_EQ(now, value) << GetParam() << "." << target.name;
            else EXPECT_EQ(now, before[j]) << GetParam() << ": writing " << target.name << " changed "
                                           << ci.properties[j].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Model, DataClass,
                         ::testing::Values("cClient", "cInvoice", "cItem", "cTax", "cTable", "cEquivalentItems",
                                           "cItemReference"));

TEST(DataClassValues, TextsAreStoredUnchanged) {
    cClient c;
    // The long text would show a length limit, and the last value covers accented letters and
    // markup characters, which must come back without escaping.
    const std::string long_text(5000, 'x');
    const Variant values[] = {Variant("  padded  "), Variant(long_text), Variant("Ação § <&> \"q\"")};
    for (const auto& v : values) {
        putProperty(c, "ClientName", v);
        EXPECT_EQ(getProperty(c, "ClientName"), v);
    }
}

TEST(DataClassValues, TripleMembersAreIndependent) {
    cTable t;
    // Negative codes are kept as they are, and setting a code does not raise the error flag or
    // fill the description.
    putProperty(t, "int_ErrorCode", Variant(std::int32_t{-100}));
    EXPECT_EQ(t.int_ErrorCode, -100);
    EXPECT_FALSE(t.int_Error);
    EXPECT_EQ(t.int_ErrorDesc, "");
    // The host may write a Boolean as a number; any non-zero value is true.
    putProperty(t, "int_Error", Variant(std::int16_t{1}));
    EXPECT_TRUE(t.int_Error);
}

TEST(DataClassValues, ValuesAreCoercedByTheHostRules) {
    cItem it;
    putProperty(it, "Quantity", Variant(2.5));
    // Currency holds four decimal places as a whole number, so 2.5 is stored as raw 25000.
    EXPECT_EQ(it.Quantity, Currency::fromRaw(25000));
    putProperty(it, "Interact", Variant(3.0));
    EXPECT_EQ(it.Interact, 3);
    // 70000 lies beyond 32767, the highest 16-bit value, so it is refused and not wrapped round.
    EXPECT_THROW(putProperty(it, "Interact", Variant(70000)), AutomationError); // overflow
    EXPECT_THROW(putProperty(it, "NoSuchMember", Variant(1)), AutomationError);
}

TEST(ObjectMembers, SameTaxIsSharedByTwoItems) {
    auto tax = std::make_shared<cTax>();
    cItem a, b;
    putProperty(a, "Tax", Variant(std::static_pointer_cast<AutoObject>(tax)));
    putProperty(b, "Tax", Variant(std::static_pointer_cast<AutoObject>(tax)));
    auto ta = getProperty(a, "Tax").toObject();
    // The value is written through the object read back from the first item and then read through
    // the second, so both the getter and the setter must pass on the same object.
    putProperty(*ta, "TaxValue", Variant(Currency::fromInt(23)));
    EXPECT_EQ(b.Tax->TaxValue, Currency::fromInt(23));
    EXPECT_EQ(a.Tax, b.Tax);
}

TEST(ObjectMembers, InvoiceClientAndItemsAreShared) {
    cInvoice inv;
    auto client = std::make_shared<cClient>();
    auto items = std::make_shared<cItems>();
    putProperty(inv, "Client", Variant(std::static_pointer_cast<AutoObject>(client)));
    putProperty(inv, "Items", Variant(std::static_pointer_cast<AutoObject>(items)));
    // Both objects are changed after they were assigned, so a copy made during the assignment
    // would show here as an old code or an empty list.
    client->Code = "C1";
    items->AddObject(std::make_shared<cItem>());
    EXPECT_EQ(inv.Client->Code, "C1");
    EXPECT_EQ(inv.Items->Count(), 1);
}

TEST(ObjectMembers, NoObjectIsAcceptedAndStored) {
    cInvoice inv;
    putProperty(inv, "Client", Variant(ObjectRef{}));
    EXPECT_FALSE(getProperty(inv, "Client").toObject());
    // An empty Variant clears an object member just as an empty object reference does, replacing
    // the object made with the invoice.
    putProperty(inv, "Items", Variant());
    EXPECT_FALSE(inv.Items);
}

TEST(ObjectMembers, ObjectOfAnotherClassIsATypeMismatch) {
    cItem it;
    auto wrong = std::make_shared<cClient>();
    try {
        putProperty(it, "Tax", Variant(std::static_pointer_cast<AutoObject>(wrong)));
        // Reached only when the wrong class was accepted.
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), err::TypeMismatch);
    }
    EXPECT_TRUE(it.Tax); // unchanged
}

TEST(ObjectMembers, ReleasingTheOwnerReleasesItsMembers) {
    std::weak_ptr<cTax> tax;
    std::weak_ptr<cClient> client;
    {
        auto inv = std::make_shared<cInvoice>();
        auto item = std::make_shared<cItem>();
        // The item ends up owned by the local pointer and by the invoice's collection. When the
        // block closes both go, and the weak pointers, which own nothing, show that no cycle or
        // hidden reference keeps the tax or the client alive.
        inv->Items->AddObject(item);
        tax = item->Tax;
        client = inv->Client;
    }
    EXPECT_TRUE(tax.expired());
    EXPECT_TRUE(client.expired());
}

} // namespace
