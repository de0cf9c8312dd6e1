// Docs.Doc_Create_Update through its public call with the real client, item
// and VAT-rate classes: a new client and new items are made before the
// document's transaction and stay when the document is refused.
#include <gtest/gtest.h>

#include "docs_fixture.hpp"

using namespace wcv;

namespace {

// Builds invoices in memory, sends them through Doc_Create_Update and checks both the answer and
// the rows left in the database. The line and newClientInvoice helpers fill the input, and call
// adds the connection strings and passes the identifier by reference, so a test can feed the
// identifier of one call into the next. Each test reads the answer first and then counts clients,
// products and document lines.
class DocsApi : public docs::fixture::DocsDb {
protected:
    static std::shared_ptr<cItem> line(const std::string& name, double qty, double price, const std::string& tax) {
        auto l = std::make_shared<cItem>();
        l->ProductName = name;
        l->ProductDescription = name;
        l->Quantity = Currency::fromDouble(qty);
        l->UnitPrice = Currency::fromDouble(price);
        l->Tax->Id = tax;
        return l;
    }
    std::shared_ptr<cInvoice> newClientInvoice() {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->ClientName = "Cliente Novo";
        inv->Client->FiscalID = "123456789";
        inv->Client->Country = "PT";
        inv->IDate = "2099-05-01";
        inv->Items->AddObject(line("Artigo Novo", 2, 10, "01"));
        inv->Items->AddObject(line("Artigo Novo", 1, 10, "01"));
        inv->Items->AddObject(line("Outro Artigo", 1, 5, "02"));
        return inv;
    }
    // The kind is a by-value copy, so the default literal becomes a named string and nothing
    // written to it reaches the test. The identifier stays a reference because the tests read back
    // what the call put there.
    std::shared_ptr<cInvoice> call(std::string& id, std::shared_ptr<cInvoice>& inv, std::string kind = "Invoice") {
        return docs.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
    }
};

} // namespace

TEST_F(DocsApi, ADraftForANewClientAndNewItems) {
    std::string id;
    auto inv = newClientInvoice();
    auto r = call(id, inv);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    // Success answers the very object passed in, so the client code and item identifiers are
    // filled into the caller's invoice.
    EXPECT_EQ(r, inv);
    EXPECT_EQ(r->Id, id);
    EXPECT_FALSE(r->Client->Code.empty());
    EXPECT_EQ(count("Select Count(*) From Clientes Where Codigo = ?", {r->Client->Code}), 1);
    EXPECT_EQ(count("Select Count(*) From Produtos Where Descricao In ('Artigo Novo', 'Outro Artigo')"), 2);
    // Two lines with one product name share one product, which is why three lines add only two
    // rows to Produtos.
    EXPECT_EQ(inv->Items->Item(1)->Id, inv->Items->Item(2)->Id);
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ?", {id}), 3);
    EXPECT_EQ(r->sum_valorIliq, Currency::fromInt(35));
    // Rate 01 gives 30 x 23% = 6.90 and rate 02 gives 5 x 13% = 0.65, so the total is 35 + 7.55 =
    // 42.55.
    EXPECT_EQ(r->taxes, Currency::fromDouble(6.90 + 0.65));
    EXPECT_EQ(r->Total, Currency::fromDouble(42.55));

    // The same client by its code, rewriting the draft.
    auto again = std::make_shared<cInvoice>();
    again->Client->Code = r->Client->Code;
    // The code decides which client is used; this name is neither stored nor answered.
    again->Client->ClientName = "x";
    again->Items->AddObject(line("Outro Artigo", 4, 5, "02"));
    const std::string first = id;
    auto r2 = call(id, again);
    ASSERT_FALSE(r2->int_Error) << r2->int_ErrorDesc;
    EXPECT_EQ(id, first);
    EXPECT_EQ(r2->Client->ClientName, "Cliente Novo");
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ?", {id}), 1);
    // The single new line replaces the three old ones: 4 x 5 = 20, plus 13% = 22.60.
    EXPECT_EQ(r2->Total, Currency::fromDouble(22.6));
}

TEST_F(DocsApi, ARefusedDocumentKeepsTheClientAndItemsItMade) {
    std::string id;
    auto inv = newClientInvoice();
    inv->Items->Item(3)->Quantity = Currency();
    auto r = call(id, inv);
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, -35);
    // A refusal comes in a separate object, not in the caller's invoice.
    EXPECT_NE(r, inv);
    EXPECT_EQ(count("Select Count(*) From Clientes Where Descricao = 'Cliente Novo'"), 1);
    // Outro Artigo is counted although its own line is the one changed to be refused.
    EXPECT_EQ(count("Select Count(*) From Produtos Where Descricao In ('Artigo Novo', 'Outro Artigo')"), 2);
    EXPECT_EQ(count("Select Count(*) From MovProduto"), 0);
    // The lines were refused before an identifier was made.
    EXPECT_EQ(id, "");

    std::string kind = "Invoice";
    auto missing = docs.Doc_Create_Update(server(), login, password, "NOPE", id, kind, inv);
    EXPECT_EQ(missing->int_ErrorCode, -100);
}
