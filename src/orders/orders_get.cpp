// The order query: selection, grouping into orders, lines and totals.
#include "orders/orders_get.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "frame/call_state.hpp"
#include "pricing/partner_rounding.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::orders {

namespace {

// A text column read with a default in the statement, or a plain text.
std::string str(const db::Recordset& rs, std::string_view name) { return rs.value(name).toString(); }
Currency money(const db::Recordset& rs, std::string_view name) { return rs.value(name).toCurrency(); }

// A stored date column as its "yyyy-mm-dd" text (a text column as stored).
std::string dateText(const Variant& v) {
    if (v.type() == VarType::Date) {
        const Date d = v.toDate();
        return d.isoTime() == "00:00:00" ? d.isoDate() : d.isoDate() + " " + d.isoTime();
    }
    return v.toString();
}

// The statement gives one row per order line, with the order's and the client's columns repeated
// on each. The readers below find columns by alias, so an alias can change only together with
// them. A line whose product, client or VAT code has no row is dropped by the inner joins. The
// text stops inside the Where clause, so that ConsultaEncomendas can append its conditions.
const char* const kSelect =
    "Select CliMovEnc.NumEnc As NumEnc, 'Nota de Encomenda' As TipoMovDesc, "
    "IsNull(M.Tipo, '') As Tipo, IsNull(M.Numero, '') As Numero, IsNull(M.Ano, '') As Ano, "
    "CliMovEnc.DataPedido As Data, IsNull(CliMovEnc.DataPrevista, '') As DataVenc, "
    "IsNull(CliMovEnc.Observa, '') As DocObserva, "
    "IsNull(Concat(Substring(M.Hash, 1, 1), Substring(M.Hash, 11, 1), Substring(M.Hash, 21, 1), "
    "Substring(M.Hash, 31, 1)), '') As Saft_Hash, "
    "CliMovEnc.CodCliente As Cliente, CliMovEnc.Descricao As ClienteDesc, IsNull(Clientes.Email, '') As Email, "
    "IsNull(Clientes.Observa, '') As ClienteObs, CliMovEnc.Morada As Morada, CliMovEnc.CodPostal As CodPostal, "
    "IsNull(Clientes.Pais, '') As Pais, CliMovEnc.Contribuinte As Contribuinte, CliMovEnc.Local As Local, "
    "IsNull(Clientes.Site, '') As Site, IsNull(Clientes.Telefone, '') As Telefone, IsNull(Clientes.Fax, '') As Fax, "
    "CliLinEnc.CodProduto As Produto, CliLinEnc.Descricao As ProdutoDesc, CliLinEnc.ObsLinha As ObsLinha, "
    "CliLinEnc.PrecoAplic As PrecoAplic, CliLinEnc.Quantidade As Quantidade, CliLinEnc.IvaTabVenda As IvaTabVenda, "
    "TabIva.Descricao As IvaTabelaDesc, TabIva.Saft_TaxCountryRegion As Saft_TaxCountryRegion, "
    "CliLinEnc.IvaTaxaVenda As IvaTaxaVenda, CliLinEnc.TotalIva As TotalIva, "
    "CliLinEnc.TotalDesconto As TotalDesconto, CliLinEnc.Desc1 As Desc1, CliLinEnc.TotalIliquido As TotalIliquido, "
    "CliLinEnc.UnidadeVenda As UnidadeVenda, IsNull(CliMovEnc.WebSVar, '') As WebSVar, "
    "IsNull(M.TabIva1MotivoIse, '') As TabIva1MotivoIse, IsNull(M.TabIva2MotivoIse, '') As TabIva2MotivoIse, "
    "IsNull(M.TabIva3MotivoIse, '') As TabIva3MotivoIse, IsNull(M.TabIva4MotivoIse, '') As TabIva4MotivoIse, "
    "IsNull(M.Valor, 0) As Doc_ValorIliq, IsNull(M.Desconto, 0) As Doc_TotalDesconto, "
    "IsNull(M.IVA, 0) As Doc_TotalIva, IsNull(M.TotalDoc, 0) As Doc_Total, IsNull(M.ValorIRS, 0) As Doc_ValIRS, "
    "IsNull(CliLinEnc.OutrosImpostos, 0) As OutrosImpostos_ComIVA, "
    "IsNull(CliLinEnc.OutrosImpostos_IVA, 0) As OutrosImpostos_ValorIVA, "
    "IsNull(CliLinEnc.OutrosImpostos_SemIVA, 0) As OutrosImpostos_SemIVA, "
    "IsNull(Produtos.Referencia, '0') As ProRef, "
    "CliLinEnc.Estacao As Estacao, IsNull(TabEstacao.Descricao, '') As Estacao_Desc, "
    "CliLinEnc.Sexo As Sexo, IsNull(TabSexo.Descricao, '') As Sexo_Desc, "
    "CliLinEnc.Referencia As Referencia, IsNull(Referencias.Descricao, '') As Referencia_Desc, "
    "CliLinEnc.Modelo As Modelo, IsNull(Modelos.Descricao, '') As Modelo_Desc, "
    "CliLinEnc.Cor As Cor, IsNull(Cores.Descricao, '') As Cor_Desc, "
    "CliLinEnc.Tamanho As Tamanho, IsNull(Tamanhos.Descricao, '') As Tamanho_Desc, "
    "CliLinEnc.Comprimento As Comprimento, IsNull(Comprimentos.Descricao, '') As Comprimento_Desc, "
    "CliLinEnc.Fornece As Fornece, IsNull(Fornece.Descricao, '') As Fornece_Desc "
    "From CliLinEnc With (NoLock) "
    "Inner Join CliMovEnc With (NoLock) On CliMovEnc.NumEnc = CliLinEnc.NumEnc "
    "Inner Join Produtos With (NoLock) On Produtos.Codigo = CliLinEnc.CodProduto "
    "Left Outer Join TabEstacao With (NoLock) On TabEstacao.Codigo = CliLinEnc.Estacao "
    "Left Outer Join TabSexo With (NoLock) On TabSexo.Codigo = CliLinEnc.Sexo "
    "Left Outer Join Referencias With (NoLock) On Referencias.Codigo = CliLinEnc.Referencia "
    "Left Outer Join Modelos With (NoLock) On Modelos.Codigo = CliLinEnc.Modelo "
    "Left Outer Join Cores With (NoLock) On Cores.Codigo = CliLinEnc.Cor "
    "Left Outer Join Tamanhos With (NoLock) On Tamanhos.Codigo = CliLinEnc.Tamanho "
    "Left Outer Join Comprimentos With (NoLock) On Comprimentos.Codigo = CliLinEnc.Comprimento "
    "Left Outer Join Fornece With (NoLock) On Fornece.Codigo = CliLinEnc.Fornece "
    "Inner Join Clientes With (NoLock) On Clientes.Codigo = CliMovEnc.CodCliente "
    "Inner Join TabIva With (NoLock) On TabIva.Codigo = CliLinEnc.IvaTabVenda "
    // The order's working document: of its type, with the order's number and
    // year as origin, the one of the highest number.
    "Left Outer Join MovProcessos M With (NoLock) On M.Tipo = CliMovEnc.Tipo And M.OrigemNumero = CliMovEnc.NumEnc "
    "And Left(M.OrigemData, 4) = Left(CliMovEnc.DataPedido, 4) And M.Numero = (Select Max(P.Numero) From "
    "MovProcessos P With (NoLock) Where P.Tipo = CliMovEnc.Tipo And P.OrigemNumero = CliMovEnc.NumEnc And "
    "Left(P.OrigemData, 4) = Left(CliMovEnc.DataPedido, 4)) "
    "Where CliLinEnc.TipoMov = 'P'";

// Names the order a row belongs to; the main loop compares the keys of neighbouring rows to see
// where an order ends. Tipo "X", Ano "2024" and Numero "15" give "X 2024/15". Without a document
// Numero comes as the empty text, and the order goes by its NumEnc.
std::string key(const db::Recordset& rs, bool& converted) {
    const std::string numero = str(rs, "Numero");
    converted = !numero.empty();
    if (!converted) return str(rs, "NumEnc");
    return str(rs, "Tipo") + " " + str(rs, "Ano") + "/" + numero;
}

// Text that is no number raises TypeMismatch, and a number that Currency does not accept raises
// Overflow, both before the statement is sent.
Currency amountArgument(const std::string& text) {
    auto n = conv::normaliseNumber(text);
    if (!n) raise(err::TypeMismatch);
    auto c = Currency::parse(*n);
    if (!c) raise(err::Overflow);
    return *c;
}

// Fills what is the same on all rows of an order, so it runs once, on the order's first row. It
// writes through o.Client without creating it: a new cInvoice must already own a client.
void header(const db::Recordset& rs, bool converted, cInvoice& o) {
    o.archived = "false";
    cClient& c = *o.Client;
    c.Address = str(rs, "Morada");
    c.City = str(rs, "Local");
    c.ClientName = str(rs, "ClienteDesc");
    c.Code = str(rs, "Cliente");
    c.Country = str(rs, "Pais");
    c.Email = str(rs, "Email");
    c.Fax = str(rs, "Fax");
    c.FiscalID = str(rs, "Contribuinte");
    c.Observations = str(rs, "ClienteObs");
    c.Phone = str(rs, "Telefone");
    c.Postal_Code = str(rs, "CodPostal");
    c.pref_Email = c.Email;
    c.pref_Name = c.ClientName;
    c.pref_Phone = c.Phone;
    c.WebSite = str(rs, "Site");
    o.Id = str(rs, "NumEnc");
    o.IDate = dateText(rs.value("Data"));
    o.ManualSequenceNumber = "";
    o.Observations = str(rs, "DocObserva");
    o.Reference = "";
    o.Saft_Hash = str(rs, "Saft_Hash");
    o.sequence_number = converted ? str(rs, "Tipo") + " " + str(rs, "Ano") + "/" + str(rs, "Numero") : "draft";
    o.Status = converted ? "final" : "draft";
    o.SequenceID = o.sequence_number;
    o.typee = str(rs, "TipoMovDesc");

    // Every order's own additional data, exemption reasons and language.
    c.Language = c.Country;
    const InfoAddValues info = Docs::InfoAdd_Parse(str(rs, "WebSVar"));
    o.DueDate = !info.DataVenc.empty() ? info.DataVenc : str(rs, "DataVenc");
    // A converted order takes the reasons of its document's four VAT slots, a draft the one in its
    // own data. Joining the slots and keeping three characters picks the first filled one: "",
    // "M07", "M01" and "" join to "M07M01" and give "M07".
    std::string ise = converted ? str(rs, "TabIva1MotivoIse") + str(rs, "TabIva2MotivoIse") +
                                      str(rs, "TabIva3MotivoIse") + str(rs, "TabIva4MotivoIse")
                                : info.IseIva;
    if (ise.size() > 3) ise = ise.substr(0, 3);
    o.TaxExemption = ise;
}

void line(const db::Recordset& rs, cInvoice& o, OrderSums& sums) {
    auto it = std::make_shared<cItem>();
    it->Discount = money(rs, "Desc1");
    it->DiscountAmount = money(rs, "TotalDesconto");
    it->Id = str(rs, "Produto");
    it->ProductDescription = "";
    it->ProductName = str(rs, "ProdutoDesc");
    it->Quantity = money(rs, "Quantidade");
    it->Tax->Id = str(rs, "IvaTabVenda");
    it->Tax->TaxDefault = "";
    it->Tax->TaxName = str(rs, "IvaTabelaDesc");
    it->Tax->TaxRegion = str(rs, "Saft_TaxCountryRegion");
    it->Tax->TaxValue = money(rs, "IvaTaxaVenda");
    it->TaxAmount = money(rs, "TotalIva");
    const Currency iliq = money(rs, "TotalIliquido");
    // With 100.00 gross, 10.00 discount and 20.70 VAT the item's total is 110.70, while SubTotal
    // below stays at 100.00. The OutrosImpostos amounts are not part of it and go only into the
    // sums.
    it->Total = iliq - it->DiscountAmount + it->TaxAmount;
    it->Unit = str(rs, "UnidadeVenda");
    it->UnitPrice = money(rs, "PrecoAplic");
    it->SubTotal = iliq;
    // A product without a Referencia reads as "0" and gives 0. A reference that begins with a
    // number beyond 16 bits raises and ends the whole query.
    it->Reference = NumeroInicial(str(rs, "ProRef"));
    auto r = std::make_shared<cItemReference>();
    r->Season = str(rs, "Estacao");
    r->Season_Desc = str(rs, "Estacao_Desc");
    r->Gender = str(rs, "Sexo");
    r->Gender_Desc = str(rs, "Sexo_Desc");
    r->Reference = str(rs, "Referencia");
    r->Reference_Desc = str(rs, "Referencia_Desc");
    r->Model = str(rs, "Modelo");
    r->Model_Desc = str(rs, "Modelo_Desc");
    r->Color = str(rs, "Cor");
    r->Color_Desc = str(rs, "Cor_Desc");
    r->Size = str(rs, "Tamanho");
    r->Size_Desc = str(rs, "Tamanho_Desc");
    r->Length = str(rs, "Comprimento");
    r->Length_Desc = str(rs, "Comprimento_Desc");
    r->Supplier = str(rs, "Fornece");
    r->Supplier_Desc = str(rs, "Fornece_Desc");
    it->Reference_Mov = r;
    it->Line_Note = str(rs, "ObsLinha");
    o.Items->AddObject(it);
    sums.add(it->Tax->Id, iliq, it->DiscountAmount, it->TaxAmount, money(rs, "OutrosImpostos_ComIVA"),
             money(rs, "OutrosImpostos_ValorIVA"), money(rs, "OutrosImpostos_SemIVA"));
}

// The amounts stored on the working document, which the join repeats on each row; for a draft they
// are zero. ConsultaEncomendas fills the struct by position, so the order of the fields counts.
struct DocTotals {
    Currency valor, desconto, iva, total, irs;
};

// A converted order shows the stored amounts of its document, and its line sums are ignored. A
// draft has no such amounts, so they are worked out here from the sums, with rounding by client.
void totals(db::Connection& conn, cInvoice& o, bool converted, const DocTotals& d, const OrderSums& s) {
    if (converted) {
        o.sum_valorIliq = d.valor;
        o.Discount = d.desconto;
        o.before_taxes = d.valor - d.desconto;
        o.taxes = d.iva;
        o.Retention = d.irs;
        o.Total = d.total;
        return;
    }
    const std::string cli = o.Client->Code;
    auto round = [&](Currency v, std::int32_t kind) { return pricing::ArredondaTerceiro(conn, "C", cli, v, kind, -1); };
    Currency n, dsc;
    // Each VAT code is rounded on its own and the sum once more. If the rule is two decimals, nets
    // of 10.004 under two codes give 20.00, where rounding only their sum of 20.008 would give
    // 20.01.
    for (const auto& e : s.vat) {
        n += round(e.net, 1);
        dsc += round(e.discount, 2);
    }
    n = round(n, 7);
    dsc = round(dsc, 8);
    const Currency v = round(s.vatSum, 9);
    // Taxes outside VAT enter only in the grand total. Net 100.00, discount 10.00, VAT 20.70 and
    // semIva 5.00 give 115.70, while before_taxes is 90.00.
    const Currency t = round(n + s.semIva - dsc + v, 10);
    o.sum_valorIliq = n;
    o.Discount = dsc;
    o.before_taxes = n - dsc;
    o.taxes = v;
    o.Retention = Currency();
    o.Total = t;
    o.CambioCurrency = frame::callState().gCambioDefISO4217;
}

} // namespace

