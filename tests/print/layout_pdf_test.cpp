// A document printed through the demo invoice layout into a PDF, read back
// with pdftotext and its QR code decoded with zbarimg; and the print run's
// history, refusals and failures.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <thread>

#include "layout_fixture.hpp"
#include "fiscal/print_checks.hpp"
#include "fiscal/seal.hpp"
#include "print/layout/layout_values.hpp"
#include "platform/db/statement_trace.hpp"
#include "print_fixture.hpp"

namespace wcv::print::layout::testing {
namespace {

using print::testing::quoted;
using print::testing::run;
using print::testing::TempDir;

constexpr const char* kQr = "A:599999993*B:999999990*C:PT*D:FT*E:N*F:20240305*G:FA 2024/1*H:ABCD1234-1*I1:PT*"
                            "I7:2000.00*I8:460.00*N:460.00*O:2460.00*Q:Ab1C*R:9999";
constexpr const char* kNota = "Ab1C-Processado por programa certificado n.\xC2\xBA 9999/AT";

class LayoutPdf : public LayoutDb {
protected:
    void SetUp() override {
        LayoutDb::SetUp();
        ASSERT_EQ(GuardaControloLayouts(conn), 2); // FAT01 and FAT02 of the demo seed
        documento("1", 40);
    }
    // A finished invoice FA 2024/<numero> of `linhas` lines of 50.00.
    void documento(const std::string& numero, int linhas) {
        exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Descricao, Morada, Local, CodPostal, "
             "Contribuinte, Modulo, TipoMovClassifica, VersaoApp, ATCUD, TabIva1, TaxIva1, Valor1, ValIva1, Valor, "
             "IVA, TotalDoc, NotaCertificacao, QRCode, Estado) Values ('FA', ?, '2024', '2024-03-05', 'C1', "
             "'Cliente O''Brien, Lda', 'Rua Direita 1', 'Lisboa', '1000-001', '999999990', 'CL', 'FT', "
             "'000400000400', 'ABCD1234-1', 'NOR', 23, ?, ?, ?, ?, ?, ?, ?, 'N')",
             {numero, Currency::fromInt(50 * linhas), Currency::fromDouble(11.5 * linhas),
              Currency::fromInt(50 * linhas), Currency::fromDouble(11.5 * linhas),
              Currency::fromDouble(61.5 * linhas), std::string(kNota), std::string(kQr)});
        for (int k = 1; k <= linhas; ++k)
            exec("Insert Into MovProduto (Tipo, Numero, Ano, Codigo, Descricao, QuantNormal, Preco, IvaTaxa, "
                 "ValorIliq, Identifica, CliFor, Terceiro) Values ('FA', ?, '2024', ?, ?, 2, 25, 23, 50, ?, 'C', 'C1')",
                 {numero, fmt::format("ART{:03}", k), fmt::format("Artigo de teste {}", k), fmt::format("L{}", k)});
        // Finished as the ERP finishes it: the control seal over the rows.
        std::string t = "FA", n = numero;
        fiscal::GeraSeloControloDocumento(true, conn, t, n, "2024", false);
    }
    // `bound`: the key as the library passes it, placeholders and their
    // values; otherwise written into the condition's text.
    bool imprime(const std::string& numero, const std::string& pdf, std::shared_ptr<Printer> engine = {},
                 std::string* erro = nullptr, bool bound = false) {
        PrintDoc_2004 doc;
        doc.setConn(conn, conn);
        if (engine) doc.makePrinter = [engine] { return engine; };
        std::string config = "FAT01", where = "MovProduto.Tipo = 'FA' And MovProduto.Numero = " + sqlTexto(numero) +
                                                  " And MovProduto.Ano = '2024' Order By MovProduto.NumRegisto";
        if (bound) {
            where = "MovProduto.Tipo = ? And MovProduto.Numero = ? And MovProduto.Ano = ? Order By "
                    "MovProduto.NumRegisto";
            doc.setWhereValues({"fa", numero, "2024"});
        }
        std::string eur = "EUR", main = "MovProduto", blank, tipo = "FA", num = numero, ano = "2024",
                    data = "2024-03-05", file = pdf, mail, prn;
        const bool ok = doc.Imprime(config, where, false, eur, main, blank, blank, blank, tipo, num, ano, data, file,
                                    mail, false, false, false, prn, "", "", "", "");
        if (erro) *erro = doc.LastError();
        if (!ok && erro) {
            // Why the checks before printing refused, when they did.
            const auto v = fiscal::VerificaImpressao(conn, "FA", numero, "2024", "FAT01");
            if (!v.permitida) *erro += " [check " + std::to_string(v.verificacao) + ": " + v.mensagem + "]";
        }
        return ok;
    }
};

TEST_F(LayoutPdf, FortyLinesOnTwoPagesWithCarriedTotalsAndTheQrCode) {
    TempDir dir;
    const std::string pdf = dir.file("FA_1_2024.pdf");
    std::string erro;
    // Without a QR code yet: the checks before printing make and store it.
    exec("Update TabTipoMov Set TipoMovClassifica = 'FT' Where Codigo = 'FA'");
    exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniQRCode = '2021'");
    exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT) Values ('FA', '2024', 'FA2024', "
         "'ABCD1234')");
    exec("Update MovCliente Set QRCode = Null Where Tipo = 'FA' And Numero = '1'");
    ASSERT_TRUE(imprime("1", pdf, {}, &erro)) << erro;
    const std::string qr =
        conn.openRecordset("Select QRCode From MovCliente Where Tipo = 'FA' And Numero = '1'").value("QRCode").toString();
    EXPECT_EQ(qr.rfind("A:599999993*B:999999990*", 0), 0u) << qr;
    EXPECT_NE(qr.find("*O:2460.00*"), std::string::npos) << qr;
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = run("pdftotext -layout " + quoted(pdf) + " -");
    std::vector<std::string> pages;
    for (std::size_t from = 0;;) {
        const std::size_t p = text.find('\f', from);
        if (p == std::string::npos) break;
        pages.push_back(text.substr(from, p - from));
        from = p + 1;
    }
    ASSERT_EQ(pages.size(), 2u) << text;
    if (std::getenv("LAYOUT_DUMP")) std::cerr << text;
    for (const auto& p : pages) {
        EXPECT_NE(p.find("Empresa de Demonstra"), std::string::npos);
        EXPECT_NE(p.find("Cliente O'Brien, Lda"), std::string::npos);
        EXPECT_NE(p.find("FA 2024/1"), std::string::npos);
    }
    EXPECT_NE(pages[0].find("ART001"), std::string::npos);
    EXPECT_NE(pages[1].find("ART040"), std::string::npos);
    EXPECT_NE(pages[0].find("05-03-2024"), std::string::npos);
    // Carried totals: the same sum closes page 1 and opens page 2.
    EXPECT_NE(pages[0].find("A Transportar:"), std::string::npos);
    EXPECT_NE(pages[1].find("Transporte:"), std::string::npos);
    EXPECT_EQ(pages[0].find("Transporte:"), std::string::npos);
    // Page numbers from the layout's page-count element.
    EXPECT_TRUE(std::regex_search(pages[0], std::regex("1 ?/ ?2")));
    EXPECT_TRUE(std::regex_search(pages[1], std::regex("2 ?/ ?2")));
    // Footer on the last page only: VAT summary, totals, certification phrase.
    EXPECT_EQ(pages[0].find("Resumo do IVA"), std::string::npos);
    EXPECT_NE(pages[1].find("Resumo do IVA"), std::string::npos);
    EXPECT_NE(pages[1].find("2.000,00"), std::string::npos);
    EXPECT_NE(pages[1].find("460,00"), std::string::npos);
    EXPECT_NE(pages[1].find("2.460,00"), std::string::npos);
    EXPECT_NE(pages[1].find("Processado por programa certificado"), std::string::npos);
    // The QR code of the last page holds the document's QR text.
    run("pdftoppm -r 200 -f 2 -l 2 -singlefile -png " + quoted(pdf) + " " + quoted(dir.file("p2")));
    std::string decoded = run("zbarimg -q --raw " + quoted(dir.file("p2.png")));
    while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
    EXPECT_EQ(decoded, qr);
}

