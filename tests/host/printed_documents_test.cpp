// The documents of the company that `wcorvelin init` makes, printed through
// the layouts it installs (FAT01, REC01, ENC01), read back as a reader reads
// them: every amount on the page against the stored values and the decoded QR
// code, and the page's own sums to the cent. Also `init` itself: it refuses a
// company that could not print or sign, and its series run into next year.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/printed_check.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "print/print_fixture.hpp"
#include "support/public_documents.hpp"
#include "support/regional.hpp"
#include "support/temp_folder.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/docs.hpp"

using namespace wcv;
namespace fs = std::filesystem;

namespace {

using print::testing::quoted;
using print::testing::run;

Currency amountOf(double v) {
    return Currency::fromDouble(v);
}
std::int64_t milli(const std::string& t) {
    return host::printedAmount(t);
}
std::int64_t milli(const Currency& c) {
    return c.raw() / 10;
} // Currency keeps four decimals
// An amount of the QR code ("50.04") in thousandths.
std::int64_t qrMilli(const std::string& t) {
    return milli(Currency::fromDouble(std::stod(t)));
}

const std::string kPrintedNumber = R"((-?\d{1,3}(?:\.\d{3})*,\d{2,3}))";

// The fields of a fiscal QR code's text ("A:...*B:...").
std::map<std::string, std::string> qrFieldsOf(const std::string& qr) {
    std::map<std::string, std::string> f;
    std::size_t start = 0;
    while (start <= qr.size()) {
        std::size_t end = qr.find('*', start);
        if (end == std::string::npos) end = qr.size();
        const std::string part = qr.substr(start, end - start);
        if (const auto colon = part.find(':'); colon != std::string::npos)
            f[part.substr(0, colon)] = part.substr(colon + 1);
        start = end + 1;
    }
    return f;
}

// The first word of a PDF that stands closer than 10 mm to an edge of its
// page, or empty when none does.
std::string wordOutsideMargins(const std::string& pdf) {
    const std::vector<print::testing::Word> words = print::testing::pdfWords(pdf);
    if (words.empty() || words.front().pageWidth <= 0) return "no page or words read";
    constexpr double margin = 10; // mm
    for (const auto& w : words)
        if (w.xMin < margin || w.yMin < margin || w.xMax > w.pageWidth - margin || w.yMax > w.pageHeight - margin)
            return w.text + " at " + std::to_string(w.xMin) + "," + std::to_string(w.yMin) + "-" +
                   std::to_string(w.xMax) + "," + std::to_string(w.yMax) + " mm of page " + std::to_string(w.page);
    return {};
}

class PrintedDocuments : public test::RegionalTest {
protected:
    void SetUp() override {
        RegionalTest::SetUp();
        settings_ = std::make_unique<test::ScopedSettings>(wcv::testing::testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
        std::ostringstream out, err;
        ASSERT_EQ(host::runInit({server(), "", "", db}, out, err), 0) << err.str();
        conn.open(server(), "", "", db);
    }
    void TearDown() override {
        conn.close();
        settings_.reset();
        RegionalTest::TearDown();
    }
    std::string server() const { return folder.server(); }

    static std::shared_ptr<cItem> item(const std::string& name, double quantity, double price, const std::string& rate,
                                       double discount = 0) {
        return wcv::testing::saleLine(name, quantity, price, rate, discount);
    }
    // A draft of `kind` for `client` (a new one when empty); `before` runs on
    // the draft's lines before it is finalized, as the desktop program's own
    // columns (a document discount, the invoice a credit note returns) would
    // be written. The finalized document.
    std::shared_ptr<cInvoice> finalized(const std::string& kind, const std::string& client,
                                        const std::vector<std::shared_ptr<cItem>>& lines, const std::string& fiscalId,
                                        const std::function<void(const std::string& docId)>& before = {}) {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = client;
        inv->Client->ClientName = "Conceição & Filhos, Lda";
        inv->Client->FiscalID = fiscalId;
        inv->Client->Country = "PT";
        inv->Client->Address = "Rua de São João, 12";
        inv->Client->Postal_Code = "4000-001";
        inv->Client->City = "Porto";
        for (const auto& l : lines) inv->Items->AddObject(l);
        return wcv::testing::createAndFinalize(docs, server(), db, kind, inv, before);
    }
    // "FA FA2026/00000001" or "RC 2026/00000001" -> the key "FA000000012026".
    static std::string key(const std::string& sequence) {
        const auto space = sequence.find(' '), slash = sequence.find('/');
        std::string year = sequence.substr(slash - 4, 4);
        return sequence.substr(0, space) + sequence.substr(slash + 1) + year;
    }
    std::string pdf(const std::string& id, const std::string& name) {
        std::string doc = id, dir = (folder / name).string(), prn;
        fs::create_directories(dir);
        bool segunda = false;
        return docs.CreatePDF(server(), "", "", db, doc, dir, segunda, prn);
    }
    static std::string text(const std::string& pdf) { return run("pdftotext -layout " + quoted(pdf) + " -"); }
    static std::string qr(const std::string& pdf, int page) {
        const std::string base = pdf + ".page";
        run("pdftoppm -r 200 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile -png " +
            quoted(pdf) + " " + quoted(base));
        std::string code = run("zbarimg -q --raw " + quoted(base + ".png"));
        while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
        return code;
    }
    // Column names as the database spells them, compared without case.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
        }
    };
    using Row = std::map<std::string, Variant, NoCase>;
    Row row(const std::string& table, const std::string& tipo, const std::string& numero, const std::string& ano) {
        db::Recordset rs = conn.openRecordset("Select * From " + table + " Where Tipo = ? And Numero = ? And Ano = ?",
                                              {tipo, numero, ano});
        Row r;
        if (rs.eof()) return r;
        for (int i = 0; i < rs.fieldCount(); ++i) r[rs.field(i).name()] = rs.field(i).value();
        return r;
    }
    static Currency money(const Row& r, const std::string& c) {
        auto it = r.find(c);
        return it == r.end() || it->second.isNull() ? Currency{} : it->second.toCurrency();
    }
    static std::string txt(const Row& r, const std::string& c) {
        auto it = r.find(c);
        return it == r.end() || it->second.isNull() ? std::string() : it->second.toString();
    }

