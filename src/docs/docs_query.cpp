// Docs.Docs_Get: statements and row reader.
#include "docs/docs_query.hpp"
#include "util/text_chars.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "docs/create_update.hpp"
#include "frame/call_state.hpp"
#include "pricing/partner_rounding.hpp"
#include "util/ediv.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::docs {

namespace tv = pricing::tipovalor;

namespace {

// A date column as "yyyy-mm-dd" (a text column as it is); "" for NULL.
std::string dateText(const Variant& v) {
    if (v.isEmpty() || v.isNull()) return {};
    if (v.isString()) return v.toString();
    return gEDiv().pData(v, false, false);
}

// The columns every statement returns, under the names the reader reads.
// `header`: the header statement (MovCliente first), else the line
// statement (MovProduto first).
std::string makeSelectList(bool header) {
    const std::string src = header ? "MovCliente" : "MovProduto";
    auto either = [](const char* doc, const char* cli, const char* as) {
        return std::string("Case When IsNull(MovCliente.") + doc + ", '') <> '' Then MovCliente." + doc +
               " Else IsNull(Clientes." + cli + ", '') End As " + as;
    };
    return "Select IsNull(MovProduto.DocID, '') As DocID, IsNull(" + src + ".Estado, '') As Estado, "
           "IsNull(" + src + ".Utilizador, '') As Utilizador, IsNull(TabTipoMov.Descricao, '') As TipoMovDesc, " +
           src + ".Tipo As Tipo, IsNull(" + src + ".Numero, '') As Numero, " + src + ".Ano As Ano, " + src +
           ".Data As Data, MovCliente.DataVenc As DataVenc, IsNull(MovCliente.Atribuicoes, '') As Atribuicoes, "
           "IsNull(MovCliente.Observa, '') As DocObserva, MovCliente.Hash As Hash, " +
           (header ? "MovCliente.Codigo" : "MovProduto.Terceiro") + " As Cliente, "
           "IsNull(MovProduto.ObsLinha, '') As ObsLinha, " +
           either("Descricao", "Descricao", "ClienteDesc") + ", " + either("Morada", "Morada", "Morada") + ", " +
           either("CodPostal", "CodPost", "CodPostal") + ", " + either("Pais", "Pais", "Pais") + ", " +
           either("Contribuinte", "Contribuinte", "Contribuinte") + ", " + either("Local", "Local", "Local") +
           ", IsNull(Clientes.Email, '') As Email, IsNull(Clientes.Observa, '') As ClienteObs, "
           "IsNull(Clientes.Site, '') As Site, IsNull(Clientes.Telefone, '') As Telefone, "
           "IsNull(Clientes.Fax, '') As Fax, IsNull(MovProduto.Codigo, '') As Produto, "
           "IsNull(MovProduto.Descricao, '') As ProdutoDesc, MovProduto.PrecoAplicado As PrecoAplicado, "
           "MovProduto.QuantNormal As QuantNormal, MovProduto.IvaTabela As IvaTabela, MovProduto.IvaTaxa As IvaTaxa, "
           "MovProduto.ValorIva As ValorIva, MovProduto.TotalDesconto As TotalDesconto, "
           "MovProduto.ValorIliq As ValorIliq, MovProduto.Unidade As Unidade, MovProduto.ValorIRS As ValorIRS, "
           "MovProduto.WebSVar As WebSVar, IsNull(MovProduto.DescontoPer1, 0) As DescontoPer1, "
           "TabIva.Descricao As IvaTabelaDesc, TabIva.Saft_TaxCountryRegion As Saft_TaxCountryRegion, "
           "IsNull(MovCliente.TabIva1MotivoIse, '') As TabIva1MotivoIse, "
           "IsNull(MovCliente.TabIva2MotivoIse, '') As TabIva2MotivoIse, "
           "IsNull(MovCliente.TabIva3MotivoIse, '') As TabIva3MotivoIse, "
           "IsNull(MovCliente.TabIva4MotivoIse, '') As TabIva4MotivoIse, "
           "IsNull(MovCliente.Valor, 0) As Doc_ValorIliq, IsNull(MovCliente.Desconto, 0) As Doc_TotalDesconto, "
           "IsNull(MovCliente.Iva, 0) As Doc_TotalIva, IsNull(MovCliente.TotalDoc, 0) As Doc_Total, "
           "IsNull(MovCliente.ValorIRS, 0) As Doc_ValIRS, IsNull(MovCliente.PagaComo, '') As PagaComo, "
           "IsNull((Select Sum(I.Imposto) From ImpostosMovProduto As I With (NoLock) "
           "Where I.Identifica = MovProduto.Identifica And IsNull(I.TabIva, '') <> ''), 0) As OutrosImpostos_ComIVA, "
           "IsNull((Select Sum(I.ValorIva) From ImpostosMovProduto As I With (NoLock) "
           "Where I.Identifica = MovProduto.Identifica), 0) As OutrosImpostos_ValorIVA, "
           "IsNull((Select Sum(I.Imposto) From ImpostosMovProduto As I With (NoLock) "
           "Where I.Identifica = MovProduto.Identifica And IsNull(I.TabIva, '') = ''), 0) As OutrosImpostos_SemIVA, "
           "IsNull(Produtos.DescricaoNorvik, '') As DescricaoNorvik, IsNull(Produtos.Peso, 0) As Peso ";
}

// The two lists are fixed texts: made once.
const std::string& selectList(bool header) {
    static const std::string lines = makeSelectList(false), headers = makeSelectList(true);
    return header ? headers : lines;
}

struct Statement {
    std::string sql;
    db::Params params;
    void where(const std::string& condition) { sql += " And " + condition; }
    void where(const std::string& condition, Variant value) {
        where(condition);
        params.emplace_back(std::move(value));
    }
};

// The state filter, the same for every statement: `numero` and `estado` are
// the columns of the statement's document (the line's in the line
// statement, the header's in the header statement).
void statusCondition(Statement& s, const std::string& status, const std::string& numero,
                     const std::string& estado) {
    const std::string numbered = "IsNull(" + numero + ", '') <> ''";
    const std::string live = "IsNull(" + estado + ", '') <> 'A'";
    // Without a number: empty or none, each served by an index on the number.
    if (status == "draft") s.where("(" + numero + " = '' Or " + numero + " Is Null)");
    else if (status == "finalized" || status == "final") s.where(numbered + " And " + live);
    else if (status == "canceled") s.where(numbered + " And IsNull(" + estado + ", '') = 'A'");
    // The open amount is compared rounded: older databases may hold
    // leftovers such as -2.8e-17 of a document that is paid.
    else if (status == "settled")
        s.where(numbered + " And " + live + " And Round(IsNull(MovCliente.SaldoDoc, 0), 4) = 0");
}

const char* kLineFrom =
    "From MovProduto With (NoLock) "
    "Inner Join TabTipoMov With (NoLock) On TabTipoMov.Codigo = MovProduto.Tipo "
    "Inner Join Clientes With (NoLock) On Clientes.Codigo = MovProduto.Terceiro "
    "Inner Join TabIva With (NoLock) On TabIva.Codigo = MovProduto.IvaTabela "
    "Left Join Produtos With (NoLock) On Produtos.Codigo = MovProduto.Codigo "
    "Left Join MovCliente With (NoLock) On MovCliente.Tipo = MovProduto.Tipo And MovCliente.Numero = MovProduto.Numero "
    "And MovCliente.Ano = MovProduto.Ano "
    "Where MovProduto.NumRegisto >= 0";

const char* kLineOrder =
    " Order By Concat(MovProduto.Ano, MovProduto.Tipo, Case When IsNull(MovProduto.Numero, '') = '' "
    "Then '9999999999' Else MovProduto.Numero End), Cast(IsNull(MovProduto.DocID, '') As nvarchar(40)), "
    "MovProduto.NumRegisto";

Currency amountFilter(const std::string& t) {
    // Written in the regional number format of the host account; a text that
    // is not a number is a type mismatch.
    return Variant(t).toCurrency();
}

// The country is the list's narrowest filter when no range of dates, due
// dates or values is given (each has an index of its own that the planner
// reads first) and the list is not of drafts (read from their numbers).
bool countryLeads(const QueryFilters& f) {
    return f.wDateFrom.empty() && f.wDateTo.empty() && f.wDueDateFrom.empty() && f.wDueDateTo.empty() &&
           f.wValorFrom.empty() && f.wValorTo.empty() && f.wStatus != "draft";
}

// The headers of the kind's type (of every type when no kind is given) and
// the country: a condition the line statement's own conditions already imply
// (a line is listed only when its header has the country, and the header
// has the line's type), written as the record numbers that the index on the
// country gives. The planner reads that short list first and the lines of
// each header after it, where it would otherwise read every line of the type
// and test its header: the country alone tells it little, since most of a
// company's documents share one.
void countryHeaders(Statement& s, const std::string& tipo, const std::string& country) {
    if (tipo.empty()) {
        s.where("MovCliente.NumRegisto In (Select H.NumRegisto From MovCliente As H With (NoLock) Where H.Pais = ?)",
                country);
        return;
    }
    s.where("MovCliente.NumRegisto In (Select H.NumRegisto From MovCliente As H With (NoLock) Where H.Pais = ? And "
            "H.Tipo = ?)");
    s.params.insert(s.params.end(), {Variant(country), Variant(tipo)});
}

// List mode: the line statement with every filter.
// `implied`: with the conditions written only to lead the planner.
Statement lineStatement(const QueryFilters& f, const std::string& tipo, bool implied = true) {
    Statement s{selectList(false) + kLineFrom, {}};
    if (!tipo.empty()) s.where("MovProduto.Tipo = ?", tipo);
    if (!f.InvoiceID.empty()) {
        s.where("MovProduto.DocID = ?", f.InvoiceID);
    } else {
        if (!f.wText.empty()) {
            s.where("(MovCliente.Descricao Like ? Or MovProduto.Descricao Like ?)");
            s.params.emplace_back(Variant("%" + f.wText + "%"));
            s.params.emplace_back(Variant("%" + f.wText + "%"));
        }
        statusCondition(s, f.wStatus, "MovProduto.Numero", "MovProduto.Estado");
        if (!f.wDateFrom.empty()) s.where("MovProduto.Data >= ?", f.wDateFrom);
        if (!f.wDateTo.empty()) s.where("MovProduto.Data <= ?", f.wDateTo);
        if (!f.wDueDateFrom.empty()) s.where("MovCliente.DataVenc >= ?", f.wDueDateFrom);
        if (!f.wDueDateTo.empty()) s.where("MovCliente.DataVenc <= ?", f.wDueDateTo);
        if (!f.wValorFrom.empty()) s.where("MovCliente.Valor >= ?", amountFilter(f.wValorFrom));
        if (!f.wValorTo.empty()) s.where("MovCliente.Valor <= ?", amountFilter(f.wValorTo));
        if (!f.wCustomerCountry.empty()) {
            s.where("MovCliente.Pais = ?", f.wCustomerCountry);
            if (implied && countryLeads(f)) countryHeaders(s, tipo, f.wCustomerCountry);
        }
        if (!f.wCustomerFiscalIDLike.empty()) s.where("MovCliente.Contribuinte Like ?", f.wCustomerFiscalIDLike);
    }
    s.sql += kLineOrder;
    return s;
}

// Customer mode: the client's drafts, which have no client-account header,
// read from their lines with the filters of the header statement.
Statement customerDraftStatement(const QueryFilters& f, const std::string& tipo) {
    Statement s{selectList(false) + kLineFrom, {}};
    s.where("MovProduto.Terceiro = ?", f.wCustomerID);
    s.where("(MovProduto.Numero = '' Or MovProduto.Numero Is Null)");
    if (!tipo.empty()) s.where("MovProduto.Tipo = ?", tipo);
    s.where("MovProduto.Ano >= ?", frame::callState().gAnoCalculo);
    if (!f.wCustomerCountry.empty()) s.where("MovCliente.Pais = ?", f.wCustomerCountry);
    if (!f.wCustomerFiscalIDLike.empty()) s.where("MovCliente.Contribuinte Like ?", f.wCustomerFiscalIDLike);
    s.sql += kLineOrder;
    return s;
}

struct Key {
    std::string tipo, numero, ano;
};

enum class HeaderMode { Customer, ByKey, Linked };

const char* kHeaderFrom =
    "From MovCliente With (NoLock) "
    "Left Join MovProduto With (NoLock) On MovProduto.Tipo = MovCliente.Tipo "
    "And MovProduto.Numero = MovCliente.Numero And MovProduto.Ano = MovCliente.Ano "
    "Inner Join TabTipoMov With (NoLock) On TabTipoMov.Codigo = MovCliente.Tipo "
    "Inner Join Clientes With (NoLock) On Clientes.Codigo = MovCliente.Codigo "
    "Left Join TabIva With (NoLock) On TabIva.Codigo = MovProduto.IvaTabela "
    "Left Join Produtos With (NoLock) On Produtos.Codigo = MovProduto.Codigo ";

// The header statement's order: by type, number and year of the header
// joined as text, then by line. Named as columns so that a union is ordered
// by them too.
const char* kHeaderOrderColumns =
    ", Concat(MovCliente.Ano, MovCliente.Tipo, MovCliente.Numero) As OrdemDoc, MovProduto.NumRegisto As OrdemLinha ";

// The headers linked to a document by the allocations of receipts: those
// that the view v_Atribui (Atribui read from both sides) pairs with it. Read
// from Atribui itself, side by side, through the index of each side: a
// condition on the union that makes the view is met by no index, and every
// header would be tested against it. A header is one row of MovCliente
// (its record number), however many allocations pair it.
const char* kLinkedHeaders =
    "MovCliente.NumRegisto In (Select M.NumRegisto From Atribui As A With (NoLock) Inner Join MovCliente As M With "
    "(NoLock) On M.Tipo = A.Tipo1 And M.Numero = A.Num1 And M.Ano = A.Ano1 Where A.Tipo0 = ? And A.Num0 = ? And "
    "A.Ano0 = ? Union All Select M.NumRegisto From Atribui As A With (NoLock) Inner Join MovCliente As M With "
    "(NoLock) On M.Tipo = A.Tipo0 And M.Numero = A.Num0 And M.Ano = A.Ano0 Where A.Tipo1 = ? And A.Num1 = ? And "
    "A.Ano1 = ?)";

// The filters every header statement ends with.
void headerFilters(Statement& s, const QueryFilters& f) {
    statusCondition(s, f.wStatus, "MovCliente.Numero", "MovCliente.Estado");
    s.where("MovCliente.Ano >= ?", frame::callState().gAnoCalculo);
    if (!f.wCustomerCountry.empty()) s.where("MovCliente.Pais = ?", f.wCustomerCountry);
    if (!f.wCustomerFiscalIDLike.empty()) s.where("MovCliente.Contribuinte Like ?", f.wCustomerFiscalIDLike);
}

// The client's headers, and the headers of other clients that hold a line
// of the client (the client bound twice): implied by the first and the
// second part of customer mode, and written as the record numbers found
// through the index on the header's client and on the lines' third party,
// so that each part reads the client's rows first, never every header of
// the type and year (the sampled statistics of a grown database tell the
// planner as little of one client's rows as of one type's).
const char* kClientHeaders =
    "MovCliente.NumRegisto In (Select H.NumRegisto From MovCliente As H With (NoLock) Where H.Codigo = ?)";
const char* kClientLineHeaders =
    "MovCliente.NumRegisto In (Select H.NumRegisto From MovProduto As L With (NoLock) Inner Join MovCliente As H "
    "With (NoLock) On H.Tipo = L.Tipo And H.Numero = L.Numero And H.Ano = L.Ano Where L.Terceiro = ? And "
    "(H.Codigo <> ? Or H.Codigo Is Null))";

// Customer mode: the rows of the client's headers, and the client's lines
// under the headers of other clients. The two parts are apart (a row of a
// header of the client is never in the second), so together they are the
// rows whose header or line is the client's, each read through an index on
// the client (the header's code, the line's third party) instead of every
// header. A line joined to a header has its type, so the kind's type is the
// header's.
Statement customerStatement(const QueryFilters& f, const std::string& tipo) {
    Statement s;
    auto part = [&](const std::string& who, const db::Params& whoParams) {
        s.sql += selectList(true) + kHeaderOrderColumns + kHeaderFrom + "Where " + who;
        s.params.insert(s.params.end(), whoParams.begin(), whoParams.end());
        if (!tipo.empty()) s.where("MovCliente.Tipo = ?", tipo);
        headerFilters(s, f);
    };
    const Variant client(f.wCustomerID);
    part("MovCliente.Codigo = ? And " + std::string(kClientHeaders), {client, client});
    s.sql += " Union All ";
    part("MovProduto.Terceiro = ? And (MovCliente.Codigo <> ? Or MovCliente.Codigo Is Null) And " +
             std::string(kClientLineHeaders),
         {client, client, client, client});
    s.sql += " Order By OrdemDoc, OrdemLinha";
    return s;
}

Statement headerStatement(const QueryFilters& f, const std::string& tipo, const Key& key, HeaderMode mode) {
    if (mode == HeaderMode::Customer) return customerStatement(f, tipo);
    Statement s{selectList(true) + kHeaderFrom + "Where 1 = 1", {}};
    switch (mode) {
    case HeaderMode::Customer: break;
    case HeaderMode::ByKey:
        s.where("MovCliente.Tipo = ? And MovCliente.Numero = ? And MovCliente.Ano = ?");
        s.params.insert(s.params.end(), {Variant(key.tipo), Variant(key.numero), Variant(key.ano)});
        break;
    case HeaderMode::Linked:
        s.where(kLinkedHeaders);
        for (int side = 0; side < 2; ++side)
            s.params.insert(s.params.end(), {Variant(key.tipo), Variant(key.numero), Variant(key.ano)});
        break;
    }
    headerFilters(s, f);
    s.sql += " Order By Concat(MovCliente.Ano, MovCliente.Tipo, MovCliente.Numero), MovProduto.NumRegisto";
    return s;
}

} // namespace

