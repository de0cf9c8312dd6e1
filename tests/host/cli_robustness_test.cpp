// The command-line host and the C entry under hostile input and environment:
// clear errors and non-zero exits, never a crash or a silent success.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "library/company_database.hpp"
#include "host/commands.hpp"
#include "platform/db/db.hpp"
#include "platform/db/db_fixture.hpp"
#include "platform/signing/test_key.hpp"
#include "wcorvelin/wcorvelin.h"
#include "support/bounded_command.hpp"

namespace {

namespace fs = std::filesystem;
using wcv::db::testing::TempFolder;

struct CliResult {
    int exitCode = -1;
    bool signaled = false;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the host through the shell: `redirect` replaces the capture of
// standard output when given (for example "> /dev/full").
CliResult cli(const TempFolder& tmp, const std::string& args, const std::string& env = "", const std::string& redirect = "") {
    const fs::path out = tmp.path / "out.txt", err = tmp.path / "err.txt";
    std::string cmd = wcv::testing::bounded("env -u WCORVELIN_PASSWORD -u WCORVELIN_CONFIG ") + env + " '" + std::string(WCORVELIN_CLI_PATH) +
                      "' " + args + " </dev/null " + (redirect.empty() ? ">'" + out.string() + "'" : redirect) +
                      " 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    wcv::testing::failIfStuck(status, "wcorvelin " + args);
    CliResult r;
    r.signaled = WIFSIGNALED(status);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

std::string call(const std::string& request) {
    char* a = wcorvelin_call(request.c_str());
    std::string s = a ? a : "";
    wcorvelin_free(a);
    return s;
}

TEST(CliRobustness, FailedElementAnywhereInAListFails) {
    using wcv::host::firstFailure;
    EXPECT_FALSE(firstFailure(R"([{"int_Error":false},{"int_Error":false}])"));
    auto last = firstFailure(R"([{"int_Error":false},{"int_Error":true,"int_ErrorCode":-7,"int_ErrorDesc":"x"}])");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, -7);
    EXPECT_TRUE(firstFailure(R"({"Items":[{"int_Error":false},{"int_Error":true}]})"));
    EXPECT_TRUE(firstFailure(R"({"int_Error":true,"int_ErrorCode":-100})"));
    EXPECT_FALSE(firstFailure(R"("text")"));
}

TEST(CliRobustness, OutputThatCannotBeWrittenIsAnError) {
    TempFolder tmp;
    // The company `init` makes (init itself wants the installation's keys).
    wcv::db::createCompanyDatabase(tmp.path.string(), "DEMO", false, true, true);
    const std::string args = "call --server sqlite:" + tmp.path.string() + " --database DEMO Iva.getAllTaxes";
    CliResult ok = cli(tmp, args);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    CliResult full = cli(tmp, args, "", "> /dev/full");
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("could not be written"), std::string::npos) << full.err;
    CliResult closed = cli(tmp, args, "", ">&-");
    EXPECT_EQ(closed.exitCode, 1) << closed.err;
    EXPECT_NE(closed.err.find("standard output is closed"), std::string::npos) << closed.err;
}

TEST(CliRobustness, SetUpFailureSaysWhy) {
    TempFolder tmp;
    CliResult r = cli(tmp, "call --server sqlite:" + tmp.path.string() + " --database NONE Iva.getAllTaxes");
    EXPECT_EQ(r.exitCode, wcv::host::ExitCannotConnect);
    EXPECT_NE(r.out.find("Erro ao ler a configura"), std::string::npos) << r.out; // the result keeps its text
    EXPECT_NE(r.err.find("the call set-up failed: the company database cannot be opened"), std::string::npos) << r.err;
    // The file that was looked for is named.
    EXPECT_NE(r.err.find((tmp.path / "NONE.sqlite").string() + " does not exist"), std::string::npos) << r.err;
}

// Each exit status says one thing: done, refused, wrong use, no connection.
// A text answer that the method gives for a failure is a refusal too.
TEST(CliRobustness, ExitStatusesTellWhatHappened) {
    using namespace wcv::host;
    TempFolder tmp;
    const std::string server = "sqlite:" + tmp.path.string();
    // The company `init` makes (init itself wants the installation's keys).
    wcv::db::createCompanyDatabase(tmp.path.string(), "DEMO", false, true, true);
    const std::string on = "call --server " + server + " --database DEMO ";
    struct Case {
        std::string args;
        int status;
        const char* says; // in standard error ("" when nothing need be said)
    } cases[] = {
        {on + "Iva.getTaxByCodigo '[\"01\"]'", ExitDone, ""},
        {on + "Iva.getTaxByCodigo '[\"ZZ\"]'", ExitRefused, "failed: error"},
        {on + "Produtos.Items_Delete '[\"NO-SUCH-ITEM\"]'", ExitRefused, "401Produto n"},
        {on + "WCorvelinService.Produtos.Items_Delete '[\"NO-SUCH-ITEM\"]'", ExitRefused, "401Produto n"},
        {on + "Produtos.Items_GetPic '[\"NO-SUCH-ITEM\"]'", ExitRefused, "answered an empty text"},
        {on + "Produtos.Items_UpdatePic '[\"NO-SUCH-ITEM\", \"/no/such/picture.jpg\"]'", ExitRefused, "failed"},
        // Too many arguments: counted as the caller gave them.
        {on + "Iva.getTaxByCodigo '[\"01\", 2, 3]'", ExitUsage,
         "Iva.getTaxByCodigo takes 1 argument of its own after the four connection strings (Codigo), 3 given"},
        {on + "Iva.getTaxByCodigo '[]'", ExitUsage, "not optional"},
        {on + "Iva.getTaxByCodigo '[{\"a\": 1}]'", ExitUsage, "argument Codigo"},
        {on + "NoSuchClass.Method '[]'", ExitUsage, "Unknown class"},
        {on + "Iva.noSuchMethod '[]'", ExitUsage, "has no method"},
        {"call --server " + server + " --database ABSENT Iva.getTaxByCodigo '[\"01\"]'", ExitCannotConnect,
         "ABSENT.sqlite does not exist"},
        {"call --server " + server + " --database ABSENT Produtos.Items_Delete '[\"X\"]'", ExitCannotConnect,
         "ABSENT.sqlite does not exist"},
        {"call --server " + server + " Iva.getTaxByCodigo '[\"01\"]'", ExitUsage, "--database"},
        {"no-such-command", ExitUsage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliResult r = cli(tmp, c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(CliRobustness, TextAnswersOfFailure) {
    using wcv::host::failureText;
    TempFolder tmp;
    const fs::path file = tmp.path / "picture.jpg";
    std::ofstream(file) << "x";
    struct Case {
        const char* method;
        std::string text;
        bool failure;
    } cases[] = {
        {"Items_Delete", "ok", false},
        {"items_delete", "401Produto não encontrado!", true},
        {"Items_Delete", "422Produto com Movimento. Não pode Eliminar.", true},
        {"Items_UpdatePic", "ok", false},
        {"Items_UpdatePic", "Erro ao ler a configuração do serviço.", true},
        {"Items_UpdatePic", "", true},
        {"Items_GetPic", file.string(), false},
        {"Items_GetPic", "", true},
        {"Items_GetPic", "Erro ao ler a configuração do serviço.", true},
        {"CreatePDF", "", true},
        {"OrderCreatePDF", (tmp.path / "absent.pdf").string(), true},
        {"CreatePDF", file.string(), false},
        {"getTaxByName", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(failureText(c.method, c.text), c.failure) << c.method << " " << c.text;
}

TEST(CliRobustness, SettingsMessagesSayWhatToMend) {
    TempFolder tmp;
    const fs::path conf = tmp.path / "wcorvelin.conf";
    // Keys in a file other users can read: refused, and the fix is told.
    std::ofstream(conf) << wcv::testing::testKey().settingsText << "[keys]\nChaveCifraGeral=Chave-Geral-Secreta\n";
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    const std::string env = "WCORVELIN_CONFIG='" + conf.string() + "'";
    CliResult init = cli(tmp, "init --server sqlite:" + tmp.path.string() + " --database DEMO", env);
    EXPECT_NE(init.err.find("can be read by other users"), std::string::npos) << init.err;
    EXPECT_NE(init.err.find("chmod 600 " + conf.string()), std::string::npos) << init.err;
    // The keys are there, only refused: none is asked for, and the fix is told once.
    EXPECT_EQ(init.err.find("[signing] Modulus"), std::string::npos) << init.err;
    EXPECT_EQ(init.err.find("chmod 600"), init.err.rfind("chmod 600")) << init.err;
    EXPECT_EQ(init.err.find("Chave-Geral-Secreta"), std::string::npos) << init.err;
    EXPECT_NE(init.exitCode, 0);
    EXPECT_FALSE(fs::exists(tmp.path / "DEMO.sqlite"));
    // Made private, the keys are taken and nothing is said of them.
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
    CliResult again = cli(tmp, "init --server sqlite:" + tmp.path.string() + " --database DEMO2", env);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("chmod"), std::string::npos) << again.err;

    // A line that is no setting is told by its number, without its text.
    std::ofstream(conf, std::ios::trunc) << "[keys]\nChaveCifraGeral Chave-Geral-Secreta\n";
    CliResult bad = cli(tmp, "call --server sqlite:" + tmp.path.string() + " --database DEMO Iva.getAllTaxes", env);
    EXPECT_NE(bad.err.find("settings file " + conf.string() + ", line 2 "), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("Chave-Geral-Secreta"), std::string::npos) << bad.err;
}

TEST(CliRobustness, SettingsFileThatCannotBeReadIsAnError) {
    TempFolder tmp;
    const fs::path pipe = tmp.path / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& named : {tmp.path / "missing.conf", tmp.path, pipe}) {
        SCOPED_TRACE(named.string());
        CliResult r = cli(tmp, "call --server sqlite:" + tmp.path.string() + " --database X Iva.getAllTaxes",
                    "WCORVELIN_CONFIG='" + named.string() + "'");
        EXPECT_EQ(r.exitCode, wcv::host::ExitSettings);
        EXPECT_NE(r.err.find(named.string()), std::string::npos) << r.err;
        // What to do is named.
        EXPECT_NE(r.err.find("wcorvelin settings new"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// `settings new` makes a private file, and its folder, that init takes as it
// stands and every setting of which is read without a word; never over a
// file that is there.
TEST(CliRobustness, SettingsNewMakesAPrivateFileInitTakes) {
    TempFolder tmp;
    const fs::path conf = tmp.path / "a" / "b" / "wcorvelin.conf";
    CliResult made = cli(tmp, "settings new '" + conf.string() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("export WCORVELIN_CONFIG=" + conf.string()), std::string::npos) << made.out;
    EXPECT_EQ(fs::status(conf).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(tmp.path / "a").permissions(), fs::perms::owner_all);
    const std::string text = slurp(conf);
    for (const char* key : {"\nChaveCifraGeral=", "\nChaveCifraCSSL=", "\nModulus=", "\nD=", "\nMaxRequestBytes=16777216"})
        EXPECT_NE(text.find(key), std::string::npos) << key;

    const std::string env = "WCORVELIN_CONFIG='" + conf.string() + "'";
    CliResult init = cli(tmp, "init --server sqlite:" + tmp.path.string() + " --database DEMO", env);
    EXPECT_EQ(init.exitCode, 0) << init.err;
    EXPECT_TRUE(init.err.empty()) << init.err; // no line of it told, no value refused

    CliResult again = cli(tmp, "settings new '" + conf.string() + "'");
    EXPECT_EQ(again.exitCode, wcv::host::ExitRefused);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(slurp(conf), text);
}

// Settings that cannot be used stop the command with their own status and say
// what to do: a value of the wrong form by its key and line, a missing file
// with the way to make one.
TEST(CliRobustness, UnusableSettingsHaveTheirOwnStatus) {
    TempFolder tmp;
    const fs::path conf = tmp.path / "wcorvelin.conf";
    std::ofstream(conf) << "[limits]\nMaxRequestBytes=abc\n[portal]\nAllowFirstPassword=yes\n";
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
    const std::string args = "call --server sqlite:" + tmp.path.string() + " --database X Iva.getAllTaxes";
    CliResult bad = cli(tmp, args, "WCORVELIN_CONFIG='" + conf.string() + "'");
    EXPECT_EQ(bad.exitCode, wcv::host::ExitSettings);
    EXPECT_NE(bad.err.find("line 2: [limits] MaxRequestBytes=abc is not a whole number above 0"), std::string::npos)
        << bad.err;
    EXPECT_NE(bad.err.find("line 4: [portal] AllowFirstPassword=yes is not 0 or 1"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty()) << bad.out;

    // Without any settings file, init names the way to make one.
    std::error_code ec;
    if (!fs::exists("/etc/wcorvelin/wcorvelin.conf", ec)) {
        CliResult none = cli(tmp, "init --server sqlite:" + tmp.path.string() + " --database DEMO");
        EXPECT_EQ(none.exitCode, wcv::host::ExitRefused);
        EXPECT_NE(none.err.find("wcorvelin settings new"), std::string::npos) << none.err;
    }
}

// Every message of the command line begins with its name, the option
// parser's too; a name without its class, or under another class, is found
// where it is; arguments that are not JSON are told where they stop being so.
TEST(CliRobustness, MessagesArePrefixedAndSayWhere) {
    TempFolder tmp;
    const std::string on = "call --server sqlite:" + tmp.path.string() + " --database X ";
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"call --no-such-option", wcv::host::ExitUsage, "wcorvelin: "},
        {"init", wcv::host::ExitUsage, "wcorvelin: --server is required"},
        {"call Iva.getAllTaxes", wcv::host::ExitUsage, "wcorvelin: --server is required"},
        {"settings", wcv::host::ExitUsage, "wcorvelin: "},
        {on + "getTaxByCodigo '[\"01\"]'", wcv::host::ExitUsage, "did you mean Iva.getTaxByCodigo"},
        {on + "Clientes.getTaxByCodigo '[\"01\"]'", wcv::host::ExitUsage, "did you mean Iva.getTaxByCodigo"},
        {on + "Docs.getAllTaxes '[]'", wcv::host::ExitUsage, "Iva.getAllTaxes"},
        {on + "Iva.getTaxByCodigo '[\"01\", x]'", wcv::host::ExitUsage, "not valid JSON at byte 8 (line 1, column 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliResult r = cli(tmp, c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("wcorvelin", 0), 0u) << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Run with --help", 0) != 0) {
                EXPECT_EQ(line.rfind("wcorvelin", 0), 0u) << line;
            }
        }
    }
    // The C entry tells where too.
    const auto answer = nlohmann::json::parse(call("{\"call\": \"Iva.getAllTaxes\", \"args\": [1,]}"));
    EXPECT_NE(answer["error"].value("description", std::string()).find("not valid JSON at byte"), std::string::npos)
        << answer.dump();
}

TEST(CliRobustness, DemoWithoutATemporaryFolderSaysSo) {
    TempFolder tmp;
    CliResult r = cli(tmp, "demo", "TMPDIR='" + (tmp.path / "no-such-folder").string() + "'");
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
}

TEST(CliRobustness, DemoUsesTheDatabaseGivenAndGivesAVerdict) {
    TempFolder tmp;
    const std::string server = "sqlite:" + tmp.path.string();
    // The demo's PDF files stay after it: in the test's own folder.
    CliResult r = cli(tmp, "demo --server " + server + " --database MINE", "TMPDIR='" + tmp.path.string() + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(tmp.path / "MINE.sqlite"));
    EXPECT_NE(r.out.find((tmp.path / "MINE.sqlite").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(expected refusal)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NOT AS EXPECTED"), std::string::npos) << r.out;
    // The last line is the verdict.
    auto lastLine = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_NE(lastLine.find("steps did what they should"), std::string::npos) << lastLine;
    // The invoice and its receipt were printed into the folder it named.
    const auto named = r.out.find("PDF files go to ");
    ASSERT_NE(named, std::string::npos) << r.out;
    const std::string folder = r.out.substr(named + 16, r.out.find(' ', named + 16) - named - 16);
    EXPECT_EQ(fs::path(folder).parent_path(), tmp.path);
    for (const char* pdf : {"FA_00000001_", "RC_00000001_"}) {
        bool found = false;
        for (const auto& e : fs::directory_iterator(folder))
            found = found || e.path().filename().string().rfind(pdf, 0) == 0;
        EXPECT_TRUE(found) << pdf;
    }
    // A second run on the same database says it has run there already.
    CliResult again = cli(tmp, "demo --server " + server + " --database MINE", "TMPDIR='" + tmp.path.string() + "'");
    EXPECT_EQ(again.exitCode, wcv::host::ExitDemoRanBefore) << again.out << again.err;
    EXPECT_NE(again.err.find("already run"), std::string::npos) << again.err;
    // Half a connection is refused.
    EXPECT_EQ(cli(tmp, "demo --server " + server).exitCode, wcv::host::ExitUsage);
}

TEST(CEntry, NulInAnyTextIsRefused) {
    TempFolder tmp;
    wcv::db::createCompanyDatabase(tmp.path.string(), "DEMO");
    const std::string server = "sqlite:" + tmp.path.string();
    // Server, database and a method's own argument.
    for (const std::string& args : {"[\"" + server + "\\u0000/x\",\"\",\"\",\"DEMO\",\"01\"]",
                                    "[\"" + server + "\",\"\",\"\",\"DEMO\\u0000\",\"01\"]",
                                    "[\"" + server + "\",\"\",\"\",\"DEMO\",\"0\\u00001\"]"}) {
        SCOPED_TRACE(args);
        auto answer = nlohmann::json::parse(call("{\"call\":\"Iva.getTaxByCodigo\",\"args\":" + args + "}"));
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_NE(answer["error"].value("description", std::string()).find("NUL"), std::string::npos);
    }
    // An escaped backslash before "u0000" is no NUL.
    auto plain = nlohmann::json::parse(call(
        "{\"call\":\"Iva.getTaxByCodigo\",\"args\":[\"" + server + "\",\"\",\"\",\"DEMO\",\"\\\\u0000\"]}"));
    EXPECT_TRUE(plain.contains("result")) << plain.dump();
    // The connection layer refuses a NUL too, rather than cut the text.
    wcv::db::Connection conn;
    EXPECT_THROW(conn.open(server + std::string(1, '\0') + "/x", "", "", "DEMO"), wcv::db::DbError);
}

TEST(CEntry, RequestsAboveTheLimitAreRefusedUnparsed) {
    TempFolder tmp;
    const fs::path conf = tmp.path / "wcorvelin.conf";
    std::ofstream(conf) << "[limits]\nMaxRequestBytes=4096\n";
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
    const char* before = std::getenv("WCORVELIN_CONFIG");
    std::string saved = before ? before : "";
    setenv("WCORVELIN_CONFIG", conf.c_str(), 1);
    const std::string big = "{\"call\":\"Iva.getTaxByName\",\"args\":[\"" + std::string(5000, 'a') + "\"]}";
    auto answer = nlohmann::json::parse(call(big));
    const std::string small = call("{\"call\":\"Iva.getTaxByName\",\"args\":[\"a\"]}");
    if (before) setenv("WCORVELIN_CONFIG", saved.c_str(), 1);
    else unsetenv("WCORVELIN_CONFIG");
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_NE(answer["error"].value("description", std::string()).find("MaxRequestBytes"), std::string::npos);
    EXPECT_EQ(small.find("MaxRequestBytes"), std::string::npos) << small;
}

} // namespace
