// The published collections: typed Add/AddObject over the keyed collection,
// and their member lists for dispatch by name.
#include "model/collection_members.hpp"
#include "wcorvelin/model.hpp"

namespace wcv {

// The shared member lists of the collections.
using namespace model;

namespace {

ClassInfo makeItemsInfo() {
    ClassBuilder<cItems> b("cItems");
    b.method("Add",
             {text("Id"), text("ProductName"), text("ProductDescription"), money("UnitPrice"), money("Quantity"),
              text("Unit"), money("Discount"), arg("Tax", ValueKind::Object, "cTax"), money("CurrentStock"),
              money("Tax_Duties"), text("ProductNotes"), money("Weight"), arg("Reference", ValueKind::Integer),
              arg("Reference_Mov", ValueKind::Object, "cItemReference"), text("Line_Note"),
              arg("int_Error", ValueKind::Boolean), arg("int_ErrorCode", ValueKind::Long), text("int_ErrorDesc"),
              optionalKey()},
             [](cItems& c, std::vector<Variant>& a) {
                 return asVariant(c.Add(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toCurrency(),
                                        a[4].toCurrency(), a[5].toString(), a[6].toCurrency(), objectArg<cTax>(a[7]),
                                        a[8].toCurrency(), a[9].toCurrency(), a[10].toString(), a[11].toCurrency(),
                                        a[12].toInt16(), objectArg<cItemReference>(a[13]), a[14].toString(),
                                        a[15].toBool(), a[16].toInt32(), a[17].toString(), keyArg(a[18])));
             });
    b.method("AddObject", {arg("objItem", ValueKind::Object, "cItem"), optionalKey()},
             [](cItems& c, std::vector<Variant>& a) {
                 return asVariant(c.AddObject(objectArg<cItem>(a[0]), keyArg(a[1])));
             });
    addCommonMembers(b);
    addEnumeration<cItems, cItem>(b, "cItem", [](cItems& c, std::shared_ptr<cItem> e) { c.AddObject(std::move(e)); });
    return b.build();
}

ClassInfo makeInvoicesInfo() {
    ClassBuilder<cInvoices> b("cInvoices");
    b.method("Add",
             {text("IDate"), text("DueDate"), text("Reference"), text("Observations"), money("Retention"),
              text("TaxExemption"), text("SequenceID"), text("ManualSequenceNumber"),
              arg("Client", ValueKind::Object, "cClient"), arg("Items", ValueKind::Object, "cItems"),
              arg("int_Error", ValueKind::Boolean), arg("int_ErrorCode", ValueKind::Long), text("int_ErrorDesc"),
              text("sequence_number"), text("typee"), text("archived"), text("Status"), text("Id"), money("Total"),
              money("taxes"), money("before_taxes"), money("Discount"), money("sum_valorIliq"),
              text("PaymentMechanism"), optionalKey()},
             [](cInvoices& c, std::vector<Variant>& a) {
                 return asVariant(c.Add(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                        a[4].toCurrency(), a[5].toString(), a[6].toString(), a[7].toString(),
                                        objectArg<cClient>(a[8]), objectArg<cItems>(a[9]), a[10].toBool(),
                                        a[11].toInt32(), a[12].toString(), a[13].toString(), a[14].toString(),
                                        a[15].toString(), a[16].toString(), a[17].toString(), a[18].toCurrency(),
                                        a[19].toCurrency(), a[20].toCurrency(), a[21].toCurrency(),
                                        a[22].toCurrency(), a[23].toString(), keyArg(a[24])));
             });
    b.method("AddOject", {arg("obj", ValueKind::Object, "cInvoice"), optionalKey()},
             [](cInvoices& c, std::vector<Variant>& a) {
                 return asVariant(c.AddOject(objectArg<cInvoice>(a[0]), keyArg(a[1])));
             });
    addCommonMembers(b);
    addEnumeration<cInvoices, cInvoice>(b, "cInvoice",
                                        [](cInvoices& c, std::shared_ptr<cInvoice> e) { c.AddOject(std::move(e)); });
    return b.build();
}

ClassInfo makeTablesInfo() {
    ClassBuilder<cTables> b("cTables");
    b.method("Add", {text("Code"), text("Description"), optionalKey()}, [](cTables& c, std::vector<Variant>& a) {
        return asVariant(c.Add(a[0].toString(), a[1].toString(), keyArg(a[2])));
    });
    b.method("AddObject", {arg("cObj", ValueKind::Object, "cTable"), optionalKey()},
             [](cTables& c, std::vector<Variant>& a) {
                 return asVariant(c.AddObject(objectArg<cTable>(a[0]), keyArg(a[1])));
             });
    addCommonMembers(b);
    addEnumeration<cTables, cTable>(b, "cTable", [](cTables& c, std::shared_ptr<cTable> e) { c.AddObject(std::move(e)); });
    return b.build();
}

} // namespace

const ClassInfo& cEquivalentItemsCOL::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<cEquivalentItemsCOL> b("cEquivalentItemsCOL");
        b.prop("int_ErrorDesc", &cEquivalentItemsCOL::int_ErrorDesc)
            .prop("int_ErrorCode", &cEquivalentItemsCOL::int_ErrorCode)
            .prop("int_Error", &cEquivalentItemsCOL::int_Error);
        b.method("Add", {arg("BaseItem", ValueKind::Object, "cItem"), optionalKey()},
                 [](cEquivalentItemsCOL& c, std::vector<Variant>& a) {
                     return asVariant(c.Add(objectArg<cItem>(a[0]), keyArg(a[1])));
                 });
        addCommonMembers(b);
        addEnumeration<cEquivalentItemsCOL, cEquivalentItems>(
            b, "cEquivalentItems",
            [](cEquivalentItemsCOL& c, std::shared_ptr<cEquivalentItems> e) { c.appendExisting(std::move(e)); });
        return b.build();
    }();
    return ci;
}