std::vector<KeyParts> keySplits(const std::string& id) {
    std::string_view t(id);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    std::vector<std::size_t> at; // the byte offset of each character, and the end
    for (std::size_t i = 0; i < t.size(); ++i)
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) at.push_back(i);
    at.push_back(t.size());
    const std::size_t chars = at.size() - 1;
    std::vector<KeyParts> out;
    for (std::size_t tipo = 0; tipo <= 10 && tipo <= chars; ++tipo)
        for (std::size_t ano = 0; ano <= 4 && tipo + ano <= chars; ++ano) {
            const std::size_t numero = chars - tipo - ano;
            if (numero > 10) continue;
            out.push_back({std::string(t.substr(0, at[tipo])), std::string(t.substr(at[tipo], at[tipo + numero] - at[tipo])),
                           std::string(t.substr(at[tipo + numero]))});
        }
    return out;
}

const std::string& keySplitsStatement() {
    static const std::string sql = [] {
        std::string s = "Select Top 1 Tipo, Numero, Ano From MovCliente With (NoLock) Where (";
        for (std::size_t n = 0; n < kKeySplits; ++n)
            s += std::string(n ? " Or " : "") + "(Tipo = ? And Numero = ? And Ano = ?)";
        return s + ") And Concat(Tipo, Numero, Ano) = ?";
    }();
    return sql;
}

