// Signing of a finished job: the certificate comes from the company settings,
// pdfsig checks the signature; a signing asked for that fails leaves no file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/pdfsign/pdf_signer.hpp"
#include "print/export_pdf.hpp"
#include "print/print_fixture.hpp"
#include "util/ciphers.hpp"
#include "support/company_template.hpp"

namespace wcv::print {
namespace {

using testing::quoted;
using testing::run;
using testing::TempDir;

// Signs printed jobs with a throwaway certificate and company database built by the fixture, then
// judges the outcome with outside tools, the returned codes and the activity log. The certificate
// bytes in p12 are shared state: settings() stores whatever they hold at that moment, so a test
// that swaps them must do so before calling it. job() prints under the stored settings and
// therefore comes after settings(). Two tests go round that path, one calling the signer directly
// on bytes in memory and one checking file names.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PdfSigning : public ::testing::Test {
protected:
    static constexpr const char* kDatabase = "EMPRESA";
    static constexpr const char* kPassword = "segredo 123";
    TempDir dir;
    db::Connection conn;
    std::string p12;

    void SetUp() override {
        // A self-signed certificate of our own, in a PKCS#12 file.
        const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem"), pfx = dir.file("cert.p12");
        int rc = 0;
        // The key is left unencrypted (-nodes) so that both exports to PKCS#12, here and in the
        // command-line test, can read it without a passphrase.
        run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + quoted(key) + " -out " + quoted(cert) +
                " -days 2 -subj '/CN=Empresa de Teste Lda'",
            &rc);
        // A fatal failure in SetUp keeps the test body from running, so a failed openssl call is
        // not mistaken for a signing fault.
        ASSERT_EQ(rc, 0);
        // The inner single quotes keep the password, which contains a space, as one shell
        // argument.
        run("openssl pkcs12 -export -inkey " + quoted(key) + " -in " + quoted(cert) + " -out " + quoted(pfx) +
                " -passout 'pass:" + kPassword + "'",
            &rc);
        ASSERT_EQ(rc, 0);
        p12 = readFile(pfx);
        ASSERT_FALSE(p12.empty());
        wcv::testing::makeCompanyDatabase(dir.path.string(), kDatabase, true);
        conn.open(server(), "", "", kDatabase);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, and then the connection may never have been
        // opened.
        if (conn.isOpen()) conn.close();
    }
    std::string server() const { return "sqlite:" + dir.path.string(); }
    // Takes the password in plain form and stores it scrambled, so the signing has to reverse that
    // before it can open the certificate. The values follow the order of the columns in the
    // statement.
    void settings(int certifica, const std::string& password) {
        conn.execute("Update ParamGeral Set EMail_CertificaPDF=?, EMail_FicheiroCertificado=?, "
                     "EMail_CertificadoPassword=?, EMail_CertificadoRazao=?, EMail_CertificadoLocalidade=?",
                     {certifica, db::Param::bytes(p12), util::scramble(password), "Documento certificado",
                      "Porto"});
    }
    // A two-page job written to `path` with the company's settings.
    std::int32_t job(const std::string& path, cPrinter& p) {
        // The printer belongs to the caller, which can still read LastError() after the job.
        testing::start(p);
        p.L("Fatura FT 2023/15", 20, 20);
        p.PNP();
        p.L("Página seguinte", 20, 20);
        return testing::showTo(p, path, false, std::vector<std::string>(10), server(), kDatabase, &conn);
    }
};

TEST_F(PdfSigning, SignedInPlaceWhenTheCompanyAsks) {
    settings(1, kPassword);
    const std::string pdf = dir.file("fatura.pdf");
    cPrinter p;
    ASSERT_EQ(job(pdf, p), 0) << p.LastError();
    const std::string report = run("pdfsig " + quoted(pdf));
    // This line of the report tells that the signature matches the file's bytes; pdfsig judges
    // trust in the certificate separately, so a self-signed one will do.
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_NE(report.find("Empresa de Teste Lda"), std::string::npos) << report;
    EXPECT_NE(run("pdftotext " + quoted(pdf) + " -").find("Fatura FT 2023/15"), std::string::npos);
}

