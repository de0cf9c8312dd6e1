// The documents of the company that `wcorvelin init` makes, printed through
// the layouts it installs (FAT01, REC01, ENC01), read back as a reader reads
// them: every amount on the page against the stored values and the decoded QR
// code, and the page's own sums to the cent. Also `init` itself: it refuses a
// company that could not print or sign, and its series run into next year.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "authority/fake_authority.hpp"
#include "host/commands.hpp"
#include "host/demo_authority.hpp"
#include "host/printed_check.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "print/print_fixture.hpp"
#include "support/public_documents.hpp"
#include "support/regional.hpp"
#include "support/temp_folder.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/docs.hpp"
#include "wcorvelin/taxes.hpp"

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
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n" +
                                                           extraSettings());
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
    // Further sections of the installation's settings.
    virtual std::string extraSettings() const { return {}; }

    static std::shared_ptr<cItem> item(const std::string& name, double quantity, double price, const std::string& rate,
                                       double discount = 0) {
        return wcv::testing::saleLine(name, quantity, price, rate, discount);
    }
    // A draft of `kind` for `client` (a new one when empty); `before` runs on
    // the draft's lines before it is finalized, as the desktop program's own
    // columns (a document discount, the invoice a credit note returns) would
    // be written. The finalized document.
    // The client of a document: a new one when `code` is empty.
    struct Party {
        std::string code, name = "Conceição & Filhos, Lda", fiscalId = "501234560", country = "PT",
                          address = "Rua de São João, 12", postalCode = "4000-001", city = "Porto";
    };
    std::shared_ptr<cInvoice> finalized(const std::string& kind, const std::string& client,
                                        const std::vector<std::shared_ptr<cItem>>& lines, const std::string& fiscalId,
                                        const std::function<void(const std::string& docId)>& before = {}) {
        Party p;
        p.code = client;
        p.fiscalId = fiscalId;
        return finalizedFor(kind, p, lines, "", before);
    }
    // `reference`: the documents a credit note corrects, in its Reference.
    std::shared_ptr<cInvoice> finalizedFor(const std::string& kind, const Party& client,
                                           const std::vector<std::shared_ptr<cItem>>& lines,
                                           const std::string& reference = "",
                                           const std::function<void(const std::string& docId)>& before = {}) {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = client.code;
        inv->Client->ClientName = client.name;
        inv->Client->FiscalID = client.fiscalId;
        inv->Client->Country = client.country;
        inv->Client->Address = client.address;
        inv->Client->Postal_Code = client.postalCode;
        inv->Client->City = client.city;
        inv->Reference = reference;
        for (const auto& l : lines) inv->Items->AddObject(l);
        return wcv::testing::createAndFinalize(docs, server(), db, kind, inv, before);
    }
    // A rate made through Iva.Tax_Create (its SAF-T type and code left empty).
    std::string createdRate(const std::string& name, double value) {
        Iva iva;
        auto arg = std::make_shared<cTax>();
        arg->TaxName = name;
        arg->TaxValue = Currency::fromDouble(value);
        arg->TaxRegion = "PT";
        auto made = iva.Tax_Create(server(), "", "", db, "", arg);
        EXPECT_FALSE(made->int_Error) << made->int_ErrorDesc;
        return made->Id;
    }
    // "FA FA2026/00000001" or "RC 2026/00000001" -> the key "FA000000012026".
    static std::string key(const std::string& sequence) {
        const auto space = sequence.find(' '), slash = sequence.find('/');
        std::string year = sequence.substr(slash - 4, 4);
        return sequence.substr(0, space) + sequence.substr(slash + 1) + year;
    }
    std::string pdf(const std::string& id, const std::string& name, bool secondCopy = false) {
        std::string doc = id, dir = (folder / name).string() + "/", prn;
        fs::create_directories(dir);
        bool segunda = secondCopy;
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

    // The SAF-T code of a VAT rate as a reader of the rate table finds it: its
    // own, else exempt at 0 %, else that of a rate of its region with the
    // same value.
    std::string saftCode(const std::string& rate) {
        db::Recordset rs = conn.openRecordset(
            "Select IsNull(Saft_TaxCode, '') As C, Taxa, Saft_TaxCountryRegion From TabIva Where Codigo = ?", {rate});
        if (rs.eof()) return {};
        const std::string own = rs.value("C").toString();
        const Currency taxa = rs.value("Taxa").toCurrency();
        const std::string region = rs.value("Saft_TaxCountryRegion").toString();
        rs.close();
        if (!own.empty()) return own;
        if (taxa.isZero()) return "ISE";
        db::Recordset s = conn.openRecordset(
            "Select Saft_TaxCode From TabIva Where Taxa = ? And Saft_TaxCountryRegion = ? And Saft_TaxCode <> ''",
            {taxa, region});
        return s.eof() ? std::string() : s.value("Saft_TaxCode").toString();
    }

    // Every number of a printed invoice or working document against its
    // stored header (MovCliente or MovProcessos) and lines and its decoded QR
    // code, and the page's own sums: each line's quantity (as stored, four
    // decimals) times its price less its discount is its net value; each VAT
    // row is its slot's, an exempt one with its own reason; the QR code holds
    // every row and adds up to the total.
    void checkInvoicePage(const std::string& pdfPath, const Row& h, std::size_t lineCount, bool working = false) {
        const std::string t = text(pdfPath);
        const host::PrintedDocument p = host::readPrintedDocument(t);
        SCOPED_TRACE(t);
        // The issuer, the number, the ATCUD, the hash and certification phrase.
        for (const std::string& s : {std::string("Empresa de Demonstração, Lda"), std::string("1000-001 Lisboa"),
                                     std::string("Contribuinte: 599999993"), txt(h, "NumDocAT"),
                                     "ATCUD: " + txt(h, "ATCUD"), txt(h, "NotaCertificacao")})
            EXPECT_NE(t.find(s), std::string::npos) << s;
        EXPECT_EQ(t.find("..."), std::string::npos) << "nothing is cut";
        EXPECT_EQ(wordOutsideMargins(pdfPath), "");
        // Every line is read, as stored, and the page adds up to the cent.
        ASSERT_EQ(p.lines.size(), lineCount);
        EXPECT_EQ(host::printedSumsProblem(p), "");
        {
            db::Recordset rs = conn.openRecordset(
                working ? "Select Quantidade As Q, Preco As P, ValorDesconto As D, TaxaIva As R, ValorIliquido As V "
                          "From MovProcessosLinhas Where Tipo = ? And Numero = ? And Ano = ? Order By NumRegisto"
                        : "Select QuantNormal As Q, Preco As P, TotalDesconto As D, IvaTaxa As R, ValorIliq As V "
                          "From MovProduto Where Tipo = ? And Numero = ? And Ano = ? Order By NumRegisto",
                {txt(h, "Tipo"), txt(h, "Numero"), txt(h, "Ano")});
            for (std::size_t i = 0; i < p.lines.size() && !rs.eof(); ++i, rs.moveNext()) {
                const auto& l = p.lines[i];
                const Currency d = db::amountOrZero(rs.value("D"));
                EXPECT_EQ(l.quantity, rs.value("Q").toCurrency().raw()) << "line " << i + 1;
                EXPECT_EQ(l.price, milli(rs.value("P").toCurrency())) << "line " << i + 1;
                EXPECT_EQ(l.discount, milli(d)) << "line " << i + 1;
                EXPECT_EQ(l.rate, milli(rs.value("R").toCurrency())) << "line " << i + 1;
                EXPECT_EQ(l.net, milli(rs.value("V").toCurrency() - d)) << "line " << i + 1;
            }
        }
        // The totals are the stored ones.
        const auto& tot = p.totals;
        ASSERT_TRUE(tot.count("Total Ilíquido") && tot.count("Descontos") && tot.count("Total IVA") &&
                    tot.count("Total") && tot.count("Total sem IVA"));
        EXPECT_EQ(tot.at("Total Ilíquido"), milli(money(h, "Valor")));
        EXPECT_EQ(tot.at("Descontos"), milli(money(h, "Desconto")));
        EXPECT_EQ(tot.at("Total IVA"), milli(money(h, "IVA")));
        EXPECT_EQ(tot.at("Total"), milli(money(h, "TotalDoc")));
        // One VAT row per slot in use, in slot order, each with the slot's
        // rate, base and VAT, an exempt one with its own reason; the QR
        // code's fields are the rows' sums by SAF-T code.
        std::map<std::string, std::int64_t> expectedQr;
        std::size_t row = 0;
        for (int n = 1; n <= 4; ++n) {
            const std::string s = std::to_string(n);
            if (txt(h, "TabIva" + s).empty()) continue;
            SCOPED_TRACE("VAT slot " + s + " " + txt(h, "TabIva" + s));
            ASSERT_LT(row, p.vat.size());
            const auto& r = p.vat[row++];
            const std::int64_t base = milli(money(h, "Valor" + s) - money(h, "Desconto" + s));
            EXPECT_EQ(r.rate, milli(money(h, "TaxIva" + s)));
            EXPECT_EQ(r.base, base);
            EXPECT_EQ(r.vat, milli(money(h, "ValIva" + s)));
            if (money(h, "TaxIva" + s).isZero()) {
                db::Recordset m = conn.openRecordset("Select IsNull(NullIf(MotivoOficial, ''), Codigo) As C, Mencao "
                                                     "From TabMotivosIseIVA Where Codigo = ?",
                                                     {txt(h, "TabIva" + s + "MotivoIse")});
                ASSERT_FALSE(m.eof()) << txt(h, "TabIva" + s + "MotivoIse");
                EXPECT_EQ(r.reason,
                          "Isento de IVA (0%) - " + m.value("C").toString() + ": " + m.value("Mencao").toString());
            } else {
                EXPECT_EQ(r.reason, "");
            }
            const std::string code = saftCode(txt(h, "TabIva" + s));
            const std::map<std::string, std::pair<std::string, std::string>> fields = {
                {"ISE", {"I2", ""}}, {"RED", {"I3", "I4"}}, {"INT", {"I5", "I6"}}, {"NOR", {"I7", "I8"}}};
            ASSERT_TRUE(fields.count(code)) << code;
            expectedQr[fields.at(code).first] += base;
            if (!fields.at(code).second.empty()) expectedQr[fields.at(code).second] += r.vat;
        }
        EXPECT_EQ(row, p.vat.size());
        // The QR code is the stored one and carries the printed figures.
        const std::string code = qr(pdfPath, p.pages);
        EXPECT_EQ(code, txt(h, "QRCode"));
        auto f = qrFieldsOf(code);
        EXPECT_EQ(f["I1"], "PT");
        std::int64_t bases = 0;
        for (const char* k : {"I2", "I3", "I4", "I5", "I6", "I7", "I8"}) {
            EXPECT_EQ(f.count(k) ? qrMilli(f[k]) : 0, expectedQr[k]) << k;
            if (k == std::string("I2") || k == std::string("I3") || k == std::string("I5") || k == std::string("I7"))
                bases += f.count(k) ? qrMilli(f[k]) : 0;
        }
        EXPECT_EQ(bases, tot.at("Total sem IVA")) << "every rate is in the QR code";
        EXPECT_EQ(qrMilli(f["N"]), tot.at("Total IVA"));
        EXPECT_EQ(qrMilli(f["O"]), tot.at("Total"));
    }

    // The words of the client's block (name, address, postal code, country,
    // tax number) of page 1, line by line, left to right.
    static std::string clientBlock(const std::string& pdf) {
        std::vector<print::testing::Word> words;
        for (const auto& w : print::testing::pdfWords(pdf))
            if (w.page == 1 && w.xMin > 105 && w.yMin > 44 && w.yMax < 80) words.push_back(w);
        std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
            const double ya = (a.yMin + a.yMax) / 2, yb = (b.yMin + b.yMax) / 2;
            if (std::abs(ya - yb) > 1) return ya < yb;
            return a.xMin < b.xMin;
        });
        std::string out;
        for (const auto& w : words) out += (out.empty() ? "" : " ") + w.text;
        return out;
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
    Party same;
    same.code = client;

    // A credit note returning one of the two books, naming the invoice it
    // corrects in its Reference (the public calls only).
    const auto credit =
        finalizedFor("CreditNote", same, {item("Livro técnico", 1, 20, "03")}, "FA " + fa.ano + "/" + fa.numero);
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
    // Quantities of three decimals: 1,005 x 100 is 100,50, 2,125 x 10 is
    // 21,25, and 999,999 is not 1.000.
    const auto fractions = finalized(
        "Invoice", client,
        {item("Fio de cobre", 1.005, 100, "01"), item("Tinta", 2.125, 10, "02"), item("Areia", 999.999, 1, "03")},
        "501234560");
    ASSERT_FALSE(fractions->int_Error);
    // A total in the hundreds of billions, printed whole; and one of the
    // width of the largest amount a money column holds (22 characters).
    const auto large = finalized("Invoice", client, {item("Central elétrica", 1000, 123456789.123, "01")}, "501234560");
    ASSERT_FALSE(large->int_Error);
    const auto widest = finalized("Invoice", client, {item("Rede elétrica", 1000000, 99999999.999, "01")}, "501234560");
    ASSERT_FALSE(widest->int_Error);
    // A client abroad, whose name and address fill their columns.
    Party abroad;
    abroad.name = "Sociedade Agrícola e Comercial de Vinhos e Azeites do Alto Douro e Trás-os-Montes, Exportação Lda";
    abroad.address = "Calle de la Princesa de Asturias y del Marqués de Santillana, Edificio Norte, Piso 3, Puerta 1234";
    abroad.fiscalId = "B12345674";
    abroad.country = "ES";
    abroad.postalCode = "28008";
    abroad.city = "Madrid";
    const auto foreign = finalizedFor("Invoice", abroad, {item("Vinho do Porto", 12, 15.5, "01")});
    ASSERT_FALSE(foreign->int_Error);
    // Two exempt rates, each with its own reason, and a rate of 23 % made
    // through Iva.Tax_Create (no SAF-T code of its own) beside the normal one.
    const std::string exempt2 = createdRate("Isento RITI", 0);
    conn.execute("Update TabIva Set MotivoIseIva = 'M16' Where Codigo = ?", {exempt2}); // as the desktop ERP sets it
    const std::string normal2 = createdRate("Taxa normal (serviços)", 23);
    const auto mixed = finalized("Invoice", client,
                                 {item("Consulta isenta", 1, 50, "04"), item("Envio intracomunitário", 1, 100, exempt2),
                                  item("Serviço", 1, 100, normal2), item("Caneta azul", 8, 1.25, "01")},
                                 "501234560");
    ASSERT_FALSE(mixed->int_Error);
    // A credit note correcting two invoices: each line names the invoice that
    // sold its item.
    const PrintedKey fr = printedKeyOf(fractions->sequence_number);
    const auto creditTwo = finalizedFor("CreditNote", same, {item("Tinta", 1, 10, "02"), item("Caneta azul", 1, 1.25, "01")},
                                        "FA " + fr.ano + "/" + fr.numero + "; " + invoice->sequence_number);

    struct Case {
        const char* what;
        std::shared_ptr<cInvoice> doc;
        std::size_t lines;
        int pages;
        std::vector<std::string> also; // further texts the page must hold
        std::string client;            // the client's block, when checked whole
    };
    const std::string faText = "FA " + fa.ano + "/" + fa.numero, frText = "FA " + fr.ano + "/" + fr.numero;
    const Case cases[] = {
        {"invoice", invoice, 5, 1, {"Fatura", "Contribuinte: 501234560", "Rua de São João, 12", "4000-001 Porto"}, ""},
        {"credit note", credit, 1, 1, {"Nota de Crédito", "Retifica: " + faText}, ""},
        {"simplified invoice", simplified, 1, 1, {"Fatura Simplificada", "Consumidor final"}, ""},
        {"two pages", longOne, 40, 2, {"Fatura"}, ""},
        {"quantities of three decimals", fractions, 3, 1, {"1,0050", "100,000", "100,50", "2,1250", "21,25", "999,9990"}, ""},
        {"a total in the hundreds of billions", large, 1, 1, {"151.851.850.621,29"}, ""},
        {"a total as wide as the largest money amount", widest, 1, 1, {"122.999.999.998.770,00"}, ""},
        {"a client abroad with a long name and address", foreign, 1, 1, {"Espanha"},
         abroad.name + " " + abroad.address + " 28008 Madrid Espanha Contribuinte: B12345674"},
        {"two exempt rates and a created rate", mixed, 4, 1,
         {"Isento de IVA (0%) - M07: Isento nos termos do artigo 9.º do CIVA",
          "Isento de IVA (0%) - M16: Isento nos termos do artigo 14.º do RITI"},
         ""},
        {"credit note of two invoices", creditTwo, 2, 1, {"Retifica: " + frText + "; " + faText}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.doc);
        ASSERT_FALSE(c.doc->int_Error) << c.doc->int_ErrorDesc;
        const PrintedKey k = printedKeyOf(c.doc->sequence_number);
        const std::string path = pdf(c.doc->Id, c.what);
        ASSERT_FALSE(path.empty());
        // Read after the print: its checks store the QR code.
        const auto h = row("MovCliente", k.tipo, k.numero, k.ano);
        ASSERT_FALSE(h.empty()) << c.doc->sequence_number;
        const std::string t = text(path);
        for (const auto& s : c.also) EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
        EXPECT_EQ(host::readPrintedDocument(t).pages, c.pages) << t;
        if (!c.client.empty()) {
            EXPECT_EQ(clientBlock(path), c.client);
        }
        checkInvoicePage(path, h, c.lines);
    }
    // The receipt of the client abroad wraps and names the same.
    {
        std::string kind = "Invoice", id = foreign->Id, mech = "NU", obs;
        Currency paid = foreign->Total;
        auto r = docs.Doc_Pay(server(), "", "", db, kind, id, paid, mech, obs);
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
        const std::string receipt = pdf(key(r->sequence_number), "receipt abroad");
        ASSERT_FALSE(receipt.empty());
        EXPECT_EQ(clientBlock(receipt), abroad.name + " " + abroad.address + " 28008 Madrid Espanha Contribuinte: B12345674");
        EXPECT_EQ(text(receipt).find("..."), std::string::npos) << text(receipt);
    }
    // The credit notes' lines carry the corrected invoices, from where the
    // tax authority's request takes them: the book's line the first invoice,
    // each line of the second credit note the invoice that sold its item.
    auto keysOf = [&](const std::shared_ptr<cInvoice>& d) {
        const PrintedKey k = printedKeyOf(d->sequence_number);
        std::vector<std::string> keys;
        db::Recordset rs = conn.openRecordset(
            "Select ChaveDevolucao From MovProduto Where Tipo = ? And Numero = ? And Ano = ? Order By NumRegisto",
            {k.tipo, k.numero, k.ano});
        for (; !rs.eof(); rs.moveNext()) keys.push_back(rs.value("ChaveDevolucao").toString());
        return keys;
    };
    EXPECT_EQ(keysOf(credit), std::vector<std::string>{fa.ano + fa.numero + fa.tipo});
    EXPECT_EQ(keysOf(creditTwo), (std::vector<std::string>{fr.ano + fr.numero + fr.tipo, fa.ano + fa.numero + fa.tipo}));
}

