// Docs.SendByEmail against a local SMTP server: the recipients (To, Cc and
// Bcc), subject, body and the attachment byte for byte; a signed message
// verified by the openssl tool; and the failures written to the activity
// log, never with a password.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "docs/docs_fixture.hpp"
#include "host/stand_ins.hpp"
#include "output/document_print.hpp"
#include "util/ciphers.hpp"
#include "util/scoped_settings.hpp"
#include "support/bounded_command.hpp"

using namespace wcv;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The local SMTP server, started in its own process for one test.
class SmtpSink : public host::LocalSmtpSink {
public:
    explicit SmtpSink(const fs::path& folder) : host::LocalSmtpSink(folder) { start(); }
};

class SendByEmail : public docs::fixture::DocsDb {
protected:
    std::unique_ptr<test::ScopedSettings> settings;
    fs::path pdf;
    std::string pdfBytes;
    void SetUp() override {
        DocsDb::SetUp();
        fs::create_directories(folder / "saida");
        useSettings("[mail]\nAttachmentFolders=" + (folder / "saida").string() + "\n");
        pdf = folder / "saida" / "FT_00000012_2024.pdf";
        pdfBytes = "%PDF-1.4\n";
        for (int i = 0; i < 5000; ++i) pdfBytes += static_cast<char>(i * 7 % 256);
        std::ofstream(pdf, std::ios::binary) << pdfBytes;
    }
    // The installation settings: the keys and `more`.
    void useSettings(const std::string& more) {
        settings.reset();
        settings = std::make_unique<test::ScopedSettings>("[keys]\nChaveCifraCSSL=Chave-De-Teste;mail\n" + more);
    }
    void account(const std::string& server, int version, const std::string& password = "segredo-smtp") {
        exec("Update ParamGeral Set EMail_SMTPServer=?, EMail_SMTPLogin='', EMail_SMTPPassword=?, "
             "EMail_SMTPFrom='faturas@empresa.pt', EMail_SMTPSSL=0, EMail_VersaoEnvio=?",
             {Variant(server), Variant(*util::cifraTexto(Variant(password))), Variant(std::int16_t(version))});
    }
    void send(std::string to, std::string cc, std::string bcc, std::string subject = "Fatura FT 2024/12",
              std::string body = "Segue a fatura.\nObrigado.", std::string file = {}) {
        Docs d;
        if (file.empty()) file = pdf.string();
        d.SendByEmail(server(), login, password, db(), file, to, cc, bcc, subject, body);
    }
    std::string lastLogEntry() {
        return text("Select Concat(Observa, ' | ', Descricao) From LogGeral Order By NumRegisto Desc");
    }
    // The decoded body parts of a message, through Python's own mail parser.
    std::string parts(const fs::path& eml) {
        const fs::path out = folder / "parts.txt";
        const std::string py =
            "import email,sys\n"
            "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
            "o=open(sys.argv[2],'w')\n"
            "o.write('To:'+str(m['To'])+'\\nCc:'+str(m['Cc'])+'\\nBcc:'+str(m['Bcc'])+'\\nSubject:'+"
            "(str(email.header.make_header(email.header.decode_header(m['Subject']))) if m['Subject'] else '')+'\\n')\n"
            "for p in m.walk():\n"
            "  if p.get_content_type()=='text/plain': o.write('Body:'+p.get_payload(decode=True).decode()+'\\n')\n"
            "  if p.get_filename() and p.get_filename().endswith('.pdf'):\n"
            "    open(sys.argv[2]+'.pdf','wb').write(p.get_payload(decode=True)); o.write('File:'+p.get_filename()+'\\n')\n";
        std::ofstream(folder / "parts.py") << py;
        run("/usr/bin/python3 " + (folder / "parts.py").string() + " " + eml.string() + " " + out.string());
        return readFile(out);
    }
};

