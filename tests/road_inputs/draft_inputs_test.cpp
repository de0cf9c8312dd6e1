// Docs.Doc_Create_Update given hostile texts in each of its text arguments
// and in the text members of the invoice, its client and its lines: each
// call either refuses the text in its error triple and leaves every table as
// it was, or keeps it and reads it back as given (or as the column or the
// additional-data text keeps it).
#include <gtest/gtest.h>

#include "docs/docs_fixture.hpp"
#include "road_inputs/hostile.hpp"
#include "util/text_chars.hpp"

using namespace wcv;
using namespace wcv::road_inputs;

namespace {

class DraftInputs : public docs::fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        client("C1", "Cliente Um");
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Situacao, Referencia, Utilizador, DataSys) "
             "Values ('P1', 'Artigo um', '', '', '1', '1', '1', 'UN', '01', 0, 10, 0, '1', '0', 'WS', '2024-01-01')");
        // The client's postal code is known: a call adds a postal code it
        // does not know before the draft is written, and keeps it even
        // when the draft is refused.
        exec("Insert Into TabPostal (Codigo, Descricao, Utilizador, DataSys, Rua, Distrito) "
             "Values ('1000-001', 'Lisboa', 'WS', '2024-01-01', '', '')");
    }

    // One call's arguments: a draft of one line of P1 for the client C1.
    struct Call {
        std::string id;
        std::string kind = "Invoice";
        std::shared_ptr<cInvoice> invoice = std::make_shared<cInvoice>();
        Call() {
            invoice->Client->Code = "C1";
            invoice->Client->ClientName = "x";
            auto l = std::make_shared<cItem>();
            l->Id = "P1";
            l->Quantity = Currency::fromInt(2);
            l->UnitPrice = Currency::fromInt(10);
            l->Tax->Id = "01";
            invoice->Items->AddObject(l);
        }
        cItem& line() const { return *invoice->Items->Item(1); }
    };

    // The draft's client made new (no code) with the name `Cliente Novo`.
    static cClient& newClient(Call& c) {
        c.invoice->Client->Code.clear();
        c.invoice->Client->ClientName = "Cliente Novo";
        c.invoice->Client->Country = "PT";
        return *c.invoice->Client;
    }

    using Case = TextCase<Call>;

    void run(const Case& c) {
        int kept = 0;
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            Call call;
            c.put(call, h.text);
            const auto before = tables(conn);
            auto r = docs.Doc_Create_Update(server(), login, password, db(), call.id, call.kind, call.invoice);
            ASSERT_TRUE(r);
            const auto [expect, code] = expectFor(c.expect, c.refusedCode, c.storesText, h.text);
            judge(conn, expect, r->int_Error, r->int_ErrorCode, r->int_ErrorDesc, before, code,
                  [&] {
                      if (c.stored) c.stored(call, *r, h.text);
                  });
            if (!r->int_Error) ++kept;
        }
        // A text that may be refused is still kept when it fits.
        if (c.expect == Expect::Either) {
            EXPECT_GT(kept, 0) << c.argument;
        }
    }

    // The draft's additional data as its first line keeps it.
    InfoAddValues infoAdd(const std::string& id) {
        return Docs::InfoAdd_Parse(text("Select WebSVar From MovProduto Where DocID = ?", {id}));
    }
    std::shared_ptr<cInvoice> read(const std::string& id) {
        auto list = get({.InvoiceID = id});
        EXPECT_EQ(list->Count(), 1);
        return list->Count() == 1 ? list->Item(1) : std::make_shared<cInvoice>();
    }
};

} // namespace

TEST_F(DraftInputs, TextsTheDraftKeeps) {
    const std::vector<Case> cases{
        {"Observations", Expect::Stored, {}, [](Call& c, const std::string& v) { c.invoice->Observations = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(infoAdd(c.id).Obs, xmlKept(v));
             EXPECT_EQ(read(c.id)->Observations, xmlKept(v));
         }},
        {"TaxExemption", Expect::Stored, {}, [](Call& c, const std::string& v) { c.invoice->TaxExemption = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) { EXPECT_EQ(infoAdd(c.id).IseIva, xmlKept(v)); }},
        {"Line_Note", Expect::Stored, {}, [](Call& c, const std::string& v) { c.line().Line_Note = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(text("Select ObsLinha From MovProduto Where DocID = ?", {c.id}), v);
         }},
        // Refused when longer than its column (3 characters).
        {"Unit", Expect::Either, {}, [](Call& c, const std::string& v) { c.line().Unit = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(text("Select Unidade From MovProduto Where DocID = ?", {c.id}), v);
         }},
        // A line naming a new item: the item is made with the name cut to
        // its column's 50 characters and the description whole.
        {"ProductName", Expect::Stored, {},
         [](Call& c, const std::string& v) {
             c.line().Id.clear();
             c.line().ProductName = v;
             c.line().ProductDescription = v;
         },
         [&](const Call& c, const cInvoice& r, const std::string& v) {
             const std::string code = text("Select Codigo From MovProduto Where DocID = ?", {c.id});
             EXPECT_EQ(text("Select Descricao From Produtos Where Codigo = ?", {code}), text::left(v, 50));
             EXPECT_EQ(text("Select Observa From Produtos Where Codigo = ?", {code}), v);
             EXPECT_EQ(r.Items->Item(1)->ProductName, text::left(v, 50));
         }},
    };
    for (const Case& c : cases) run(c);
}