TEST_F(PrintedDocuments, ASecondCopySaysSoAndTheFirstPrintDoesNot) {
    const auto invoice = finalized("Invoice", "", {item("Caneta azul", 3, 1.25, "01")}, "501234560");
    ASSERT_FALSE(invoice->int_Error);
    const PrintedKey k = printedKeyOf(invoice->sequence_number);
    const std::string first = pdf(invoice->Id, "first");
    const std::string second = pdf(invoice->Id, "second", true);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second.find("_2v.pdf"), std::string::npos) << second;
    EXPECT_EQ(text(first).find("2.ª via"), std::string::npos);
    EXPECT_NE(text(second).find("2.ª via"), std::string::npos) << text(second);
    // Both pages carry the same document, number for number.
    const auto h = row("MovCliente", k.tipo, k.numero, k.ano);
    checkInvoicePage(first, h, 1);
    checkInvoicePage(second, h, 1);
}

TEST_F(PrintedDocuments, ADocumentTheQrCodeCannotHoldIsNotSigned) {
    // A rate of 21,5 % made through Iva.Tax_Create: no SAF-T code of its own,
    // and no rate of its region has that value.
    const std::string odd = createdRate("Taxa especial", 21.5);
    auto inv = std::make_shared<cInvoice>();
    inv->Client->ClientName = "Conceição & Filhos, Lda";
    inv->Client->FiscalID = "501234560";
    inv->Client->Country = "PT";
    inv->Items->AddObject(item("Serviço especial", 1, 100, odd));
    inv->Items->AddObject(item("Caneta azul", 1, 10, "01"));
    std::string id, kind = "Invoice";
    auto made = docs.Doc_Create_Update(server(), "", "", db, id, kind, inv);
    ASSERT_FALSE(made->int_Error) << made->int_ErrorDesc;
    std::string state = "finalized", pagaComo;
    id = made->Id;
    auto fin = docs.Doc_ChangeState(server(), "", "", db, kind, id, state, pagaComo);
    EXPECT_TRUE(fin->int_Error);
    EXPECT_NE(fin->int_ErrorDesc.find("A taxa de IVA " + odd + " (Taxa especial, 21.5%"), std::string::npos)
        << fin->int_ErrorDesc;
    EXPECT_NE(fin->int_ErrorDesc.find("SAF-T"), std::string::npos) << fin->int_ErrorDesc;
    // Nothing signed: no header, the draft's lines still open.
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From MovCliente Where Tipo = 'FA'").value("N").toInt32(), 0);
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From MovProduto Where DocID = ? And IsNull(Numero, '') = ''",
                                 {made->Id})
                  .value("N")
                  .toInt32(),
              2);
    // An order of that rate is not made into a signed working document either.
    {
        auto order = std::make_shared<cInvoice>();
        order->Client->ClientName = "Conceição & Filhos, Lda";
        order->Client->FiscalID = "501234560";
        order->Client->Country = "PT";
        order->Items->AddObject(item("Serviço especial", 1, 100, odd));
        std::string orderId, tipo;
        auto o = docs.Order_Create_Update(server(), "", "", db, orderId, tipo, order);
        ASSERT_FALSE(o->int_Error) << o->int_ErrorDesc;
        std::string orderState = "Finalized", finalId = orderId;
        auto converted = docs.Order_ChangeState(server(), "", "", db, finalId, orderState);
        EXPECT_TRUE(converted->int_Error);
        EXPECT_NE(converted->int_ErrorDesc.find("A taxa de IVA " + odd), std::string::npos) << converted->int_ErrorDesc;
        EXPECT_EQ(conn.openRecordset("Select Count(*) As N From MovProcessos").value("N").toInt32(), 0);
    }
    // The rate completed as the desktop ERP would (its SAF-T type and code)
    // signs; so does every rate of the company as `init` makes it.
    conn.execute("Update TabIva Set Saft_TaxType = 'IVA', Saft_TaxCode = 'NOR' Where Codigo = ?", {odd});
    fin = docs.Doc_ChangeState(server(), "", "", db, kind, id, state, pagaComo);
    EXPECT_FALSE(fin->int_Error) << fin->int_ErrorDesc;
}

