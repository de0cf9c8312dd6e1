// The item class Produtos: the single-item reads, creation from the template
// item, update and deletion (include/wcorvelin/items.hpp).
//
// Every method sets the call up and opens its own connections through the
// public-call frame; its single handler turns anything raised into the
// result's error triple (or the text answered). Host values reach the
// statements only as bound parameters.
#include "wcorvelin/items.hpp"

#include "frame/activity_log.hpp"
#include "frame/call_state.hpp"
#include "frame/entry_text.hpp"
#include "frame/public_call.hpp"
#include "frame/sql_helper.hpp"
#include "items/items_internal.hpp"
#include "platform/db/code_list.hpp"
#include "taxes/iva.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv {

using frame::objectCall;
using frame::PublicCall;
using frame::setError;

namespace {

// The VAT code that an item names by its code or else by its name; empty Id
// when none is found (or the lookup failed).
std::shared_ptr<cTax> resolveVat(const frame::ConnectArgs& a, const cItem& item) {
    if (!item.Tax) raise(err::ObjectRequired);
    const std::string server(a.Server), login(a.Login), password(a.Password), database(a.Database);
    Iva iva;
    if (!item.Tax->Id.empty()) return iva.getTaxByCodigo(server, login, password, database, item.Tax->Id);
    return iva.getTaxByName(server, login, password, database, item.Tax->TaxName);
}

// The freight and service flags of the item of code `code` (0 and 0 when
// there is none).
std::pair<std::int16_t, std::int16_t> flagsOf(db::Connection& conn, const std::string& code) {
    db::Recordset rs = conn.openRecordset("Select Servico, Portes From Produtos With (NoLock) Where Codigo=?",
                                          {Variant(code)});
    std::pair<std::int16_t, std::int16_t> flags{0, 0};
    if (!rs.eof()) flags = {rs.value("Portes").toInt16(), rs.value("Servico").toInt16()};
    rs.close();
    return flags;
}

// The -10 refusal when the VAT code's freight or service flag differs from the
// item's (`flags`: freight, service); `templateItem` says which item the
// message names. False when they agree.
bool vatMismatch(cItem& result, const cTax& vat, std::pair<std::int16_t, std::int16_t> flags, bool templateItem) {
    const auto [portes, servico] = flags;
    if (portes != vat.int_Portes) {
        setError(result, items::kVatMismatchCode,
                 "IVA especificado Portes=" + std::to_string(vat.int_Portes) +
                     (templateItem ? " e Produto Template Portes = " : " e Definição Portes do Produto = ") +
                     std::to_string(portes));
        return true;
    }
    if (servico != vat.int_Servicos) {
        setError(result, items::kVatMismatchCode,
                 "IVA especificado Servicos=" + std::to_string(vat.int_Servicos) +
                     (templateItem ? " e Produto Template Servicos = " : " e Definição Serviço do Produto = ") +
                     std::to_string(servico));
        return true;
    }
    return false;
}

// The sale-price column of the acting user's price list (PrecoVenda1 when it
// is empty); the call state is left as it is.
std::string priceColumn() {
    const std::string& pvp = frame::callState().gPVP;
    return "PrecoVenda" + (pvp.empty() ? std::string("1") : pvp);
}

std::int32_t countOf(db::Connection& conn, const std::string& sql, const std::string& code) {
    db::Recordset rs = conn.openRecordset(sql, {Variant(code)});
    const std::int32_t n = rs.eof() ? 0 : rs.field(0).value().toInt32();
    rs.close();
    return n;
}

} // namespace

Produtos::Produtos() : sql_(std::make_unique<SQL>()) {}
Produtos::~Produtos() = default;

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

namespace {

// The item whose `column` (Descricao or Codigo) equals `key`: the first by
// code; -1 when none.
void readItem(PublicCall& call, cItem& result, std::string_view column, const std::string& key, bool comImpostos,
              bool withStock = true) {
    db::Connection& reads = call.open();
    // The item's other taxes are read on a connection of their own, opened
    // only when they are asked for.
    db::Connection& taxConn = comImpostos ? call.open() : reads;
    auto st = items::productStatement(reads, {}, withStock);
    st.sql += " Where Produtos." + std::string(column) + "=? Order By Produtos.Codigo";
    st.params.emplace_back(key);
    db::Recordset rs = reads.openRecordset(st.sql, st.params);
    if (rs.eof()) {
        setError(result, items::kNotFoundCode, items::kNotFoundText);
        return;
    }
    items::mapItem(result, rs, taxConn, comImpostos);
    rs.close();
}

} // namespace