namespace {

ClassInfo makeItemReferencesInfo() {
    ClassBuilder<cItemReferences> b("cItemReferences");
    b.prop("int_ErrorDesc", &cItemReferences::int_ErrorDesc)
        .prop("int_ErrorCode", &cItemReferences::int_ErrorCode)
        .prop("int_Error", &cItemReferences::int_Error);
    b.method("Add",
             {text("Season"), text("Season_Desc"), text("Gender"), text("Gender_Desc"), text("Reference"),
              text("Reference_Desc"), text("Model"), text("Model_Desc"), text("Color"), text("Color_Desc"),
              text("Size"), text("Size_Desc"), text("Length"), text("Length_Desc"), text("Supplier"),
              text("Supplier_Desc"), text("ReferenceKey"), optionalKey()},
             [](cItemReferences& c, std::vector<Variant>& a) {
                 return asVariant(c.Add(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                        a[4].toString(), a[5].toString(), a[6].toString(), a[7].toString(),
                                        a[8].toString(), a[9].toString(), a[10].toString(), a[11].toString(),
                                        a[12].toString(), a[13].toString(), a[14].toString(), a[15].toString(),
                                        a[16].toString(), keyArg(a[17])));
             });
    b.method("AddObject", {arg("objItem", ValueKind::Object, "cItemReference"), optionalKey()},
             [](cItemReferences& c, std::vector<Variant>& a) {
                 return asVariant(c.AddObject(objectArg<cItemReference>(a[0]), keyArg(a[1])));
             });
    addCommonMembers(b);
    addEnumeration<cItemReferences, cItemReference>(
        b, "cItemReference",
        [](cItemReferences& c, std::shared_ptr<cItemReference> e) { c.AddObject(std::move(e)); });
    return b.build();
}


} // namespace

// ---------------------------------------------------------------------------

const ClassInfo& cItems::info() { static const ClassInfo ci = makeItemsInfo(); return ci; }
const ClassInfo& cInvoices::info() { static const ClassInfo ci = makeInvoicesInfo(); return ci; }
const ClassInfo& cTables::info() { static const ClassInfo ci = makeTablesInfo(); return ci; }
const ClassInfo& cItemReferences::info() { static const ClassInfo ci = makeItemReferencesInfo(); return ci; }

std::shared_ptr<cItem> cItems::Add(const std::string& Id, const std::string& ProductName,
                                   const std::string& ProductDescription, Currency UnitPrice, Currency Quantity,
                                   const std::string& Unit, Currency Discount, std::shared_ptr<cTax> Tax,
                                   Currency CurrentStock, Currency Tax_Duties, const std::string& ProductNotes,
                                   Currency Weight, std::int16_t Reference,
                                   std::shared_ptr<cItemReference> Reference_Mov, const std::string& Line_Note,
                                   bool int_Error, std::int32_t int_ErrorCode, const std::string& int_ErrorDesc,
                                   std::string_view sKey) {
    auto o = std::make_shared<cItem>();
    o->Id = Id;
    o->ProductName = ProductName;
    o->ProductDescription = ProductDescription;
    o->UnitPrice = UnitPrice;
    o->Quantity = Quantity;
    o->Unit = Unit;
    o->Discount = Discount;
    o->Tax = std::move(Tax);
    o->CurrentStock = CurrentStock;
    o->Tax_Duties = Tax_Duties;
    o->ProductNotes = ProductNotes;
    o->Weight = Weight;
    o->Reference = Reference;
    o->Reference_Mov = std::move(Reference_Mov);
    o->Line_Note = Line_Note;
    o->int_Error = int_Error;
    o->int_ErrorCode = int_ErrorCode;
    o->int_ErrorDesc = int_ErrorDesc;
    return addElement(std::move(o), sKey);
}

