// Texts that enter through the public methods are held to what the company
// database can hold (the installation's code page, Windows-1252 here): each
// hostile text goes through the creation of a client, an item, a draft and a
// payment; a text the code page lacks is refused with an error naming the
// field and nothing written, a text it holds is finalized, printed and read
// back as given. A document stored before the rule, with such a text, still
// prints.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/entry_text.hpp"
#include "posting_fixture.hpp"
#include "print/layout/print_doc.hpp"
#include "support/temp_folder.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/items.hpp"

using namespace wcv;

namespace {

struct Hostile {
    const char* name;
    std::string text;
    bool held; // Windows-1252 holds every character
};

const std::vector<Hostile>& hostileTexts() {
    static const std::vector<Hostile> all{
        {"Greek", "Cliente \xCE\xA9mega", false},
        {"Polish", "\xC5\x81\xC3\xB3" "d\xC5\xBA", false},
        {"emoji", "Loja \xF0\x9F\x98\x80", false},
        {"combining mark", "Jose\xCC\x81 Lda", false},
        {"item symbols", "Resist\xC3\xAAncia 10 k\xCE\xA9 \xE2\x89\xA5 1 W", false},
        {"bytes that are not UTF-8", "Caf\xE9", false},
        {"1252 only", "Caf\xC3\xA9 \xE2\x82\xAC \xC5\x93 \xC5\xBD \xE2\x80\x9Cok\xE2\x80\x9D", true},
        {"Portuguese", "A\xC3\xA7\xC3\xA3o S\xC3\xA3o Jo\xC3\xA3o, Lda", true},
        {"QR separators in a name", "Loja*Centro: Norte", true},
        // Characters XML cannot carry: the document's request to the tax
        // authority would not be XML.
        {"soft line break", "Rua A\x0BN.\xC2\xBA 5", false},
        {"form feed", "Loja\x0C Centro", false},
        {"start of heading", std::string("Loja ") + '\x01', false},
        {"U+FFFE", "Loja \xEF\xBF\xBE", false},
    };
    return all;
}

class EntryTexts : public posting::fixture::PostingDb {
protected:
    void SetUp() override {
        PostingDb::SetUp();
        paymentReceiptType({year, "2024"});
        ASSERT_GT(print::layout::GuardaControloLayouts(conn), 0);
    }

    std::int64_t rows() {
        return count("Select Count(*) From Clientes") * 1000000 + count("Select Count(*) From Produtos") * 10000 +
               count("Select Count(*) From MovProduto") * 100 + count("Select Count(*) From MovCliente");
    }

    std::shared_ptr<cInvoice> draft(const std::string& clientCode, const std::string& clientName,
                                    const std::string& lineName, const std::string& obs) {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = clientCode;
        inv->Client->ClientName = clientName;
        inv->Client->Country = "PT";
        inv->Observations = obs;
        auto l = std::make_shared<cItem>();
        l->ProductName = lineName;
        l->ProductDescription = lineName;
        l->Quantity = Currency::fromInt(1);
        l->UnitPrice = Currency::fromInt(10);
        l->Tax->Id = "01";
        inv->Items->AddObject(l);
        std::string id, kind = "Invoice";
        return docs.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
    }

    std::string pdf(const std::string& id) {
        std::string i = id, dir = folder_.string(), printer = "qualquer";
        bool second = false;
        return docs.CreatePDF(server(), login, password, db(), i, dir, second, printer);
    }

    // A refusal of the rule: its code, the field named, nothing written.
    void expectRefused(const std::string& what, bool error, std::int32_t code, const std::string& desc,
                       const std::string& field, std::int64_t before) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(error);
        EXPECT_EQ(code, frame::kEntryTextRefusedCode) << desc;
        EXPECT_NE(desc.find("O campo " + field + " "), std::string::npos) << desc;
        EXPECT_EQ(rows(), before);
    }

    Clientes clientes;
    Produtos produtos;
    wcv::testing::TempFolder folder_;
};