std::shared_ptr<cItem> Produtos::Items_getItemByName(const std::string& Server, const std::string& Login,
                                                     const std::string& Password, const std::string& Database,
                                                     const std::shared_ptr<cItem>& Item, bool ComImpostos) {
    return objectCall<cItem>(*sql_, {Server, Login, Password, Database}, [&](PublicCall& call, cItem& result) {
        if (!Item) raise(err::ObjectRequired);
        readItem(call, result, "Descricao", Item->ProductName, ComImpostos);
    });
}

std::shared_ptr<cItem> Produtos::Items_getItemByID(const std::string& Server, const std::string& Login,
                                                   const std::string& Password, const std::string& Database,
                                                   const std::string& ItemID, bool ComImpostos) {
    return objectCall<cItem>(*sql_, {Server, Login, Password, Database}, [&](PublicCall& call, cItem& result) {
        readItem(call, result, "Codigo", ItemID, ComImpostos);
    });
}

namespace items {

std::shared_ptr<cItem> itemByNameForLine(std::string_view Server, std::string_view Login, std::string_view Password,
                                         std::string_view Database, const std::string& name) {
    SQL sql;
    return objectCall<cItem>(sql, {Server, Login, Password, Database}, [&](PublicCall& call, cItem& result) {
        readItem(call, result, "Descricao", name, false, false);
    });
}

std::map<std::string, std::shared_ptr<cItem>> itemsByCodeForLines(std::string_view Server, std::string_view Login,
                                                                  std::string_view Password, std::string_view Database,
                                                                  const std::vector<std::string>& codes) {
    std::map<std::string, std::shared_ptr<cItem>> items;
    const db::CodeList list = db::codeList(codes);
    if (list.empty()) return items;
    std::map<std::string, int> rows; // rows found for each code
    for (const std::string& c : list.codes) rows[c] = 0;
    SQL sql;
    auto outcome = objectCall<cItem>(sql, {Server, Login, Password, Database}, [&](PublicCall& call, cItem&) {
        db::Connection& reads = call.open();
        auto st = productStatement(reads, {}, false);
        st.sql += " Where Produtos.Codigo In (" + list.marks + ") Order By Produtos.Codigo";
        st.params.insert(st.params.end(), list.params.begin(), list.params.end());
        db::Recordset rs = reads.openRecordset(st.sql, st.params);
        for (; !rs.eof(); rs.moveNext()) {
            const Variant code = rs.value("Codigo");
            const std::string text = db::textOrEmpty(code);
            auto item = std::make_shared<cItem>();
            bool mapped = true;
            try {
                mapItem(*item, rs, reads, false);
            } catch (const AutomationError&) {
                mapped = false; // the line's own lookup answers the failure
            }
            for (auto& [c, n] : rows)
                if (db::sameText(c, text)) {
                    ++n;
                    if (mapped && n == 1) items[c] = std::make_shared<cItem>(*item);
                    else items.erase(c);
                }
        }
    });
    if (outcome->int_Error) return {};
    return items;
}

} // namespace items

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