namespace {

Key lookupByKey(db::Connection& conn, const std::string& id) {
    Key k;
    // A blank identifier shorter than a DocID names only a header whose type,
    // number and year are all blank or none, whose key reads as blanks: the
    // same key as none found, which the header statement compares alike
    // (trailing blanks do not count). Nothing to look up.
    if (id.size() < 36 && text::isBlank(id)) return k;
    auto take = [&](db::Recordset& rs) {
        if (rs.eof()) return false;
        k.tipo = db::textOrEmpty(rs.value("Tipo"));
        k.numero = db::textOrEmpty(rs.value("Numero"));
        k.ano = db::textOrEmpty(rs.value("Ano"));
        return true;
    };
    if (id.size() >= 36) {
        db::Recordset rs =
            conn.openRecordset("Select Top 1 Tipo, Numero, Ano From MovProduto With (NoLock) Where DocID = ?", {id});
        take(rs);
        return k;
    }
    if (auto parts = standardKeyParts(id)) {
        db::Recordset rs = conn.openRecordset("Select Top 1 Tipo, Numero, Ano From MovCliente With (NoLock) Where "
                                              "Tipo = ? And Numero = ? And Ano = ? And Concat(Tipo, Numero, Ano) = ?",
                                              {parts->tipo, parts->numero, parts->ano, id});
        if (take(rs)) return k;
    }
    // Any other split of the text: a type of up to 10 characters, a number
    // of up to 10 and a year of up to 4 (the widths of the columns), each
    // split looked up through the index on the key, and the whole key then
    // compared as before. Trailing blanks of the text do not count, as in the
    // comparison.
    const auto splits = keySplits(id);
    if (splits.empty()) return k;
    db::Params params;
    for (std::size_t n = 0; n < kKeySplits; ++n) {
        const KeyParts& p = splits[std::min(n, splits.size() - 1)];
        params.insert(params.end(), {Variant(p.tipo), Variant(p.numero), Variant(p.ano)});
    }
    params.emplace_back(id);
    db::Recordset rs = conn.openRecordset(keySplitsStatement(), params);
    take(rs);
    return k;
}

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

struct RateEntry {
    std::string code;
    Currency base, discount;
};

// One document while its rows are read.
struct OpenDocument {
    std::shared_ptr<cInvoice> doc;
    std::string key, tipo, numero, ano;
    bool numbered = false;
    Currency docValor, docDesconto, docIva, docTotal, docIRS;
    std::string hash;
    Currency sumIva, sumIRS, sumOutros;
    std::vector<RateEntry> rates{RateEntry{}};
};

std::string rowKey(const db::Recordset& rs) {
    const std::string numero = db::textOrEmpty(rs.value("Numero"));
    if (!numero.empty()) return db::textOrEmpty(rs.value("Tipo")) + " " + db::textOrEmpty(rs.value("Ano")) + "/" + numero;
    const std::string docId = db::textOrEmpty(rs.value("DocID"));
    if (!docId.empty()) return docId;
    return "T:" + db::textOrEmpty(rs.value("Tipo")) + "C:" + db::textOrEmpty(rs.value("Cliente")) + "U:" + db::textOrEmpty(rs.value("Utilizador"));
}

OpenDocument startDocument(const db::Recordset& rs, const std::string& key) {
    OpenDocument d;
    d.key = key;
    d.doc = std::make_shared<cInvoice>();
    d.tipo = db::textOrEmpty(rs.value("Tipo"));
    d.numero = db::textOrEmpty(rs.value("Numero"));
    d.ano = db::textOrEmpty(rs.value("Ano"));
    d.numbered = !d.numero.empty();
    cInvoice& inv = *d.doc;
    inv.archived = "false";
    cClient& c = *inv.Client;
    c.Address = db::textOrEmpty(rs.value("Morada"));
    c.City = db::textOrEmpty(rs.value("Local"));
    c.ClientName = db::textOrEmpty(rs.value("ClienteDesc"));
    c.Code = db::textOrEmpty(rs.value("Cliente"));
    c.Country = db::textOrEmpty(rs.value("Pais"));
    c.Email = db::textOrEmpty(rs.value("Email"));
    c.Fax = db::textOrEmpty(rs.value("Fax"));
    c.FiscalID = db::textOrEmpty(rs.value("Contribuinte"));
    c.Language = db::textOrEmpty(rs.value("Pais"));
    c.Observations = db::textOrEmpty(rs.value("ClienteObs"));
    c.Phone = db::textOrEmpty(rs.value("Telefone"));
    c.Postal_Code = db::textOrEmpty(rs.value("CodPostal"));
    c.pref_Email = db::textOrEmpty(rs.value("Email"));
    c.pref_Name = db::textOrEmpty(rs.value("ClienteDesc"));
    c.pref_Phone = db::textOrEmpty(rs.value("Telefone"));
    c.WebSite = db::textOrEmpty(rs.value("Site"));

    inv.Id = db::textOrEmpty(rs.value("DocID"));
    inv.IDate = dateText(rs.value("Data"));
    inv.Observations = db::textOrEmpty(rs.value("DocObserva"));
    inv.Reference = db::textOrEmpty(rs.value("Atribuicoes"));
    if (d.numbered) {
        inv.sequence_number = key;
        inv.Status = db::textOrEmpty(rs.value("Estado")) == "A" ? "deleted" : "final";
    } else {
        inv.sequence_number = "draft";
        inv.Status = "draft";
    }
    inv.SequenceID = inv.sequence_number;
    inv.typee = db::textOrEmpty(rs.value("TipoMovDesc"));

    const Variant webs = rs.value("WebSVar");
    const InfoAddValues add = webs.isNull() || webs.isEmpty() ? InfoAddValues{} : Docs::InfoAdd_Parse(db::textOrEmpty(webs));
    inv.DueDate = !add.DataVenc.empty() ? add.DataVenc : dateText(rs.value("DataVenc"));
    if (d.numbered) {
        inv.TaxExemption = taxExemptionOf(db::textOrEmpty(rs.value("TabIva1MotivoIse")), db::textOrEmpty(rs.value("TabIva2MotivoIse")),
                                          db::textOrEmpty(rs.value("TabIva3MotivoIse")), db::textOrEmpty(rs.value("TabIva4MotivoIse")));
    } else {
        inv.Observations = add.Obs;
        inv.TaxExemption = add.IseIva.substr(0, 3);
        if (!add.CliMorada.empty()) c.Address = add.CliMorada;
        if (!add.CliLocal.empty()) c.City = add.CliLocal;
        if (!add.CliNome.empty()) c.ClientName = add.CliNome;
        if (!add.CliPais.empty()) c.Country = add.CliPais;
        if (!add.CliContrib.empty()) c.FiscalID = add.CliContrib;
        if (!add.CliCodPost.empty()) c.Postal_Code = add.CliCodPost;
    }
    inv.CambioCurrency = frame::callState().gCambioDefISO4217;
    inv.PaymentMechanism = db::textOrEmpty(rs.value("PagaComo"));
    return d;
}

void readRow(const db::Recordset& rs, OpenDocument& d) {
    d.docValor = db::amountOrZero(rs.value("Doc_ValorIliq"));
    d.docDesconto = db::amountOrZero(rs.value("Doc_TotalDesconto"));
    d.docIva = db::amountOrZero(rs.value("Doc_TotalIva"));
    d.docTotal = db::amountOrZero(rs.value("Doc_Total"));
    d.docIRS = db::amountOrZero(rs.value("Doc_ValIRS"));
    d.hash = saftHash(db::textOrEmpty(rs.value("Hash")));
    if (db::textOrEmpty(rs.value("Produto")).empty()) return;

    auto item = std::make_shared<cItem>();
    item->Id = db::textOrEmpty(rs.value("Produto"));
    item->ProductName = db::textOrEmpty(rs.value("ProdutoDesc"));
    item->ProductDescription = db::textOrEmpty(rs.value("DescricaoNorvik"));
    item->Quantity = rs.value("QuantNormal").toCurrency();
    item->Unit = rs.value("Unidade").toString();
    item->UnitPrice = rs.value("PrecoAplicado").toCurrency();
    item->Discount = rs.value("DescontoPer1").toCurrency();
    const Currency valorIliq = rs.value("ValorIliq").toCurrency();
    const Currency totalDesconto = rs.value("TotalDesconto").toCurrency();
    const Currency valorIva = rs.value("ValorIva").toCurrency();
    item->DiscountAmount = totalDesconto;
    item->SubTotal = valorIliq;
    item->TaxAmount = valorIva;
    item->Total = valorIliq - totalDesconto + valorIva;
    item->Weight = rs.value("Peso").toCurrency();
    item->Line_Note = db::textOrEmpty(rs.value("ObsLinha"));
    const std::string ivaTabela = rs.value("IvaTabela").toString();
    item->Tax->Id = ivaTabela;
    item->Tax->TaxName = rs.value("IvaTabelaDesc").toString();
    item->Tax->TaxValue = rs.value("IvaTaxa").toCurrency();
    item->Tax->TaxRegion = rs.value("Saft_TaxCountryRegion").toString();
    item->Tax->TaxDefault.clear();
    d.doc->Items->AddObject(item);

    d.sumIva += valorIva + rs.value("OutrosImpostos_ValorIVA").toCurrency();
    d.sumIRS += rs.value("ValorIRS").toCurrency();
    d.sumOutros += rs.value("OutrosImpostos_SemIVA").toCurrency();

    auto it = std::find_if(d.rates.begin(), d.rates.end(), [&](const RateEntry& e) { return e.code == ivaTabela; });
    if (it == d.rates.end())
        it = std::find_if(d.rates.begin(), d.rates.end(), [](const RateEntry& e) { return e.code.empty(); });
    if (it == d.rates.end()) it = d.rates.insert(d.rates.end(), RateEntry{});
    it->code = ivaTabela;
    it->base += valorIliq + rs.value("OutrosImpostos_ComIVA").toCurrency();
    it->discount += totalDesconto;
}

void finishDocument(db::Connection& conn, OpenDocument& d, cInvoices& out) {
    cInvoice& inv = *d.doc;
    if (d.numbered) {
        inv.sum_valorIliq = d.docValor;
        inv.Discount = d.docDesconto;
        inv.before_taxes = d.docValor - d.docDesconto;
        inv.taxes = d.docIva;
        inv.Retention = d.docIRS;
        inv.Total = d.docTotal;
        inv.Saft_Hash = d.hash;
    } else {
        const std::string cliente = inv.Client->Code;
        auto round = [&](Currency v, std::int32_t kind) {
            return pricing::ArredondaTerceiro(conn, "C", cliente, v, kind, -1);
        };
        Currency base, discount;
        for (const RateEntry& e : d.rates) {
            base += round(e.base, tv::Valores);
            discount += round(e.discount, tv::Descontos);
        }
        base = round(base, tv::MercadoriaTotal);
        discount = round(discount, tv::DescontoTotal);
        const Currency vat = round(d.sumIva, tv::IvaTotal);
        inv.sum_valorIliq = base;
        inv.Discount = discount;
        inv.before_taxes = base - discount;
        inv.taxes = vat;
        // The total is net of the withholding, which is reported beside it.
        inv.Retention = d.sumIRS;
        inv.Total = round(base + d.sumOutros - discount + vat - d.sumIRS, tv::TotalGeral);
    }
    if (inv.Id.empty() && d.numbered) inv.Id = keyIdentifier(d.tipo, d.numero, d.ano);
    out.AddOject(d.doc);
}

// Reads every row: the rows of one document are consecutive, except the
// drafts without DocID of one type and year, which come interleaved by
// record number and are gathered by their key until that run of rows ends.
void readDocuments(db::Connection& conn, db::Recordset& rs, cInvoices& out) {
    std::vector<OpenDocument> loose; // open drafts without DocID, in order of first row
    std::optional<OpenDocument> current;
    auto flushLoose = [&] {
        for (OpenDocument& d : loose) finishDocument(conn, d, out);
        loose.clear();
    };
    for (; !rs.eof(); rs.moveNext()) {
        const std::string key = rowKey(rs);
        const bool isLoose = key.rfind("T:", 0) == 0;
        if (current && current->key != key) {
            finishDocument(conn, *current, out);
            current.reset();
        }
        if (isLoose) {
            auto it = std::find_if(loose.begin(), loose.end(), [&](const OpenDocument& d) { return d.key == key; });
            if (it == loose.end()) {
                loose.push_back(startDocument(rs, key));
                it = loose.end() - 1;
            }
            readRow(rs, *it);
            continue;
        }
        flushLoose();
        if (!current) current = startDocument(rs, key);
        readRow(rs, *current);
    }
    if (current) finishDocument(conn, *current, out);
    flushLoose();
}

void readStatement(db::Connection& conn, const Statement& s, cInvoices& out, bool& found) {
    db::Recordset rs = conn.openRecordset(s.sql, s.params);
    if (rs.eof()) return;
    found = true;
    readDocuments(conn, rs, out);
}

} // namespace