TEST_F(PrintedDocuments, ACreditNoteNamesOnlyInvoicesOfItsClient) {
    const auto invoice = finalized("Invoice", "", {item("Caneta azul", 3, 1.25, "01")}, "501234560");
    ASSERT_FALSE(invoice->int_Error);
    const auto other = finalized("Invoice", "", {item("Caneta azul", 1, 1.25, "01")}, "503456789");
    ASSERT_FALSE(other->int_Error);
    Party same;
    same.code = invoice->Client->Code;
    const auto credit = finalizedFor("CreditNote", same, {item("Caneta azul", 1, 1.25, "01")}, invoice->sequence_number);
    ASSERT_FALSE(credit->int_Error);
    const PrintedKey o = printedKeyOf(other->sequence_number);
    struct Case {
        const char* what;
        std::string reference;
        const char* says;
    } cases[] = {
        {"no such document", "FA 1999/00000077", "Documento retificado não encontrado (FA 1999/00000077)"},
        {"another client's invoice", "FA " + o.ano + "/" + o.numero, "é de outro cliente"},
        {"a credit note", credit->sequence_number, "não é uma fatura nem uma nota de débito"},
        {"text that names nothing", "a fatura de ontem", "Documento retificado não encontrado (a fatura de ontem)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto nc = std::make_shared<cInvoice>();
        nc->Client->Code = same.code;
        nc->Client->ClientName = "Conceição & Filhos, Lda";
        nc->Reference = c.reference;
        nc->Items->AddObject(item("Caneta azul", 1, 1.25, "01"));
        std::string id, kind = "CreditNote";
        auto made = docs.Doc_Create_Update(server(), "", "", db, id, kind, nc);
        EXPECT_TRUE(made->int_Error);
        EXPECT_EQ(made->int_ErrorCode, -40);
        EXPECT_NE(made->int_ErrorDesc.find(c.says), std::string::npos) << made->int_ErrorDesc;
    }
    // Nothing of the refused drafts was written.
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From MovProduto Where Tipo = 'NCA' And IsNull(Numero, '') = ''")
                  .value("N")
                  .toInt32(),
              0);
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
    checkInvoicePage(path, h, 3, true);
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
    const auto fin = finalized("Invoice", "", {item("Caneta azul", 1, 1.25, "01")}, "501234560");
    ASSERT_FALSE(fin->int_Error) << fin->int_ErrorDesc;
    const PrintedKey k = printedKeyOf(fin->sequence_number);
    const auto h = row("MovCliente", k.tipo, k.numero, k.ano);
    EXPECT_EQ(txt(h, "ATCUD").rfind("DEMOFA001-", 0), 0u) << txt(h, "ATCUD");
}