// The layout's queries read dates and month names in the server session's
// language: the run sets it on the reading connection before its first query
// of the layout (on the embedded database the statement does nothing).
TEST_F(LayoutPdf, TheSessionLanguageIsSetBeforeTheLayoutsQueries) {
    db::StatementTrace trace;
    ASSERT_TRUE(imprime("1", "/tmp/none.pdf", std::make_shared<RecordingPrinter>()));
    std::size_t language = 0, firstLayoutQuery = 0, layoutQueries = 0;
    for (std::size_t i = 0; i < trace.entries().size(); ++i) {
        const std::string& text = trace.entries()[i].text;
        if (text == "Set Language Portuguese" && !language) language = i + 1;
        // The queries built from the layout select its fields as ID<n>.
        if (text.rfind("SELECT ", 0) == 0 && text.find(" AS ID") != std::string::npos) {
            ++layoutQueries;
            if (!firstLayoutQuery) firstLayoutQuery = i + 1;
        }
    }
    ASSERT_GT(layoutQueries, 0u);
    ASSERT_NE(language, 0u) << "no Set Language sent";
    EXPECT_LT(language, firstLayoutQuery);
}

TEST_F(LayoutPdf, ExtraHeightUsesTheCountingPassLimits) {
    std::vector<std::shared_ptr<RecordingPrinter>> engines;
    auto make = [&engines] {
        engines.push_back(std::make_shared<RecordingPrinter>());
        return engines.back();
    };
    auto rowsOnPage1 = [](const RecordingPrinter& rec) {
        int n = 0;
        for (const auto& c : rec.callsOf("L"))
            if (c.page == 1 && c.args[0].rfind("ART", 0) == 0) ++n;
        return n;
    };
    PrintDoc_2004 doc;
    doc.setConn(conn, conn);
    doc.makePrinter = make;
    std::string config = "FAT01", where = "MovProduto.Tipo = 'FA' And MovProduto.Numero = '1' And MovProduto.Ano = "
                                          "'2024' Order By MovProduto.NumRegisto";
    std::string eur = "EUR", main = "MovProduto", blank, tipo = "FA", num = "1", ano = "2024", data = "2024-03-05",
                file = "/tmp/none.pdf", mail, prn;
    ASSERT_TRUE(doc.Imprime(config, where, false, eur, main, blank, blank, blank, tipo, num, ano, data, file, mail,
                            false, false, false, prn, "", "", "", ""));
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(rowsOnPage1(*engines[0]), 24); // limit 217, lowered for the carried total
    exec("Update PDocumentos Set AlturaLinhasExtra = 20 Where Codigo = 'FAT01'");
    engines.clear();
    PrintDoc_2004 doc2;
    doc2.setConn(conn, conn);
    doc2.makePrinter = make;
    where = "MovProduto.Tipo = 'FA' And MovProduto.Numero = '1' And MovProduto.Ano = '2024' Order By "
            "MovProduto.NumRegisto";
    ASSERT_TRUE(doc2.Imprime(config, where, false, eur, main, blank, blank, blank, tipo, num, ano, data, file, mail,
                             false, false, false, prn, "", "", "", ""));
    ASSERT_EQ(engines.size(), 2u); // the job and the counting pass
    EXPECT_EQ(engines[1]->callsOf("setDryRun").size(), 1u);
    EXPECT_EQ(rowsOnPage1(*engines[0]), 28); // page 1 is not the last: it may use the extra height
    EXPECT_EQ(engines[0]->PageCount(), 2);
    EXPECT_EQ(doc2.aLimiteLinhas, (std::vector<std::int16_t>{0, 232, 232}));
    // The totals of the printing pass count its own rows only.
    int transportes = 0;
    for (const auto& c : engines[0]->calls)
        if (c.member == "r" && c.args[0] == "1.400,00") ++transportes;
    EXPECT_EQ(transportes, 2);
}

