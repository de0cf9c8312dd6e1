// The command-line host, run as its own process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/bounded_command.hpp"

namespace {

struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the host with `shellArgs` (already quoted for the shell) and an
// optional environment prefix such as "WCORVELIN_PASSWORD=x".
CliRun runCli(const std::string& shellArgs, const std::string& env = "", const std::string& input = "") {
    std::string outPath = wcv::testing::tempTemplate("wcv_cli_out"), errPath = wcv::testing::tempTemplate("wcv_cli_err"),
                inPath = wcv::testing::tempTemplate("wcv_cli_in");
    int fo = mkstemp(outPath.data()), fe = mkstemp(errPath.data()), fi = mkstemp(inPath.data());
    close(fo);
    close(fe);
    if (write(fi, input.data(), input.size()) != static_cast<ssize_t>(input.size())) ADD_FAILURE() << "write";
    close(fi);
    std::string cmd = wcv::testing::bounded("env -u WCORVELIN_PASSWORD ") + env + " '" + std::string(WCORVELIN_CLI_PATH) + "' " + shellArgs +
                      " <" + inPath + " >" + outPath + " 2>" + errPath;
    int status = std::system(cmd.c_str());
    wcv::testing::failIfStuck(status, "wcorvelin " + shellArgs);
    CliRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    unlink(inPath.c_str());
    return r;
}

} // namespace