// The certificate's password put in place with `wcorvelin secret`, printed
// and stored as printed, or stored by the command itself: the signing reads
// it back. The password holds characters whose scrambled form are control
// characters (a line feed, a carriage return).
TEST_F(PdfSigning, APasswordPutInPlaceByTheCommandLineOpensTheCertificate) {
    const std::string password = "Senha_do/Olá?";
    std::ofstream(dir.file("pw")) << password;
    int rc = 0;
    run("openssl pkcs12 -export -inkey " + quoted(dir.file("key.pem")) + " -in " + quoted(dir.file("cert.pem")) +
            " -out " + quoted(dir.file("own.p12")) + " -passout " + quoted("file:" + dir.file("pw")),
        &rc);
    ASSERT_EQ(rc, 0);
    // settings() must now store this certificate, which opens with the new password and not with
    // kPassword.
    p12 = readFile(dir.file("own.p12"));
    // A wrong password goes in first, so the signing can only succeed through one of the ways
    // below.
    settings(1, "nada");
    // The line feed ends the input and is no part of the password; the certificate was locked
    // without it, so the command has to drop it.
    std::ofstream(dir.file("value")) << password << "\n";
    const std::string cli = quoted(WCORVELIN_CLI_PATH) + " secret ";
    const std::string printed = run(cli + "--scrambler < " + quoted(dir.file("value")), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(printed.empty());
    ASSERT_EQ(printed.back(), '\n');
    // The first line feed must come before the closing one, which proves the scrambled text holds
    // one of its own and cannot be read line by line.
    EXPECT_NE(printed.find('\n'), printed.size() - 1) << "the underscore's form is a line feed";

    struct Way {
        const char* what;
        std::function<void()> store;
    };
    const std::vector<Way> ways = {
        {"printed and stored as printed",
         [&] {
             // Exactly one character is cut, the closing line feed. Trimming all trailing white
             // space could eat scrambled characters.
             conn.execute("Update ParamGeral Set EMail_CertificadoPassword=?",
                          {printed.substr(0, printed.size() - 1)});
         }},
        {"stored by the command",
         [&] {
             // Wipes what the first way stored, or this one would pass even if the command wrote
             // nothing.
             conn.execute("Update ParamGeral Set EMail_CertificadoPassword='nada'");
             int status = 0;
             run(cli + "--column EMail_CertificadoPassword --server " + quoted(server()) + " --database " + kDatabase +
                     " < " + quoted(dir.file("value")),
                 &status);
             // Inside a lambda this leaves only the lambda; the loop goes on to the job.
             ASSERT_EQ(status, 0);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        way.store();
        const std::string pdf = dir.file("fatura.pdf");
        cPrinter p;
        ASSERT_EQ(job(pdf, p), 0) << p.LastError();
        EXPECT_NE(run("pdfsig " + quoted(pdf)).find("Signature is Valid"), std::string::npos);
    }
}

TEST_F(PdfSigning, NotSignedWhenTheCompanyDoesNotAsk) {
    settings(0, kPassword);
    const std::string pdf = dir.file("fatura.pdf");
    cPrinter p;
    ASSERT_EQ(job(pdf, p), 0);
    EXPECT_EQ(run("pdfsig " + quoted(pdf)).find("Signature is Valid"), std::string::npos);
    // A server of blanks counts as no company to ask, giving NotAsked and not Failed.
    EXPECT_EQ(WVSExportPDF::SignPDF(pdf, "   ", "", "", kDatabase).kind, SignOutcome::NotAsked);
}

TEST_F(PdfSigning, AFailedSigningIsAnErrorAndLeavesNoFile) {
    // The stored password differs from the one that locks p12, so the certificate cannot be
    // opened.
    settings(1, "outra senha");
    const std::string pdf = dir.file("fatura.pdf");
    // With a file already there, its absence afterwards shows that it was removed, not merely that
    // nothing was written.
    std::ofstream(pdf) << "a stale file from an earlier run";
    cPrinter p;
    EXPECT_EQ(job(pdf, p), -1);
    EXPECT_NE(p.LastError().find("not signed"), std::string::npos) << p.LastError();
    EXPECT_EQ(p.LastError().find("outra senha"), std::string::npos); // the password is never shown
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // The failure is in the activity log.
    db::Recordset rs = conn.openRecordset("Select Count(*) From LogGeral Where Modulo='IM'");
    // The database is made anew for each test, so a failure logged twice would show as 2.
    EXPECT_EQ(rs.field(0).value().toInt32(), 1);
}

TEST_F(PdfSigning, AFailedStartIsLoggedNotShown) {
    cPrinter p;
    // The connection has to be set before init(), since the failure to be logged happens inside
    // it.
    p.setLogConnection(&conn);
    std::string prt = "N";
    EXPECT_EQ(p.init(nullptr, "Job", 0, prt, std::nullopt, std::nullopt, false, std::nullopt, 80.0), -1);
    db::Recordset rs = conn.openRecordset("Select Observa From LogGeral Where Modulo='IM'");
    ASSERT_FALSE(rs.eof());
    // rfind from position 0 that returns 0 is a starts-with test; the rest of the logged text is
    // left open.
    EXPECT_EQ(rs.field(0).value().toString().rfind("Impressão de Documentos.", 0), 0u);
}

TEST_F(PdfSigning, UnreadableSettingsCountAsAFailedSigning) {
    const std::string pdf = dir.file("x.pdf");
    std::ofstream(pdf) << "%PDF-1.4";
    // The folder exists but the database does not. Whether the company wanted a signature is then
    // unknown, so the outcome must not be NotAsked.
    const SignOutcome out = WVSExportPDF::SignPDF(pdf, server(), "", "", "NOSUCHDB");
    EXPECT_EQ(out.kind, SignOutcome::Failed);
}

TEST_F(PdfSigning, IncrementalUpdateKeepsTheOriginalBytes) {
    cPrinter p;
    testing::start(p);
    p.L("Original", 20, 20);
    const std::string pdf = dir.file("original.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    // signPdf changes its argument in place, so the unsigned bytes are kept apart for the
    // comparison.
    const std::string before = readFile(pdf);
    std::string bytes = before;
    // An empty string means success; otherwise the text returned is the error. The password is
    // passed plain here, not scrambled.
    EXPECT_EQ(platform::pdfsign::signPdf(bytes, p12, kPassword, {"Teste", "Lisboa", ""}), "");
    const std::string after = bytes;
    ASSERT_GT(after.size(), before.size());
    // The signature is appended: the signed file must begin with the unsigned one, byte for byte.
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << after;
    EXPECT_NE(run("pdfsig " + quoted(pdf)).find("Signature is Valid"), std::string::npos);
    // A damaged certificate leaves the bytes as they were.
    EXPECT_NE(platform::pdfsign::signPdf(bytes, "not a certificate", kPassword, {}), "");
    EXPECT_EQ(bytes, after);
    // Not a PDF at all.
    std::string text = "hello";
    // The certificate and password are good here, so only the text itself can cause the refusal.
    EXPECT_NE(platform::pdfsign::signPdf(text, p12, kPassword, {}), "");
    EXPECT_EQ(text, "hello");
}

TEST(PdfExportForm, CleanFileNameBlanksEachForbiddenCharacter) {
    // Each forbidden character becomes one space and the length stays the same: the colon and the
    // space after it give two spaces, and all 17 characters remain.
    EXPECT_EQ(WVSExportPDF::CleanFileName("Fatura: FT 1/2023"), "Fatura  FT 1 2023");
    EXPECT_EQ(WVSExportPDF::CleanFileName("a\\b*c?d\"e<f>g|h"), "a b c d e f g h");
    EXPECT_EQ(WVSExportPDF::CleanFileName(""), "");
}

} // namespace
} // namespace wcv::print
