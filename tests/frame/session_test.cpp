/*
 * Runs the call set-up against a company database and checks the state it fills, the one failure
 * answer it gives and what is left behind when it refuses. Most tests call setUp, which hands a
 * Result to setUpOrFail, and then read callState(), which belongs to the calling thread. Tests
 * that need a broken database change it through conn before they call setUp. State lives on
 * between two set-ups of one thread, so several tests set up once with good data first to show
 * that a second one replaces it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "library/company_database.hpp"
#include "frame/call_state.hpp"
#include "frame/session.hpp"
#include "support/company_db.hpp"
#include "wcorvelin/automation.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {

// Declared only here, yet setUpOrFail and openOrFail fill it, so they reach the fields by these
// names; renaming one breaks the build.
struct Result {
    bool int_Error = false;
    std::int32_t int_ErrorCode = 0;
    std::string int_ErrorDesc;
};

class CallSetUp : public wcv::testing::CompanyDb {
protected:
    bool setUp(Result& r, std::string_view database = kDatabase) {
        return setUpOrFail(r, server(), "sa", "secret", database);
    }
    // The answer is the same whatever went wrong. Code and text are written out here, not taken
    // from the constants, so a changed constant fails these tests.
    static void expectSetUpFailure(const Result& r) {
        EXPECT_TRUE(r.int_Error);
        EXPECT_EQ(r.int_ErrorCode, -100);
        EXPECT_EQ(r.int_ErrorDesc, "Erro ao ler a configuração do serviço.");
    }
};

// Points the installation settings at a file with the given regional section
// for the life of the object.
struct RegionalFile {
    std::filesystem::path path;
    std::string saved;
    // Tells a variable that was unset from one set to empty text, which saved alone cannot do.
    bool had = false;
    explicit RegionalFile(const std::filesystem::path& folder, const std::string& regional) {
        path = folder / "wcorvelin.conf";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a set-up opens the file.
        std::ofstream(path) << "[regional]\n" << regional;
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* p = std::getenv("WCORVELIN_CONFIG")) { had = true; saved = p; }
        ::setenv("WCORVELIN_CONFIG", path.c_str(), 1);
    }
    // Runs also when an ASSERT leaves the test early, so later tests in the process find the
    // variable as it was.
    ~RegionalFile() {
        if (had) ::setenv("WCORVELIN_CONFIG", saved.c_str(), 1);
        else ::unsetenv("WCORVELIN_CONFIG");
    }
};

} // namespace

TEST_F(CallSetUp, LoadsTheCallStateFromTheCompanyDatabase) {
    Result r;
    ASSERT_TRUE(setUp(r));
    EXPECT_FALSE(r.int_Error);
    const CallState& s = callState();
    EXPECT_EQ(s.gUtilizador, "WS");
    EXPECT_EQ(s.gConsultaCli, 1);
    EXPECT_EQ(s.gCasaDec, 2);
    EXPECT_EQ(s.gCasaDecPreco, 3);
    EXPECT_EQ(s.gCambioDef, "EUR");
    EXPECT_EQ(s.gCambioDefISO4217, "EUR");
    EXPECT_EQ(s.gCaiDecTotalGeral, 2);
    EXPECT_EQ(s.gClienteTemplate, "MODELO");
    EXPECT_EQ(s.gAnoCalculo, "2020");
    EXPECT_EQ(s.gActualizaUPC, 1);
    EXPECT_EQ(s.gCaixa, "01");
    EXPECT_EQ(s.gPVP, "1");
    EXPECT_EQ(s.gArmazem, "001");
    EXPECT_EQ(s.gSufixoBD, "2023");
    // The same set-up fills the regional settings, which are kept apart from the call state.
    EXPECT_EQ(regional().gSepDecimal, ",");
}

TEST_F(CallSetUp, CreatesTheAllocationViewOnceAndGoesOnWhenItExists) {
    conn.execute("Insert Into Atribui (CliFor, Terceiro, Tipo0, Num0, Ano0, Tipo1, Num1, Ano1, AValor, Utilizador) "
                 "Values ('C', '1', 'FT', '00000001', '2024', 'RE', '00000003', '2024', 10, 'WS')");
    // Two identical rows become one row per side in the view.
    conn.execute("Insert Into Atribui (CliFor, Terceiro, Tipo0, Num0, Ano0, Tipo1, Num1, Ano1, AValor, Utilizador) "
                 "Values ('C', '1', 'FT', '00000001', '2024', 'RE', '00000003', '2024', 10, 'WS')");
    Result r;
    ASSERT_TRUE(setUp(r));
    ASSERT_TRUE(setUp(r)); // the view exists now
    // Each stored row appears once from either side, so 2 rows give 2 x 2 = 4, and half of them
    // show RE against FT. A union that drops duplicates would give 2 and 1.
    EXPECT_EQ(count("Select Count(*) From v_Atribui"), 4);
    EXPECT_EQ(count("Select Count(*) From v_Atribui Where Tipo='RE' and AtribTipo='FT' and AtribNum='00000001'"), 2);
}

TEST_F(CallSetUp, FailsWithoutServiceSettings) {
    struct Case { const char* name; const char* sql; } cases[] = {
        {"no row", "Delete From CorvelinWebS"},
        {"no table", "Drop Table CorvelinWebS"},
        {"missing column", "Alter Table CorvelinWebS Drop Column ConsultaCli"},
    };
    for (auto c : cases) {
        // Each case damages the database, so it is built again before the next. Ending every pass
        // with SetUp leaves one for the fixture's own TearDown to undo.
        TearDown();
        SetUp();
        conn.execute(c.sql);
        // A new Result each time, so the error of one case cannot satisfy the checks of the next.
        Result r;
        EXPECT_FALSE(setUp(r)) << c.name;
        expectSetUpFailure(r);
    }
}

TEST_F(CallSetUp, FailsWhenTheConnectionCannotBeOpened) {
    Result r;
    EXPECT_FALSE(setUp(r, "NOSUCHDB"));
    expectSetUpFailure(r); // not the provider's error
}

TEST_F(CallSetUp, FailsOnUnusableRegionalSettings) {
    // Needs a name: an unnamed object would restore the variable before setUp runs.
    RegionalFile bad(folder.path(), "sDecimal=,\nsThousand=.\nsShortDate=d/M/yy\nsDate=/\nsTime=:\nsTimeFormat=HH:mm\n");
    Result r;
    EXPECT_FALSE(setUp(r));
    expectSetUpFailure(r);
    // Refused before any connection: the view was not created.
    EXPECT_EQ(count("Select Count(*) From sqlite_master Where name='v_Atribui'"), 0);
}

TEST_F(CallSetUp, NothingOfAnEarlierCallSurvives) {
    Result r;
    ASSERT_TRUE(setUp(r));
    // Makes sure there is an old value to lose; otherwise the empty checks below would prove
    // nothing.
    ASSERT_EQ(callState().gCaixa, "01");
    // The same thread, a database whose user has no settings row and whose
    // currency has no ISO code and whose ConsultaCli is Null.
    conn.execute("Delete From UtilConfGeral");
    conn.execute("Delete From Cambios");
    conn.execute("Update CorvelinWebS Set ConsultaCli=Null, ClienteTemplate=Null");
    callState().gMsgErro = "recusa anterior";
    ASSERT_TRUE(setUp(r));
    EXPECT_EQ(callState().gCaixa, "");
    EXPECT_EQ(callState().gPVP, "");
    EXPECT_EQ(callState().gArmazem, "");
    EXPECT_EQ(callState().gCambioDefISO4217, "");
    EXPECT_EQ(callState().gClienteTemplate, "");
    // Null is read as 1 here, while the Null ClienteTemplate above becomes empty text.
    EXPECT_EQ(callState().gConsultaCli, 1);
    // The failure slots belong to the routines that refuse.
    EXPECT_EQ(callState().gMsgErro, "recusa anterior");
}

TEST_F(CallSetUp, FailsWithoutCompanyParameters) {
    Result r;
    // The good set-up leaves gCasaDec at 2, so the 0 below shows that a failed one clears it too.
    ASSERT_TRUE(setUp(r));
    conn.execute("Delete From ParamGeral");
    EXPECT_FALSE(setUp(r));
    expectSetUpFailure(r);
    EXPECT_EQ(callState().gCasaDec, 0); // nothing kept from the call before
}

// One bad column does not stop the row: text that is no number gives 0, Null gives empty text, a
// dropped column is passed over, and casadecpreco of the same row is still read as 3.
TEST_F(CallSetUp, SkipsValuesThatDoNotConvert) {
    conn.execute("Update ParamGeral Set casadec='duas', NomeEmpresa=Null");
    conn.execute("Alter Table ParamGeral Drop Column ActualizaUPC");
    Result r;
    ASSERT_TRUE(setUp(r));
    EXPECT_EQ(callState().gCasaDec, 0);
    EXPECT_EQ(callState().gNomeEmpresa, "");
    EXPECT_EQ(callState().gCasaDecPreco, 3);
}

// The suffix is the last four characters of the name; with only three, the whole name is taken.
TEST_F(CallSetUp, ShortDatabaseNameIsItsOwnSuffix) {
    db::createCompanyDatabase(folder.string(), "ABC");
    Result r;
    ASSERT_TRUE(setUp(r, "ABC"));
    EXPECT_EQ(callState().gSufixoBD, "ABC");
}

TEST_F(CallSetUp, SuffixCountsCharactersNotBytes) {
    // A database name ending in an accented letter: the suffix holds whole
    // characters (it names per-database files of the output).
    std::filesystem::copy_file(folder / (std::string(kDatabase) + ".sqlite"), folder / "GESTÃO.sqlite");
    Result r;
    ASSERT_TRUE(setUp(r, "GESTÃO"));
    // In UTF-8 the name has six characters in seven bytes. Its last four characters take five
    // bytes; cutting four bytes would give "TÃO".
    EXPECT_EQ(callState().gSufixoBD, "STÃO");
}

TEST_F(CallSetUp, CallbackFormForOtherResults) {
    std::int32_t code = 0;
    std::string text;
    // The callback receives code and text, so a caller whose result lacks the int_Error fields can
    // still report the failure.
    EXPECT_FALSE(setUpOrFail(server(), "", "", "NOSUCHDB", [&](std::int32_t c, const std::string& t) {
        code = c;
        text = t;
    }));
    EXPECT_EQ(code, kSetUpFailureCode);
    EXPECT_EQ(text, kSetUpFailureMessage);
}

// Unlike the set-up, openOrFail passes on the error kept in the SQL helper, so the code must be
// neither 0 nor the fixed -100.
TEST_F(CallSetUp, TheMethodsOwnConnectionReportsTheProvidersError) {
    Result r;
    SQL sql;
    db::Connection own;
    EXPECT_FALSE(openOrFail(r, sql, own, server(), "", "", "NOSUCHDB"));
    EXPECT_TRUE(r.int_Error);
    EXPECT_NE(r.int_ErrorCode, 0);
    EXPECT_NE(r.int_ErrorCode, -100);
    EXPECT_EQ(r.int_ErrorDesc, sql.LastErrD);
    Result ok;
    // The helper and connection that just failed are used again: a failed open does not spoil
    // them.
    EXPECT_TRUE(openOrFail(ok, sql, own, server(), "", "", kDatabase));
    EXPECT_FALSE(ok.int_Error);
}

TEST(CallState, IsPerThread) {
    callState().gUtilizador = "AA";
    // Starts as "x" so that the empty text can only come from the other thread; join makes its
    // write visible before the check.
    std::string seen = "x";
    std::thread([&] { seen = callState().gUtilizador; }).join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(callState().gUtilizador, "AA");
}
