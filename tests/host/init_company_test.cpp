// The company that `wcorvelin init` makes works through the public methods
// alone: draft, finalize, pay, convert an order, print and mail; and each of
// its movement types moves stock and the client's balance the right way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "host/commands.hpp"
#include "host/stand_ins.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "print/print_fixture.hpp"
#include "support/public_documents.hpp"
#include "support/regional.hpp"
#include "support/temp_folder.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/docs.hpp"
#include "wcorvelin/items.hpp"

using namespace wcv;
namespace fs = std::filesystem;

namespace {

Currency C(double v) { return Currency::fromDouble(v); }

using print::testing::quoted;
using print::testing::run;

// Drops line ends alone, so spaces that belong to a decoded QR text survive the comparison.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The text of a PDF as pdftotext lays it out.
std::string pdfText(const std::string& pdf) { return run("pdftotext -layout " + quoted(pdf) + " -"); }

// Whether one line of `text` holds every one of `parts`, in that order.
bool lineWith(const std::string& text, std::initializer_list<std::string> parts) {
    // Each part is sought from where the one before it ended, so a single occurrence can't stand
    // for two parts: "1,00", "20,00", "6,00", "20,00" needs 20,00 twice, the second time after
    // 6,00. A miss moves the search on to the next line, and empty text gives false.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may have no line end; it then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::size_t at = 0;
        bool all = true;
        for (const auto& p : parts) {
            at = line.find(p, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += p.size();
        }
        if (all) return true;
        start = end + 1;
    }
    return false;
}

// The text of the QR code printed on page 1 of a PDF, as a reader decodes it.
std::string qrOf(const std::string& pdf) {
    const std::string base = pdf + ".page";
    // -singlefile keeps the page number out of the picture's name, so it is exactly base + ".png",
    // which the next command opens. --raw makes zbarimg print the bare text without its symbol
    // type, and the line end it adds is trimmed so that the result can equal the stored QRCode.
    run("pdftoppm -r 200 -f 1 -l 1 -singlefile -png " + quoted(pdf) + " " + quoted(base));
    return trimmed(run("zbarimg -q --raw " + quoted(base + ".png")));
}

// GoogleTest builds a new fixture for each test, so each has its own folder and a company made
// anew by runInit: numbers, stock and balances don't carry over from one test to the next.
class InitCompany : public test::RegionalTest {
protected:
    void SetUp() override {
        // The base is set up first and torn down last, so the settings live entirely within its
        // lifetime. They are in force before runInit is called, and a failed ASSERT here keeps the
        // test body from running.
        RegionalTest::SetUp();
        // The host's PDF folder is the one mail attaches from.
        settings_ = std::make_unique<test::ScopedSettings>(wcv::testing::testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n[paths]\npdf=" +
                                                           (folder / "pdf").string() + "\n");
        std::ostringstream out, err;
        ASSERT_EQ(host::runInit({server(), "", "", db}, out, err), 0) << err.str();
        EXPECT_EQ(err.str(), "") << "the layouts' checksums are stored";
    }
    void TearDown() override {
        settings_.reset();
        RegionalTest::TearDown();
    }
    std::string server() const { return folder.server(); }

