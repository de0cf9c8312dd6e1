// Clients and items for the draft-writer tests, read and made directly in
// the test database the way the client and item classes answer, and VAT
// rates through the real VAT-rate class.
#pragma once

#include <string>

#include "docs/partners.hpp"
#include "platform/db/db.hpp"
#include "wcorvelin/taxes.hpp"

namespace wcv::docs::fixture {

// Backs the draft writer's partner lookups with rows on one borrowed connection, while tax lookups
// pass the stored connection arguments to Iva on each call. Creating a client or item inserts a
// row and reads it back through the lookup by code, so the caller receives what the table holds.
// Refusals and missing rows are returned as an object with its int_Error triple filled, not as
// null. Two reserved names let a test provoke a refusal, and the public counters both number the
// new codes and show how many inserts were attempted.
class FakePartners : public Partners {
public:
    FakePartners(db::Connection& conn, ConnectionArgs args) : conn_(conn), args_(std::move(args)) {}

    int clientsCreated = 0;
    int itemsCreated = 0;

    std::shared_ptr<cClient> getClientByID(const std::string& code, bool) override {
        auto c = std::make_shared<cClient>();
        db::Recordset rs = conn_.openRecordset(
            "Select Codigo, Descricao, Morada, Local, CodPost, Contribuinte, Pais From Clientes Where Codigo = ?",
            {code});
        if (rs.eof()) {
            c->int_Error = true;
            c->int_ErrorCode = -10;
            c->int_ErrorDesc = "Cliente não encontrado.";
            return c;
        }
        c->Code = str(rs, "Codigo");
        c->ClientName = str(rs, "Descricao");
        c->Address = str(rs, "Morada");
        c->City = str(rs, "Local");
        c->Postal_Code = str(rs, "CodPost");
        c->FiscalID = str(rs, "Contribuinte");
        c->Country = str(rs, "Pais");
        return c;
    }

    std::shared_ptr<cClient> createClient(std::shared_ptr<cClient>& client) override {
        // Reserved name that forces a refusal. It returns before the counter moves, so a refused
        // client leaves clientsCreated and the table unchanged.
        if (client->ClientName == "RECUSADO") {
            auto c = std::make_shared<cClient>();
            c->int_Error = true;
            c->int_ErrorCode = -3;
            c->int_ErrorDesc = "País inválido";
            return c;
        }
        // Codes run N1, N2 and so on from this object's own counter. A second instance on the same
        // database starts again at N1.
        const std::string code = "N" + std::to_string(++clientsCreated);
        // Only the name and fiscal number come from the caller: address, city and postal code are
        // stored empty and the country is PT, whatever the client object carries. Each dec column
        // gets 2 and each arre column 1.
        conn_.execute("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, "
                      "Situacao, TipoCli, decvalor, arrevalor, decdesc, arredesc, deciva, arreiva, decmerlin, "
                      "arremerlin, decdesclin, arredesclin, DecIvaLin, ArreIvaLin, decmergeral, arremergeral, "
                      "decdescgeral, arredescgeral, DecIvaGeral, ArreIvaGeral, dectotalgeral, arretotalgeral) "
                      "Values (?, ?, '', '', '', 'PT', ?, '1', '1', 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, "
                      "2, 1, 2, 1)",
                      {code, client->ClientName, client->FiscalID});
        return getClientByID(code, true);
    }

    // A failed read answers as the item class does: the error in the triple.
    std::shared_ptr<cItem> itemByID(const std::string& id) override {
        try {
            return readItem("Produtos.Codigo = ?", id);
        } catch (const AutomationError& e) {
            auto i = std::make_shared<cItem>();
            i->int_Error = true;
            i->int_ErrorCode = e.number();
            i->int_ErrorDesc = e.description();
            return i;
        }
    }

    // Names need not be unique: readItem orders by code and takes the first row, so the lowest
    // code wins. A database error is not turned into the triple here but reaches the caller.
    std::shared_ptr<cItem> itemByName(std::shared_ptr<cItem>& line) override {
        return readItem("Produtos.Descricao = ?", line->ProductName);
    }