std::shared_ptr<cItem> cItems::AddObject(std::shared_ptr<cItem> objItem, std::string_view sKey) {
    return addElement(std::move(objItem), sKey);
}

std::shared_ptr<cInvoice> cInvoices::Add(const std::string& IDate, const std::string& DueDate,
                                         const std::string& Reference, const std::string& Observations,
                                         Currency Retention, const std::string& TaxExemption,
                                         const std::string& SequenceID, const std::string& ManualSequenceNumber,
                                         std::shared_ptr<cClient> Client, std::shared_ptr<cItems> Items,
                                         bool int_Error, std::int32_t int_ErrorCode, const std::string& int_ErrorDesc,
                                         const std::string& sequence_number, const std::string& typee,
                                         const std::string& archived, const std::string& Status, const std::string& Id,
                                         Currency Total, Currency taxes, Currency before_taxes, Currency Discount,
                                         Currency sum_valorIliq, const std::string& PaymentMechanism,
                                         std::string_view sKey) {
    auto o = std::make_shared<cInvoice>();
    o->IDate = IDate;
    o->DueDate = DueDate;
    o->Reference = Reference;
    o->Observations = Observations;
    o->Retention = Retention;
    o->TaxExemption = TaxExemption;
    o->SequenceID = SequenceID;
    o->ManualSequenceNumber = ManualSequenceNumber;
    o->Client = std::move(Client);
    o->Items = std::move(Items);
    o->int_Error = int_Error;
    o->int_ErrorCode = int_ErrorCode;
    o->int_ErrorDesc = int_ErrorDesc;
    o->sequence_number = sequence_number;
    o->typee = typee;
    o->archived = archived;
    o->Status = Status;
    o->Id = Id;
    o->Total = Total;
    o->taxes = taxes;
    o->before_taxes = before_taxes;
    o->Discount = Discount;
    o->sum_valorIliq = sum_valorIliq;
    o->PaymentMechanism = PaymentMechanism;
    return addElement(std::move(o), sKey);
}

std::shared_ptr<cInvoice> cInvoices::AddOject(std::shared_ptr<cInvoice> obj, std::string_view sKey) {
    return addElement(std::move(obj), sKey);
}

std::shared_ptr<cTable> cTables::Add(const std::string& Code, const std::string& Description, std::string_view sKey) {
    auto o = std::make_shared<cTable>();
    o->Code = Code;
    o->Description = Description;
    return addElement(std::move(o), sKey);
}

std::shared_ptr<cTable> cTables::AddObject(std::shared_ptr<cTable> cObj, std::string_view sKey) {
    return addElement(std::move(cObj), sKey);
}

std::shared_ptr<cEquivalentItems> cEquivalentItemsCOL::Add(std::shared_ptr<cItem> BaseItem, std::string_view sKey) {
    auto o = std::make_shared<cEquivalentItems>();
    o->BaseItem = std::move(BaseItem);
    return addElement(std::move(o), sKey);
}

std::shared_ptr<cItemReference> cItemReferences::Add(
    const std::string& Season, const std::string& Season_Desc, const std::string& Gender,
    const std::string& Gender_Desc, const std::string& Reference, const std::string& Reference_Desc,
    const std::string& Model, const std::string& Model_Desc, const std::string& Color, const std::string& Color_Desc,
    const std::string& Size, const std::string& Size_Desc, const std::string& Length, const std::string& Length_Desc,
    const std::string& Supplier, const std::string& Supplier_Desc, const std::string& ReferenceKey,
    std::string_view sKey) {
    auto o = std::make_shared<cItemReference>();
    o->Season = Season;
    o->Season_Desc = Season_Desc;
    o->Gender = Gender;
    o->Gender_Desc = Gender_Desc;
    o->Reference = Reference;
    o->Reference_Desc = Reference_Desc;
    o->Model = Model;
    o->Model_Desc = Model_Desc;
    o->Color = Color;
    o->Color_Desc = Color_Desc;
    o->Size = Size;
    o->Size_Desc = Size_Desc;
    o->Length = Length;
    o->Length_Desc = Length_Desc;
    o->Supplier = Supplier;
    o->Supplier_Desc = Supplier_Desc;
    o->ReferenceKey = ReferenceKey;
    return addElement(std::move(o), sKey);
}

std::shared_ptr<cItemReference> cItemReferences::AddObject(std::shared_ptr<cItemReference> objItem,
                                                           std::string_view sKey) {
    return addElement(std::move(objItem), sKey);
}

} // namespace wcv