// The same company registering its documents in real time with a stand-in of
// the tax authority.
class SentDocuments : public PrintedDocuments {
protected:
    static void SetUpTestSuite() {
        fake_ = new test::FakeAuthority();
        started_ = fake_->start();
    }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    std::string extraSettings() const override { return fake_->settingsText(); }
    void SetUp() override {
        ASSERT_TRUE(started_) << fake_->log();
        fake_->clear();
        fake_->script(R"([{"code":0,"message":"Documento registado"}])");
        PrintedDocuments::SetUp();
        ASSERT_TRUE(host::prepareAuthorityDemo(server(), db));
    }
    // The request of document `numDocAT` the stand-in received, as XML.
    pugi::xml_document request(const std::string& numDocAT) {
        pugi::xml_document doc;
        for (const auto& r : fake_->records()) {
            const std::string body = r.value("body", "");
            if (body.find(">" + numDocAT + "<") == std::string::npos) continue;
            doc.load_string(body.c_str());
        }
        return doc;
    }
    static test::FakeAuthority* fake_;
    static bool started_;
};
test::FakeAuthority* SentDocuments::fake_ = nullptr;
bool SentDocuments::started_ = false;

// The texts of every element of local name `name` in a request.
std::vector<std::string> elementTexts(const pugi::xml_document& doc, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& n : doc.select_nodes("//*")) {
        std::string l = n.node().name();
        if (const auto colon = l.find(':'); colon != std::string::npos) l = l.substr(colon + 1);
        if (l == name) out.push_back(n.node().text().as_string());
    }
    return out;
}

