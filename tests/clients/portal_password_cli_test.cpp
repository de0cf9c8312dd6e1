// `wcorvelin portal-password`: the administrator's way to give a client its
// first portal password, run as its own process with the password on
// standard input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "clients/clientes_internal.hpp"
#include "clients_fixture.hpp"
#include "util/ciphers.hpp"
#include "support/bounded_command.hpp"

using namespace wcv;
using namespace wcv::clients::fixture;

namespace {

class PortalPasswordCli : public ClientsDb {
protected:
    struct Run {
        int exitCode = -1;
        std::string out, err;
    };
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Runs the command with `input` on standard input (the settings file of
    // the fixture, with the cipher key, is inherited through WCORVELIN_CONFIG).
    Run run(const std::string& client, const std::string& input) {
        std::ofstream(folder / "in", std::ios::binary) << input;
        const std::string cmd = wcv::testing::bounded(std::string("'") + WCORVELIN_CLI_PATH) + "' portal-password --server '" + server() +
                                "' --database " + db() + " --client '" + client + "' <'" + (folder / "in").string() +
                                "' >'" + (folder / "out").string() + "' 2>'" + (folder / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        wcv::testing::failIfStuck(status, "wcorvelin portal-password --client " + client);
        Run r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(folder / "out");
        r.err = readFile(folder / "err");
        return r;
    }
    std::string stored(const std::string& code) {
        return text("Select Password From Clientes Where Codigo=?", {Variant(code)});
    }
};

} // namespace

TEST_F(PortalPasswordCli, GivesAClientItsFirstPasswordFromStandardInput) {
    addClient("C7", "Carla");
    exec("Update Clientes Set Login='carla', Password=Null Where Codigo='C7'");
    const std::string secret = "Primeira Çenha-7";
    Run r = run("C7", secret + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("C7"), std::string::npos) << r.out;
    for (const std::string& seen : {r.out, r.err}) EXPECT_EQ(seen.find(secret), std::string::npos) << seen;
    EXPECT_NE(stored("C7"), secret);
    EXPECT_EQ(util::decifraTexto(Variant(stored("C7"))), secret);
    expectOk(*api.ValidaPassword(server(), login, password, db(), "carla", secret));
    // The old password is not needed to replace it (a forgotten one), and a
    // line end of another system is not part of the password.
    EXPECT_EQ(run("C7", "Outra\r\n").exitCode, 0);
    expectOk(*api.ValidaPassword(server(), login, password, db(), "carla", "Outra"));
}

TEST_F(PortalPasswordCli, RefusalsSayWhyAndChangeNothing) {
    addClient("C8", "Duarte");
    exec("Update Clientes Set Password=Null Where Codigo='C8'");
    struct Case {
        const char* what;
        const char* client;
        std::string input;
        int exitCode;
        std::string mentions;
    } cases[] = {
        {"unknown client", "NAOHA", "Segredo\n", 1, std::string(clients::kNotFoundText)},
        {"no password", "C8", "", 2, "no password"},
        {"blank password", "C8", "   \n", 1, std::string(clients::kNewPasswordRequiredText)},
        {"too long", "C8", std::string(31, 'x') + "\n", 1, std::string(clients::kPasswordTooLongText)},
        {"not UTF-8", "C8", "pw\xff\n", 2, "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run r = run(c.client, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(stored("C8"), "");
    }
    // Without the cipher key nothing is stored either.
    test::ScopedSettings none("[keys]\n");
    Run r = run("C8", "Segredo\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(stored("C8"), "");
}
