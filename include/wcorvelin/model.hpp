// The published data model: the data classes that the host and the service
// exchange (clients, documents, items and lines, VAT codes, code/description
// pairs, item variant references, equivalent items) and the collections that
// hold them.
//
// The data classes hold plain public members named and ordered as the host
// sees them; they validate, convert and compute nothing. Object members are
// shared references: storing an object into two owners shares that one object.
// Every result object carries the error triple (int_ErrorDesc, int_ErrorCode,
// int_Error); cItemReference and cEquivalentItems have none.
//
// The collections are typed wrappers over KeyedCollection: 1-based positions,
// optional case-insensitive keys, elements held by reference.
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"
#include "wcorvelin/collection.hpp"
#include "wcorvelin/dispatch.hpp"

namespace wcv {

class cItems;

// ---------------------------------------------------------------------------
// Data classes
// ---------------------------------------------------------------------------

// One client (customer).
class cClient : public AutoObject {
public:
    std::string Country;
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::string SendOptions;
    std::string Observations;
    std::string pref_Phone;
    std::string pref_Email;
    std::string pref_Name;
    std::string Fax;
    std::string Phone;
    std::string WebSite;
    std::string FiscalID;
    std::string Postal_Code;
    std::string City;
    std::string Address;
    std::string Email;
    std::string Code;
    std::string Language;
    std::string ClientName;
    std::string Grupo;
    std::string GrupoDesc;
    std::string Familia;
    std::string FamiliaDesc;
    std::string SubFamilia;
    std::string SubFamiliaDesc;
    std::string Login;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// One VAT code.
class cTax : public AutoObject {
public:
    std::int16_t int_Portes = 0;
    std::int16_t int_Servicos = 0;
    std::int16_t int_Incluido = 0;
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::string TaxDefault;
    std::string TaxRegion;
    Currency TaxValue;
    std::string TaxName;
    std::string Id;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// A code and description pair with the error triple.
class cTable : public AutoObject {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::string Description;
    std::string Code;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// The variant characteristics of an item movement (code and description each).
class cItemReference : public AutoObject {
public:
    std::string ReferenceKey;
    std::string Supplier;
    std::string Length;
    std::string Size;
    std::string Color;
    std::string Model;
    std::string Reference;
    std::string Gender;
    std::string Season;
    std::string Supplier_Desc;
    std::string Length_Desc;
    std::string Size_Desc;
    std::string Color_Desc;
    std::string Model_Desc;
    std::string Reference_Desc;
    std::string Gender_Desc;
    std::string Season_Desc;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// One item or one document line. A new item holds a new empty cTax in Tax and
// a new empty cItemReference in Reference_Mov.
class cItem : public AutoObject {
public:
    cItem();

    std::int16_t Interact = 0;
    std::int16_t Ordem = 0;
    std::int16_t int_Medic = 0;
    std::int16_t int_Portes = 0;
    std::int16_t int_Servicos = 0;
    Currency SubTotal;
    Currency TaxAmount;
    Currency DiscountAmount;
    Currency Total;
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::shared_ptr<cTax> Tax;
    Currency Discount;
    std::string Unit;
    Currency Quantity;
    Currency UnitPrice;
    std::string ProductDescription;
    std::string ProductName;
    std::string Id;
    Currency CurrentStock;
    Currency Tax_Duties;
    std::string Grupo;
    std::string GrupoDesc;
    std::string Familia;
    std::string FamiliaDesc;
    std::string SubFamilia;
    std::string SubFamiliaDesc;
    std::string ProductNotes;
    Currency Weight;
    std::int16_t Reference = 0;
    std::shared_ptr<cItemReference> Reference_Mov;
    std::string Line_Note;
    Currency Pro_Discount;
    std::string Pro_Promotion;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// One sales document, receipt or customer order. A new invoice holds a new
// empty cItems in Items and a new empty cClient in Client.
class cInvoice : public AutoObject {
public:
    cInvoice();

    std::string Saft_Hash;
    std::string CambioCurrency;
    std::string Message;
    Currency sum_valorIliq;
    Currency Discount;
    Currency before_taxes;
    Currency taxes;
    Currency Total;
    std::string Id;
    std::string Status;
    std::string archived;
    std::string typee;
    std::string sequence_number;
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;
    std::shared_ptr<cItems> Items;
    std::shared_ptr<cClient> Client;
    std::string ManualSequenceNumber;
    std::string SequenceID;
    std::string TaxExemption;
    Currency Retention;
    std::string Observations;
    std::string Reference;
    std::string DueDate;
    std::string IDate;
    std::string PaymentMechanism;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// A base item with its equivalent items. A new object holds a new empty cItems
// in EquivalentItems and a new empty cItem in BaseItem.
class cEquivalentItems : public AutoObject {
public:
    cEquivalentItems();

