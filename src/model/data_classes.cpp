// Data classes of the published model: construction defaults and the member
// lists (in the order hosts bind them) that the automation layer dispatches on.
#include <new>

#include "wcorvelin/model.hpp"

namespace wcv {

namespace {

// Creates a member object; a failure leaves the member without an object and
// the owner's creation goes on.
template <class T> std::shared_ptr<T> makeOrNothing() {
    try {
        return std::make_shared<T>();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ClassInfo makeClientInfo() {
    return ClassBuilder<cClient>("cClient")
        .prop("Country", &cClient::Country)
        .prop("int_ErrorDesc", &cClient::int_ErrorDesc)
        .prop("int_ErrorCode", &cClient::int_ErrorCode)
        .prop("int_Error", &cClient::int_Error)
        .prop("SendOptions", &cClient::SendOptions)
        .prop("Observations", &cClient::Observations)
        .prop("pref_Phone", &cClient::pref_Phone)
        .prop("pref_Email", &cClient::pref_Email)
        .prop("pref_Name", &cClient::pref_Name)
        .prop("Fax", &cClient::Fax)
        .prop("Phone", &cClient::Phone)
        .prop("WebSite", &cClient::WebSite)
        .prop("FiscalID", &cClient::FiscalID)
        .prop("Postal_Code", &cClient::Postal_Code)
        .prop("City", &cClient::City)
        .prop("Address", &cClient::Address)
        .prop("Email", &cClient::Email)
        .prop("Code", &cClient::Code)
        .prop("Language", &cClient::Language)
        .prop("ClientName", &cClient::ClientName)
        .prop("Grupo", &cClient::Grupo)
        .prop("GrupoDesc", &cClient::GrupoDesc)
        .prop("Familia", &cClient::Familia)
        .prop("FamiliaDesc", &cClient::FamiliaDesc)
        .prop("SubFamilia", &cClient::SubFamilia)
        .prop("SubFamiliaDesc", &cClient::SubFamiliaDesc)
        .prop("Login", &cClient::Login)
        .build();
}

ClassInfo makeTaxInfo() {
    return ClassBuilder<cTax>("cTax")
        .prop("int_Portes", &cTax::int_Portes)
        .prop("int_Servicos", &cTax::int_Servicos)
        .prop("int_Incluido", &cTax::int_Incluido)
        .prop("int_ErrorDesc", &cTax::int_ErrorDesc)
        .prop("int_ErrorCode", &cTax::int_ErrorCode)
        .prop("int_Error", &cTax::int_Error)
        .prop("TaxDefault", &cTax::TaxDefault)
        .prop("TaxRegion", &cTax::TaxRegion)
        .prop("TaxValue", &cTax::TaxValue)
        .prop("TaxName", &cTax::TaxName)
        .prop("Id", &cTax::Id)
        .build();
}

ClassInfo makeTableInfo() {
    return ClassBuilder<cTable>("cTable")
        .prop("int_ErrorDesc", &cTable::int_ErrorDesc)
        .prop("int_ErrorCode", &cTable::int_ErrorCode)
        .prop("int_Error", &cTable::int_Error)
        .prop("Description", &cTable::Description)
        .prop("Code", &cTable::Code)
        .build();
}

ClassInfo makeItemReferenceInfo() {
    return ClassBuilder<cItemReference>("cItemReference")
        .prop("ReferenceKey", &cItemReference::ReferenceKey)
        .prop("Supplier", &cItemReference::Supplier)
        .prop("Length", &cItemReference::Length)
        .prop("Size", &cItemReference::Size)
        .prop("Color", &cItemReference::Color)
        .prop("Model", &cItemReference::Model)
        .prop("Reference", &cItemReference::Reference)
        .prop("Gender", &cItemReference::Gender)
        .prop("Season", &cItemReference::Season)
        .prop("Supplier_Desc", &cItemReference::Supplier_Desc)
        .prop("Length_Desc", &cItemReference::Length_Desc)
        .prop("Size_Desc", &cItemReference::Size_Desc)
        .prop("Color_Desc", &cItemReference::Color_Desc)
        .prop("Model_Desc", &cItemReference::Model_Desc)
        .prop("Reference_Desc", &cItemReference::Reference_Desc)
        .prop("Gender_Desc", &cItemReference::Gender_Desc)
        .prop("Season_Desc", &cItemReference::Season_Desc)
        .build();
}

ClassInfo makeItemInfo() {
    return ClassBuilder<cItem>("cItem")
        .prop("Interact", &cItem::Interact)
        .prop("Ordem", &cItem::Ordem)
        .prop("int_Medic", &cItem::int_Medic)
        .prop("int_Portes", &cItem::int_Portes)
        .prop("int_Servicos", &cItem::int_Servicos)
        .prop("SubTotal", &cItem::SubTotal)
        .prop("TaxAmount", &cItem::TaxAmount)
        .prop("DiscountAmount", &cItem::DiscountAmount)
        .prop("Total", &cItem::Total)
        .prop("int_ErrorDesc", &cItem::int_ErrorDesc)
        .prop("int_ErrorCode", &cItem::int_ErrorCode)
        .prop("int_Error", &cItem::int_Error)
        .ref("Tax", &cItem::Tax, "cTax")
        .prop("Discount", &cItem::Discount)
        .prop("Unit", &cItem::Unit)
        .prop("Quantity", &cItem::Quantity)
        .prop("UnitPrice", &cItem::UnitPrice)
        .prop("ProductDescription", &cItem::ProductDescription)
        .prop("ProductName", &cItem::ProductName)
        .prop("Id", &cItem::Id)
        .prop("CurrentStock", &cItem::CurrentStock)
        .prop("Tax_Duties", &cItem::Tax_Duties)
        .prop("Grupo", &cItem::Grupo)
        .prop("GrupoDesc", &cItem::GrupoDesc)
        .prop("Familia", &cItem::Familia)
        .prop("FamiliaDesc", &cItem::FamiliaDesc)
        .prop("SubFamilia", &cItem::SubFamilia)
        .prop("SubFamiliaDesc", &cItem::SubFamiliaDesc)
        .prop("ProductNotes", &cItem::ProductNotes)
        .prop("Weight", &cItem::Weight)
        .prop("Reference", &cItem::Reference)
        .ref("Reference_Mov", &cItem::Reference_Mov, "cItemReference")
        .prop("Line_Note", &cItem::Line_Note)
        .prop("Pro_Discount", &cItem::Pro_Discount)
        .prop("Pro_Promotion", &cItem::Pro_Promotion)
        .build();
}

ClassInfo makeInvoiceInfo() {
    return ClassBuilder<cInvoice>("cInvoice")
        .prop("Saft_Hash", &cInvoice::Saft_Hash)
        .prop("CambioCurrency", &cInvoice::CambioCurrency)
        .prop("Message", &cInvoice::Message)
        .prop("sum_valorIliq", &cInvoice::sum_valorIliq)
        .prop("Discount", &cInvoice::Discount)
        .prop("before_taxes", &cInvoice::before_taxes)
        .prop("taxes", &cInvoice::taxes)
        .prop("Total", &cInvoice::Total)
        .prop("Id", &cInvoice::Id)
        .prop("Status", &cInvoice::Status)
        .prop("archived", &cInvoice::archived)
        .prop("typee", &cInvoice::typee)
        .prop("sequence_number", &cInvoice::sequence_number)
        .prop("int_ErrorDesc", &cInvoice::int_ErrorDesc)
        .prop("int_ErrorCode", &cInvoice::int_ErrorCode)
        .prop("int_Error", &cInvoice::int_Error)
        .ref("Items", &cInvoice::Items, "cItems")
        .ref("Client", &cInvoice::Client, "cClient")
        .prop("ManualSequenceNumber", &cInvoice::ManualSequenceNumber)
        .prop("SequenceID", &cInvoice::SequenceID)
        .prop("TaxExemption", &cInvoice::TaxExemption)
        .prop("Retention", &cInvoice::Retention)
        .prop("Observations", &cInvoice::Observations)
        .prop("Reference", &cInvoice::Reference)
        .prop("DueDate", &cInvoice::DueDate)
        .prop("IDate", &cInvoice::IDate)
        .prop("PaymentMechanism", &cInvoice::PaymentMechanism)
        .build();
}

ClassInfo makeEquivalentItemsInfo() {
    return ClassBuilder<cEquivalentItems>("cEquivalentItems")
        .ref("EquivalentItems", &cEquivalentItems::EquivalentItems, "cItems")
        .ref("BaseItem", &cEquivalentItems::BaseItem, "cItem")
        .build();
}


} // namespace

cItem::cItem() : Tax(makeOrNothing<cTax>()), Reference_Mov(makeOrNothing<cItemReference>()) {}

// The invoice cannot exist without its line collection and client: a failure
// to make either fails the invoice's own creation.
cInvoice::cInvoice() : Items(std::make_shared<cItems>()), Client(std::make_shared<cClient>()) {}

cEquivalentItems::cEquivalentItems() : EquivalentItems(makeOrNothing<cItems>()), BaseItem(makeOrNothing<cItem>()) {}

const ClassInfo& cClient::info() { static const ClassInfo ci = makeClientInfo(); return ci; }
const ClassInfo& cTax::info() { static const ClassInfo ci = makeTaxInfo(); return ci; }
const ClassInfo& cTable::info() { static const ClassInfo ci = makeTableInfo(); return ci; }
const ClassInfo& cItemReference::info() { static const ClassInfo ci = makeItemReferenceInfo(); return ci; }
const ClassInfo& cItem::info() { static const ClassInfo ci = makeItemInfo(); return ci; }
const ClassInfo& cInvoice::info() { static const ClassInfo ci = makeInvoiceInfo(); return ci; }
const ClassInfo& cEquivalentItems::info() { static const ClassInfo ci = makeEquivalentItemsInfo(); return ci; }

} // namespace wcv