// A character XML cannot carry is refused naming the field and the code
// point; tab, line feed and carriage return are kept.
TEST(EntryTextRule, CharactersXmlCannotCarryAreNamedByCodePoint) {
    const struct {
        std::string text;
        const char* named; // nullptr: taken
    } cases[] = {
        {"Rua A\x0B" "5", "U+000B"},
        {std::string("a") + '\0' + "b", "U+0000"},
        {"a\x1F", "U+001F"},
        {"a\x0C\x0B\x0C", "U+000C, U+000B"},
        {"Loja \xEF\xBF\xBF", "U+FFFF"},
        {"Linha 1\r\nLinha 2\tfim", nullptr},
        {"Caf\xC3\xA9 \xE2\x82\xAC", nullptr},
    };
    for (const auto& k : cases) {
        const std::string fault = frame::entryTextFault({"Client.Address", k.text});
        if (!k.named) {
            EXPECT_EQ(fault, "") << k.text;
            continue;
        }
        EXPECT_NE(fault.find("O campo Client.Address contém caracteres que os documentos e os pedidos à AT não "
                             "admitem: " + std::string(k.named) + "."),
                  std::string::npos)
            << fault;
    }
    // A password's characters are not shown.
    EXPECT_EQ(frame::entryTextFault({"ClientNewPassword", "pw\x0B", false, true}).find("U+"), std::string::npos);
}

TEST_F(EntryTexts, RefusedWhereTheyEnterOrKeptThroughTheRoad) {
    int n = 0;
    for (const Hostile& h : hostileTexts()) {
        SCOPED_TRACE(h.name);
        ++n;
        const std::int64_t before = rows();

        auto client = std::make_shared<cClient>();
        client->ClientName = h.text;
        client->Country = "PT";
        client->FiscalID = "50000000" + std::to_string(n);
        auto made = clientes.Clients_Create(server(), login, password, db(), client);

        auto item = std::make_shared<cItem>();
        item->ProductName = "Artigo " + std::to_string(n);
        item->ProductDescription = h.text;
        item->Tax->Id = "01";
        auto madeItem = produtos.Items_Create(server(), login, password, db(), item);

        auto byName = draft("C1", "Cliente Um", h.text, "obs");
        auto byObs = draft("C1", "Cliente Um", "Artigo", h.text);

        if (!h.held) {
            expectRefused("Clients_Create", made->int_Error, made->int_ErrorCode, made->int_ErrorDesc, "ClientName",
                          before);
            expectRefused("Items_Create", madeItem->int_Error, madeItem->int_ErrorCode, madeItem->int_ErrorDesc,
                          "ProductDescription", before);
            expectRefused("draft line", byName->int_Error, byName->int_ErrorCode, byName->int_ErrorDesc,
                          "Items(1).ProductName", before);
            expectRefused("draft observations", byObs->int_Error, byObs->int_ErrorCode, byObs->int_ErrorDesc,
                          "Observations", before);
            continue;
        }

        ASSERT_FALSE(made->int_Error) << made->int_ErrorDesc;
        EXPECT_EQ(made->ClientName, h.text);
        ASSERT_FALSE(madeItem->int_Error) << madeItem->int_ErrorDesc;
        ASSERT_FALSE(byObs->int_Error) << byObs->int_ErrorDesc;
        ASSERT_FALSE(byName->int_Error) << byName->int_ErrorDesc;

        // A draft of the new client, with the text in its line: finalized,
        // paid with the text as the receipt's observation, printed, read back.
        auto doc = draft(made->Code, made->ClientName, h.text, h.text);
        ASSERT_FALSE(doc->int_Error) << doc->int_ErrorDesc;
        auto fin = changeState(doc->Id, "finalized");
        ASSERT_FALSE(fin->int_Error) << fin->int_ErrorDesc;
        EXPECT_EQ(fin->Client->ClientName, h.text);
        EXPECT_EQ(fin->Items->Item(1)->ProductName, h.text);
        std::string kind = "Invoice", id = doc->Id, mech = "NU", obs = h.text;
        Currency amount = Currency::fromInt(1);
        auto paid = docs.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
        ASSERT_FALSE(paid->int_Error) << paid->int_ErrorDesc;
        EXPECT_EQ(text("Select Observa From MovCliente Where Tipo = 'RC' And Numero = ?",
                       {paid->sequence_number.substr(paid->sequence_number.size() - 8)}),
                  h.text);
        const std::string file = pdf(doc->Id);
        EXPECT_FALSE(file.empty()) << "the finalized document does not print";
        EXPECT_TRUE(std::filesystem::exists(file));
        auto read = get({.InvoiceID = doc->Id});
        ASSERT_EQ(read->Count(), 1);
        EXPECT_EQ(read->Item(1)->Client->ClientName, h.text);
        EXPECT_EQ(read->Item(1)->Observations, h.text);
    }
}