// Splits the other taxes three ways: outrosComIva joins the net of the line's code, outrosIva the
// order's VAT sum, and outrosSemIva is kept apart. A line of 50.00 with 2.00 of outrosComIva adds
// 52.00 to the net.
void OrderSums::add(const std::string& code, Currency iliquido, Currency desconto, Currency iva,
                    Currency outrosComIva, Currency outrosIva, Currency outrosSemIva) {
    vatSum += iva + outrosIva;
    semIva += outrosSemIva;
    Vat* e = nullptr;
    for (auto& v : vat)
        if (v.code == code) {
            e = &v;
            break;
        }
    // The list starts with one blank entry, which the first code takes over before any entry is
    // added. Lines with codes "1", "2" and "1" end in two entries.
    if (!e)
        for (auto& v : vat)
            if (v.code.empty()) {
                e = &v;
                break;
            }
    if (!e) e = &vat.emplace_back();
    e->code = code;
    e->net += iliquido + outrosComIva;
    e->discount += desconto;
}

// Reads the longest start of the text that forms a plain number: "12AB" gives 12, " -7/3" gives -7
// and "AB12" gives 0. Exponents are not read, so "1e3" gives 1.
std::int16_t NumeroInicial(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t digits = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    }
    if (j == digits || (j == digits + 1 && text[digits] == '.')) return 0;
    // "2.5" gives 2 and "3.5" gives 4. The range is checked after rounding, so "32767.5" becomes
    // 32768 and raises instead of wrapping in the cast.
    const double d = std::nearbyint(std::strtod(text.substr(i, j - i).c_str(), nullptr));
    if (d < -32768 || d > 32767) raise(err::Overflow);
    return static_cast<std::int16_t>(d);
}