    static std::shared_ptr<cItem> line(const std::string& name, double quantity, double price,
                                       const std::string& rate) {
        return wcv::testing::saleLine(name, quantity, price, rate);
    }
    // A new document of `kind` for the client `code` (a new client when
    // empty), finalized; the finalized document.
    std::shared_ptr<cInvoice> finalized(const std::string& kind, const std::string& code,
                                        const std::vector<std::shared_ptr<cItem>>& lines) {
        // The client's details are filled in even when a code is given. An error doesn't stop this
        // method: the document comes back with int_Error set, so callers assert on that before
        // they use its total or id.
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = code;
        inv->Client->ClientName = "Conceição & Filhos, Lda";
        inv->Client->FiscalID = "501234560";
        inv->Client->Country = "PT";
        inv->Client->Address = "Rua de São João, 12 — 2.º Esq.";
        inv->Client->Postal_Code = "4000-001";
        inv->Client->City = "Porto";
        for (const auto& l : lines) inv->Items->AddObject(l);
        auto fin = wcv::testing::createAndFinalize(docs, server(), db, kind, inv);
        if (!fin->int_Error) {
            EXPECT_EQ(fin->Status, "final") << kind;
        }
        return fin;
    }
    Currency stock(const std::string& item) {
        // ASSERT can't be used in a function that returns a value, so a failed lookup is recorded
        // and the figure returned all the same; a wrong difference reported later may stem from
        // it. balance() works likewise.
        auto i = produtos.Items_getItemByID(server(), "", "", db, item, true);
        EXPECT_FALSE(i->int_Error) << i->int_ErrorDesc;
        return i->CurrentStock;
    }
    Currency balance(const std::string& client) {
        auto s = clientes.getSaldoCliente(server(), "", "", db, client);
        EXPECT_FALSE(s->int_Error) << s->int_ErrorDesc;
        return s->Saldo;
    }
    // The key (type, number and year run together) of "RC 2026/00000001".
    static std::string key(const std::string& sequence) {
        // For "RC 2026/00000001" the space is at 2 and the slash at 7: "RC", then "00000001", then
        // the 7 - 2 - 1 = 4 characters "2026" give "RC000000012026". Text without a space or a
        // slash is returned as it came.
        const auto space = sequence.find(' '), slash = sequence.find('/');
        if (space == std::string::npos || slash == std::string::npos) return sequence;
        return sequence.substr(0, space) + sequence.substr(slash + 1) + sequence.substr(space + 1, slash - space - 1);
    }
    std::string pdf(const std::string& id) {
        // The document id is copied, so the caller's own stays as it was. The folder is the one
        // the settings name for PDFs, and it is made on first use.
        std::string doc = id, dir = (folder / "pdf").string(), prn;
        fs::create_directories(dir);
        bool segunda = false;
        return docs.CreatePDF(server(), "", "", db, doc, dir, segunda, prn);
    }