// The client's texts, in two tests of their own: every hostile text through
// every member makes this the longest table, and a loaded machine keeps each
// half well inside the time a test is given.
TEST_F(DraftInputs, TextsTheDraftKeepsOfANewClient) {
    const std::vector<Case> cases{
        // A new client (no code): made with the name as given, refused when
        // longer than its column.
        {"Client.ClientName", Expect::Either, {},
         [](Call& c, const std::string& v) {
             c.invoice->Client->Code.clear();
             c.invoice->Client->ClientName = v;
             c.invoice->Client->Country = "PT";
         },
         [&](const Call&, const cInvoice& r, const std::string& v) {
             EXPECT_EQ(text("Select Descricao From Clientes Where Codigo = ?", {r.Client->Code}), v);
         }},
        // The other members of a new client, each kept in its column or
        // refused when longer than it.
        {"Client.Address", Expect::Either, {}, [](Call& c, const std::string& v) { newClient(c).Address = v; },
         [&](const Call&, const cInvoice& r, const std::string& v) {
             EXPECT_EQ(text("Select Morada From Clientes Where Codigo = ?", {r.Client->Code}), v);
         }},
        {"Client.FiscalID", Expect::Either, {}, [](Call& c, const std::string& v) { newClient(c).FiscalID = v; },
         [&](const Call&, const cInvoice& r, const std::string& v) {
             EXPECT_EQ(text("Select Contribuinte From Clientes Where Codigo = ?", {r.Client->Code}), v);
         }},
        {"Client.Email", Expect::Either, {}, [](Call& c, const std::string& v) { newClient(c).Email = v; },
         [&](const Call&, const cInvoice& r, const std::string& v) {
             EXPECT_EQ(text("Select Email From Clientes Where Codigo = ?", {r.Client->Code}), v);
         }},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(DraftInputs, TextsTheDraftKeepsOfAKnownClient) {
    const std::vector<Case> cases{
        // The postal code of a known client is added to the postal codes.
        {"Client.Postal_Code", Expect::Stored, {},
         [](Call& c, const std::string& v) {
             c.invoice->Client->Postal_Code = v;
             c.invoice->Client->City = "Cidade";
         },
         [&](const Call&, const cInvoice&, const std::string& v) {
             EXPECT_EQ(count("Select Count(*) From TabPostal Where Codigo = ?", {v}), 1);
         }},
        {"Client.City", Expect::Stored, {},
         [](Call& c, const std::string& v) {
             c.invoice->Client->Postal_Code = "9999-" + std::to_string(std::hash<std::string>{}(v) % 1000);
             c.invoice->Client->City = v;
         },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(text("Select Descricao From TabPostal Where Codigo = ?", {c.invoice->Client->Postal_Code}),
                       v);
         }},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(DraftInputs, TextsThatNameNothingAreRefused) {
    const std::vector<Case> cases{
        {"TipoDoc", Expect::Refused, -11, [](Call& c, const std::string& v) { c.kind = v; }, {}},
        {"InvoiceID", Expect::Refused, -100, [](Call& c, const std::string& v) { c.id = v; }, {}},
        {"Client.Code", Expect::Refused, -3, [](Call& c, const std::string& v) { c.invoice->Client->Code = v; }, {}},
        {"Items.Id", Expect::Refused, -6, [](Call& c, const std::string& v) { c.line().Id = v; }, {}},
        {"Items.Tax.Id", Expect::Refused, -4, [](Call& c, const std::string& v) { c.line().Tax->Id = v; }, {}},
        {"Items.Tax.TaxName", Expect::Refused, -4,
         [](Call& c, const std::string& v) {
             c.line().Tax->Id.clear();
             c.line().Tax->TaxName = v;
         },
         {}},
        {"IDate", Expect::Refused, -4, [](Call& c, const std::string& v) { c.invoice->IDate = v; }, {}},
        {"DueDate", Expect::Refused, -4, [](Call& c, const std::string& v) { c.invoice->DueDate = v; }, {}},
    };
    for (const Case& c : cases) run(c);
}