// Reads the rows in one forward pass and appends an order when the key changes. Values are bound
// by position: each ? added to the text needs its value pushed in the same order.
void ConsultaEncomendas(db::Connection& conn, const OrderFilters& f, cInvoices& out) {
    std::string sql = kSelect;
    db::Params p;
    // An order number stands alone: with it, the other filters are not looked at.
    if (!f.OrderID.empty()) {
        sql += " And CliLinEnc.NumEnc = ?";
        p.push_back(f.OrderID);
    } else {
        if (!f.wText.empty()) {
            sql += " And (CliMovEnc.Descricao Like ? Or CliLinEnc.Descricao Like ?)";
            p.push_back("%" + f.wText + "%");
            p.push_back("%" + f.wText + "%");
        }
        // Any other status text adds no condition, so drafts and finalized orders both come back.
        if (f.wStatus == "draft") sql += " And IsNull(M.Numero, '') = ''";
        if (f.wStatus == "finalized") sql += " And IsNull(M.Numero, '') <> ''";
        auto bound = [&](const std::string& v, const char* cond) {
            if (v.empty()) return;
            sql += cond;
            p.push_back(v);
        };
        bound(f.wDateFrom, " And CliMovEnc.DataPedido >= ?");
        bound(f.wDateTo, " And CliMovEnc.DataPedido <= ?");
        bound(f.wDueDateFrom, " And CliMovEnc.DataPrevista >= ?");
        bound(f.wDueDateTo, " And CliMovEnc.DataPrevista <= ?");
        // The limit is compared with the document's total, which is null for a draft, and a
        // comparison with null is never true in SQL. Either amount limit therefore leaves
        // converted orders only.
        if (!f.wValorFrom.empty()) {
            sql += " And M.TotalDoc >= ?";
            p.push_back(amountArgument(f.wValorFrom));
        }
        if (!f.wValorTo.empty()) {
            sql += " And M.TotalDoc <= ?";
            p.push_back(amountArgument(f.wValorTo));
        }
        if (!f.wCustomerCountry.empty()) {
            sql += " And (Clientes.Pais = ? Or M.Pais = ?)";
            p.push_back(f.wCustomerCountry);
            p.push_back(f.wCustomerCountry);
        }
        // The pattern is passed as received, unlike wText, which gets its % signs here. "5%" finds
        // numbers beginning with 5, and "5" only that exact number.
        const Variant& like = f.wCustomerFiscalIDLike;
        if (!like.isNull() && !like.isEmpty() && !like.toString().empty()) {
            sql += " And (CliMovEnc.Contribuinte Like ? Or M.Contribuinte Like ?)";
            p.push_back(like.toString());
            p.push_back(like.toString());
        }
    }
    // The grouping rests on this order. With the rows of two orders mixed, the key would change
    // back and forth and an order would be appended in pieces.
    sql += " Order By CliMovEnc.NumEnc, CliLinEnc.NumOrdem";

    db::Recordset rs = conn.openRecordset(sql, p);
    if (rs.eof()) return;

    bool converted = false;
    std::string current = key(rs, converted);
    auto order = std::make_shared<cInvoice>();
    OrderSums sums;
    header(rs, converted, *order);
    while (!rs.eof()) {
        // Read before moveNext, since at an order's end the recordset then stands on the next
        // order's row or past the last one.
        const DocTotals d{money(rs, "Doc_ValorIliq"), money(rs, "Doc_TotalDesconto"), money(rs, "Doc_TotalIva"),
                          money(rs, "Doc_Total"), money(rs, "Doc_ValIRS")};
        line(rs, *order, sums);
        rs.moveNext();
        bool nextConverted = false;
        std::string next;
        if (!rs.eof()) next = key(rs, nextConverted);
        if (rs.eof() || next != current) {
            totals(conn, *order, converted, d, sums);
            out.AddOject(order);
            if (!rs.eof()) {
                order = std::make_shared<cInvoice>();
                // Fresh sums bring back the single blank VAT entry; without this the next draft
                // would start from this order's amounts.
                sums = OrderSums{};
                header(rs, nextConverted, *order);
            }
            current = next;
        }
        // Updated only after totals(), because on an order's last row nextConverted already speaks
        // of the next order.
        converted = nextConverted;
    }
}

} // namespace wcv::orders