TEST(Cli, HelpForEachCommand) {
    CliRun top = runCli("--help");
    EXPECT_EQ(top.exitCode, 0);
    for (const char* word : {"call", "init", "demo", "WCORVELIN_PASSWORD", "--version", "Exit status: 0", "3 the"})
        EXPECT_NE(top.out.find(word), std::string::npos) << word;
    CliRun version = runCli("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "wcorvelin " WCORVELIN_VERSION "\n");
    for (const char* sub : {"call", "init", "demo", "secret"}) {
        CliRun r = runCli(std::string(sub) + " --help");
        EXPECT_EQ(r.exitCode, 0) << sub;
        EXPECT_NE(r.out.find("--server"), std::string::npos) << sub;
        EXPECT_EQ(r.out.find("--password"), std::string::npos) << sub;
    }
}

TEST(Cli, ErrorsGoToStandardErrorWithNonZeroExit) {
    struct Case { const char* args; const char* mentions; } cases[] = {
        {"call --server sqlite:/nonexistent --database X NoSuchClass.Method '[]'", "Unknown class: NoSuchClass"},
        {"call --server sqlite:/nonexistent --database X NoDot", "Class.Method"},
        {"call --server sqlite:/nonexistent --database X NoSuchClass.Method '[1'", "one JSON array"},
        {"call --server sqlite:/nonexistent --database X NoSuchClass.Method '{\"a\":1}'", "one JSON array"},
        {"call --server sqlite:/nonexistent --database X --password secret NoSuchClass.Method", "--password"},
        {"", "subcommand"},
        {"init", "--server"},
        {"call Iva.getAllTaxes '[]'", "--server"},
        {"call --server sqlite:/nonexistent Iva.getAllTaxes '[]'", "--database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CliRun r = runCli(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(Cli, PasswordComesFromTheEnvironmentAndIsNeverPrinted) {
    CliRun r = runCli("call --server sqlite:/nonexistent --login sa --database X NoSuchClass.Method '[\"a\"]'",
                   "WCORVELIN_PASSWORD=Top-Secret-42");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out.find("Top-Secret-42"), std::string::npos);
    EXPECT_EQ(r.err.find("Top-Secret-42"), std::string::npos);
    // Arguments may come on standard input, out of sight of other users.
    CliRun s = runCli("call --server sqlite:/nonexistent --database X NoSuchClass.Method -", "", "[1, 2]");
    EXPECT_NE(s.err.find("Unknown class"), std::string::npos) << s.err;
    CliRun bad = runCli("call --server sqlite:/nonexistent --database X NoSuchClass.Method -", "", "[1, 2");
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(Cli, DemoSaysWhatItDid) {
    // The demo's PDF files stay after it: in a folder of the test's own.
    std::string folder = wcv::testing::tempTemplate("wcv_cli_demo");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    CliRun r = runCli("demo", std::string("TMPDIR=") + folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("wcorvelin demo"), std::string::npos);
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

TEST(Cli, BadInputIsRefusedWithoutACrash) {
    // Nested far beyond any argument: the library's own depth limit answers.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    CliRun nested = runCli("call --server sqlite:/nonexistent --database X Iva.getTaxByName -", "", "[" + deep + "]");
    EXPECT_EQ(nested.exitCode, 2) << nested.err;
    EXPECT_NE(nested.err.find("nested too deeply"), std::string::npos) << nested.err;

    // Texts that are not UTF-8 are refused by name; a password is not repeated.
    struct Case { const char* args; const char* env; const char* mentions; } cases[] = {
        {"call --server sqlite:/nonexistent --database X Iva.getAllTaxes '[]'", "WCORVELIN_PASSWORD=$(printf 'pw\\377')",
         "WCORVELIN_PASSWORD is not valid UTF-8"},
        {"call --server \"$(printf 'sqlite:/x\\377')\" --database X Iva.getAllTaxes '[]'", "", "--server is not valid UTF-8"},
        {"call --server sqlite:/nonexistent --database X \"$(printf 'Iva.x\\377')\" '[]'", "", "method name is not valid UTF-8"},
        {"call --server sqlite:/nonexistent --database X Iva.getAllTaxes \"$(printf '[\"\\377\"]')\"", "", "one JSON array"},
        {"call --server sqlite:/nonexistent --database X Iva.getAllTaxes '[1] [2]'", "", "one JSON array"},
        {"call --server sqlite:/nonexistent --database X Iva.getAllTaxes '  '", "", "one JSON array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CliRun r = runCli(c.args, c.env);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("pw"), std::string::npos) << r.err;
    }
}

TEST(Cli, AmountsReachTheLibraryWithEveryDigit) {
    // The largest amount there is: read through a binary double it would round
    // past the range. The failed set-up still hands the argument back.
    CliRun r = runCli("call --server sqlite:/nonexistent --database X Iva.Tax_Create "
                      "' [ \"\", {\"TaxName\": \"x\", \"TaxValue\": 922337203685477.5807} ] '");
    EXPECT_EQ(r.exitCode, 3) << r.err; // the database cannot be opened
    EXPECT_NE(r.out.find("\"TaxValue\":922337203685477.5807"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("-100"), std::string::npos) << r.err;
}

// `secret` takes its value from standard input only, and says why when it
// cannot make or store the stored form; the value is never repeated.
TEST(Cli, SecretRefusesWithoutRepeatingTheValue) {
    std::string folder = wcv::testing::tempTemplate("wcv_cli_secret");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string dir = folder;
    auto settingsFile = [&](const std::string& name, const std::string& text, int mode) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return "WCORVELIN_CONFIG=" + path;
    };
    const std::string keyed = settingsFile("keyed.conf", "[keys]\nChaveCifraCSSL=Chave;de-teste\n", 0600);
    const std::string open = settingsFile("open.conf", "[keys]\nChaveCifraCSSL=Chave;de-teste\n", 0644);
    const std::string keyless = settingsFile("keyless.conf", "[regional]\nAnsiCodePage=1252\n", 0600);
    struct Case {
        const char* what;
        std::string args, env, input;
        int exit;             // -1: any failure
        std::string mentions; // on standard error, or the start of standard output when it succeeds
    };
    const std::vector<Case> cases = {
        {"printed in the password cipher's form", "secret", keyed, "Segredo-SMTP\n", 0, "v1:"},
        {"no value", "secret", keyed, "", 1, "no value on standard input"},
        {"a lone line end", "secret", keyed, "\n", 1, "no value on standard input"},
        {"the value as an argument", "secret Segredo-SMTP", keyed, "", -1, ""},
        {"no key", "secret", keyless, "Segredo-SMTP", 1, "ChaveCifraCSSL"},
        {"a settings file others can read", "secret", open, "Segredo-SMTP", 1, "chmod 600"},
        {"outside the code page", "secret --scrambler", keyless, "Segredo 😀", 1, "code page"},
        {"an unknown column", "secret --column Password --server sqlite:" + dir + " --database X", keyed,
         "Segredo-SMTP", 2, "is not a setting"},
        {"a column without a database", "secret --column EMail_SMTPPassword", keyed, "Segredo-SMTP", 2,
         "--server and --database"},
        {"the scrambler for a cipher column",
         "secret --scrambler --column EMail_SMTPPassword --server sqlite:" + dir + " --database X", keyed,
         "Segredo-SMTP", 2, "--scrambler"},
        // A database that cannot be opened is told apart from one that
        // refuses the value.
        {"a database that is not there", "secret --column EMail_SMTPPassword --server sqlite:" + dir + " --database X",
         keyed, "Segredo-SMTP", 3, "cannot be opened"},
        {"a database without the company settings",
         "secret --column EMail_SMTPPassword --server sqlite:" + dir + " --database Vazia", keyed, "Segredo-SMTP", 1,
         "not stored"},
    };
    // An empty file is an empty embedded database: it opens, and has no ParamGeral.
    std::ofstream(dir + "/Vazia.sqlite").flush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliRun r = runCli(c.args, c.env, c.input);
        if (c.exit == -1) {
            // An argument is not taken at all: the command line refuses it.
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.out.empty()) << r.out;
            continue;
        }
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        if (c.exit == 0) {
            EXPECT_EQ(r.out.rfind(c.mentions, 0), 0u) << r.out;
        } else {
            EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        EXPECT_EQ(r.out.find("Segredo"), std::string::npos);
        EXPECT_EQ(r.err.find("Segredo-SMTP\n"), std::string::npos);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}