std::shared_ptr<cItem> Produtos::Items_Create(const std::string& Server, const std::string& Login,
                                              const std::string& Password, const std::string& Database,
                                              const std::shared_ptr<cItem>& Item) {
    const frame::ConnectArgs args{Server, Login, Password, Database};
    std::string newCode;        // set once the new row is committed
    std::shared_ptr<cItem> written; // what was stored, for the answer when the read-back fails
    std::string existingCode; // an item of the same name, answered in place of a new one
    auto result = objectCall<cItem>(*sql_, args, [&](PublicCall& call, cItem& result) {
        db::Connection& reads = call.open();
        db::Connection& writes = call.open();
        if (!Item) raise(err::ObjectRequired);
        const cItem& in = *Item;
        if (std::string fault = frame::itemTextsFault(in); !fault.empty()) {
            setError(result, frame::kEntryTextRefusedCode, fault);
            return;
        }
        const std::string& tmplCode = frame::callState().gProdutoTemplate;

        // The VAT code, checked against the template item's flags.
        auto vat = resolveVat(args, in);
        const bool resolved = !vat->Id.empty();
        if (resolved && vatMismatch(result, *vat, flagsOf(reads, tmplCode), true)) return;

        if (text::trim(in.ProductDescription).empty()) {
            setError(result, items::kEmptyDescriptionCode, items::kEmptyDescriptionText);
            return;
        }

        // An item already stored under the name is answered instead: looked up
        // by the name as it would be stored (a long name never makes a second
        // item), among the items that the item read finds (an item whose VAT
        // code, group, family or sub-family has no row is not found, and does
        // not stop the creation).
        const std::string storedName = text::left(in.ProductName, items::kNameWidth);
        if (std::string code = items::readableItemOfName(reads, storedName); !code.empty()) {
            existingCode = code;
            return;
        }

        const std::string unit = items::unitCode(reads, in.Unit);

        if (tmplCode.empty()) {
            setError(result, items::kNoTemplateCode, items::kNoTemplateSetText);
            return;
        }
        db::Recordset tmpl = reads.openRecordset("Select * From Produtos With (NoLock) Where Codigo=?",
                                                 {Variant(tmplCode)});
        if (tmpl.eof()) {
            setError(result, items::kNoTemplateCode, std::string(items::kTemplateMissingText) + tmplCode);
            return;
        }

        // The name and the code are checked again, and the row added, in one
        // transaction that first locks the item table for writing: two
        // creations at the same time (in any process) can neither take the
        // same code nor both add an item of the same name. A refusal ends the
        // call, which rolls the transaction back.
        frame::GaranteNumerosEmitidos(writes);
        writes.beginTrans();
        writes.execute("Update Produtos With (TabLockX) Set Codigo=Codigo Where NumRegisto<0");
        if (std::string code = items::readableItemOfName(writes, storedName); !code.empty()) {
            existingCode = code;
            return;
        }
        std::string code;
        if (!in.Id.empty()) {
            if (text::length(in.Id) > static_cast<std::size_t>(items::kCodeWidth))
                return setError(result, items::kCodeRefusedCode, items::kCodeTooLongText);
            if (countOf(writes, "Select Count(NumRegisto) From Produtos Where Codigo=?", in.Id) > 0)
                return setError(result, items::kCodeRefusedCode, items::kCodeTakenText);
            code = in.Id;
        } else {
            code = items::nextItemCode(writes);
            if (code.empty()) return setError(result, items::kCodeRefusedCode, items::kNoFreeCodeText);
            // Handed out for good: a deletion of the item never frees it.
            frame::RegistaNumeroEmitido(writes, frame::kSerieCodigosProdutos, code);
        }

        db::Recordset added =
            writes.openRecordset("Select * From Produtos Where NumRegisto<0", {}, db::CursorType::Updatable);
        added.addNew();
        for (int i = 0; i < tmpl.fieldCount(); ++i) {
            db::Field from = tmpl.field(i);
            if (equalsNoCase(from.name(), "NumRegisto") || equalsNoCase(from.name(), "Codigo")) continue;
            if (!added.hasField(from.name())) continue;
            added.field(from.name()).setValue(from.value());
        }
        const Variant zero(std::int16_t{0});
        const Variant none{std::string()};
        auto set = [&](std::string_view column, const Variant& v) { added.field(column).setValue(v); };
        set("Codigo", Variant(code));
        set("Descricao", Variant(storedName));
        if (!in.ProductName.empty()) set("DescricaoNorvik", none);
        set("Observa", Variant(in.ProductDescription));
        if (resolved) {
            set("IvaTabVenda", Variant(vat->Id));
            set("IvaTaxaVenda", Variant(vat->TaxValue));
        }
        for (int n = 1; n <= 7; ++n) set("PrecoVenda" + std::to_string(n), zero);
        set(priceColumn(), Variant(in.UnitPrice));
        if (!unit.empty()) set("UnidadeVenda", Variant(unit));
        set("Template", zero);
        set("CodigoProForneceExterno", Variant(code));
        set("CodigoProForneceLocal", Variant(code));
        set("DataCriacao", Variant(items::today().isoDate()));
        for (const char* c : {"UltPrecoCompra", "UltPrecoCompraCIva", "UltPrecoCusto", "UltPrecoFactura",
                              "PrecoMedioCusto"})
            set(c, zero);
        set("DataUltCompra", none);
        set("DataUltVenda", none);
        set("TemplateDescricao", none);
        for (const char* c : {"PrecoActualizado", "Lote", "Referencia"}) set(c, zero);
        set("Peso", Variant(in.Weight));
        added.update();
        added.close();
        tmpl.close();
        frame::RegistaLogGeral(writes, "TB", "N", "", "", "", code, "", in.ProductDescription, "RoduvEdiV",
                               Currency(), "", true);
        writes.commitTrans();
        newCode = code;

        written = std::make_shared<cItem>();
        written->Id = code;
        written->ProductName = storedName;
        written->ProductNotes = in.ProductDescription;
        written->UnitPrice = in.UnitPrice;
        written->Weight = in.Weight;
        written->Unit = unit;
        if (resolved) written->Tax = vat;
    });
    if (!existingCode.empty()) return Items_getItemByID(Server, Login, Password, Database, existingCode, false);
    if (newCode.empty()) return result;
    // The item as a read of it answers; the item is stored whatever that read
    // says, so a failing read-back still answers success (with what was
    // stored) and the caller never creates it a second time.
    auto readBack = Items_getItemByID(Server, Login, Password, Database, newCode, false);
    return readBack->int_Error ? written : readBack;
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

std::shared_ptr<cItem> Produtos::Items_Update(const std::string& Server, const std::string& Login,
                                              const std::string& Password, const std::string& Database,
                                              const std::shared_ptr<cItem>& Item) {
    const frame::ConnectArgs args{Server, Login, Password, Database};
    bool saved = false;
    auto result = objectCall<cItem>(*sql_, args, [&](PublicCall& call, cItem& result) {
        db::Connection& conn = call.open();
        if (!Item) raise(err::ObjectRequired);
        const cItem& in = *Item;
        if (std::string fault = frame::itemTextsFault(in); !fault.empty()) {
            setError(result, frame::kEntryTextRefusedCode, fault);
            return;
        }

        const std::string unit = items::unitCode(conn, in.Unit);
        auto vat = resolveVat(args, in);
        const bool resolved = !vat->Id.empty();
        if (resolved && vatMismatch(result, *vat, flagsOf(conn, in.Id), false)) return;

        // The item's row is locked first, and its movement lines counted
        // after the lock, so that the name rule sees the lines as they are
        // when the row is changed.
        conn.beginTrans();
        // When the name may change, the item table is locked for writing
        // first, as creation locks it, so that no creation or other update
        // takes the name between the check and the change.
        if (!in.ProductDescription.empty())
            conn.execute("Update Produtos With (TabLockX) Set Codigo=Codigo Where NumRegisto<0");
        if (conn.execute("Update Produtos Set Codigo=Codigo Where Codigo=?", {Variant(in.Id)}) == 0) {
            setError(result, items::kUpdateNotFoundCode, items::kUpdateNotFoundText);
            return;
        }
        const std::int32_t lines = items::documentLinesOf(conn, in.Id);
        db::Recordset row =
            conn.openRecordset("Select * From Produtos Where Codigo=?", {Variant(in.Id)}, db::CursorType::Updatable);
        if (row.eof()) {
            setError(result, items::kUpdateNotFoundCode, items::kUpdateNotFoundText);
            return;
        }
        auto set = [&](std::string_view column, const Variant& v) { row.field(column).setValue(v); };
        if (lines == 0 && !in.ProductDescription.empty()) {
            // The name is an item's identity, as creation treats it: a name
            // that another item holds is refused (the item table was locked
            // at the start). An empty name is no item's identity: it empties
            // the name, whatever other items hold.
            const std::string storedName = text::left(in.ProductName, items::kNameWidth);
            bool taken = false;
            if (!storedName.empty()) {
                db::Recordset other = conn.openRecordset("Select Top 1 Codigo From Produtos Where Descricao=? And Codigo<>?",
                                                         {Variant(storedName), Variant(in.Id)});
                taken = !other.eof();
                other.close();
            }
            if (taken) {
                row.close();
                setError(result, items::kNameTakenCode, items::kNameTakenText);
                return;
            }
            set("Descricao", Variant(storedName));
        }
        set("Observa", Variant(in.ProductDescription));
        if (resolved) {
            set("IvaTabVenda", Variant(vat->Id));
            set("IvaTaxaVenda", Variant(vat->TaxValue));
        }
        if (!unit.empty()) set("UnidadeVenda", Variant(unit));
        set(priceColumn(), Variant(in.UnitPrice));
        set("Peso", Variant(in.Weight));
        row.update();
        row.close();
        frame::RegistaLogGeral(conn, "TB", "A", "", "", "", in.Id, "", in.ProductDescription, "RoduvEdiV",
                               Currency(), "", true);
        conn.commitTrans();
        saved = true;
    });
    if (!saved) return result;
    return Items_getItemByID(Server, Login, Password, Database, Item->Id, false);
}

// ---------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------

std::string Produtos::Items_Delete(const std::string& Server, const std::string& Login, const std::string& Password,
                                   const std::string& Database, const std::string& ItemID) {
    std::string answer;
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](PublicCall& call) {
            db::Connection& conn = call.open();
            // The checks and the deletions run in one transaction that first
            // locks the item's row, so that nothing starts using the item in
            // between and nothing is left half deleted.
            conn.beginTrans();
            if (conn.execute("Update Produtos Set Codigo=Codigo Where Codigo=?", {Variant(ItemID)}) == 0) {
                answer = items::kDeleteNotFound;
                return;
            }
            // Every line that names the item keeps it: document lines, the
            // lines of working documents (signed ones among them) and order
            // lines, beside compositions and discount rows.
            const std::int32_t uses =
                items::documentLinesOf(conn, ItemID) +
                countOf(conn, "Select Count(NumRegisto) From Composicao Where Produto=?", ItemID) +
                countOf(conn, "Select Count(NumRegisto) From Composicao Where ProdutoComp=?", ItemID) +
                countOf(conn, "Select Count(NumRegisto) From TabDescontos Where Produto=?", ItemID);
            if (uses != 0) {
                answer = items::kDeleteInUse;
                return;
            }
            std::string name;
            {
                db::Recordset rs = conn.openRecordset("Select Descricao From Produtos Where Codigo=?",
                                                      {Variant(ItemID)});
                name = rs.value("Descricao").toString();
                rs.close();
            }
            conn.execute("Delete From Produtos Where Codigo=?", {Variant(ItemID)});
            // The item's equivalences (ProdutosEquivalentes) stay, as the
            // desktop ERP keeps them; the equivalence reads join both items,
            // so a row naming a deleted item is not answered.
            conn.execute("Delete From ProdutosImpostos Where Produto=?", {Variant(ItemID)});
            // The log entry is the record that the code was handed out and
            // deleted (the next automatic code goes above it): without it the
            // deletion is not made.
            if (!frame::RegistaLogGeral(conn, "TB", "E", "", "", "", ItemID, "", name, "WcWebService", Currency(), "",
                                        true)) {
                answer = items::kDeleteNotLogged;
                return;
            }
            conn.commitTrans();
            answer = items::kDeleteOk;
        },
        [&](std::int32_t number, const std::string& text) {
            // A failed set-up answers its message; a connection that cannot
            // be opened, or any other failure, its description.
            (void)number;
            answer = text;
        });
    return answer;
}