// The client's tax number and country go into the fiscal QR code, whose
// separators they may not hold: refused when the client is made or changed,
// or made through a draft. A country is looked up first, so one that holds a
// separator is answered as not found (-150), in the order of the client
// methods' checks; the tax number, never looked up, is refused by the rule.
TEST_F(EntryTexts, QrSeparatorsAreRefusedInTaxNumberAndCountry) {
    const std::int64_t before = rows();
    for (const char* value : {"5000*0000", "PT:500000000"}) {
        SCOPED_TRACE(value);
        auto client = std::make_shared<cClient>();
        client->ClientName = "Cliente QR";
        client->Country = "PT";
        client->FiscalID = value;
        auto made = clientes.Clients_Create(server(), login, password, db(), client);
        expectRefused("Clients_Create", made->int_Error, made->int_ErrorCode, made->int_ErrorDesc, "FiscalID", before);
        auto update = std::make_shared<cClient>();
        update->Code = "C1";
        update->Country = value;
        auto changed = clientes.Clients_Update(server(), login, password, db(), update);
        EXPECT_TRUE(changed->int_Error);
        EXPECT_EQ(changed->int_ErrorCode, -150);
        EXPECT_EQ(changed->int_ErrorDesc, "País não encontrado.");
        update->Country = "PT";
        update->FiscalID = value;
        changed = clientes.Clients_Update(server(), login, password, db(), update);
        expectRefused("Clients_Update", changed->int_Error, changed->int_ErrorCode, changed->int_ErrorDesc, "FiscalID",
                      before);
        client->Country = value;
        client->FiscalID = "500000000";
        made = clientes.Clients_Create(server(), login, password, db(), client);
        EXPECT_TRUE(made->int_Error);
        EXPECT_EQ(made->int_ErrorCode, -150);
        EXPECT_EQ(made->int_ErrorDesc, "País não encontrado.");
        EXPECT_EQ(rows(), before);
        auto inv = std::make_shared<cInvoice>();
        inv->Client->ClientName = "Cliente QR";
        inv->Client->Country = "PT";
        inv->Client->FiscalID = value;
        auto l = std::make_shared<cItem>();
        l->Id = "P1";
        l->Quantity = Currency::fromInt(1);
        inv->Items->AddObject(l);
        std::string id, kind = "Invoice";
        auto d = docs.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
        expectRefused("Doc_Create_Update", d->int_Error, d->int_ErrorCode, d->int_ErrorDesc, "Client.FiscalID",
                      before);
    }
}

// A client stored with a character the code page lacks (by an older version,
// or straight into the database) is invoiced, finalized and printed: the
// seal, made from the text's code-page bytes, is checked in the same bytes.
TEST_F(EntryTexts, DocumentsWithTextsStoredBeforeTheRuleStillPrint) {
    exec("Update Clientes Set Descricao = ?, Morada = ? Where Codigo = 'C1'",
         {std::string("Cliente \xCE\xA9mega \xF0\x9F\x98\x80"), std::string("Rua \xC5\x81\xC3\xB3" "d\xC5\xBA")});
    auto doc = draft("C1", "Cliente Um", "Artigo", "obs");
    ASSERT_FALSE(doc->int_Error) << doc->int_ErrorDesc;
    auto fin = changeState(doc->Id, "finalized");
    ASSERT_FALSE(fin->int_Error) << fin->int_ErrorDesc;
    const std::string file = pdf(doc->Id);
    EXPECT_FALSE(file.empty()) << "a document stored with such a text no longer prints";
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
