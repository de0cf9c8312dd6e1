// The command line's `init` makes a company database on which a call sets
// itself up, and its `demo` shows a set-up that succeeds and one that answers
// -100.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/session.hpp"
#include "platform/signing/test_key.hpp"
#include "util/scoped_settings.hpp"
#include "support/bounded_command.hpp"

namespace {

std::string run(const std::string& args, int& exitCode, const std::string& tmpDir = "") {
    std::string cmd = (tmpDir.empty() ? std::string() : "TMPDIR='" + tmpDir + "' ") +
                      wcv::testing::bounded(std::string(WCORVELIN_CLI_PATH)) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 512> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    int status = p ? ::pclose(p) : -1;
    wcv::testing::failIfStuck(status, "wcorvelin " + args);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace

TEST(CommandLine, InitMakesADatabaseTheSetUpAccepts) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wcvinitXXXXXX").string();
    std::filesystem::path folder = mkdtemp(tmpl.data());
    // The installation's keys, which a company that signs and prints needs.
    wcv::test::ScopedSettings keys(wcv::testing::testKey().settingsText +
                                   "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
    ASSERT_TRUE(keys.made());
    int rc = -1;
    std::string out = run("init --server sqlite:" + folder.string() + " --database GESTAO2024", rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(wcv::frame::IniciaSessao("sqlite:" + folder.string(), "", "", "GESTAO2024"));
    out = run("init --server sqlite:" + folder.string() + " --database GESTAO2024", rc);
    EXPECT_NE(rc, 0) << out; // never over an existing database
    out = run("init --server sqlsrv01 --database GESTAO2024", rc);
    EXPECT_NE(rc, 0) << out;
    std::filesystem::remove_all(folder);
}

TEST(CommandLine, DemoShowsASetUpThatWorksAndOneThatAnswersMinus100) {
    int rc = -1;
    // The demo keeps its PDF folder after it ends: it goes to a temporary
    // folder of this test, removed afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "wcvdemotestXXXXXX").string();
    const std::filesystem::path tmp = mkdtemp(tmpl.data());
    std::string out = run("demo", rc, tmp.string());
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("call set-up on DEMO: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("error -100: " + std::string(wcv::frame::kSetUpFailureMessage)), std::string::npos) << out;
}
