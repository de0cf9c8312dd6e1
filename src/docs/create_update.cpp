// Draft documents: the steps of Docs.Doc_Create_Update.
#include "docs/create_update.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

#include "docs/draft_amounts.hpp"
#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "frame/entry_text.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "platform/db/code_list.hpp"
#include "pricing/client_kinds.hpp"
#include "pricing/default_price.hpp"
#include "pricing/partner_rounding.hpp"
#include "pricing/promotions.hpp"
#include "stock/item_rows.hpp"
#include "stock/price_balance.hpp"
#include "util/rounding.hpp"
#include "stock/line_writer.hpp"
#include "stock/location.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::docs {

namespace tv = pricing::tipovalor;

namespace {

std::string idx(std::int32_t n) { return "(idx:" + std::to_string(n) + ")"; }

// A flag column compared with the number 1 (a text flag "1" included).
bool isOne(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return false;
    try {
        return v.toDouble() == 1.0;
    } catch (const AutomationError&) {
        return false;
    }
}

std::string text(const Variant& v) { return v.isEmpty() ? std::string() : v.toString(); }

std::string serverDate(db::Connection& conn) { return gEDiv().pData(Variant(frame::DataHoraServidor(conn)), false, true); }

} // namespace

// The product row of a line: the item with its sales VAT rate and the
// client's equivalent rate (the client code is the first value bound).
const char* const CreateUpdate::kProductRowSelect =
    "Select Produtos.Codigo As Codigo, Produtos.Descricao As Descricao, Produtos.Servico As Servico, "
    "Produtos.TaxaIRS As TaxaIRS, Produtos.UnidadeVenda As UnidadeVenda, Produtos.Peso As Peso, "
    "Produtos.IvaTabVenda As TabIva, TabIva.Incluido As TabIvaInc, TabIva.Taxa As TaxIva, "
    "IsNull(ClientesTabIVA.TabIvaEquivalente, '') As TabIvaEquiv, "
    "IsNull(TabIvaEquiv.Taxa, 0) As TabIvaEquivTaxa, IsNull(TabIvaEquiv.Incluido, 0) As TabIvaEquivIncluido, "
    "Produtos.Referencia As Referencia, Produtos.Lote As Lote, Produtos.FitoFarmaceutico As FitoFarmaceutico "
    "From Produtos With (NoLock) "
    "Inner Join TabIva With (NoLock) On TabIva.Codigo = Produtos.IvaTabVenda "
    "Left Outer Join ClientesTabIVA With (NoLock) On ClientesTabIVA.Cliente = ? "
    "And ClientesTabIVA.TabIva = Produtos.IvaTabVenda "
    "Left Outer Join TabIva As TabIvaEquiv With (NoLock) On TabIvaEquiv.Codigo = ClientesTabIVA.TabIvaEquivalente";

Variant CreateUpdate::ProductRow::value(std::string_view column) const {
    auto it = columns.find(column);
    return it == columns.end() ? Variant() : it->second;
}

CreateUpdate::ProductRow CreateUpdate::productRowOf(const db::Recordset& rs) {
    ProductRow row;
    for (int i = 0, n = rs.fieldCount(); i < n; ++i) row.columns.insert_or_assign(rs.field(i).name(), rs.value(i));
    return row;
}

// The product rows of the document's items in one statement. An item is
// answered only when exactly one row is its own (a VAT code held by several
// rows of TabIva leaves the choice to the line's own read, as before); a
// read that fails leaves every line to its own.
std::map<std::string, CreateUpdate::ProductRow> CreateUpdate::readProductRows(const std::string& cliente,
                                                                              const std::vector<std::string>& codes) {
    std::map<std::string, ProductRow> rows;
    const db::CodeList list = db::codeList(codes);
    if (list.empty()) return rows;
    std::map<std::string, int> found;
    for (const std::string& c : list.codes) found[c] = 0;
    db::Params p{cliente};
    p.insert(p.end(), list.params.begin(), list.params.end());
    try {
        db::Recordset rs =
            rc_.openRecordset(std::string(kProductRowSelect) + " Where Produtos.Codigo In (" + list.marks + ")", p);
        for (; !rs.eof(); rs.moveNext()) {
            const std::string codigo = text(rs.value("Codigo"));
            for (auto& [code, n] : found)
                if (db::sameText(code, codigo) && ++n == 1) rows[code] = productRowOf(rs);
        }
    } catch (const std::exception&) {
        return {};
    }
    for (const auto& [code, n] : found)
        if (n != 1) rows.erase(code);
    return rows;
}

bool isSqlDateText(const std::string& t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return gEDiv().PData_IsDate(t, false);
}

CreateUpdate::CreateUpdate(Partners& partners, db::Connection& read, db::Connection& write,
                           std::string& InvoiceID, const std::string& TipoDoc, std::shared_ptr<cInvoice>& invoice)
    : partners_(partners), rc_(read), wc_(write), InvoiceID_(InvoiceID), TipoDoc_(TipoDoc), invoice_(invoice),
      result_(std::make_shared<cInvoice>()) {}