    // Every amount of a printed invoice or working document against its
    // stored header (MovCliente or MovProcessos) and its decoded QR code, and
    // the page's own sums.
    void checkInvoicePage(const std::string& pdfPath, const Row& h, std::size_t lineCount) {
        const std::string t = text(pdfPath);
        const host::PrintedDocument p = host::readPrintedDocument(t);
        SCOPED_TRACE(t);
        // The issuer, the number, the ATCUD, the hash and certification phrase.
        for (const std::string& s : {std::string("Empresa de Demonstração, Lda"), std::string("1000-001 Lisboa"),
                                     std::string("Contribuinte: 599999993"), txt(h, "NumDocAT"),
                                     "ATCUD: " + txt(h, "ATCUD"), txt(h, "NotaCertificacao")})
            EXPECT_NE(t.find(s), std::string::npos) << s;
        EXPECT_EQ(wordOutsideMargins(pdfPath), "");
        // Every line is read, and the page adds up to the cent.
        ASSERT_EQ(p.lines.size(), lineCount);
        EXPECT_EQ(host::printedSumsProblem(p), "");
        // The totals are the stored ones.
        const auto& tot = p.totals;
        ASSERT_TRUE(tot.count("Total Ilíquido") && tot.count("Descontos") && tot.count("Total IVA") &&
                    tot.count("Total"));
        EXPECT_EQ(tot.at("Total Ilíquido"), milli(money(h, "Valor")));
        EXPECT_EQ(tot.at("Descontos"), milli(money(h, "Desconto")));
        EXPECT_EQ(tot.at("Total IVA"), milli(money(h, "IVA")));
        EXPECT_EQ(tot.at("Total"), milli(money(h, "TotalDoc")));
        // Each rate's base is its lines' net values, and the stored slot's.
        std::map<int, std::int64_t> byRate;
        for (const auto& l : p.lines) byRate[l.rate] += l.net;
        ASSERT_EQ(p.vat.size(), byRate.size());
        for (const auto& [rate, bv] : p.vat) {
            EXPECT_EQ(bv.first, byRate[rate]) << rate << "%";
            bool stored = false;
            for (int n = 1; n <= 4; ++n) {
                const std::string s = std::to_string(n);
                if (txt(h, "TabIva" + s).empty() || money(h, "TaxIva" + s) != Currency::fromInt(rate)) continue;
                stored = true;
                EXPECT_EQ(bv.first, milli(money(h, "Valor" + s) - money(h, "Desconto" + s))) << rate << "%";
                EXPECT_EQ(bv.second, milli(money(h, "ValIva" + s))) << rate << "%";
            }
            EXPECT_TRUE(stored) << rate << "%";
        }
        // The QR code is the stored one and carries the printed figures.
        const std::string code = qr(pdfPath, p.pages);
        EXPECT_EQ(code, txt(h, "QRCode"));
        auto f = qrFieldsOf(code);
        const std::map<int, std::pair<std::string, std::string>> fields = {
            {0, {"I2", ""}}, {6, {"I3", "I4"}}, {13, {"I5", "I6"}}, {23, {"I7", "I8"}}};
        for (const auto& [rate, bv] : p.vat) {
            ASSERT_TRUE(fields.count(rate)) << rate;
            EXPECT_EQ(qrMilli(f[fields.at(rate).first]), bv.first) << rate << "%";
            if (!fields.at(rate).second.empty()) {
                EXPECT_EQ(qrMilli(f[fields.at(rate).second]), bv.second) << rate << "%";
            }
        }
        EXPECT_EQ(qrMilli(f["N"]), tot.at("Total IVA"));
        EXPECT_EQ(qrMilli(f["O"]), tot.at("Total"));
        // An exempt rate carries its reason, code and text.
        if (p.vat.count(0)) {
            EXPECT_NE(t.find("Isento de IVA (0%) - M07: Isento nos termos do artigo 9.º do CIVA"), std::string::npos);
        }
    }