TEST_F(SentDocuments, ACreditNoteSendsTheInvoiceItCorrectsAndACreatedRateIsSent) {
    // An invoice with a rate made through Iva.Tax_Create at the normal rate's
    // value: the request carries it as the normal rate, and it is accepted.
    const std::string created = createdRate("Taxa normal (serviços)", 23);
    const auto invoice =
        finalized("Invoice", "", {item("Serviço", 1, 100, created), item("Caneta azul", 2, 1.25, "01")}, "501234560");
    ASSERT_FALSE(invoice->int_Error) << invoice->int_ErrorDesc;
    const PrintedKey fa = printedKeyOf(invoice->sequence_number);
    const auto h = row("MovCliente", fa.tipo, fa.numero, fa.ano);
    EXPECT_EQ(money(h, "Saft_Envio"), Currency::fromInt(1)) << txt(h, "Saft_RetornoAT_Desc");
    const auto sentInvoice = request(txt(h, "NumDocAT"));
    const auto codes = elementTexts(sentInvoice, "TaxCode");
    ASSERT_FALSE(codes.empty());
    for (const auto& c : codes) EXPECT_EQ(c, "NOR");
    Currency amounts;
    for (const auto& a : elementTexts(sentInvoice, "Amount")) amounts += Currency::fromDouble(std::stod(a));
    EXPECT_EQ(amounts, Currency::fromDouble(102.5));

    // A credit note naming it through the public calls: its request names
    // the invoice (its tax-authority number) for the line it returns.
    Party same;
    same.code = invoice->Client->Code;
    const auto credit =
        finalizedFor("CreditNote", same, {item("Serviço", 1, 100, created)}, "FA " + fa.ano + "/" + fa.numero);
    ASSERT_FALSE(credit->int_Error) << credit->int_ErrorDesc;
    const PrintedKey nc = printedKeyOf(credit->sequence_number);
    const auto hc = row("MovCliente", nc.tipo, nc.numero, nc.ano);
    EXPECT_EQ(money(hc, "Saft_Envio"), Currency::fromInt(1)) << txt(hc, "Saft_RetornoAT_Desc");
    const auto sentCredit = request(txt(hc, "NumDocAT"));
    EXPECT_EQ(elementTexts(sentCredit, "Reference"), std::vector<std::string>{txt(h, "NumDocAT")});
    // Its page says the same, and its QR code holds its rate.
    const std::string path = pdf(credit->Id, "sent credit note");
    ASSERT_FALSE(path.empty());
    EXPECT_NE(text(path).find("Retifica: FA " + fa.ano + "/" + fa.numero), std::string::npos) << text(path);
    checkInvoicePage(path, row("MovCliente", nc.tipo, nc.numero, nc.ano), 1);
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
