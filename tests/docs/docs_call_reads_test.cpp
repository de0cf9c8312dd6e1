// What a document call reads once and keeps for the call (the acting user's
// log switch and salesman policy, the client's salesman and rounding): a
// change made between two calls reaches the next call, and within a call
// every line gets the same values.
#include <gtest/gtest.h>

#include "docs_fixture.hpp"
#include "wcorvelin/items.hpp"

using namespace wcv;

namespace {

class DocsCallReads : public docs::fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        client("C1", "Cliente");
        exec("Update UtilConfGeral Set VendDef = 'C', ActivaLogGeral = 1");
    }
    // A two-line draft of client C1 (each line 1 x 10.55 of rate 01);
    // answers its identifier.
    std::string draft() {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = "C1";
        inv->Client->ClientName = "Cliente";
        for (const char* item : {"Artigo de leitura A", "Artigo de leitura B"}) {
            auto l = std::make_shared<cItem>();
            l->ProductName = item;
            l->ProductDescription = item;
            l->Quantity = Currency::fromInt(1);
            l->UnitPrice = Currency::fromDouble(10.55);
            l->Tax->Id = "01";
            inv->Items->AddObject(l);
        }
        std::string id, kind = "Invoice";
        auto r = docs.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
        EXPECT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
        return id;
    }
    std::int64_t lines(const std::string& id, const std::string& where, const db::Params& more) {
        db::Params p{id};
        p.insert(p.end(), more.begin(), more.end());
        return count("Select Count(*) From MovProduto Where DocID = ? And " + where, p);
    }
};

} // namespace

TEST_F(DocsCallReads, ChangesBetweenCallsReachTheNextCall) {
    // Lines of one decimal, cut; the client's salesman V1; the log on.
    exec("Update Clientes Set Vendedor = 'V1', decmerlin = 1, arremerlin = 2 Where Codigo = 'C1'");
    const std::string first = draft();
    EXPECT_EQ(lines(first, "Vendedor = ?", {std::string("V1")}), 2);
    EXPECT_EQ(lines(first, "ValorIliq = ?", {Currency::fromDouble(10.5)}), 2);
    const std::int64_t logged = count("Select Count(*) From LogGeral");
    EXPECT_GT(logged, 0);

    // Two decimals, salesman V2, the log off: the next call sees all three.
    exec("Update Clientes Set Vendedor = 'V2', decmerlin = 2 Where Codigo = 'C1'");
    exec("Update UtilConfGeral Set ActivaLogGeral = 0");
    const std::string second = draft();
    EXPECT_EQ(lines(second, "Vendedor = ?", {std::string("V2")}), 2);
    EXPECT_EQ(lines(second, "ValorIliq = ?", {Currency::fromDouble(10.55)}), 2);
    EXPECT_EQ(count("Select Count(*) From LogGeral"), logged);

    // And on again.
    exec("Update UtilConfGeral Set ActivaLogGeral = 1");
    draft();
    EXPECT_GT(count("Select Count(*) From LogGeral"), logged);
}

TEST_F(DocsCallReads, ItemsLookedUpByNameKeepTheirPublishedStock) {
    // The draft's lookups leave out the stock figure; the public lookup of
    // the same item still answers it.
    draft();
    Produtos produtos;
    auto byName = std::make_shared<cItem>();
    byName->ProductName = "Artigo de leitura A";
    auto item = produtos.Items_getItemByName(server(), login, password, db(), byName, false);
    ASSERT_FALSE(item->int_Error) << item->int_ErrorDesc;
    // Each draft line moves one unit; its sign is the movement type's.
    const std::int64_t moved = count(
        "Select Sum(Case When AfectaStk In ('E+', 'S-') Then 1 When AfectaStk In ('E-', 'S+') Then -1 Else 0 End) "
        "From MovProduto Where Codigo = ?",
        {item->Id});
    ASSERT_NE(moved, 0);
    EXPECT_EQ(item->CurrentStock, Currency::fromInt(moved));
}