// ---------------------------------------------------------------------------
// Published members
// ---------------------------------------------------------------------------

namespace {

// The methods in the published order of the class's interface.
ClassInfo makeProdutosInfo() {
    ClassBuilder<Produtos> b("Produtos");
    const Arg s = "Server", l = "Login", p = "Password", d = "Database";
    b.method("Items_getItemByName", &Produtos::Items_getItemByName, {s, l, p, d, "Item", "ComImpostos"});
    b.method("Items_Create", &Produtos::Items_Create, {s, l, p, d, "Item"});
    b.method("Items_getItemByID", &Produtos::Items_getItemByID, {s, l, p, d, "ItemID", "ComImpostos"});
    b.method("Items_Update", &Produtos::Items_Update, {s, l, p, d, "Item"});
    b.method("Items_Delete", &Produtos::Items_Delete, {s, l, p, d, "ItemID"});
    b.method("Items_ListAll", &Produtos::Items_ListAll,
             {s, l, p, d, "Grupo", "Familia", "SubFamilia", "SoComExist", "ComImpostos", "SoActivos", "SoWebExporta",
              "DescricaoPro", "FiltroRef"});
    b.method("Items_UpdatePic", &Produtos::Items_UpdatePic, {s, l, p, d, "ItemID", "ItemPicPath"});
    b.method("Items_GetPic", &Produtos::Items_GetPic, {s, l, p, d, "ItemID"});
    b.method("Items_GetEquivalentItemsBase", &Produtos::Items_GetEquivalentItemsBase,
             {s, l, p, d, "BaseItemID", "BaseItemName", "BaseItemDescription", "BaseItemGroup", "BaseItemFamily",
              "BaseItemSubFamily", "SoActivos", "SoWebExporta"});
    b.method("Items_GetReferences", &Produtos::Items_GetReferences, {s, l, p, d, "ItemID"});
    b.method("Items_ListAllCustomer", &Produtos::Items_ListAllCustomer,
             {s, l, p, d, "Grupo", "Familia", "SubFamilia", "SoComExist", "ComImpostos", "SoActivos", "SoWebExporta",
              "DescricaoPro", "FiltroRef", "Cliente", "SoFacturadosAntes", "CodigoPro", "SoPromo"});
    return b.build();
}

} // namespace

const ClassInfo& Produtos::info() {
    static const ClassInfo ci = makeProdutosInfo();
    return ci;
}

} // namespace wcv
