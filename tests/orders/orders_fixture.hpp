// A fresh demo company database for the order tests: a client that rounds to
// cents, catalogue items, and helpers that call the order methods.
#pragma once

#include <string>

#include "docs/docs_fixture.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::orders::fixture {

// Gives each order test a database with client C1 and items P1 and P2, added to what the base
// fixture prepares, and builds and sends orders against it. A test makes lines with line(),
// gathers them with order() and stores the result with create(); orders() reads stored ones back.
// Those last two go through the base's docs object with its server, login, password and database.
class OrdersDb : public docs::fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        // The ten pairs from decvalor to arretotalgeral all hold 2 and 1, so line amounts and
        // document totals follow the same rounding.
        exec("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Situacao, TipoCli, "
             "Deferencia, decvalor, arrevalor, decdesc, arredesc, deciva, arreiva, decmerlin, arremerlin, decdesclin, "
             "arredesclin, DecIvaLin, ArreIvaLin, decmergeral, arremergeral, decdescgeral, arredescgeral, DecIvaGeral, "
             "ArreIvaGeral, dectotalgeral, arretotalgeral) Values ('C1', 'Cliente Um', 'Rua A', 'Lisboa', "
             "'1000-001', 'PT', '500000000', '1', '1', 'REF-C1', 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, "
             "2, 1)");
        product("P1", "Artigo um", "01", 10);
        product("P2", "Artigo dois", "02", 5);
    }

    // The vat argument is a code such as 01 and goes into IvaTabVenda; the rate column beside it
    // stays 0.
    void product(const std::string& code, const std::string& name, const std::string& vat, double price) {
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Situacao, Referencia, Utilizador, DataSys) "
             "Values (?, ?, '', '', '1', '1', '1', 'UN', ?, 0, ?, 0, '1', '0', 'WS', '2024-01-01')",
             {code, name, vat, Currency::fromDouble(price)});
    }

    // An empty tax leaves the code to the item: P2 ordered without one is finalized under code 02,
    // the code it has in the catalogue.
    static std::shared_ptr<cItem> line(const std::string& id, double qty, double price = 0,
                                       const std::string& tax = {}, double discount = 0) {
        auto l = std::make_shared<cItem>();
        l->Id = id;
        l->Quantity = Currency::fromDouble(qty);
        l->UnitPrice = Currency::fromDouble(price);
        l->Discount = Currency::fromDouble(discount);
        l->Tax->Id = tax;
        return l;
    }
    static std::shared_ptr<cInvoice> order(std::initializer_list<std::shared_ptr<cItem>> lines,
                                           const std::string& client = "C1") {
        auto o = std::make_shared<cInvoice>();
        o->Client->Code = client;
        o->Client->ClientName = "x";
        for (const auto& l : lines) o->Items->AddObject(l);
        return o;
    }

    // Both arguments are references: an empty id asks for a new order, and the number given to it
    // comes back there.
    std::shared_ptr<cInvoice> create(std::string& id, std::shared_ptr<cInvoice>& o) {
        std::string tipo;
        return docs.Order_Create_Update(server(), login, password, db(), id, tipo, o);
    }
    // The filters are taken by value, so the call cannot alter a caller's strings; those not
    // offered here are passed empty.
    std::shared_ptr<cInvoices> orders(std::string id = {}, std::string status = {}, std::string text = {}) {
        std::string tipo, e1, e2, e3, e4, e5, e6, e7;
        Variant like{std::string()};
        return docs.Orders_Get(server(), login, password, db(), tipo, id, text, status, e1, e2, e3, e4, e5, e6, e7,
                               like);
    }
};

} // namespace wcv::orders::fixture