TEST_F(SendByEmail, TheFileReachesEveryRecipientUnchanged) {
    SmtpSink sink(folder / "smtp");
    ASSERT_GT(sink.port(), 0);
    account("127.0.0.1:" + std::to_string(sink.port()), 1);
    send("cliente@exemplo.pt", "contabilidade@exemplo.pt; gerente@exemplo.pt", "arquivo@empresa.pt",
         "Fatura FT 2024/12 — março");
    ASSERT_TRUE(fs::exists(sink.message(1))) << lastLogEntry();
    EXPECT_EQ(sink.envelope(1), "faturas@empresa.pt\ncliente@exemplo.pt\ncontabilidade@exemplo.pt\n"
                                "gerente@exemplo.pt\narquivo@empresa.pt\n");
    const std::string p = parts(sink.message(1));
    EXPECT_NE(p.find("To:cliente@exemplo.pt\n"), std::string::npos) << p;
    EXPECT_NE(p.find("Cc:contabilidade@exemplo.pt, gerente@exemplo.pt\n"), std::string::npos) << p;
    EXPECT_NE(p.find("Bcc:None\n"), std::string::npos) << "Bcc travels in the envelope only";
    EXPECT_NE(p.find("Subject:Fatura FT 2024/12 — março\n"), std::string::npos) << p;
    EXPECT_NE(p.find("Body:Segue a fatura.\nObrigado.\n"), std::string::npos) << p;
    EXPECT_NE(p.find("File:FT_00000012_2024.pdf"), std::string::npos) << p;
    EXPECT_TRUE(readFile(folder / "parts.txt.pdf") == pdfBytes) << "the attachment differs from the file";
    EXPECT_EQ(readFile(sink.message(1)).find("segredo-smtp"), std::string::npos);
}