QueryStatement listModeStatement(const QueryFilters& f, const std::string& tipo, bool implied) {
    Statement s = lineStatement(f, tipo, implied);
    return {std::move(s.sql), std::move(s.params)};
}

QueryStatement customerHeaderStatement(const QueryFilters& f, const std::string& tipo) {
    Statement s = customerStatement(f, tipo);
    return {std::move(s.sql), std::move(s.params)};
}

std::string headerSelectFrom() { return selectList(true) + kHeaderFrom; }

std::string linkedHeadersCondition() { return kLinkedHeaders; }

std::string keyIdentifier(const std::string& tipo, const std::string& numero, const std::string& ano) {
    return tipo + numero + ano;
}

std::optional<KeyParts> standardKeyParts(const std::string& id) {
    if (id.size() <= 12) return std::nullopt;
    return KeyParts{id.substr(0, id.size() - 12), id.substr(id.size() - 12, 8), id.substr(id.size() - 4)};
}

std::string saftHash(const std::string& hash) {
    std::string out;
    for (std::size_t p : {0u, 10u, 20u, 30u})
        if (p < hash.size()) out += hash[p];
    return out;
}

std::string taxExemptionOf(const std::string& r1, const std::string& r2, const std::string& r3,
                           const std::string& r4) {
    return (r1 + r2 + r3 + r4).substr(0, 3);
}

