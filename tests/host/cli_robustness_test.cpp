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
#include "wcorvelin/wcorvelin.h"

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
    std::string cmd = "env -u WCORVELIN_PASSWORD -u WCORVELIN_CONFIG " + env + " '" + std::string(WCORVELIN_CLI_PATH) +
                      "' " + args + " </dev/null " + (redirect.empty() ? ">'" + out.string() + "'" : redirect) +
                      " 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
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
    ASSERT_EQ(cli(tmp, "init --server sqlite:" + tmp.path.string() + " --database DEMO").exitCode, 0);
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
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Erro ao ler a configura"), std::string::npos) << r.out; // the result keeps its text
    EXPECT_NE(r.err.find("the call set-up failed: the company database cannot be opened"), std::string::npos) << r.err;
}

TEST(CliRobustness, SettingsFileThatCannotBeReadIsAnError) {
    TempFolder tmp;
    const fs::path pipe = tmp.path / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& named : {tmp.path / "missing.conf", tmp.path, pipe}) {
        SCOPED_TRACE(named.string());
        CliResult r = cli(tmp, "call --server sqlite:" + tmp.path.string() + " --database X Iva.getAllTaxes",
                    "WCORVELIN_CONFIG='" + named.string() + "'");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(named.string()), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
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
    EXPECT_EQ(again.exitCode, 2) << again.out << again.err;
    EXPECT_NE(again.err.find("already run"), std::string::npos) << again.err;
    // Half a connection is refused.
    EXPECT_EQ(cli(tmp, "demo --server " + server).exitCode, 2);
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