void CreateUpdate::refuse(std::int32_t code, std::string text) {
    if (wc_.inTransaction()) wc_.rollbackTrans();
    throw Refusal{code, std::move(text)};
}

void CreateUpdate::run() {
    entryTexts();
    kindAndMovementType();
    settleClient();
    correctedDocuments();
    checkLines();
    datesAndIdentifier();
    writeLines();
    totalsAndResult();
}

// Every text the draft stores, checked before anything is read or written.
void CreateUpdate::entryTexts() {
    if (!invoice_) return;
    if (std::string fault = frame::invoiceTextsFault(*invoice_); !fault.empty())
        refuse(frame::kEntryTextRefusedCode, fault);
}

// ---------------------------------------------------------------------------
// Document kind, movement type and client
// ---------------------------------------------------------------------------

void CreateUpdate::kindAndMovementType() {
    const std::string invalid = "Tipo de Documento inválido (" + TipoDoc_ + ")!";
    const std::string blocked = "Não pode movimentar " + TipoDoc_ + "!";

    // The kind names a column of the service settings; the name is looked
    // for among the row's columns and never enters statement text.
    db::Recordset rs;
    try {
        rs = rc_.openRecordset("Select * From CorvelinWebS With (NoLock)");
    } catch (const AutomationError&) {
        refuse(-11, invalid);
    }
    if (rs.eof() || TipoDoc_.empty() || !rs.hasField(TipoDoc_)) refuse(-11, invalid);
    const Variant tipo = rs.value(TipoDoc_);
    if (tipo.isNull() || text(tipo).empty()) refuse(-11, invalid);
    tipo_ = text(tipo);
    // The receipt type of the payments makes no draft: a receipt has no
    // product lines and settles documents only through Doc_Pay.
    if (rs.hasField("Payment")) {
        const Variant recibo = rs.value("Payment");
        if (!recibo.isNull() && text::trim(text(recibo)) == text::trim(tipo_)) refuse(-11, invalid);
    }

    const std::string act = TipoDoc_ + "Act";
    if (rs.hasField(act)) {
        const Variant on = rs.value(act);
        if (!on.isNull()) {
            bool enabled = false;
            try {
                enabled = !(on.isString() && text::isBlank(on.toString())) && on.toDouble() != 0.0;
            } catch (const AutomationError&) {
                enabled = false;
            }
            if (!enabled) refuse(-11, blocked);
        }
    }
    rs.close();

    db::Recordset mov = rc_.openRecordset(
        "Select TabTipoMov.Descricao As Descricao, TabTipoMov.AfectaCli As AfectaCli, "
        "TabTipoMov.AfectaCaixa As AfectaCaixa, TabTipoMov.AfectaStk As AfectaStk, TabSituacao.Movimenta As Movimenta, "
        "IsNull(TabTipoMov.TipoMovClassifica, '') As Classe "
        "From TabTipoMov With (NoLock) Inner Join TabSituacao With (NoLock) On TabSituacao.Codigo = TabTipoMov.Situacao "
        "Where TabTipoMov.Codigo = ?",
        {tipo_});
    if (mov.eof()) refuse(-10, "Tipo de Movimento Bloqueado (" + tipo_ + ")!");
    tipoDescricao_ = mov.value("Descricao").toString();
    afectaCli_ = mov.value("AfectaCli").toString();
    afectaCaixa_ = mov.value("AfectaCaixa").toString();
    afectaStk_ = mov.value("AfectaStk").toString();
    classe_ = text::trim(mov.value("Classe").toString());
    const std::int16_t movimenta = mov.value("Movimenta").toInt16();
    mov.close();
    if (movimenta == 0) refuse(-10, "Tipo de Movimento Bloqueado (" + tipo_ + ")!");
}

void CreateUpdate::settleClient() {
    if (!invoice_) raise(err::ObjectRequired);
    if (!invoice_->Client || invoice_->Client->ClientName.empty()) refuse(-1, "Cliente não definido!");
    if (!invoice_->Items || invoice_->Items->Count() == 0) refuse(-2, "Documento sem produtos!");

    std::shared_ptr<cClient> given = invoice_->Client;
    std::shared_ptr<cClient> settled;
    if (!given->Code.empty()) {
        settled = partners_.getClientByID(given->Code, true);
        if (!settled) settled = std::make_shared<cClient>();
        for (auto member : {&cClient::Address, &cClient::City, &cClient::Postal_Code})
            if (!text::isBlank((*given).*member)) (*settled).*member = (*given).*member;
    } else {
        settled = partners_.createClient(given);
        if (!settled) raise(err::ObjectRequired);
        if (settled->int_Error) refuse(-2, settled->int_ErrorDesc);
        for (auto member : {&cClient::ClientName, &cClient::Address, &cClient::City, &cClient::Postal_Code})
            if (!text::isBlank((*given).*member)) (*settled).*member = (*given).*member;
    }
    invoice_->Client = settled;

    db::Recordset rs = rc_.openRecordset(
        "Select ClienteIRS, FormulaIva From Clientes With (NoLock) Where Codigo = ?", {settled->Code});
    if (rs.eof()) refuse(-3, "O cliente indicado não foi encontrado");
    clienteIRS_ = rs.value("ClienteIRS").toInt16();
    formulaIva_ = rs.value("FormulaIva").toCurrency();
    rs.close();

    std::string msg;
    if (!pricing::ValidaTipoEntidadeDocumento(rc_, "C", settled->Code, tipo_, msg)) refuse(-15, msg);

    frame::GaranteCodigoPostal(rc_, settled->Postal_Code, settled->City);
}