    wcv::testing::TempFolder folder{"wcv-init"};
    const std::string db = "EMPRESA";
    Docs docs;
    Produtos produtos;
    Clientes clientes;

private:
    std::unique_ptr<test::ScopedSettings> settings_;
};

TEST_F(InitCompany, RunsTheWholeRoadThroughThePublicMethods) {
    // The template item reads back whole, alone and in the list.
    auto modelo = produtos.Items_getItemByID(server(), "", "", db, "MODELO", false);
    EXPECT_FALSE(modelo->int_Error) << modelo->int_ErrorDesc;
    auto all = produtos.Items_ListAll(server(), "", "", db, "", "", "", false, false, false, false, "", -1);
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_GE(all->Count(), 1);
    for (const auto& i : *all) EXPECT_FALSE(i->int_Error) << i->int_ErrorDesc;

    // An invoice at three rates, finalized with its ATCUD in the demo series.
    auto fin = finalized("Invoice", "", {line("Caneta azul «Estrela»", 3, 1.25, "01"), line("Livro técnico", 1, 20, "03"),
                                         line("Caderno A4", 2, 7.5, "02")});
    ASSERT_FALSE(fin->int_Error);
    // Rates 01, 02 and 03 work out at 23, 13 and 6 percent. The first line's tax is 3.75 x 0.23 =
    // 0.8625, rounded to 0.86; the three taxed amounts are 4.61, 16.95 and 21.20.
    EXPECT_EQ(fin->Total, C(42.76)); // 3.75 + 0.86, 20 + 1.20, 15 + 1.95

    // Paid in two parts of decimal amounts: each a receipt.
    std::string kind = "Invoice", id = fin->Id, mech = "NU", obs = "Pagamento parcial";
    // The rest is 42.76 - 10.01 = 32.75, subtracted as Currency, so that the two receipts together
    // settle the invoice to the cent.
    Currency first = C(10.01), rest = fin->Total - first;
    auto r1 = docs.Doc_Pay(server(), "", "", db, kind, id, first, mech, obs);
    ASSERT_FALSE(r1->int_Error) << r1->int_ErrorDesc;
    auto r2 = docs.Doc_Pay(server(), "", "", db, kind, id, rest, mech, obs);
    ASSERT_FALSE(r2->int_Error) << r2->int_ErrorDesc;
    // The lookups further down rely on the form of this number: key() cuts it at its space and
    // slash, and the query takes what follows the slash as Numero.
    ASSERT_EQ(r1->sequence_number.substr(0, 3), "RC ");

    // An order becomes a signed working document.
    auto order = std::make_shared<cInvoice>();
    // The order takes over the client of the finalized invoice, so no details need to be filled in
    // again.
    order->Client = fin->Client;
    order->Items->AddObject(line("Caneta azul «Estrela»", 10, 1.25, "01"));
    order->Items->AddObject(line("Livro técnico", 1, 20, "03"));
    std::string orderId, tipo;
    auto made = docs.Order_Create_Update(server(), "", "", db, orderId, tipo, order);
    ASSERT_FALSE(made->int_Error) << made->int_ErrorDesc;
    // The state change works on a copy of the id. orderId must go on naming the order itself,
    // because both the PDF and the search by OrigemNumero below start from it.
    std::string state = "Finalized", finalId = orderId;
    auto converted = docs.Order_ChangeState(server(), "", "", db, finalId, state);
    ASSERT_FALSE(converted->int_Error) << converted->int_ErrorDesc;

    // All three print, and print what the law asks of them; each QR code
    // reads back as the text stored with the document.
    const std::string invoicePdf = pdf(fin->Id), receiptPdf = pdf(key(r1->sequence_number));
    std::string dir = (folder / "pdf").string(), prn;
    bool segunda = false;
    // dir already exists here, since pdf() made it for the two documents before.
    const std::string workPdf = docs.OrderCreatePDF(server(), "", "", db, orderId, dir, segunda, prn);
    ASSERT_FALSE(invoicePdf.empty());
    ASSERT_FALSE(receiptPdf.empty()) << r1->sequence_number;
    ASSERT_FALSE(workPdf.empty());

    db::Connection conn;
    conn.open(server(), "", "", db);
    // Reads the first matching row into a map of strings. When no row matches, the failure is
    // recorded and the map stays empty, so a later h["ATCUD"] yields "" instead of stopping the
    // test. Table and condition go into the SQL as text; values go through params.
    auto header = [&](const std::string& table, const std::string& where, const db::Params& params) {
        db::Recordset rs = conn.openRecordset(
            "Select Tipo, Numero, Ano, ATCUD, NotaCertificacao, QRCode, NumDocAT, Data From " + table + " Where " + where,
            params);
        EXPECT_FALSE(rs.eof()) << table << " " << where;
        std::map<std::string, std::string> h;
        if (rs.eof()) return h;
        // Nulls become "" and dates their ISO form, so the checks below can compare plain strings
        // and cut the date by position.
        for (const char* c : {"Tipo", "Numero", "Ano", "ATCUD", "NotaCertificacao", "QRCode", "NumDocAT", "Data"})
            if (const Variant v = rs.value(c); v.isNull()) h[c] = "";
            else if (auto d = v.get<Date>()) h[c] = d->isoDate();
            else h[c] = v.toString();
        return h;
    };
    // This test makes a single invoice, so its type is enough to find it. Two receipts exist by
    // now, which is why the next query needs the number as well.
    auto invoice = header("MovCliente", "Tipo = 'FA'", {});
    auto receipt = header("MovCliente", "Tipo = 'RC' And Numero = ?", {r1->sequence_number.substr(r1->sequence_number.find('/') + 1)});
    auto work = header("MovProcessos", "OrigemNumero = ?", {orderId});
    conn.close();

    {
        SCOPED_TRACE("invoice");
        const std::string t = pdfText(invoicePdf);
        EXPECT_EQ(invoice["ATCUD"].rfind("DEMOFA00-", 0), 0u) << invoice["ATCUD"];
        EXPECT_NE(t.find("ATCUD: " + invoice["ATCUD"]), std::string::npos) << t;
        // Each tax line is rate, base and tax, printed with a decimal comma. The rows may come in
        // any order, because lineWith searches the whole text for each.
        EXPECT_TRUE(lineWith(t, {"23,00", "3,75", "0,86"})) << t;
        EXPECT_TRUE(lineWith(t, {"13,00", "15,00", "1,95"})) << t;
        EXPECT_TRUE(lineWith(t, {"6,00", "20,00", "1,20"})) << t;
        EXPECT_TRUE(lineWith(t, {"Total IVA", "4,01"})) << t;
        EXPECT_NE(t.find(invoice["NotaCertificacao"]), std::string::npos) << t;
        // A reader that finds no code could give empty text, and that would equal an empty stored
        // one; the stored text must therefore hold something before the two are compared.
        EXPECT_FALSE(invoice["QRCode"].empty());
        EXPECT_EQ(qrOf(invoicePdf), invoice["QRCode"]);
    }
    {
        SCOPED_TRACE("receipt");
        const std::string t = pdfText(receiptPdf);
        EXPECT_NE(t.find("Conceição & Filhos, Lda"), std::string::npos) << t;
        EXPECT_NE(t.find("Rua de São João, 12 — 2.º Esq."), std::string::npos) << t;
        EXPECT_NE(t.find("4000-001 Porto"), std::string::npos) << t;
        EXPECT_NE(t.find("Contribuinte: 501234560"), std::string::npos) << t;
        // The settled line carries the invoice's number, its full total and the part paid by this
        // receipt, not the rest still due.
        EXPECT_TRUE(lineWith(t, {invoice["NumDocAT"], "42,76", "10,01"})) << t; // the document settled
        EXPECT_EQ(receipt["ATCUD"].rfind("DEMORC00-", 0), 0u) << receipt["ATCUD"];
        EXPECT_NE(t.find("ATCUD: " + receipt["ATCUD"]), std::string::npos) << t;
        EXPECT_NE(receipt["NotaCertificacao"].find("-Processado por Programa Certificado"), std::string::npos);
        EXPECT_NE(t.find(receipt["NotaCertificacao"]), std::string::npos) << t;
        EXPECT_FALSE(receipt["QRCode"].empty());
        EXPECT_EQ(qrOf(receiptPdf), receipt["QRCode"]);
    }
    {
        SCOPED_TRACE("working document");
        const std::string t = pdfText(workPdf);
        const std::string iso = work["Data"].substr(0, 10); // printed day first
        // Stops here on a missing date, because substr throws when it starts beyond the end. With
        // ten characters, 2026-03-09 is looked for as 09-03-2026.
        ASSERT_EQ(iso.size(), 10u);
        EXPECT_TRUE(lineWith(t, {"Data:", iso.substr(8, 2) + "-" + iso.substr(5, 2) + "-" + iso.substr(0, 4)})) << t;
        // Quantity, unit price, rate and net amount: 10 x 1.25 = 12.50.
        EXPECT_TRUE(lineWith(t, {"Caneta azul «Estrela»", "10,00", "1,25", "23,00", "12,50"})) << t;
        EXPECT_TRUE(lineWith(t, {"Livro técnico", "1,00", "20,00", "6,00", "20,00"})) << t;
        // 12.50 x 0.23 = 2.875 is rounded up to 2.88; with the 1.20 of the other rate that makes
        // the 4.08 of the total below.
        EXPECT_TRUE(lineWith(t, {"23,00", "12,50", "2,88"})) << t;
        EXPECT_TRUE(lineWith(t, {"6,00", "20,00", "1,20"})) << t;
        EXPECT_TRUE(lineWith(t, {"Total IVA", "4,08"})) << t;
        EXPECT_NE(t.find("ATCUD: " + work["ATCUD"]), std::string::npos) << t;
        EXPECT_NE(t.find(work["NotaCertificacao"]), std::string::npos) << t;
        EXPECT_FALSE(work["QRCode"].empty());
        EXPECT_EQ(qrOf(workPdf), work["QRCode"]);
    }

    // And the invoice's PDF is mailed through the company's mail settings,
    // here pointed at a local mail server.
    host::LocalSmtpSink sink(folder / "smtp");
    // The sink has to be running before its address is written to ParamGeral, where it replaces
    // the mail server that the company was set up with.
    ASSERT_TRUE(sink.start()) << sink.problem();
    {
        db::Connection c;
        c.open(server(), "", "", db);
        c.execute("Update ParamGeral Set EMail_SMTPServer = ?", {Variant(sink.address())});
    }
    std::string file = invoicePdf, to = "cliente@exemplo.pt", cc, bcc, subject = "Fatura", body = "Segue a fatura.";
    docs.SendByEmail(server(), "", "", db, file, to, cc, bcc, subject, body);
    // The proof of sending is the message that reached the sink; what SendByEmail returns is not
    // looked at.
    EXPECT_EQ(sink.count(), 1);
}

// Sells the same item to the same client with each type and compares stock and balance just before
// and just after. Only differences are checked, so the first invoice and the earlier cases don't
// disturb the later ones.
TEST_F(InitCompany, EachMovementTypeMovesStockAndBalanceItsWay) {
    auto item = std::make_shared<cItem>();
    item->ProductName = "Artigo de armazém";
    item->ProductDescription = "Artigo de armazém, à unidade";
    item->Tax->Id = "01";
    item->UnitPrice = C(10);
    item->Unit = "UN";
    auto madeItem = produtos.Items_Create(server(), "", "", db, item);
    ASSERT_FALSE(madeItem->int_Error) << madeItem->int_ErrorDesc;
    // The client, made by a first invoice.
    auto first = finalized("Invoice", "", {line("Artigo de armazém", 1, 10, "01")});
    ASSERT_FALSE(first->int_Error);
    const std::string client = first->Client->Code, code = madeItem->Id;

    struct Case {
        const char* kind;
        double stockChange;   // in units, for 2 units sold
        double balanceChange; // in units of the document's total
        const char* title;    // as the printed document names itself
    };
    // A balanceChange of 1 stands for +25.83, the total asserted in the loop, and -1 for -25.83.
    // Stock changes are plain units.
    const Case cases[] = {
        {"Invoice", -2, 1, "Fatura"},                         // stock out, balance up
        {"SimplifiedInvoice", -2, 0, "Fatura Simplificada"},  // stock out, paid on the spot
        {"InvoiceReceipt", -2, 0, "Fatura-Recibo"},           // stock out, paid on the spot
        {"CreditNote", 2, -1, "Nota de Crédito"},             // goods back, balance down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both readings must be taken before the document is finalized, or the differences below
        // would come out as zero.
        const Currency stockBefore = stock(code), balanceBefore = balance(client);
        auto doc = finalized(c.kind, client, {line("Artigo de armazém", 2, 10.5, "01")});
        ASSERT_FALSE(doc->int_Error);
        // The line's own price counts, not the item's 10: 2 x 10.5 = 21, plus 4.83 of tax, is
        // 25.83. At the item's price it would be 24.60.
        EXPECT_EQ(doc->Total, C(25.83));
        EXPECT_EQ(stock(code) - stockBefore, C(c.stockChange));
        EXPECT_EQ(balance(client) - balanceBefore, C(c.balanceChange * 25.83));
        const std::string printed = pdf(doc->Id);
        ASSERT_FALSE(printed.empty());
        // The line of the company's name ends with the type's name.
        const std::string text = pdfText(printed);
        const std::size_t at = text.find("Empresa de Demonstração, Lda");
        ASSERT_NE(at, std::string::npos) << text;
        // Inside the loop this name hides the invoice called first; after the loop it means the
        // invoice again. The trailing spaces that the layout may leave are removed, so that the
        // title can be compared with the very end.
        std::string first = text.substr(at, text.find('\n', at) - at);
        while (!first.empty() && first.back() == ' ') first.pop_back();
        // The end of the line is compared, not just searched: "Fatura" also occurs in "Fatura
        // Simplificada" and "Fatura-Recibo", so a search would accept the wrong type. The size
        // check comes first because the unsigned subtraction would wrap on a shorter line. Both
        // lengths count bytes, so accented titles match too.
        EXPECT_TRUE(first.size() >= std::strlen(c.title) &&
                    first.compare(first.size() - std::strlen(c.title), std::string::npos, c.title) == 0)
            << text;
    }

    // A receipt: the balance goes down by what was paid; stock stays.
    const Currency stockBefore = stock(code), balanceBefore = balance(client);
    std::string kind = "Invoice", id = first->Id, mech = "NU", obs;
    // Less than the 12.30 of the first invoice, so this is a part payment and the balance must
    // fall by exactly 4.56, not by the whole total.
    Currency paid = C(4.56);
    auto receipt = docs.Doc_Pay(server(), "", "", db, kind, id, paid, mech, obs);
    ASSERT_FALSE(receipt->int_Error) << receipt->int_ErrorDesc;
    EXPECT_EQ(stock(code), stockBefore);
    EXPECT_EQ(balance(client) - balanceBefore, C(-4.56));
}

} // namespace
