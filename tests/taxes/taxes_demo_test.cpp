// The command line's demo creates a VAT rate, reads it back and lists the
// rates and the lookup lists; the same calls work through `wcorvelin call`.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "taxes_fixture.hpp"
#include "support/bounded_command.hpp"

namespace {

// Returns the program's standard output and error output as one text, since the shell command ends
// in 2>&1. exitCode is the program's own exit code, or -1 when the shell could not be started or
// the process did not exit normally, so a test sees a crash as a plain mismatch.
std::string run(const std::string& args, int& exitCode, const std::string& tmpDir = "") {
    // The TMPDIR assignment in front of the command holds for that command alone and leaves the
    // environment of the test process as it is.
    std::string cmd = (tmpDir.empty() ? std::string() : "TMPDIR='" + tmpDir + "' ") +
                      wcv::testing::bounded(std::string(WCORVELIN_CLI_PATH)) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    // fgets stores at most 511 characters and a terminator per call, so a longer line arrives in
    // pieces that are joined again in out.
    std::array<char, 512> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    int status = p ? ::pclose(p) : -1;
    wcv::testing::failIfStuck(status, "wcorvelin " + args);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class TaxesCommandLine : public wcv::taxes::fixture::TaxesDb {
protected:
    // Runs `wcorvelin call` on this test's own server and database, with args as the JSON array of
    // the method's own arguments.
    std::string call(const std::string& target, const std::string& args, int& rc) {
        std::string quoted = "'";
        // Inside single quotes the shell takes every character literally except the quote itself,
        // which is written by closing the quotes, adding an escaped quote and opening them again:
        // x'y becomes 'x'\''y'.
        for (char c : args) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return run("call --server " + server() + " --database " + db() + " " + target + " " + quoted + "'", rc);
    }
};

} // namespace

TEST(TaxesDemo, CreatesReadsAndListsRatesAndLookupLists) {
    int rc = -1;
    // The demo keeps its PDF folder after it ends: it goes to a temporary
    // folder of this test, removed afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "wcvdemotestXXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of tmpl.
    const std::filesystem::path tmp = mkdtemp(tmpl.data());
    std::string out = run("demo", rc, tmp.string());
    // With an error_code a failed removal does not throw, and the checks on the output below still
    // run.
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    EXPECT_EQ(rc, 0) << out;
    for (const char* step : {"Iva.Tax_Create: 52 \"Taxa de demonstração\"", "Iva.getTaxByName: 52",
                             "Iva.getTaxByCodigo: 52", "Iva.getAllTaxes: 5 rate(s)", "TablesOP.PagaComo_ListAll: 4",
                             "TablesOP.Countries_ListAll: 5", "TablesOP.MotivosIseIva_ListAll: 3",
                             "Grupo_Fam_SubFam_ListAll TabSubFamPro: 2", "error -2: Tabela inválida: TabIva"})
        EXPECT_NE(out.find(step), std::string::npos) << step << "\n" << out;
    EXPECT_EQ(out.find("NOT AS EXPECTED"), std::string::npos) << out;
}

TEST_F(TaxesCommandLine, CallsReachTheClassesByName) {
    int rc = -1;
    std::string out = call("Iva.getTaxByName", R"(["Taxa normal"])", rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(R"("Id":"01")"), std::string::npos) << out;

    // The quotes in the name are plain data: the lookup finds no such rate instead of matching
    // them all.
    out = call("Iva.getTaxByName", R"(["x' OR '1'='1"])", rc);
    EXPECT_EQ(rc, 1) << out; // a result carrying the error triple
    EXPECT_NE(out.find("Imposto não encontrado"), std::string::npos) << out;

    out = call("TablesOP.Grupo_Fam_SubFam_ListAll", R"(["TabPais"])", rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("error -2: Tabela inválida: TabPais"), std::string::npos) << out;
}