// ---------------------------------------------------------------------------
// The documents a credit or debit note corrects
// ---------------------------------------------------------------------------

// `Reference` of a credit or debit note names the documents it corrects,
// separated by ";": each as the reads of a document give them back ("FA
// 2026/00000001": type, year and number) or by its tax-authority number ("FT
// FA2026/00000001"). Each must be a finalized invoice or debit note of the
// same client. Their keys go on the lines (ChaveDevolucao), from where the
// printed page ("Retifica: ..."), the document's list of linked documents and
// the tax authority's request take them. Other kinds leave `Reference` unread.
void CreateUpdate::correctedDocuments() {
    corrected_.clear();
    if (classe_ != "NC" && classe_ != "ND") return;
    const std::string lista = invoice_->Reference;
    std::size_t inicio = 0;
    while (inicio <= lista.size()) {
        std::size_t fim = lista.find(';', inicio);
        if (fim == std::string::npos) fim = lista.size();
        const std::string entrada = text::trim(lista.substr(inicio, fim - inicio));
        inicio = fim + 1;
        if (entrada.empty()) continue;
        const std::string naoEncontrado = "Documento retificado não encontrado (" + entrada + ").";
        // Type, a blank, the year (or a series ending in the year), "/" and
        // the number: the key; else the tax-authority number as printed, of
        // the client's documents.
        std::string tipo, ano, numero;
        const std::size_t espaco = entrada.find(' '), barra = entrada.find('/');
        auto digitos = [](const std::string& t) {
            return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
        };
        if (espaco != std::string::npos && barra != std::string::npos && barra >= espaco + 5 &&
            entrada.find(' ', espaco + 1) == std::string::npos) {
            ano = entrada.substr(barra - 4, 4);
            numero = entrada.substr(barra + 1);
            if (digitos(ano) && digitos(numero) && numero.size() <= 8) {
                tipo = entrada.substr(0, espaco);
                numero = std::string(8 - numero.size(), '0') + numero;
            }
        }
        const char* colunas =
            "Select Tipo, Numero, Ano, Codigo, Estado, TipoMovClassifica From MovCliente With (NoLock) ";
        db::Recordset rs;
        if (!tipo.empty())
            rs = rc_.openRecordset(std::string(colunas) + "Where Tipo = ? And Numero = ? And Ano = ?",
                                   {tipo, numero, ano});
        if (tipo.empty() || rs.eof()) {
            if (!tipo.empty()) rs.close();
            rs = rc_.openRecordset(std::string(colunas) + "Where Codigo = ? And NumDocAT = ?",
                                   {invoice_->Client->Code, entrada});
        }
        if (rs.eof()) refuse(-40, naoEncontrado);
        tipo = db::textOrEmpty(rs.value("Tipo"));
        numero = db::textOrEmpty(rs.value("Numero"));
        ano = db::textOrEmpty(rs.value("Ano"));
        const std::string classe = text::trim(db::textOrEmpty(rs.value("TipoMovClassifica")));
        const std::string estado = db::textOrEmpty(rs.value("Estado"));
        const std::string cliente = db::textOrEmpty(rs.value("Codigo"));
        rs.close();
        if (classe != "FT" && classe != "FR" && classe != "FS" && classe != "ND")
            refuse(-40, "O documento " + entrada +
                            " não é uma fatura nem uma nota de débito: não pode ser retificado.");
        if (estado == "A") refuse(-40, "O documento " + entrada + " está anulado: não pode ser retificado.");
        if (!db::sameText(cliente, invoice_->Client->Code))
            refuse(-40, "O documento " + entrada +
                            " é de outro cliente: não pode ser retificado por este documento.");
        const std::string chave = ano + numero + tipo;
        if (chave.size() > 15) refuse(-40, naoEncontrado);
        if (std::any_of(corrected_.begin(), corrected_.end(), [&](const auto& c) { return c.first == chave; }))
            continue;
        std::vector<std::string> artigos;
        db::Recordset linhas = rc_.openRecordset(
            "Select Distinct Codigo From MovProduto With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            {tipo, numero, ano});
        for (; !linhas.eof(); linhas.moveNext()) artigos.push_back(db::textOrEmpty(linhas.value("Codigo")));
        corrected_.emplace_back(chave, std::move(artigos));
    }
}

// ---------------------------------------------------------------------------
// Checks of the lines
// ---------------------------------------------------------------------------

void CreateUpdate::checkLines() {
    const std::int32_t count = invoice_->Items->Count();
    if (count > 32767) raise(err::Overflow);
    // The items the lines name by code, looked up together; each line gets
    // a copy of its own.
    std::vector<std::string> ids;
    for (std::int32_t n = 1; n <= count; ++n)
        if (!invoice_->Items->Item(n)->Id.empty()) ids.push_back(invoice_->Items->Item(n)->Id);
    const std::map<std::string, std::shared_ptr<cItem>> named = partners_.itemsByID(ids);
    for (std::int32_t n = 1; n <= count; ++n) {
        std::shared_ptr<cItem> line = invoice_->Items->Item(n);
        const Currency p0 = line->UnitPrice;

        std::shared_ptr<cItem> item;
        if (!line->Id.empty()) {
            auto it = named.find(line->Id);
            if (it != named.end()) {
                item = std::make_shared<cItem>(*it->second);
                if (item->Tax) item->Tax = std::make_shared<cTax>(*item->Tax);
                if (item->Reference_Mov) item->Reference_Mov = std::make_shared<cItemReference>(*item->Reference_Mov);
            } else {
                item = partners_.itemByID(line->Id);
            }
            // An item that is not there is refused when the line is written;
            // a lookup that failed for another reason is told as it failed.
            if (item && item->int_Error && item->int_ErrorCode != -1)
                refuse(item->int_ErrorCode, item->int_ErrorDesc + " " + idx(n));
        } else if (!text::isBlank(line->ProductName)) {
            item = partners_.itemByName(line);
            if (!item || item->int_Error) item = partners_.createItem(line);
            if (item && item->int_Error) refuse(-3, "Não foi possível criar o produto " + idx(n));
        } else {
            item = partners_.itemByID(line->Id);
            if (item && item->int_Error && item->int_ErrorCode == -1) {
                item = partners_.createItem(line);
                // A line that names nothing and whose item could not be made
                // is refused here, with its index.
                if (item && item->int_Error) refuse(-3, "Não foi possível criar o produto " + idx(n));
            }
        }
        if (!item) refuse(-4, "Problema nas linhas do documento " + idx(n));

        line->Id = item->Id;
        line->ProductName = item->ProductName;
        line->ProductDescription = item->ProductDescription;
        line->int_Servicos = item->int_Servicos;
        line->int_Portes = item->int_Portes;

        // The rate: the one the host named (by code, else by name), else the
        // item's own. A rate the host names that does not exist refuses the
        // line rather than silently taking another rate.
        const std::shared_ptr<cTax> itemTax = item->Tax ? item->Tax : std::make_shared<cTax>();
        if (!line->Tax) {
            line->Tax = itemTax;
        } else if (!line->Tax->Id.empty() || !line->Tax->TaxName.empty()) {
            const bool byCode = !line->Tax->Id.empty();
            std::shared_ptr<cTax> r =
                byCode ? partners_.taxByCodigo(line->Tax->Id) : partners_.taxByName(line->Tax->TaxName);
            if (!r) raise(err::ObjectRequired);
            if (r->int_Error) {
                if (r->int_ErrorCode == -1)
                    refuse(-4, "Taxa de IVA não encontrada (" + (byCode ? line->Tax->Id : line->Tax->TaxName) + ") " +
                                   idx(n));
                refuse(r->int_ErrorCode, r->int_ErrorDesc);
            }
            line->Tax = r;
        } else {
            line->Tax = itemTax;
        }
        if (line->Tax->int_Error) line->Tax = itemTax;

        line->UnitPrice = p0 > Currency() ? p0 : item->UnitPrice;
        if (line->UnitPrice < Currency()) refuse(-4, "Preço inferior a zero " + idx(n));
        if (line->Discount < Currency() || line->Discount > Currency::fromInt(100))
            refuse(-4, "Desconto fora dos limites aceitáveis " + idx(n));
        if (line->int_Portes != line->Tax->int_Portes)
            refuse(-25, "IVA do Produto Portes = " + std::to_string(line->Tax->int_Portes) +
                            " e definição de Portes do Produto = " + std::to_string(line->int_Portes));
        if (line->int_Servicos != line->Tax->int_Servicos)
            refuse(-25, "IVA do Produto Serviços = " + std::to_string(line->Tax->int_Servicos) +
                            " e definição de Serviços do Produto = " + std::to_string(line->int_Servicos));
        if (line->Quantity <= Currency())
            refuse(-35, "Quantidade para a linha " + std::to_string(n) + " menor ou igual que zero.");
    }
}

// ---------------------------------------------------------------------------
// Dates, additional data, transaction, rewrite or new identifier
// ---------------------------------------------------------------------------

void CreateUpdate::datesAndIdentifier() {
    if (!InvoiceID_.empty()) {
        // A failed read refuses the call (as an error) rather than letting a
        // closed document be rewritten.
        db::Recordset rs = rc_.openRecordset(
            "Select Top 1 Numero From MovProduto With (NoLock) Where DocID = ? Order By Numero Desc", {InvoiceID_});
        const std::string numero = rs.eof() || rs.field("Numero").isNull() ? std::string() : text(rs.value("Numero"));
        rs.close();
        if (!numero.empty()) refuse(-4, texts::ClosedDocument);
    }

    docDate_ = invoice_->IDate;
    if (text::isBlank(docDate_)) docDate_ = serverDate(rc_);

    infoAdd_ = Docs::InfoAdd_Build({invoice_->TaxExemption, invoice_->Observations, invoice_->DueDate, {}, {}, {}, {},
                                    {}, {}});

    // Only "yyyy-mm-dd" is accepted: another separator would sort past the
    // server's date and escape the rule below.
    if (!isSqlDateText(docDate_)) refuse(-4, texts::DateFormat);
    if (docDate_ < serverDate(rc_)) docDate_ = serverDate(rc_);

    if (!text::isBlank(invoice_->DueDate) && !isSqlDateText(invoice_->DueDate)) refuse(-4, texts::DueDateFormat);
    if (invoice_->DueDate < docDate_) invoice_->DueDate = docDate_;

    wc_.beginTrans();

    if (!text::isBlank(InvoiceID_)) {
        // The old lines of this draft: its identifier, its movement type and
        // its client, read and deleted inside the transaction.
        std::vector<std::string> lines;
        {
            db::Recordset rs = wc_.openRecordset(
                "Select Identifica From MovProduto With (NoLock) Where DocID = ? And Tipo = ? And CliFor = 'C' "
                "And Terceiro = ? Order By NumRegisto",
                {InvoiceID_, tipo_, invoice_->Client->Code});
            for (; !rs.eof(); rs.moveNext()) lines.push_back(text(rs.value("Identifica")));
        }
        if (lines.empty()) {
            wc_.rollbackTrans();
            result_ = std::make_shared<cInvoice>();
            throw Refusal{-100, texts::DocumentNotFound};
        }
        // Only open lines go, each with its other taxes.
        for (const std::string& identifica : lines) {
            wc_.execute("Delete From MovProduto Where Identifica = ? And DocID = ? And Tipo = ? And CliFor = 'C' "
                        "And Terceiro = ? And IsNull(Numero, '') = ''",
                        {identifica, InvoiceID_, tipo_, invoice_->Client->Code});
            wc_.execute("Delete From ImpostosMovProduto Where Identifica = ?", {identifica});
        }
        // Checked again inside the transaction: a finalization that ran since
        // the check above has closed the draft, and its lines belong to a
        // signed document now; the refusal undoes what was deleted.
        {
            db::Recordset rs = wc_.openRecordset(
                "Select Top 1 Numero From MovProduto Where DocID = ? And IsNull(Numero, '') <> ''", {InvoiceID_});
            const bool closed = !rs.eof();
            rs.close();
            if (closed) refuse(-4, texts::ClosedDocument);
        }
    } else {
        std::string guid = frame::NovoGUID();
        std::string plain;
        for (char c : guid)
            if (c != '{' && c != '}') plain += c;
        InvoiceID_ = plain;
    }
}

// ---------------------------------------------------------------------------
// Writing the lines
// ---------------------------------------------------------------------------

void CreateUpdate::writeLines() {
    const frame::CallState& cs = frame::callState();
    const std::string cliente = invoice_->Client->Code;
    const Rounder round = [&](Currency v, std::int32_t kind) {
        return pricing::ArredondaTerceiro(rc_, "C", cliente, v, kind, -1);
    };

    stock::DadosLinhaMovProduto dados;
    const std::int32_t count = invoice_->Items->Count();

    // What every line reads of its item, read for all the document's items
    // at once: the product rows, the item rows of the line writer (with the
    // items' locks), the locations and the client's discount-table rows.
    std::vector<std::string> codes;
    for (std::int32_t n = 1; n <= count; ++n) codes.push_back(invoice_->Items->Item(n)->Id);
    const std::map<std::string, ProductRow> productRows = readProductRows(cliente, codes);
    // The writer's item rows and locks, and the latest entry costs in the
    // warehouse that it reads for lines that take stock out or leave it as
    // it is; what cannot be read here each line reads itself.
    try {
        stock::PreparaArtigosDasLinhas(wc_, codes);
        if (!afectaStk_.starts_with("E")) stock::PreparaCustosArmazem(wc_, codes, cs.gArmazem.substr(0, 3), docDate_);
    } catch (const std::exception&) {
    }
    // A new line's location is sought without a warehouse and under a
    // movement-type text that names no movement type (true as text), though
    // the line is written in the user's warehouse under the document's
    // type: only the item's lines without a warehouse count (the location
    // holding the most stock among them, else that of the latest of them),
    // so the line normally gets "0"; the item's default location applies
    // only if a movement type of that code enters stock.
    const std::string locationType = Variant(true).toString();
    const std::map<std::string, std::string> locations = stock::LocalizacoesPorSaldo(rc_, codes, "", locationType);
    std::optional<std::map<std::string, std::vector<pricing::LinhaTabDescontos>>> discountRows;
    try {
        discountRows = pricing::LeTabDescontos(rc_, cliente, codes);
    } catch (const std::exception&) {
        // each line reads its own
    }
    auto discountRowsOf = [&](const std::string& produto) -> const std::vector<pricing::LinhaTabDescontos>* {
        if (!discountRows) return nullptr;
        auto it = discountRows->find(produto);
        return it == discountRows->end() ? nullptr : &it->second;
    };
    std::vector<std::string> written; // items of the lines written so far

    for (std::int32_t n = 1; n <= count; ++n) {
        std::shared_ptr<cItem> line = invoice_->Items->Item(n);
        const std::string produto = line->Id;
        const Currency quant = line->Quantity;
        std::string unidade = line->Unit;

        // The product row: as read for the document, else read for this line.
        ProductRow p;
        if (auto it = productRows.find(produto); it != productRows.end()) {
            p = it->second;
        } else {
            db::Recordset rs = rc_.openRecordset(std::string(kProductRowSelect) + " Where Produtos.Codigo = ?",
                                                 {cliente, produto});
            if (rs.eof()) refuse(-6, "Produto não encontrado (" + produto + ")");
            p = productRowOf(rs);
        }

        const std::string descricao = p.value("Descricao").toString();
        const std::int16_t servico = p.value("Servico").toInt16();
        const Currency taxaIRS = p.value("TaxaIRS").toCurrency();
        if (unidade.empty()) {
            unidade = p.value("UnidadeVenda").toString();
            line->Unit = unidade;
        }
        line->Weight = p.value("Peso").toCurrency();

        std::string ivaCodigo;
        Currency ivaTaxa;
        std::int16_t incluido = 0;
        const std::string equiv = text(p.value("TabIvaEquiv"));
        if (!equiv.empty()) {
            ivaCodigo = equiv;
            ivaTaxa = p.value("TabIvaEquivTaxa").toCurrency();
            incluido = p.value("TabIvaEquivIncluido").toInt16();
        } else if (line->Tax->Id.empty()) {
            ivaCodigo = p.value("TabIva").toString();
            ivaTaxa = p.value("TaxIva").toCurrency();
            incluido = p.value("TabIvaInc").toInt16();
        } else {
            ivaCodigo = line->Tax->Id;
            ivaTaxa = line->Tax->TaxValue;
            incluido = line->Tax->int_Incluido;
        }

        if (isOne(p.value("Referencia"))) refuse(-6, "Não pode movimentar produtos com controlo de referências.");
        if (isOne(p.value("Lote"))) refuse(-6, "Não pode movimentar produtos com controlo de lotes.");
        if (isOne(p.value("FitoFarmaceutico"))) refuse(-6, "Não pode movimentar produtos fito-farmacêuticos.");

        const std::string diversos = stock::EProdutoDiversos(produto) ? "S" : "N";
        // The location: as found for the document while none of its lines
        // of the item is written (a written line can change the balances),
        // else looked up for this line alone.
        std::string localizacao;
        const bool itemWritten = std::any_of(written.begin(), written.end(),
                                             [&](const std::string& w) { return db::sameText(w, produto); });
        if (auto it = locations.find(produto); it != locations.end() && !itemWritten)
            localizacao = it->second;
        else
            localizacao = stock::ObtemLocalizacao(rc_, produto, "", locationType, -1, -1, "");
        if (text::isBlank(localizacao)) localizacao = "0";
        const std::string vendedor = pricing::ObtemVendedor(wc_, cliente, produto);

        // Price and discounts.
        Currency preco = line->UnitPrice;
        Currency precoLiquido = preco;
        std::string origem = "D";
        Currency d1, d2, d3;
        if (incluido == 1) precoLiquido = netOfVat(preco, ivaTaxa);
        std::string flag = "N", modelo, lista, promocao;
        Currency valorDesconto, precoTabela, td1, td2, td3;
        std::int16_t tipoDesconto = 0;
        pricing::ObtemPrecoTabelaDescontos(rc_, cliente, produto, cs.gArmazem, gEDiv().GData(docDate_), flag,
                                           precoTabela, td1, td2, td3, modelo, lista, tipo_, "", tipoDesconto,
                                           stock::saldoProdutoArmazem, discountRowsOf(produto));
        if (!flag.empty() && flag[0] == 'S') {
            if (modelo == "P" || modelo == "T") {
                precoLiquido = preco = precoTabela;
                origem = lista;
                promocao = "S";
            }
            if (modelo == "D" || modelo == "T") {
                d1 = td1;
                d2 = td2;
                d3 = td3;
                if (tipoDesconto == 1) {
                    valorDesconto = d1;
                    d2 = d3 = Currency();
                }
                promocao = "S";
            }
        } else {
            d1 = line->Discount;
        }
        if (valorDesconto > Currency()) {
            d2 = d3 = Currency();
            d1 = discountAmountAsPercent(valorDesconto, quant, preco, precoLiquido, ivaTaxa, incluido == 1, round);
        }
        if (incluido == 1) precoLiquido = netOfVat(preco, ivaTaxa);
        precoLiquido = util::Arredonda(precoLiquido, cs.gCasaDecPreco, util::mode::HalfAwayFromZero);

        const Currency valor = round(precoLiquido * quant, tv::MercadoriaLinha);
        const CascadeValues dv = cascade(valor, d1, d2, d3);
        const Currency totalDesconto = round(dv.sum(), tv::DescontoLinha);
        const Currency valorIva = round(percentOf(ivaTaxa, valor - totalDesconto), tv::IvaLinha);

        if (servico == 1 && clienteIRS_ == 1) {
            dados.TaxaIRS = taxaIRS;
            dados.IncidIRS = valor - totalDesconto;
            dados.ValorIRS = round(percentOf(retentionRate(taxaIRS, invoice_->Retention), dados.IncidIRS), tv::IvaLinha);
        } else {
            dados.TaxaIRS = dados.IncidIRS = dados.ValorIRS = Currency();
        }
        dados.ValorIliq = valor;
        dados.Promocao = promocao;
        // The corrected document of the line: the first named that sold its
        // item, else the first named.
        dados.ChaveDevolucao.clear();
        for (const auto& [chave, artigos] : corrected_) {
            if (std::any_of(artigos.begin(), artigos.end(),
                            [&](const std::string& a) { return db::sameText(a, produto); })) {
                dados.ChaveDevolucao = chave;
                break;
            }
        }
        if (dados.ChaveDevolucao.empty() && !corrected_.empty()) dados.ChaveDevolucao = corrected_.front().first;
        dados.Identifica.clear();
        dados.Paletes = Currency::fromInt(1);
        dados.Pecas = Currency::fromInt(1);
        dados.Conexao = &wc_;
        dados.NumRegisto = 0;
        dados.MsgErro.clear();

        stock::LinhaDocumento l;
        l.Origem = "WebS_Doc_Create_Update";
        l.Codigo = produto;
        l.Descricao = descricao;
        l.Tipo = tipo_;
        l.Ano = docDate_.substr(0, 4);
        l.Data = docDate_;
        l.Preco = precoLiquido;
        l.QuantNormal = quant;
        l.QuantConvert = quant.toDouble();
        l.Cubicagem1 = l.Cubicagem2 = l.Cubicagem3 = l.QuantCubicagem = Currency::fromInt(1);
        l.IvaTabela = ivaCodigo;
        l.IvaTaxa = ivaTaxa;
        l.ValorIva = valorIva;
        l.DescontoPer1 = d1;
        l.DescontoPer2 = d2;
        l.DescontoPer3 = d3;
        l.ValDesconto1 = dv.v1;
        l.ValDesconto2 = dv.v2;
        l.ValDesconto3 = dv.v3;
        l.TotalDesconto = totalDesconto;
        l.PVPAplicado = origem;
        l.PrecoAplicado = preco;
        l.Terceiro = cliente;
        l.CliFor = "C";
        l.Unidade = unidade;
        l.Vendedor = vendedor;
        l.Armazem = cs.gArmazem;
        l.AfectaCli = afectaCli_;
        l.AfectaStk = afectaStk_;
        l.Caixa = afectaCaixa_;
        l.Aplic = "FC";
        l.ObsLinha = line->Line_Note;
        l.Fechado = "N";
        l.ProdDiversos = diversos;
        l.Localizacao = localizacao;
        l.Cambio = cs.gCambioDef;
        l.ValCambio = Currency::fromInt(1);
        // The draft's marks go on the row with the writer's own stamp.
        dados.ColunasDaLinha = {{"GuiaRef", Variant(std::string())},
                                {"DocID", Variant(InvoiceID_)},
                                {"WebSVar", Variant(infoAdd_)},
                                {"ProdutoCarregado", Variant(produto)}};
        (void)stock::GravaLinhaMovProduto(l, dados);
        written.push_back(produto);

        if (dados.NumRegisto == 0) {
            // The writer's own reason for this line, never what an earlier
            // routine left in the call state.
            refuse(-6, dados.MsgErro.empty() ? "Não foi possível gravar a linha " + idx(n) : dados.MsgErro);
        }

        line->SubTotal = valor;
        line->TaxAmount = valorIva;
        line->DiscountAmount = totalDesconto;
        line->Total = valor - totalDesconto + valorIva;
    }
}

// ---------------------------------------------------------------------------
// Totals and result
// ---------------------------------------------------------------------------

void CreateUpdate::totalsAndResult() {
    result_ = invoice_;
    const std::string cliente = invoice_->Client->Code;

    std::vector<DraftLine> lines;
    {
        db::Recordset rs = wc_.openRecordset(
            "Select MovProduto.IvaTabela As IvaTabela, MovProduto.IvaTaxa As IvaTaxa, "
            "MovProduto.ValorIliq As ValorIliq, MovProduto.TotalDesconto As TotalDesconto, "
            "MovProduto.ValorIva As ValorIva, MovProduto.ValorIRS As ValorIRS, "
            "IsNull((Select Sum(I.Imposto) From ImpostosMovProduto As I With (NoLock) "
            "Where I.Identifica = MovProduto.Identifica And IsNull(I.TabIva, '') <> ''), 0) As OutrosImpostos_ComIVA, "
            "IsNull((Select Sum(I.ValorIva) From ImpostosMovProduto As I With (NoLock) "
            "Where I.Identifica = MovProduto.Identifica), 0) As OutrosImpostos_ValorIVA, "
            "IsNull((Select Sum(I.Imposto) From ImpostosMovProduto As I With (NoLock) "
            "Where I.Identifica = MovProduto.Identifica And IsNull(I.TabIva, '') = ''), 0) As OutrosImpostos_SemIVA "
            "From MovProduto With (NoLock) Inner Join TabIva With (NoLock) On TabIva.Codigo = MovProduto.IvaTabela "
            "Where MovProduto.CliFor = 'C' And MovProduto.Terceiro = ? And MovProduto.Tipo = ? "
            "And MovProduto.Utilizador = ? And MovProduto.DocID = ? Order By MovProduto.NumRegisto",
            {cliente, tipo_, frame::callState().gUtilizador, InvoiceID_});
        for (; !rs.eof(); rs.moveNext()) {
            DraftLine l;
            l.ivaTabela = text(rs.value("IvaTabela"));
            l.ivaTaxa = rs.value("IvaTaxa").toCurrency();
            l.valorIliq = rs.value("ValorIliq").toCurrency();
            l.totalDesconto = rs.value("TotalDesconto").toCurrency();
            l.valorIva = rs.value("ValorIva").toCurrency();
            l.valorIRS = rs.value("ValorIRS").toCurrency();
            l.outrosComIva = rs.value("OutrosImpostos_ComIVA").toCurrency();
            l.outrosValorIva = rs.value("OutrosImpostos_ValorIVA").toCurrency();
            l.outrosSemIva = rs.value("OutrosImpostos_SemIVA").toCurrency();
            lines.push_back(l);
        }
    }
    if (lines.empty()) refuse(-5, texts::NoTotal);
    const DraftGroups groups = groupByVat(lines);
    if (groups.groups.size() > 4) refuse(-6, texts::TooManyRates);

    wc_.commitTrans();
    committed_ = true;

    // The draft is stored: what follows only fills the answer.
    invoice_->Status = "draft";
    invoice_->Id = InvoiceID_;
    invoice_->archived = "false";
    invoice_->typee = tipoDescricao_;
    invoice_->sequence_number = "draft";
    invoice_->SequenceID = "draft";
    invoice_->IDate = docDate_;

    const DraftTotals t = draftTotals(groups, formulaIva_, [&](Currency v, std::int32_t kind) {
        return pricing::ArredondaTerceiro(rc_, "C", cliente, v, kind, -1);
    });
    invoice_->sum_valorIliq = t.valor;
    invoice_->Discount = t.desconto;
    invoice_->before_taxes = t.valor - t.desconto;
    invoice_->taxes = t.iva;
    invoice_->Total = t.total;
    invoice_->Retention = t.retencao;
    invoice_->CambioCurrency = frame::callState().gCambioDefISO4217;
}

// ---------------------------------------------------------------------------
// The frame of the call
// ---------------------------------------------------------------------------

std::shared_ptr<cInvoice> createOrUpdateDraft(SQL& sql, Partners& partners, const ConnectionArgs& a,
                                              std::string& InvoiceID, const std::string& TipoDoc,
                                              std::shared_ptr<cInvoice>& invoice) {
    // Refusals up to the writing of the lines come back on a new cInvoice,
    // which is also the answer to a failed set-up or connection.
    auto fresh = std::make_shared<cInvoice>();
    std::shared_ptr<cInvoice> answer = fresh;
    std::unique_ptr<CreateUpdate> op;
    frame::run(
        sql, {a.Server, a.Login, a.Password, a.Database},
        [&](frame::PublicCall& call) {
            frame::CallMemoScope memo; // settings rows read once in the call
            db::Connection& read = call.open();
            db::Connection* write = nullptr;
            try {
                write = &call.open();
            } catch (const frame::ConnectionRefused&) {
                read.close();
                throw;
            }
            op = std::make_unique<CreateUpdate>(partners, read, *write, InvoiceID, TipoDoc, invoice);
            op->result() = fresh;
            try {
                op->run();
            } catch (const Refusal& r) {
                frame::setError(*op->result(), r.code, r.text);
            }
            answer = op->result();
        },
        [&](std::int32_t number, const std::string& text) {
            // Once committed the draft is stored: the host gets it back with
            // its identifier rather than a failure that would make it send
            // the document again.
            if (op && op->committed()) {
                answer = invoice;
                return;
            }
            answer = op ? op->result() : fresh;
            frame::setError(*answer, number, text);
        });
    return answer;
}

} // namespace wcv::docs