    std::shared_ptr<cItems> EquivalentItems;
    std::shared_ptr<cItem> BaseItem;

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------

// Shared part of the five collections: Item, Count, Remove and enumeration
// over a private KeyedCollection. A bad position raises 9, a missing key 5, a
// duplicate key 457; a failing call changes nothing.
template <class T> class TypedCollection : public AutoObject {
public:
    using Ref = std::shared_ptr<T>;

    // By 1-based position (a number) or by key (a text).
    Ref Item(const Variant& vntIndexKey) const { return items_.Item(vntIndexKey); }
    Ref Item(std::int32_t position) const { return items_.Item(position); }
    Ref Item(std::string_view key) const { return items_.Item(key); }
    Ref Item(const char* key) const { return items_.Item(std::string_view(key)); }
    std::int32_t Count() const noexcept { return items_.Count(); }
    void Remove(const Variant& vntIndexKey) { items_.Remove(vntIndexKey); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<Ref> elements() const { return items_.elements(); }

protected:
    // Adds an existing element (never a missing one: raises 424), keyed when
    // sKey is not empty.
    Ref addElement(Ref obj, std::string_view sKey) {
        if (!obj) raise(err::ObjectRequired);
        items_.Add(obj, sKey);
        return obj;
    }

private:
    KeyedCollection<T> items_;
};

// Lines of a document, item lists, equivalent items.
class cItems : public TypedCollection<cItem> {
public:
    // Makes a new cItem, writes each argument into the member of the same name
    // (Tax and Reference_Mov by reference, replacing the objects the new item
    // made; no object leaves the member empty) and adds it.
    std::shared_ptr<cItem> Add(const std::string& Id, const std::string& ProductName,
                               const std::string& ProductDescription, Currency UnitPrice, Currency Quantity,
                               const std::string& Unit, Currency Discount, std::shared_ptr<cTax> Tax,
                               Currency CurrentStock, Currency Tax_Duties, const std::string& ProductNotes,
                               Currency Weight, std::int16_t Reference, std::shared_ptr<cItemReference> Reference_Mov,
                               const std::string& Line_Note, bool int_Error, std::int32_t int_ErrorCode,
                               const std::string& int_ErrorDesc, std::string_view sKey = {});
    // Adds the object itself (not a copy) and returns it.
    std::shared_ptr<cItem> AddObject(std::shared_ptr<cItem> objItem, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// Documents and orders returned by the queries.
class cInvoices : public TypedCollection<cInvoice> {
public:
    // Client and Items are stored by reference in place of the ones the new
    // invoice made; Saft_Hash, CambioCurrency and Message stay empty.
    std::shared_ptr<cInvoice> Add(const std::string& IDate, const std::string& DueDate, const std::string& Reference,
                                  const std::string& Observations, Currency Retention,
                                  const std::string& TaxExemption, const std::string& SequenceID,
                                  const std::string& ManualSequenceNumber, std::shared_ptr<cClient> Client,
                                  std::shared_ptr<cItems> Items, bool int_Error, std::int32_t int_ErrorCode,
                                  const std::string& int_ErrorDesc, const std::string& sequence_number,
                                  const std::string& typee, const std::string& archived, const std::string& Status,
                                  const std::string& Id, Currency Total, Currency taxes, Currency before_taxes,
                                  Currency Discount, Currency sum_valorIliq, const std::string& PaymentMechanism,
                                  std::string_view sKey = {});
    // The published name of the method that adds an existing invoice.
    std::shared_ptr<cInvoice> AddOject(std::shared_ptr<cInvoice> obj, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// Lookup lists.
class cTables : public TypedCollection<cTable> {
public:
    std::shared_ptr<cTable> Add(const std::string& Code, const std::string& Description, std::string_view sKey = {});
    std::shared_ptr<cTable> AddObject(std::shared_ptr<cTable> cObj, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// Result of the equivalent-items query; carries its own error triple.
class cEquivalentItemsCOL : public TypedCollection<cEquivalentItems> {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;

    // Makes a new cEquivalentItems whose BaseItem is the given item (by
    // reference) and whose EquivalentItems is a new empty cItems.
    std::shared_ptr<cEquivalentItems> Add(std::shared_ptr<cItem> BaseItem, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    void appendExisting(std::shared_ptr<cEquivalentItems> e) { addElement(std::move(e), {}); }
};

// Result of the variant-references query; carries its own error triple.
class cItemReferences : public TypedCollection<cItemReference> {
public:
    std::string int_ErrorDesc;
    std::int32_t int_ErrorCode = 0;
    bool int_Error = false;

    std::shared_ptr<cItemReference> Add(const std::string& Season, const std::string& Season_Desc,
                                        const std::string& Gender, const std::string& Gender_Desc,
                                        const std::string& Reference, const std::string& Reference_Desc,
                                        const std::string& Model, const std::string& Model_Desc,
                                        const std::string& Color, const std::string& Color_Desc,
                                        const std::string& Size, const std::string& Size_Desc,
                                        const std::string& Length, const std::string& Length_Desc,
                                        const std::string& Supplier, const std::string& Supplier_Desc,
                                        const std::string& ReferenceKey, std::string_view sKey = {});
    std::shared_ptr<cItemReference> AddObject(std::shared_ptr<cItemReference> objItem, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

} // namespace wcv

#pragma GCC visibility pop