TEST_F(SendByEmail, ASignedMessageVerifiesWithItsCertificate) {
    const fs::path pki = folder / "pki";
    fs::create_directories(pki);
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=faturas@empresa.pt"
                  " -addext subjectAltName=email:faturas@empresa.pt -keyout " + (pki / "k.pem").string() +
                  " -out " + (pki / "c.pem").string()),
              0);
    ASSERT_EQ(run("openssl pkcs12 -export -inkey " + (pki / "k.pem").string() + " -in " + (pki / "c.pem").string() +
                  " -passout pass:cert-pw -out " + (pki / "c.p12").string()),
              0);
    SmtpSink sink(folder / "smtp");
    ASSERT_GT(sink.port(), 0);
    account("127.0.0.1:" + std::to_string(sink.port()), 2);
    exec("Update ParamGeral Set AssinaEmail_CertificadoNome='assinatura.p12', AssinaEmail_CertificadoPwd=?, "
         "AssinaEmail_Algoritmo=2",
         {Variant(*util::cifraTexto(Variant(std::string("cert-pw"))))});
    {
        db::Recordset rs = conn.openRecordset("Select * From ParamGeral", {}, db::CursorType::Updatable);
        rs.field("AssinaEmail_Certificado").setBytes(readFile(pki / "c.p12"));
        rs.update();
    }
    // The send gets a temporary folder of its own, so that what other test
    // processes leave in the shared one cannot be taken for ours.
    const fs::path tmp = folder / "tmp";
    fs::create_directories(tmp);
    const auto tmpBefore = fs::last_write_time(tmp) - std::chrono::hours(1);
    fs::last_write_time(tmp, tmpBefore); // any entry made there moves it on
    {
        const char* had = std::getenv("TMPDIR");
        const std::string saved = had ? had : "";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        send("cliente@exemplo.pt", "", "");
        if (had) ::setenv("TMPDIR", saved.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(fs::exists(sink.message(1))) << lastLogEntry();
    EXPECT_EQ(run("openssl smime -verify -in " + sink.message(1).string() + " -CAfile " + (pki / "c.pem").string() +
                  " -out " + (folder / "verified.eml").string()),
              0);
    const std::string verified = parts(folder / "verified.eml");
    EXPECT_NE(verified.find("File:FT_00000012_2024.pdf"), std::string::npos)
        << verified << readFile(folder / "verified.eml").substr(0, 400);
    EXPECT_TRUE(readFile(folder / "parts.txt.pdf") == pdfBytes) << "the attachment differs from the file";
    // The certificate went through the temporary folder (the folder changed)
    // and nothing of it is left there.
    EXPECT_NE(fs::last_write_time(tmp), tmpBefore) << "the certificate did not go through the temporary folder";
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

TEST_F(SendByEmail, FailuresAreRecordedWithoutSecrets) {
    struct Case {
        const char* what;
        std::string server;
        std::string to;
        std::string expect;
    };
    SmtpSink sink(folder / "smtp");
    ASSERT_GT(sink.port(), 0);
    const std::string live = "127.0.0.1:" + std::to_string(sink.port());
    const std::vector<Case> cases = {
        {"no server", "", "a@b.pt", "servidor de SMTP"},
        {"no recipient", live, "", "no recipient"},
        {"a header broken into two", live, "a@b.pt\r\nBcc: x@y.pt", "line break"},
        {"nobody listening", "127.0.0.1:1", "a@b.pt", "not sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        account(c.server, 1);
        send(c.to, "", "");
        const std::string entry = lastLogEntry();
        EXPECT_NE(entry.find(c.expect), std::string::npos) << entry;
        EXPECT_EQ(entry.find("segredo-smtp"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(sink.message(1)));

    // A file that is not there is not sent, and that is recorded too.
    account(live, 1);
    fs::remove(pdf);
    send("a@b.pt", "", "");
    EXPECT_NE(lastLogEntry().find("cannot be read"), std::string::npos) << lastLogEntry();
    EXPECT_FALSE(fs::exists(sink.message(1)));
}

// What a reader makes of a received message (Python's mail parser with its
// current policy, which decodes encoded words and RFC 2231 names): one
// "Name:value" line per header asked for, then "File:" and the file's name.
std::string readerView(const fs::path& eml, const fs::path& work) {
    const fs::path script = work / "reader.py", out = work / "reader.txt";
    std::ofstream(script) << "import email, email.policy, sys\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                             "o = open(sys.argv[2], 'w', encoding='utf-8')\n"
                             "for h in ('To', 'Cc', 'Bcc', 'Subject'):\n"
                             "    o.write(h + ':' + str(m[h]) + '\\n')\n"
                             "o.write('Date:' + str(m['Date'] is not None and m['Date'].datetime is not None) + '\\n')\n"
                             "o.write('Message-ID:' + str(m['Message-ID'] is not None and '@' in m['Message-ID']) + '\\n')\n"
                             "for p in m.walk():\n"
                             "    if p.get_filename(): o.write('File:' + p.get_filename() + '\\n')\n";
    fs::remove(out);
    run("/usr/bin/python3 " + script.string() + " " + eml.string() + " " + out.string());
    return readFile(out);
}

// The header block of a raw message: what comes before the first empty line.
std::string headerBlock(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n") + 2); }

// Hostile recipients, subjects and file names: what the SMTP server receives
// is only ever the addresses as envelope recipients, and headers of 7-bit
// lines no longer than RFC 5322 allows that a reader decodes back to the
// texts given; whatever is not an address is refused by name, and nothing is
// sent. The server answers a recipient that comes with ESMTP parameters with
// 555, so a parameter let through would show as a message not received (and
// a refusal that is the server's, not the library's naming the text).
TEST_F(SendByEmail, HostileTextsReachTheServerOnlyAsAddressesAndEncodedHeaders) {
    SmtpSink sink(folder / "smtp");
    ASSERT_GT(sink.port(), 0);
    account(sink.address(), 1);
    std::string longSubject;
    while (longSubject.size() < 1000) longSubject += "Fatura de março nº 12 — cliente José Conceição; ";
    longSubject += "fim";
    const std::string longWord(1000, 'x');
    struct Case {
        const char* what;
        std::string to, cc, bcc, subject, file;
        std::string envelope; // recipients, one a line; empty: refused
        std::string view;     // lines the reader must see (sent), or the refusal's words
        std::size_t headerLine = 78; // the longest header line allowed
    };
    const std::string pdfName = pdf.string();
    const std::vector<Case> cases = {
        {"ESMTP parameters after an address", "<victim@x.pt> NOTIFY=NEVER ORCPT=rfc822;victim@x.pt", "", "",
         "Fatura", pdfName, "", "\"<victim@x.pt> NOTIFY=NEVER ORCPT=rfc822\""},
        {"parameters inside the brackets", "<victim@x.pt NOTIFY=NEVER>", "", "", "Fatura", pdfName, "",
         "\"<victim@x.pt NOTIFY=NEVER>\""},
        {"a closing bracket and a parameter", "victim@x.pt> SIZE=1", "", "", "Fatura", pdfName, "",
         "\"victim@x.pt> SIZE=1\""},
        {"parameters in Bcc", "a@b.pt", "", "c@d.pt NOTIFY=SUCCESS", "Fatura", pdfName, "",
         "Bcc: \"c@d.pt NOTIFY=SUCCESS\""},
        {"a second command after a line break", "a@b.pt\r\nRCPT TO:<evil@x.pt>", "", "", "Fatura", pdfName, "",
         "line break"},
        {"a header after a line break in Cc", "a@b.pt", "c@d.pt\nBcc: evil@x.pt", "", "Fatura", pdfName, "",
         "line break"},
        {"a header after a line break in the subject", "a@b.pt", "", "", "Fatura\r\nBcc: evil@x.pt", pdfName, "",
         "line break"},
        {"a bare line feed in the subject", "a@b.pt", "", "", "Fatura\n.\r\nMAIL FROM:<x@y.pt>", pdfName, "",
         "line break"},
        {"a name that is no address", "José Silva", "", "", "Fatura", pdfName, "", "\"José Silva\""},
        {"a group", "clientes: a@b.pt, c@d.pt;", "", "", "Fatura", pdfName, "", "\"clientes: a@b.pt\""},
        {"8-bit text before @", "josé@exemplo.pt", "", "", "Fatura", pdfName, "", "not ASCII"},
        {"a display name with 8-bit text", "José Silva <jose@b.pt>", "", "", "Fatura", pdfName,
         "jose@b.pt\n", "To:José Silva <jose@b.pt>\n"},
        {"a quoted name holding brackets and parameters", "\"<victim@x.pt> NOTIFY=NEVER\" <ok@b.pt>", "", "",
         "Fatura", pdfName, "ok@b.pt\n", "To:\"<victim@x.pt> NOTIFY=NEVER\" <ok@b.pt>\n"},
        {"names with commas, lists with both separators", "\"Silva, José\" <j@b.pt>; ana@c.pt",
         "Contabilidade <conta@c.pt>, gerente@c.pt", "arquivo@empresa.pt", "Fatura", pdfName,
         "j@b.pt\nana@c.pt\nconta@c.pt\ngerente@c.pt\narquivo@empresa.pt\n",
         "To:\"Silva, José\" <j@b.pt>, ana@c.pt\nCc:Contabilidade <conta@c.pt>, gerente@c.pt\nBcc:None\n"},
        {"a domain outside ASCII", "cliente@conceição.pt", "", "", "Fatura", pdfName,
         "cliente@xn--conceio-2wa9a.pt\n", "File:FT_00000012_2024.pdf\n"},
        {"a subject of 8-bit text", "a@b.pt", "", "", "Orçamento nº 5 — 1.234,56 €", pdfName, "a@b.pt\n",
         "Subject:Orçamento nº 5 — 1.234,56 €\n"},
        {"a subject of 1,000 characters", "a@b.pt", "", "", longSubject, pdfName, "a@b.pt\n",
         "Subject:" + longSubject + "\n"},
        // No blank to fold at: GMime splits the word into encoded words,
        // whose lines stay far within RFC 5322's 998 bytes.
        {"a subject of one 1,000-character word", "a@b.pt", "", "", longWord, pdfName, "a@b.pt\n",
         "Subject:" + longWord + "\n", 998},
        {"a file name with quotes and brackets", "a@b.pt", "", "", "Fatura",
         (folder / "saida" / "Fatura \"março\" <FT 12>; name=x.pdf").string(), "a@b.pt\n",
         "File:Fatura \"março\" <FT 12>; name=x.pdf\n"},
        {"a file name with a line break", "a@b.pt", "", "", "Fatura",
         (folder / "saida" / "FT 12\r\nBcc: evil@x.pt.pdf").string(), "a@b.pt\n",
         "File:FT 12__Bcc: evil@x.pt.pdf\n"},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file != pdfName) std::ofstream(c.file, std::ios::binary) << pdfBytes;
        const int before = sink.count();
        send(c.to, c.cc, c.bcc, c.subject, "Segue.", c.file);
        if (c.envelope.empty()) {
            EXPECT_EQ(sink.count(), before) << "a refused message was sent";
            EXPECT_NE(lastLogEntry().find(c.view), std::string::npos) << lastLogEntry();
            continue;
        }
        ASSERT_EQ(sink.count(), before + 1) << lastLogEntry();
        ++sent;
        EXPECT_EQ(sink.envelope(sink.count()), "faturas@empresa.pt\n" + c.envelope);
        const std::string raw = readFile(sink.message(sink.count()));
        const std::string headers = headerBlock(raw);
        // Every line ends in CRLF and keeps within 998 bytes (the headers'
        // within 78); headers are 7-bit, and only those written are there.
        std::size_t from = 0;
        while (from < raw.size()) {
            const std::size_t end = raw.find("\r\n", from);
            ASSERT_NE(end, std::string::npos) << "a line without CRLF";
            const std::string line = raw.substr(from, end - from);
            EXPECT_EQ(line.find('\n'), std::string::npos) << "a bare line feed";
            EXPECT_LE(line.size(), from < headers.size() ? c.headerLine : 998u) << line.substr(0, 100);
            from = end + 2;
        }
        for (unsigned char ch : headers) EXPECT_LT(ch, 0x80);
        EXPECT_EQ(headers.find("\nBcc"), std::string::npos);
        EXPECT_EQ(headers.find("NOTIFY=NEVER\r\n"), std::string::npos);
        const std::string view = readerView(sink.message(sink.count()), folder.path());
        EXPECT_NE(view.find(c.view), std::string::npos) << view;
        EXPECT_NE(view.find("Date:True\nMessage-ID:True\n"), std::string::npos) << view;
    }
    EXPECT_EQ(sent, 9);
}

// Files come only from the attachment folders: any other path, a link or a
// ".." out of them, and the settings file under any name are refused, and
// nothing is sent.
TEST_F(SendByEmail, OnlyFilesOfTheAttachmentFoldersAreSent) {
    SmtpSink sink(folder / "smtp");
    ASSERT_GT(sink.port(), 0);
    account(sink.address(), 1);
    const fs::path out = folder / "saida";
    const fs::path other = folder / "outros";
    fs::create_directories(other);
    std::ofstream(other / "privado.pdf") << "%PDF-1.4 segredo";
    fs::create_symlink(other / "privado.pdf", out / "ligacao.pdf");
    fs::create_symlink(other, out / "pasta-ligada");
    ASSERT_EQ(::mkfifo((out / "fila.pdf").c_str(), 0600), 0);
    const std::string settingsFolder = fs::path(settings->path()).parent_path().string();
    const std::string base = "[mail]\nAttachmentFolders=" + out.string() + "\n";

    struct Case {
        const char* what;
        std::string settings; // "[mail]..." and "[paths]..." lines
        std::string file;
        std::string refusal;  // empty: sent
    };
    const std::vector<Case> cases = {
        {"a file of the folder", base, pdf.string(), ""},
        {"a file of another folder", base, (other / "privado.pdf").string(), "outside the folders"},
        {"\"..\" out of the folder", base, (out / ".." / "outros" / "privado.pdf").string(), "outside the folders"},
        {"a link out of the folder", base, (out / "ligacao.pdf").string(), "outside the folders"},
        {"a linked folder", base, (out / "pasta-ligada" / "privado.pdf").string(), "outside the folders"},
        {"a relative path", base, "FT_00000012_2024.pdf", "full path"},
        {"a pipe", base, (out / "fila.pdf").string(), "not a regular file"},
        {"a file over the attachment cap", base + "AttachmentMaxBytes=10\n", pdf.string(),
         "larger than mail may send"},
        {"a missing file", base, (out / "nada.pdf").string(), "cannot be read"},
        {"the settings file through a link", base, (out / "definicoes.pdf").string(), "outside the folders"},
        {"the settings file in a named folder", base.substr(0, base.size() - 1) + ";" + settingsFolder + "\n",
         "<settings>", "settings file"},
        {"the settings file linked inside the folders", base.substr(0, base.size() - 1) + ";" + settingsFolder + "\n",
         (out / "definicoes.pdf").string(), "settings file"},
        {"no folder exists", "[mail]\nAttachmentFolders=" + (folder / "nenhuma").string() + "\n", pdf.string(),
         "No folder"},
        {"by default the PDF folder", "[paths]\npdf=" + out.string() + "\n", pdf.string(), ""},
        {"by default no other folder", "[paths]\npdf=" + out.string() + "\n", (other / "privado.pdf").string(),
         "outside the folders"},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useSettings(c.settings);
        // A link to the settings file in force.
        fs::remove(out / "definicoes.pdf");
        fs::create_symlink(settings->path(), out / "definicoes.pdf");
        const int before = sink.count();
        send("cliente@exemplo.pt", "", "", "Fatura", "Segue.", c.file == "<settings>" ? settings->path() : c.file);
        if (c.refusal.empty()) {
            ++sent;
            EXPECT_EQ(sink.count(), before + 1) << lastLogEntry();
        } else {
            EXPECT_EQ(sink.count(), before) << "a refused file was sent";
            EXPECT_NE(lastLogEntry().find(c.refusal), std::string::npos) << lastLogEntry();
        }
    }
    EXPECT_EQ(sent, 2);
    for (int n = 1; n <= sink.count(); ++n)
        EXPECT_EQ(readFile(sink.message(n)).find("ChaveCifraCSSL"), std::string::npos);

    // The library's own print jobs may be mailed from their folder.
    useSettings("");
    const fs::path job = fs::path(output::PastaTemporariaImpressao()) / "FT_1_2024_FAT01.pdf";
    std::ofstream(job, std::ios::binary) << pdfBytes;
    send("cliente@exemplo.pt", "", "", "Fatura", "Segue.", job.string());
    fs::remove_all(job.parent_path());
    EXPECT_EQ(sink.count(), sent + 1) << lastLogEntry();
}

// The command line's `secret`, its value given on standard input: exit
// status and standard output.
std::pair<int, std::string> secretCommand(const fs::path& work, const std::string& args, const std::string& value) {
    const fs::path in = work / "secret.in", out = work / "secret.out";
    std::ofstream(in, std::ios::binary) << value;
    const int status = std::system((wcv::testing::bounded("'" + std::string(WCORVELIN_CLI_PATH)) + "' secret " + args +
                                    " <'" + in.string() + "' >'" + out.string() + "' 2>/dev/null")
                                       .c_str());
    wcv::testing::failIfStuck(status, "wcorvelin secret " + args);
    fs::remove(in);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out)};
}

// Secrets put in place with `wcorvelin secret` are read back by the send:
// the SMTP password logs in to a server that asks for it (and a wrong one
// does not), and the mail-signing certificate opens with its password.
TEST_F(SendByEmail, SecretsStoredByTheCommandLineAreReadBackBySending) {
    const std::string smtpPassword = "Pässwörd do SMTP: 'x' \"y\" ; _/O?\\";
    host::LocalSmtpSink sink(folder / "smtp");
    sink.requireAccount("faturas", smtpPassword);
    ASSERT_TRUE(sink.start()) << sink.problem();
    account(sink.address(), 1);
    exec("Update ParamGeral Set EMail_SMTPLogin='faturas'");

    // Printed, then stored as an administrator would with the database's own
    // tools (here through a bound value).
    const auto [status, printed] = secretCommand(folder.path(), "", smtpPassword + "\n");
    ASSERT_EQ(status, 0);
    ASSERT_EQ(printed.rfind("v1:", 0), 0u) << printed;
    ASSERT_EQ(printed.back(), '\n');
    EXPECT_EQ(printed.find(smtpPassword), std::string::npos);
    exec("Update ParamGeral Set EMail_SMTPPassword=?", {Variant(printed.substr(0, printed.size() - 1))});
    send("cliente@exemplo.pt", "", "");
    EXPECT_EQ(sink.count(), 1) << lastLogEntry();

    // Another password is refused by the server: the sink really checks it.
    exec("Update ParamGeral Set EMail_SMTPPassword=?", {Variant(*util::cifraTexto(Variant(std::string("outra"))))});
    send("cliente@exemplo.pt", "", "");
    EXPECT_EQ(sink.count(), 1);
    EXPECT_NE(lastLogEntry().find("not sent"), std::string::npos) << lastLogEntry();

    // Stored by the command itself into the column.
    const auto [stored, said] = secretCommand(folder.path(),
                                              "--column EMail_SMTPPassword --server '" + server() +
                                                  "' --database '" + db() + "'",
                                              smtpPassword);
    ASSERT_EQ(stored, 0) << said;
    EXPECT_EQ(said.find(smtpPassword), std::string::npos);
    send("cliente@exemplo.pt", "", "");
    EXPECT_EQ(sink.count(), 2) << lastLogEntry();

    // The mail-signing certificate's password, stored by the command.
    const std::string certPassword = "Certificado «2024» _/O?";
    const fs::path pki = folder / "pki";
    fs::create_directories(pki);
    std::ofstream(pki / "pw") << certPassword;
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=faturas@empresa.pt"
                  " -addext subjectAltName=email:faturas@empresa.pt -keyout " + (pki / "k.pem").string() +
                  " -out " + (pki / "c.pem").string()),
              0);
    ASSERT_EQ(run("openssl pkcs12 -export -inkey " + (pki / "k.pem").string() + " -in " + (pki / "c.pem").string() +
                  " -passout file:" + (pki / "pw").string() + " -out " + (pki / "c.p12").string()),
              0);
    exec("Update ParamGeral Set EMail_VersaoEnvio=2, AssinaEmail_CertificadoNome='assinatura.p12'");
    {
        db::Recordset rs = conn.openRecordset("Select * From ParamGeral", {}, db::CursorType::Updatable);
        rs.field("AssinaEmail_Certificado").setBytes(readFile(pki / "c.p12"));
        rs.update();
    }
    const auto [certStored, certSaid] = secretCommand(folder.path(),
                                                      "--column AssinaEmail_CertificadoPwd --server '" + server() +
                                                          "' --database '" + db() + "'",
                                                      certPassword + "\n");
    ASSERT_EQ(certStored, 0) << certSaid;
    send("cliente@exemplo.pt", "", "");
    ASSERT_EQ(sink.count(), 3) << lastLogEntry();
    EXPECT_EQ(run("openssl smime -verify -in " + sink.message(3).string() + " -CAfile " + (pki / "c.pem").string() +
                  " -out " + (folder / "verified.eml").string()),
              0);
}

TEST_F(SendByEmail, APasswordThatCannotBeDecipheredIsNotSentEmpty) {
    SmtpSink sink(folder / "smtp");
    account("127.0.0.1:" + std::to_string(sink.port()), 1);
    exec("Update ParamGeral Set EMail_SMTPPassword='v1:not-a-valid-text'");
    send("a@b.pt", "", "");
    EXPECT_FALSE(fs::exists(sink.message(1)));
    EXPECT_NE(lastLogEntry().find("decifrada"), std::string::npos) << lastLogEntry();
}

} // namespace
