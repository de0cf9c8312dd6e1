// A fresh demo company database for the document tests, with the four
// connection strings of the public calls and helpers that write document
// lines and client-account headers directly.
#pragma once

#include <string>

#include "support/company_db.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::docs::fixture {

// Gives the document tests a company database they can fill row by row and query through one Docs
// object. The client, line and header helpers insert straight into Clientes, MovProduto and
// MovCliente, so a test controls states that the public calls would otherwise decide. Nothing
// links a header to its lines except equal type, number and year, which the test must repeat in
// both. The get helper then runs Docs_Get over those rows.
class DocsDb : public wcv::testing::CompanyDb {
protected:
    const std::string login = "sa";
    const std::string password = "secret";
    std::string db() const { return kDatabase; }
    void exec(const std::string& sql, const db::Params& params = {}) { conn.execute(sql, params); }
    // Answers an empty string for no row and for a Null field alike, so a test that must tell them
    // apart needs another query.
    std::string text(const std::string& sql, const db::Params& params = {}) {
        db::Recordset rs = conn.openRecordset(sql, params);
        if (rs.eof() || rs.field(0).isNull()) return {};
        return rs.field(0).value().toString();
    }

    void client(const std::string& code, const std::string& name, const std::string& pais = "PT",
                const std::string& contrib = "500000000") {
        exec("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, TipoCli) "
             "Values (?, ?, 'Rua A', 'Lisboa', '1000-001', ?, ?, '1', '1')",
             {code, name, pais, contrib});
    }

    // The defaults describe one consistent line, 100 with 23 of VAT. No amount is derived from
    // another: a test that sets valor to 200 must also set iva to 46 if the tax matters.
    struct Line {
        std::string tipo = "FA";
        // An empty number makes the line a draft: it is stored with Fechado 'N', any other number
        // with 'S'.
        std::string numero{};
        std::string ano = "2024";
        std::string data = "2024-03-05";
        std::string cliente = "C1";
        std::string produto = "P1";
        std::string descricao = "Artigo";
        std::string docId{};
        std::string ivaTabela = "01";
        double ivaTaxa = 23;
        double valor = 100;
        double desconto = 0;
        double iva = 23;
        double irs = 0;
        std::string estado = "N";
        std::string utilizador = "WS";
        std::string webs{};
        // While this is true, WebSVar is stored as Null and the text in webs is ignored, so a test
        // that sets webs must also set this to false.
        bool websNull = true;
    };
    void line(const Line& l) {
        // Quantity is fixed at 1, so the applied price equals the line's value. Identifica joins
        // the product code to a running number, which keeps several lines of one product apart. An
        // empty docId is stored as Null, not as empty text.
        exec("Insert Into MovProduto (Codigo, Descricao, Tipo, Numero, Ano, Data, Terceiro, CliFor, IvaTabela, IvaTaxa, "
             "ValorIliq, TotalDesconto, ValorIva, ValorIRS, Estado, Utilizador, DocID, WebSVar, PrecoAplicado, "
             "QuantNormal, Unidade, DescontoPer1, Identifica, ObsLinha, Fechado) "
             "Values (?, ?, ?, ?, ?, ?, ?, 'C', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 'UN', 0, ?, '', ?)",
             {l.produto, l.descricao, l.tipo, l.numero, l.ano, l.data, l.cliente, l.ivaTabela,
              Currency::fromDouble(l.ivaTaxa), Currency::fromDouble(l.valor), Currency::fromDouble(l.desconto),
              Currency::fromDouble(l.iva), Currency::fromDouble(l.irs), l.estado, l.utilizador,
              l.docId.empty() ? Variant(Null) : Variant(l.docId), l.websNull ? Variant(Null) : Variant(l.webs),
              Currency::fromDouble(l.valor), l.produto + std::to_string(++lines_), l.numero.empty() ? "N" : "S"});
    }

    // As with the lines, amounts are independent: total and saldo stay at 123 unless the test
    // changes them, whatever valor is.
    struct Header {
        std::string tipo = "FA";
        std::string numero{};
        std::string ano = "2024";
        std::string data = "2024-03-05";
        std::string cliente = "C1";
        std::string dataVenc = "2024-04-04";
        double valor = 100;
        double desconto = 0;
        double iva = 23;
        double total = 123;
        double irs = 0;
        double saldo = 123;
        std::string estado = "N";
        std::string pais = "PT";
        std::string contrib = "500000000";
        std::string hash{};
        std::string m1{};
        std::string m2{};
    };
    void header(const Header& h) {
        // The header's own client name is stored empty, which leaves the name to come from the
        // client's record. An empty hash becomes Null, while empty exemption codes stay empty
        // text.
        exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Descricao, Contribuinte, Pais, DataVenc, Valor, "
             "Desconto, Iva, TotalDoc, ValorIRS, SaldoDoc, Estado, Hash, TabIva1MotivoIse, TabIva2MotivoIse, "
             "Utilizador) Values (?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'WS')",
             {h.tipo, h.numero, h.ano, h.data, h.cliente, h.contrib, h.pais, h.dataVenc, Currency::fromDouble(h.valor),
              Currency::fromDouble(h.desconto), Currency::fromDouble(h.iva), Currency::fromDouble(h.total),
              Currency::fromDouble(h.irs), Currency::fromDouble(h.saldo), h.estado,
              h.hash.empty() ? Variant(Null) : Variant(h.hash), h.m1, h.m2});
    }

    // Docs_Get with every argument named.
    struct Query {
        std::string TipoDoc = "Invoice";
        std::string InvoiceID{};
        std::string wText{};
        std::string wStatus{};
        std::string wDateFrom{};
        std::string wDateTo{};
        std::string wDueDateFrom{};
        std::string wDueDateTo{};
        std::string wValorFrom{};
        std::string wValorTo{};
        std::string wCustomerID{};
        bool wReturnAtrib = false;
        bool wListCustomerDocs = false;
        std::string wCustomerCountry{};
        std::string wCustomerFiscalIDLike{};
    };
    // Arguments go by position, and wCustomerID comes after wReturnAtrib in the call though it
    // precedes it in Query, so the order here must follow the call. An empty database name means
    // the fixture's own database.
    std::shared_ptr<cInvoices> get(Query q, const std::string& database = {}) {
        return docs.Docs_Get(server(), login, password, database.empty() ? db() : database, q.TipoDoc, q.InvoiceID, q.wText, q.wStatus,
                             q.wDateFrom, q.wDateTo, q.wDueDateFrom, q.wDueDateTo, q.wValorFrom, q.wValorTo,
                             q.wReturnAtrib, q.wCustomerID, q.wListCustomerDocs, q.wCustomerCountry,
                             q.wCustomerFiscalIDLike);
    }

    Docs docs;

private:
    // Starts at 0 in each test, because the test framework builds a new fixture object for every
    // one.
    int lines_ = 0;
};

} // namespace wcv::docs::fixture
