// The order methods through `wcorvelin call`, and the demo's order steps with
// the installation's keys in place.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "orders_fixture.hpp"
#include "platform/signing/test_key.hpp"
#include "util/scoped_settings.hpp"
#include "support/temp_folder.hpp"
#include "support/bounded_command.hpp"

using namespace wcv;

namespace {

// Runs the built command-line program as a child process and checks the text it prints, for the
// order methods and for the demo. Both tests go through one helper, which sends stdout and stderr
// to a temporary file, waits for the command, reads the file back and removes it; the exit code
// returns through the reference argument. The method test points the program at the fixture's
// server and database. The demo test passes no connection and relies on settings that hold the
// signing key and the general key.
std::string runCli(const std::string& shellArgs, int& rc, bool prefixCli = true) {
    std::string outPath = wcv::testing::tempTemplate("wcv_orders_cli");
    // mkstemp writes the real name into outPath itself, so from here on the string names the file
    // the shell redirects into.
    const int fd = mkstemp(outPath.data());
    close(fd);
    // Without the prefix the caller supplies the whole command, which the demo test needs to put
    // env and TMPDIR ahead of the program.
    const std::string cmd =
        wcv::testing::bounded((prefixCli ? "'" + std::string(WCORVELIN_CLI_PATH) + "' " : std::string()) + shellArgs) + " >" +
        outPath + " 2>&1";
    const int status = std::system(cmd.c_str());
    wcv::testing::failIfStuck(status, shellArgs);
    // A shell ended by a signal has no exit code to read; -1 then keeps a check for 0 from
    // passing.
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream f(outPath);
    std::stringstream ss;
    ss << f.rdbuf();
    unlink(outPath.c_str());
    return ss.str();
}

class OrdersCli : public orders::fixture::OrdersDb {};

TEST_F(OrdersCli, CreateAndListByName) {
    int rc = -1;
    const std::string conn = "--server '" + server() + "' --database " + db() + " ";
    std::string out = runCli("call " + conn +
                                 "Docs.Order_Create_Update '[\"\", \"\", {\"Client\": {\"Code\": \"C1\", \"ClientName\": "
                                 "\"x\"}, \"Items\": [{\"Id\": \"P1\", \"Quantity\": 2}]}]'",
                             rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("\"OrderID\":\"0000000001\""), std::string::npos) << out;
    // Twelve empty arguments, the ones Orders_Get takes after server, login, password and
    // database; with nothing to filter on, the new order is listed.
    out = runCli("call " + conn + "Docs.Orders_Get '[\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]'",
                 rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("\"Id\":\"0000000001\""), std::string::npos) << out;
    // The refusal is checked by its text, not by rc; the reply echoes the requested state in lower
    // case, Cancelled becoming cancelled.
    out = runCli("call " + conn + "Docs.Order_ChangeState '[\"0000000001\", \"Cancelled\"]'", rc);
    EXPECT_NE(out.find("As operações permitidas são deleted e finalized"), std::string::npos) << out;
    EXPECT_NE(out.find("\"NewState\":\"cancelled\""), std::string::npos) << out;
}

TEST(OrdersDemo, FinalizesTheOrderWhenTheKeysAreThere) {
    test::ScopedSettings settings(wcv::testing::testKey().settingsText + "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
    int rc = -1;
    // The demo keeps its PDF folder after it ends: it goes to a temporary
    // folder of this test, removed afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "wcvdemotestXXXXXX").string();
    const std::filesystem::path tmp = mkdtemp(tmpl.data());
    const std::string out = runCli("env TMPDIR='" + tmp.string() + "' '" + std::string(WCORVELIN_CLI_PATH) + "' demo", rc, false);
    std::error_code ec;
    // Removed before the assertions, since a failed ASSERT_NE leaves the test at once; with the
    // error code a failed removal does not throw.
    std::filesystem::remove_all(tmp, ec);
    const auto at = out.find("Docs.Order_ChangeState (finalize into a working document): WENCOM ");
    ASSERT_NE(at, std::string::npos) << out;
    // If no newline follows, npos minus at is still longer than what remains, and substr stops at
    // the end of the text.
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find("ATCUD DEMOENC1-0000000001"), std::string::npos) << line;
    EXPECT_NE(line.find("Processado por Programa Certificado nº 9173/AT"), std::string::npos) << line;
    // Every order step did what it should.
    for (std::size_t p = out.find("Docs.Order"); p != std::string::npos; p = out.find("Docs.Order", p + 1)) {
        const std::string step = out.substr(p, out.find('\n', p) - p);
        EXPECT_EQ(step.find("NOT AS EXPECTED"), std::string::npos) << step;
    }
}

} // namespace