    wcv::testing::TempFolder folder{"wcv-printed"};
    const std::string db = "EMPRESA";
    Docs docs;
    db::Connection conn;

private:
    std::unique_ptr<test::ScopedSettings> settings_;
};

// "FT FA2026/00000001" -> {"FA", "00000001", "2026"}.
struct PrintedKey {
    std::string tipo, numero, ano;
};
PrintedKey printedKeyOf(const std::string& numDocAT) {
    const auto slash = numDocAT.find('/'), space = numDocAT.find(' ');
    PrintedKey k;
    k.ano = numDocAT.substr(slash - 4, 4);
    k.numero = numDocAT.substr(slash + 1);
    const std::string series = numDocAT.substr(space + 1, slash - space - 1); // "FA2026" or "2026"
    k.tipo = series.size() > 4 ? series.substr(0, series.size() - 4) : numDocAT.substr(0, space);
    return k;
}

TEST_F(PrintedDocuments, EveryAmountOnThePageAddsUpAndIsTheStoredOne) {
    // An invoice at the four VAT slots (normal, intermediate, reduced and an
    // exempt line under M07), line discounts and a document discount of 5 %
    // spread over the lines as the desktop program writes it.
    const auto invoice = finalized(
        "Invoice", "",
        {item("Caneta azul", 3, 1.25, "01", 10), item("Livro técnico", 2, 20, "03"),
         item("Caderno A4", 2, 7.55, "02", 12.5), item("Consulta isenta", 1, 40, "04"),
         item("Resma de papel", 1, 4.99, "01")},
        "501234560", [&](const std::string& docId) {
            conn.execute(
                "Update MovProduto Set ValDescontoGeral = Round((ValorIliq - TotalDesconto) * 0.05, 2) Where DocID = ?",
                {docId});
            conn.execute("Update MovProduto Set TotalDesconto = TotalDesconto + ValDescontoGeral Where DocID = ?",
                         {docId});
            conn.execute(
                "Update MovProduto Set ValorIva = Round((ValorIliq - TotalDesconto) * IvaTaxa / 100, 2) Where DocID = ?",
                {docId});
        });
    ASSERT_FALSE(invoice->int_Error);
    const std::string client = invoice->Client->Code;
    const PrintedKey fa = printedKeyOf(invoice->sequence_number);
    ASSERT_EQ(fa.tipo, "FA") << invoice->sequence_number;

    // A credit note returning part of it (one of the two books).
    const auto credit = finalized("CreditNote", client, {item("Livro técnico", 1, 20, "03")}, "501234560",
                                  [&](const std::string& docId) {
                                      conn.execute("Update MovProduto Set ChaveDevolucao = ? Where DocID = ?",
                                                   {fa.ano + fa.numero + fa.tipo, docId});
                                  });
    ASSERT_FALSE(credit->int_Error);
    // A simplified invoice to a final consumer.
    const auto simplified = finalized("SimplifiedInvoice", "", {item("Café", 2, 0.8, "02")}, "999999990");
    ASSERT_FALSE(simplified->int_Error);
    // A document of two pages.
    std::vector<std::shared_ptr<cItem>> many;
    for (int k = 1; k <= 40; ++k)
        many.push_back(item("Artigo " + std::to_string(k), k % 4 + 1, 1.1 * k, k % 3 ? "01" : "03", k % 5 ? 0 : 7.5));
    const auto longOne = finalized("Invoice", client, many, "501234560");
    ASSERT_FALSE(longOne->int_Error);

    struct Case {
        const char* what;
        std::shared_ptr<cInvoice> doc;
        std::size_t lines;
        int pages;
        std::vector<std::string> also; // further texts the page must hold
    };
    const Case cases[] = {
        {"invoice", invoice, 5, 1, {"Fatura", "Contribuinte: 501234560", "Rua de São João, 12", "4000-001 Porto"}},
        {"credit note", credit, 1, 1, {"Nota de Crédito", "Retifica: FA " + fa.ano + "/" + fa.numero}},
        {"simplified invoice", simplified, 1, 1, {"Fatura Simplificada", "Consumidor final"}},
        {"two pages", longOne, 40, 2, {"Fatura"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrintedKey k = printedKeyOf(c.doc->sequence_number);
        const std::string path = pdf(c.doc->Id, c.what);
        ASSERT_FALSE(path.empty());
        // Read after the print: its checks store the QR code.
        const auto h = row("MovCliente", k.tipo, k.numero, k.ano);
        ASSERT_FALSE(h.empty()) << c.doc->sequence_number;
        const std::string t = text(path);
        for (const auto& s : c.also) EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
        EXPECT_EQ(host::readPrintedDocument(t).pages, c.pages) << t;
        checkInvoicePage(path, h, c.lines);
    }
}

TEST_F(PrintedDocuments, AReceiptPrintsTheSameAfterALaterPayment) {
    const auto invoice =
        finalized("Invoice", "", {item("Caneta azul", 3, 1.25, "01"), item("Livro técnico", 1, 20, "03")}, "501234560");
    ASSERT_FALSE(invoice->int_Error);
    std::string kind = "Invoice", id = invoice->Id, mech = "NU", obs;
    const Currency first = amountOf(10.01);
    Currency paid = first;
    auto r1 = docs.Doc_Pay(server(), "", "", db, kind, id, paid, mech, obs);
    ASSERT_FALSE(r1->int_Error) << r1->int_ErrorDesc;
    const std::string receiptId = key(r1->sequence_number);
    const std::string before = pdf(receiptId, "before");
    ASSERT_FALSE(before.empty()) << receiptId << " of " << r1->sequence_number;
    const std::string firstText = text(before);

    Currency rest = invoice->Total - first;
    auto r2 = docs.Doc_Pay(server(), "", "", db, kind, id, rest, mech, obs);
    ASSERT_FALSE(r2->int_Error) << r2->int_ErrorDesc;
    const std::string after = pdf(receiptId, "after");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(text(after), firstText) << "a reprint shows what the receipt paid, whatever came later";

    const host::PrintedDocument p = host::readPrintedDocument(firstText);
    SCOPED_TRACE(firstText);
    const PrintedKey fa = printedKeyOf(invoice->sequence_number);
    const auto inv = row("MovCliente", fa.tipo, fa.numero, fa.ano);
    // The document settled, its total and what this receipt paid of it; the
    // total received is the receipt's own total.
    const std::regex settled(R"(\s)" + kPrintedNumber + R"(\s+)" + kPrintedNumber + R"(\s*$)");
    bool found = false;
    std::istringstream in(firstText);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (l.find(txt(inv, "NumDocAT")) != std::string::npos && std::regex_search(l, m, settled)) {
            found = true;
            EXPECT_EQ(milli(m[1]), milli(money(inv, "TotalDoc")));
            EXPECT_EQ(milli(m[2]), milli(first));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(p.totals.count("Total recebido") ? p.totals.at("Total recebido") : -1, milli(first));
    EXPECT_EQ(firstText.find("Em aberto"), std::string::npos);
    EXPECT_EQ(wordOutsideMargins(before), "");
    const PrintedKey rc = printedKeyOf(r1->sequence_number);
    const auto h = row("MovCliente", rc.tipo, rc.numero, rc.ano);
    EXPECT_EQ(milli(money(h, "TotalDoc")), milli(first));
    EXPECT_EQ(qr(before, 1), txt(h, "QRCode"));
    EXPECT_NE(firstText.find("1000-001 Lisboa"), std::string::npos);
    EXPECT_NE(firstText.find(txt(h, "NotaCertificacao")), std::string::npos);
}

TEST_F(PrintedDocuments, AWorkingDocumentSaysItIsNoInvoiceAndAddsUp) {
    auto order = std::make_shared<cInvoice>();
    order->Client->ClientName = "Conceição & Filhos, Lda";
    order->Client->FiscalID = "501234560";
    order->Client->Country = "PT";
    order->Items->AddObject(item("Caneta azul", 10, 1.25, "01", 10));
    order->Items->AddObject(item("Livro técnico", 1, 20, "03"));
    order->Items->AddObject(item("Consulta isenta", 1, 15, "04"));
    std::string orderId, tipo;
    auto made = docs.Order_Create_Update(server(), "", "", db, orderId, tipo, order);
    ASSERT_FALSE(made->int_Error) << made->int_ErrorDesc;
    std::string state = "Finalized", finalId = orderId;
    auto converted = docs.Order_ChangeState(server(), "", "", db, finalId, state);
    ASSERT_FALSE(converted->int_Error) << converted->int_ErrorDesc;
    std::string dir = (folder / "work").string(), prn;
    fs::create_directories(dir);
    bool segunda = false;
    const std::string path = docs.OrderCreatePDF(server(), "", "", db, orderId, dir, segunda, prn);
    ASSERT_FALSE(path.empty());
    db::Recordset rs =
        conn.openRecordset("Select Tipo, Numero, Ano From MovProcessos Where OrigemNumero = ?", {orderId});
    ASSERT_FALSE(rs.eof());
    const auto h =
        row("MovProcessos", rs.value("Tipo").toString(), rs.value("Numero").toString(), rs.value("Ano").toString());
    rs.close();
    const std::string t = text(path);
    EXPECT_NE(t.find("Este documento não serve de fatura"), std::string::npos) << t;
    EXPECT_NE(t.find("Nota de Encomenda"), std::string::npos) << t;
    checkInvoicePage(path, h, 3);
}

TEST_F(PrintedDocuments, TheCompanyFinalizesInTheNextYearToo) {
    const std::string next = std::to_string(std::stoi(Date::today().isoDate().substr(0, 4)) + 1);
    db::Recordset rs = conn.openRecordset(
        "Select Count(*) As N From TabTipoMovSeriesAT Where Ano = ? And CodigoValidaAT Like 'DEMO%' And Tipo In ('FA', "
        "'FAR', 'FS', 'NCA', 'RC')",
        {next});
    EXPECT_EQ(rs.value("N").toInt32(), 5);
    rs.close();
    // A year on: the company made a year ago finalizes in the series it was
    // given for the year after its own (its rows moved one year back stand
    // for the calendar moved one year on), with that year's validation code.
    conn.execute("Update TabTipoMovSeriesAT Set Ano = Cast(Cast(Ano As int) - 1 As nvarchar(4))");
    auto inv = std::make_shared<cInvoice>();
    inv->Client->ClientName = "Conceição & Filhos, Lda";
    inv->Client->FiscalID = "501234560";
    inv->Client->Country = "PT";
    inv->Items->AddObject(item("Caneta azul", 1, 1.25, "01"));
    std::string id, kind = "Invoice";
    auto made = docs.Doc_Create_Update(server(), "", "", db, id, kind, inv);
    ASSERT_FALSE(made->int_Error) << made->int_ErrorDesc;
    std::string state = "finalized", pagaComo;
    id = made->Id;
    auto fin = docs.Doc_ChangeState(server(), "", "", db, kind, id, state, pagaComo);
    ASSERT_FALSE(fin->int_Error) << fin->int_ErrorDesc;
    const PrintedKey k = printedKeyOf(fin->sequence_number);
    const auto h = row("MovCliente", k.tipo, k.numero, k.ano);
    EXPECT_EQ(txt(h, "ATCUD").rfind("DEMOFA001-", 0), 0u) << txt(h, "ATCUD");
}

class InitRefusal : public test::RegionalTest {
protected:
    wcv::testing::TempFolder folder{"wcv-initref"};
};

TEST_F(InitRefusal, ACompanyThatCouldNotPrintOrSignIsNotMade) {
    struct Case {
        const char* what;
        std::string settings;
        unsigned mode;
        const char* fix; // in what init says
    };
    const std::string key = wcv::testing::testKey().settingsText;
    const Case cases[] = {
        {"settings readable by others", key + "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n", 0644, "chmod 600"},
        {"no general cipher key", key, 0600, "ChaveCifraGeral"},
        {"no signing key", "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n", 0600, "[signing]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScopedSettings settings(c.settings, c.mode);
        std::ostringstream out, err;
        EXPECT_NE(host::runInit({folder.server(), "", "", "EMPRESA"}, out, err), 0) << out.str();
        EXPECT_NE(err.str().find(c.fix), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(folder / "EMPRESA.sqlite")) << "nothing is left to stand in the way of a second try";
    }
}

} // namespace