TEST_F(LayoutPdf, PrintHistoryNumbersFirstPrintsOnly) {
    documento("2", 1);
    auto rec = std::make_shared<RecordingPrinter>();
    ASSERT_TRUE(imprime("1", "/tmp/none.pdf", rec));
    ASSERT_TRUE(imprime("1", "/tmp/none.pdf", rec));
    ASSERT_TRUE(imprime("2", "/tmp/none.pdf", rec));
    db::Recordset rs = conn.openRecordset(
        "Select Numero, DocNumero, Data From MovHistPrintDoc Where DocPrint = 'FAT01' Order By DocNumero");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("Numero").toString(), "1");
    EXPECT_EQ(rs.value("DocNumero").toString(), "00000001");
    rs.moveNext();
    EXPECT_EQ(rs.value("Numero").toString(), "2");
    EXPECT_EQ(rs.value("DocNumero").toString(), "00000002");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

TEST_F(LayoutPdf, ConcurrentFirstPrintsGetNumbersOfTheirOwn) {
    for (int n = 2; n <= 5; ++n) documento(std::to_string(n), 1);
    std::vector<std::thread> ts;
    for (int n = 2; n <= 5; ++n)
        ts.emplace_back([this, n] {
            db::Connection c = another();
            PrintDoc_2004 doc;
            doc.setConn(c, c);
            auto rec = std::make_shared<RecordingPrinter>();
            doc.makePrinter = [rec] { return rec; };
            std::string config = "FAT01", where = "MovProduto.Tipo = 'FA' And MovProduto.Numero = '" +
                                                      std::to_string(n) + "' And MovProduto.Ano = '2024'";
            std::string eur = "EUR", main = "MovProduto", blank, tipo = "FA", num = std::to_string(n), ano = "2024",
                        data = "2024-03-05", file = "/tmp/none.pdf", mail, prn;
            doc.Imprime(config, where, false, eur, main, blank, blank, blank, tipo, num, ano, data, file, mail, false,
                        false, false, prn, "", "", "", "");
        });
    for (auto& t : ts) t.join();
    db::Recordset rs = conn.openRecordset(
        "Select Count(*) As N, Count(Distinct DocNumero) As D From MovHistPrintDoc Where DocPrint = 'FAT01'");
    EXPECT_EQ(rs.value("N").toInt32(), 4);
    EXPECT_EQ(rs.value("D").toInt32(), 4);
}