    std::shared_ptr<cItem> createItem(std::shared_ptr<cItem>& line) override {
        // An empty name or one made only of spaces has no character other than a space, so the
        // search gives npos and the item is refused. FALHA forces the same refusal for a name that
        // isn't blank.
        if (line->ProductName.find_first_not_of(' ') == std::string::npos || line->ProductName == "FALHA") {
            auto i = std::make_shared<cItem>();
            i->int_Error = true;
            i->int_ErrorCode = -11;
            i->int_ErrorDesc = "Descrição do produto vazia";
            return i;
        }
        const std::string code = "A" + std::to_string(++itemsCreated);
        // A line with no tax object, or one with an empty Id, falls back to rate 01; a line
        // carrying Id 02 is stored with 02.
        const std::string rate = line->Tax && !line->Tax->Id.empty() ? line->Tax->Id : "01";
        conn_.execute("Insert Into Produtos (Codigo, Descricao, UnidadeVenda, IvaTabVenda, PrecoVenda1, Peso) "
                      "Values (?, ?, 'UN', ?, ?, 0.5)",
                      {code, line->ProductName, rate, line->UnitPrice});
        return itemByID(code);
    }

    std::shared_ptr<cTax> taxByCodigo(const std::string& code) override {
        return iva_.getTaxByCodigo(args_.Server, args_.Login, args_.Password, args_.Database, code);
    }
    std::shared_ptr<cTax> taxByName(const std::string& name) override {
        return iva_.getTaxByName(args_.Server, args_.Login, args_.Password, args_.Database, name);
    }

private:
    // Turns a database Null into an empty string, so text fields never tell the two apart.
    static std::string str(const db::Recordset& rs, const char* name) {
        const Variant v = rs.value(name);
        return v.isNull() ? std::string() : v.toString();
    }

    // The condition is joined into the SQL text, so it must be fixed text with exactly one
    // placeholder, which the value fills. The left join keeps a product whose VAT code has no row
    // in TabIva.
    std::shared_ptr<cItem> readItem(const std::string& where, const std::string& value) {
        auto i = std::make_shared<cItem>();
        db::Recordset rs = conn_.openRecordset(
            "Select Produtos.Codigo As Codigo, Produtos.Descricao As Descricao, "
            "IsNull(Produtos.DescricaoNorvik, '') As DescricaoNorvik, Produtos.PrecoVenda1 As Preco, "
            "Produtos.Portes As Portes, Produtos.Servico As Servico, TabIva.Codigo As TaxId, "
            "TabIva.Descricao As TaxName, TabIva.Taxa As Taxa, TabIva.Incluido As Incluido, "
            "TabIva.IvaPortes As IvaPortes, TabIva.IvaServicos As IvaServicos "
            "From Produtos Left Join TabIva On TabIva.Codigo = Produtos.IvaTabVenda Where " +
                where + " Order By Produtos.Codigo",
            {value});
        if (rs.eof()) {
            i->int_Error = true;
            i->int_ErrorCode = -1;
            i->int_ErrorDesc = "Produto não encontrado.";
            return i;
        }
        i->Id = str(rs, "Codigo");
        i->ProductName = str(rs, "Descricao");
        i->ProductDescription = str(rs, "DescricaoNorvik");
        i->UnitPrice = rs.value("Preco").toCurrency();
        i->int_Portes = rs.value("Portes").toInt16();
        i->int_Servicos = rs.value("Servico").toInt16();
        // Written without a null check, so this relies on a new cItem already holding its Tax
        // object.
        i->Tax->Id = str(rs, "TaxId");
        i->Tax->TaxName = str(rs, "TaxName");
        // Null here when no rate row matched. The item is still returned without an error, with an
        // empty tax Id and its other tax numbers as constructed.
        if (!rs.field("Taxa").isNull()) {
            i->Tax->TaxValue = rs.value("Taxa").toCurrency();
            i->Tax->int_Incluido = rs.value("Incluido").toInt16();
            i->Tax->int_Portes = rs.value("IvaPortes").toInt16();
            i->Tax->int_Servicos = rs.value("IvaServicos").toInt16();
        }
        return i;
    }

    // Held by reference, so the connection must outlive this object.
    db::Connection& conn_;
    ConnectionArgs args_;
    Iva iva_;
};

} // namespace wcv::docs::fixture