void queryDocuments(db::Connection& conn, const QueryFilters& f, cInvoices& out) {
    std::string tipo;
    if (!text::isBlank(f.TipoDoc)) {
        // The kind must be a column of the service settings before it is
        // used as one; its value is the kind's movement type.
        db::Recordset rs = conn.openRecordset("Select * From CorvelinWebS With (NoLock)");
        if (rs.eof() || !rs.hasField(f.TipoDoc)) throw Refusal{kNoMovementTypeCode, kNoMovementTypeText};
        tipo = db::textOrEmpty(rs.value(f.TipoDoc));
        if (text::isBlank(tipo)) throw Refusal{kNoMovementTypeCode, kNoMovementTypeText};
        const std::string act = f.TipoDoc + "Act";
        bool enabled = false;
        if (rs.hasField(act)) {
            const Variant on = rs.value(act);
            try {
                enabled = !on.isNull() && !(on.isString() && text::isBlank(on.toString())) && on.toDouble() != 0.0;
            } catch (const AutomationError&) {
                enabled = false;
            }
        }
        if (!enabled) throw Refusal{kNoMovementTypeCode, "Não pode movimentar " + f.TipoDoc + "!"};
    }

    bool found = false;
    if (f.wListCustomerDocs) {
        const bool draftsOnly = f.wStatus == "draft";
        const bool numberedOnly =
            f.wStatus == "finalized" || f.wStatus == "final" || f.wStatus == "settled" || f.wStatus == "canceled";
        if (!draftsOnly) readStatement(conn, headerStatement(f, tipo, {}, HeaderMode::Customer), out, found);
        if (!numberedOnly) readStatement(conn, customerDraftStatement(f, tipo), out, found);
        return;
    }
    if (f.wReturnAtrib) {
        const Key key = lookupByKey(conn, f.InvoiceID);
        readStatement(conn, headerStatement(f, tipo, key, HeaderMode::Linked), out, found);
        return;
    }
    readStatement(conn, lineStatement(f, tipo), out, found);
    if (found) return;
    const Key key = lookupByKey(conn, f.InvoiceID);
    readStatement(conn, headerStatement(f, tipo, key, HeaderMode::ByKey), out, found);
}

} // namespace wcv::docs
