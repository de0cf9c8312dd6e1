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

#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "util/scoped_settings.hpp"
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
        // Every hint is given once (the settings file's mode among them).
        std::istringstream lines(r.err);
        std::vector<std::string> told;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("chmod 600");
            if (at != std::string::npos) told.push_back(line.substr(at));
        }
        EXPECT_LE(told.size(), 1u) << r.err;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The command line lists what it holds: every public class with its methods
// and their arguments, one class with the kinds of its arguments, a data
// class's members; a command, class or method it does not know is refused
// (status 2) with the nearest names.
TEST(Cli, ListsTheClassesAndNamesTheNearest) {
    CliRun all = runCli("list");
    EXPECT_EQ(all.exitCode, 0) << all.err;
    for (const char* shown : {"\nClientes\n", "\nDocs\n", "\nIva\n", "\nLeiturasOP\n", "\nProdutos\n", "\nTablesOP\n",
                              "  Doc_Pay(TipoDoc, InvoiceID, Amount, PaymentMechanism, Observa)\n",
                              "  getAllTaxes()\n", "cInvoice, "})
        EXPECT_NE(all.out.find(shown), std::string::npos) << shown;
    EXPECT_EQ(runCli("call --list").out, all.out);

    struct Case {
        const char* args;
        int exit;
        std::vector<const char*> out, err;
    };
    const std::vector<Case> cases = {
        {"list Iva", 0, {"Tax_Create(Codigo: String, Tax: cTax)\n"}, {}},
        {"call --list docs", 0, {"Doc_Pay(TipoDoc: String, InvoiceID: String, Amount: Currency,"}, {}},
        {"list cClient", 0, {"(data class)", "  Country: String\n"}, {}},
        {"list cTables", 0, {"a collection of cTable", "  Count: Long (read-only)\n"}, {}},
        {"list Clientez", 2, {}, {"\"Clientez\" is not known; did you mean Clientes?"}},
        {"lst", 2, {}, {"the command \"lst\" is not known; did you mean list?"}},
        {"dmeo", 2, {}, {"did you mean demo?"}},
        {"nothing-like-it", 2, {}, {"the known ones: call, list, init, demo, secret, portal-password"}},
        {"call --server sqlite:/nonexistent --database X Clientez.getClientByID '[]'", 2, {},
         {"Unknown class: Clientez", "did you mean Clientes?"}},
        {"call --server sqlite:/nonexistent --database X Clientes.getClientByIDD '[]'", 2, {},
         {"no method getClientByIDD", "did you mean Clientes.getClientByID"}},
        {"call --server sqlite:/nonexistent --database X Iva.Tax_Criar '[]'", 2, {}, {"did you mean Iva.Tax_Create?"}},
        {"call --server sqlite:/nonexistent --database X", 2, {}, {"give CLASS.METHOD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        for (const char* text : c.out) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        for (const char* text : c.err) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        if (c.exit != 0) {
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

// `init` says what it is making before the seconds it takes, then what it
// made, read back from the new database; every line ends.
TEST(Cli, InitSaysWhatItMade) {
    std::string folder = wcv::testing::tempTemplate("wcv_cli_init");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string dir = folder;
    // The installation's keys, without which init makes nothing.
    wcv::test::ScopedSettings keys(wcv::testing::testKey().settingsText + "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
    ASSERT_TRUE(keys.made());
    CliRun r = runCli("init --server sqlite:" + dir + " --database NOVA");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("wcorvelin init: making the company database NOVA in " + dir, 0), 0u) << r.out;
    for (const char* said : {"created ", "NOVA.sqlite\n", "FA 20", "DEMOFA00", "RC 20", "VAT rates: 01 23%",
                             "MODELO and MODELO", "print layouts: ENC01, FAT01, FAT02, REC01", "Iva.getAllTaxes"})
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    // Never over an existing database.
    CliRun again = runCli("init --server sqlite:" + dir + " --database NOVA");
    EXPECT_EQ(again.exitCode, 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A database the demo cannot make leaves no half line on standard output.
TEST(Cli, DemoEndsEveryLine) {
    std::string folder = wcv::testing::tempTemplate("wcv_cli_demoline");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string dir = folder;
    CliRun r = runCli("demo --server sqlite:" + dir + " --database ../bad", "TMPDIR=" + dir);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << r.out;
    EXPECT_EQ(r.out.find("wcorvelin demo: database "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("is not a plain name"), std::string::npos) << r.err;
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A company database that cannot be written (a read-only file system, or a
// file or folder this account may not write) is told as such, with the status
// of a database that cannot be opened, not as a broken configuration. As root
// the file system itself is made read-only (a read-only bind mount in a mount
// namespace of the call's own); otherwise the folder's and the file's modes.
TEST(Cli, ReadOnlyDatabaseIsToldAsSuch) {
    std::string folder = wcv::testing::tempTemplate("wcv_cli_ro");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string dir = folder;
    // The company `init` makes (init itself wants the installation's keys).
    wcv::db::createCompanyDatabase(dir, "SO", false, true, true);
    const std::string call = "call --server sqlite:" + dir + " --database SO Iva.getAllTaxes";
    struct Case {
        const char* what;
        std::string env;
        const char* mentions;
    };
    std::vector<Case> cases;
    if (::geteuid() == 0) {
        cases.push_back({"a read-only file system",
                         "unshare -m sh -c 'mount --bind -o ro " + dir + " " + dir + " && exec \"$0\" \"$@\"'",
                         "lies on a read-only file system"});
    } else {
        ::chmod((dir + "/SO.sqlite").c_str(), 0444);
        cases.push_back({"a file of mode 0444", "", "cannot be written by this account"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliRun r = runCli(call, c.env);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find("is read-only"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(dir + "/SO.sqlite"), std::string::npos) << r.err;
    }
    if (::geteuid() != 0) {
        ::chmod((dir + "/SO.sqlite").c_str(), 0644);
        ::chmod(dir.c_str(), 0555);
        CliRun r = runCli(call);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find("The folder " + dir + "/ of the embedded database file"), std::string::npos) << r.err;
        ::chmod(dir.c_str(), 0700);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}