TEST_F(LayoutPdf, RefusalsAndFailuresLeaveNoFile) {
    TempDir dir;
    std::string erro;
    // A changed layout no longer matches its checksum: refused, nothing written.
    exec("Update PCampos Set x = x + 1 Where CodigoDoc = 'FAT01' And PosDoc = 1 And FieldID = 'MovProduto.Codigo'");
    EXPECT_FALSE(imprime("1", dir.file("a.pdf"), {}, &erro));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.pdf")));
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From MovHistPrintDoc").value("N").toInt32(), 0);
    exec("Update PCampos Set x = x - 1 Where CodigoDoc = 'FAT01' And PosDoc = 1 And FieldID = 'MovProduto.Codigo'");
    // A layout whose stored query is wrong: told as a badly configured layout
    // (no message box), in the result and in the activity log.
    exec("Update PDocumentos Set ligacoes = 'Inner Join NaoExiste On 1 = 1' Where Codigo = 'FAT01'");
    EXPECT_FALSE(imprime("1", dir.file("b.pdf"), {}, &erro));
    EXPECT_EQ(erro.rfind("O Documento não deverá estar devidamente configurado.\r", 0), 0u) << erro;
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.pdf")));
}

// The document's key is bound to the layout's data statements: their text
// is the same for every document (prepared once per connection), and each
// print still reads its own document, its key's type taken in capitals as
// the written condition takes it.
TEST_F(LayoutPdf, TheKeyIsBoundAndTheLayoutsStatementsAreOneTextForEveryDocument) {
    documento("2", 1);
    std::vector<std::string> layoutTexts;
    std::vector<std::vector<std::string>> printed;
    for (const std::string numero : {"1", "2"}) {
        db::StatementTrace trace;
        auto rec = std::make_shared<RecordingPrinter>();
        std::string erro;
        ASSERT_TRUE(imprime(numero, "/tmp/none.pdf", rec, &erro, true)) << erro;
        std::string texts;
        for (const auto& e : trace.entries())
            if (e.text.rfind("SELECT ", 0) == 0 && e.text.find(" AS ID") != std::string::npos) texts += e.text + "\n";
        ASSERT_FALSE(texts.empty());
        layoutTexts.push_back(texts);
        printed.push_back(rec->texts());
    }
    EXPECT_EQ(layoutTexts[0], layoutTexts[1]);
    EXPECT_EQ(layoutTexts[0].find("'FA'"), std::string::npos) << layoutTexts[0];
    auto holds = [](const std::vector<std::string>& texts, const std::string& what) {
        for (const auto& t : texts)
            if (t.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(holds(printed[0], "2024/1"));
    EXPECT_FALSE(holds(printed[0], "2024/2"));
    EXPECT_TRUE(holds(printed[1], "2024/2"));
    EXPECT_TRUE(holds(printed[0], "ART001"));
    // The same lines and texts as the print of the key written into the text.
    auto literal = std::make_shared<RecordingPrinter>();
    ASSERT_TRUE(imprime("2", "/tmp/none.pdf", literal));
    EXPECT_EQ(literal->texts(), printed[1]);
}

TEST_F(LayoutPdf, ACancelledDocumentPrintsFromTheLogCopies) {
    exec("Insert Into Log_MovCliente (Tipo, Numero, Ano, Estado) Values ('FA', '1', '2024', 'A')");
    auto rec = std::make_shared<RecordingPrinter>();
    std::string erro;
    // The log copy of the lines is empty here: the query reads it, not MovProduto.
    EXPECT_TRUE(imprime("1", "/tmp/none.pdf", rec, &erro)) << erro;
    for (const auto& t : rec->texts()) EXPECT_EQ(t.find("ART0"), std::string::npos) << t;
}

} // namespace
} // namespace wcv::print::layout::testing
