/*
 * Exercises three helpers against a company database: writing the general activity log,
 * duplicating a table row, and reading typed user settings. Each has a fixture that prepares its
 * rows through the inherited connection, and the tests then call the helper on that same
 * connection. This lets them check both the stored result and how the helper behaves inside a
 * caller's transaction. The settings tests also depend on the shared regional separators, which
 * their fixture sets and puts back.
 */
#include <gtest/gtest.h>

#include "frame/activity_log.hpp"
#include "frame/row_copy.hpp"
#include "frame/user_settings.hpp"
#include "support/company_db.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {

class ActivityLog : public wcv::testing::CompanyDb {
protected:
    // Only the force flag, user and type vary; the other values are fixed so that a test can
    // compare them with the stored row. The blank default user leaves the choice of name to the
    // logging call.
    void log(bool forcar, const char* utilizador = "", const char* tipo = "FT") {
        RegistaLogGeral(conn, "ST", "N", tipo, "00000001", "2024", "P1", "C1", "observação longa", "descrição",
                        Currency::fromDouble(12.5), utilizador, forcar);
    }
    std::int64_t entries() { return count("Select Count(*) From LogGeral"); }
};

class RowCopy : public wcv::testing::CompanyDb {
protected:
    void SetUp() override {
        CompanyDb::SetUp();
        conn.execute("Create Table Linhas (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Tipo nvarchar(3), "
                     "Numero nvarchar(8), Hash nvarchar(10), Local nvarchar(5), DocID nvarchar(38), Valor money)");
        // Has the same columns as Linhas, so each copied value has a column to land in.
        conn.execute("Create Table Historico (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Tipo nvarchar(3), "
                     "Numero nvarchar(8), Hash nvarchar(10), Local nvarchar(5), DocID nvarchar(38), Valor money)");
        // Three rows move the identity on, so the first copy gets 4. That cannot be confused with
        // the source row's own number, 1.
        conn.execute("Insert Into Historico (Tipo) Values ('old'), ('old'), ('old')");
        conn.execute("Insert Into Linhas (Tipo, Numero, Hash, Local, DocID, Valor) "
                     "Values ('FT', '00000001', 'abc', 'L1', '{G}', 7.25)");
    }
};

class UserSettings : public wcv::testing::CompanyDb {
protected:
    // Initialised when the fixture is constructed, before SetUp changes the separators, so it
    // holds the settings to restore.
    RegionalSettings saved = regional();
    void SetUp() override {
        CompanyDb::SetUp();
        // The expected values rely on these separators: "1.234,50" is 1234.5 only with a decimal
        // comma and a thousands dot.
        regional().gSepDecimal = ",";
        regional().gSepMilhares = ".";
        regional().gSinalNegativo = "-";
    }
    void TearDown() override {
        // The regional settings are shared by the whole process, so leaving them changed would
        // affect tests that run later.
        regional() = saved;
        CompanyDb::TearDown();
    }
    // A null conteudo is stored as a database Null, which is a different case from an empty
    // string. The blank user and the form "frm" must match what read() asks for, or the key is not
    // found.
    void put(const char* chave, const char* tipo, const char* conteudo) {
        conn.execute("Insert Into UtilConfig_Div (Utilizador, NomeForm, Chave, TipoConteudo, Conteudo) "
                     "Values ('', 'frm', ?, ?, ?)",
                     {chave, tipo, conteudo ? Variant(conteudo) : Variant(Null)});
    }
    Variant read(const char* chave, const Variant& def = {}) { return LeConfigUtilizador(conn, "", "frm", chave, def); }
};

} // namespace

TEST_F(ActivityLog, WritesOneEntryThroughTheProcedure) {
    log(false, "", "  FT ");
    ASSERT_EQ(entries(), 1);
    db::Recordset rs = conn.openRecordset("Select * From LogGeral");
    EXPECT_EQ(rs.value("Utilizador").toString(), "WS"); // blank: the acting user
    EXPECT_EQ(rs.value("Tipo").toString(), "FT");       // trimmed
    EXPECT_EQ(rs.value("Modulo").toString(), "ST");
    EXPECT_EQ(rs.value("Accao").toString(), "N");
    EXPECT_EQ(rs.value("Observa").toString(), "observação longa");
    EXPECT_EQ(rs.value("Valor").toCurrency(), Currency::fromDouble(12.5));
    EXPECT_EQ(rs.value("Terceiro").toString(), "C1");
    Date when = rs.value("DataSys").toDate();
    // Serials count days, so 1.0 / 24 allows one hour between the stored time and the clock read
    // here.
    EXPECT_LT(std::abs(when.serial() - Date::now().serial()), 1.0 / 24);
    rs.close();
    log(true, "AB");
    EXPECT_EQ(count("Select Count(*) From LogGeral Where Utilizador='AB'"), 1);
}

TEST_F(ActivityLog, FollowsTheActingUsersSwitch) {
    // Only an explicit 0 turns logging off; a Null switch or a missing row counts as on. If the
    // column itself is gone, an unforced entry is not written. Forcing overrides the 0.
    struct Case { const char* setup; bool forcar; int written; } cases[] = {
        {"Update UtilConfGeral Set ActivaLogGeral=0", false, 0},
        {"Update UtilConfGeral Set ActivaLogGeral=0", true, 1},
        {"Update UtilConfGeral Set ActivaLogGeral=1", false, 1},
        {"Update UtilConfGeral Set ActivaLogGeral=Null", false, 1},
        {"Delete From UtilConfGeral", false, 1},
        {"Alter Table UtilConfGeral Drop Column ActivaLogGeral", false, 0}, // cannot be read
    };
    for (auto c : cases) {
        // Each case needs its own database: the setups delete rows or drop a column, and entries()
        // counts the whole table. The framework's final TearDown then closes the last one opened
        // here.
        TearDown();
        SetUp();
        conn.execute(c.setup);
        log(c.forcar, "XY"); // the switch is the acting user's, not this one's
        EXPECT_EQ(entries(), c.written) << c.setup << " forced " << c.forcar;
    }
}

TEST_F(ActivityLog, GoesWithTheCallersTransaction) {
    // The entry is written on the caller's connection, so undoing the caller's work removes it
    // too, even when it was forced.
    conn.beginTrans();
    log(true);
    conn.rollbackTrans();
    EXPECT_EQ(entries(), 0);
    conn.execute("Drop Table LogGeral");
    EXPECT_NO_THROW(log(true)); // a failing entry never stops the caller
}

TEST_F(RowCopy, CopiesEveryColumnButTheRecordColumnsAndAnswersTheNewIdentity) {
    // Row 1 of Linhas goes to Historico with no column excluded. NumRegisto is not carried over:
    // the copy takes the destination's next identity, 4, and that is the value returned.
    std::int32_t id = DuplicaRegisto(conn, "Linhas", 1, "", "Historico");
    EXPECT_EQ(id, 4);
    db::Recordset rs = conn.openRecordset("Select * From Historico Where NumRegisto=4");
    EXPECT_EQ(rs.value("Tipo").toString(), "FT");
    EXPECT_EQ(rs.value("Hash").toString(), "abc");
    EXPECT_EQ(rs.value("Local").toString(), "L1");
    EXPECT_EQ(rs.value("DocID").toString(), "{G}");
    EXPECT_EQ(rs.value("Valor").toCurrency(), Currency::fromDouble(7.25));
}

TEST_F(RowCopy, ExcludedColumnInAnyCaseAndBlankDestination) {
    // "docid" excludes DocID despite the different case, and the column is left Null in the copy.
    // A destination of blanks means the source table itself, where one row exists, so the new
    // identity is 2.
    std::int32_t id = DuplicaRegisto(conn, "Linhas", 1, "docid", "  ");
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(conn.openRecordset("Select DocID From Linhas Where NumRegisto=2").value("DocID").isNull());
    // Two copies one after the other (the same second, the same user) do not clash.
    EXPECT_EQ(DuplicaRegisto(conn, "Linhas", 1, "", "Historico"), 4);
    EXPECT_EQ(DuplicaRegisto(conn, "Linhas", 1, "", "Historico"), 5);
}

TEST_F(RowCopy, RefusesAMissingRowAndNamesThatAreNotPlain) {
    EXPECT_THROW(DuplicaRegisto(conn, "Linhas", 99, "", "Historico"), AutomationError);
    // The destination becomes part of the SQL text, so a name carrying a second statement must be
    // refused rather than run.
    EXPECT_THROW(DuplicaRegisto(conn, "Linhas", 1, "", "Historico; Drop Table Linhas"), AutomationError);
    EXPECT_THROW(DuplicaRegisto(conn, "NaoExiste", 1, "", "Historico"), AutomationError);
    // Still the three rows from SetUp: none of the refused calls left a copy behind.
    EXPECT_EQ(count("Select Count(*) From Historico"), 3);
}

TEST_F(RowCopy, RolledBackWithTheCaller) {
    // The copy must not commit by itself, otherwise the caller's rollback would leave a fourth
    // row.
    conn.beginTrans();
    DuplicaRegisto(conn, "Linhas", 1, "", "Historico");
    conn.rollbackTrans();
    EXPECT_EQ(count("Select Count(*) From Historico"), 3);
}

TEST_F(UserSettings, ConvertsByTypeName) {
    put("moeda", "Currency", "1.234,50");
    put("moedaMin", "currency", "1.234,50");
    put("inteiro", "Integer", "7");
    put("longo", "Long", "7,9");
    put("duplo", "Double", "2,5");
    put("logico", "Boolean", "True");
    put("texto", "Texto", "abc");
    put("vazio", "Texto", "  ");
    put("moedaVazia", "Currency", "");
    EXPECT_EQ(read("moeda"), Variant(Currency::fromDouble(1234.5)));
    EXPECT_EQ(read("moedaMin"), Variant("1.234,50")); // the type name is compared exactly
    EXPECT_EQ(read("inteiro").toInt32(), 7);
    // The fraction is dropped, not rounded: "7,9" gives 7. Reading it as a double shows that
    // nothing remains after the point.
    EXPECT_EQ(read("longo").toDouble(), 7.0);
    EXPECT_EQ(read("duplo"), Variant(2.5));
    EXPECT_EQ(read("logico"), Variant(true));
    EXPECT_EQ(read("texto"), Variant("abc"));
    // Blank text counts as not set and yields the default.
    EXPECT_EQ(read("vazio", Variant(std::int16_t{0})), Variant(std::int16_t{0}));
    // An empty Currency differs from blank text: it converts to zero and the default of 5 is
    // ignored.
    EXPECT_EQ(read("moedaVazia", Variant(std::int16_t{5})), Variant(Currency()));
    EXPECT_EQ(read("naoexiste", Variant(std::int16_t{0})), Variant(std::int16_t{0}));
    // Without a default, a missing key reads as an empty string, not as Null or an empty Variant.
    EXPECT_EQ(read("naoexiste"), Variant(""));
}

TEST_F(UserSettings, BadValuesReachTheCaller) {
    put("nulo", "Texto", nullptr);
    put("nuloInt", "Integer", nullptr);
    put("mau", "Double", "abc");
    // A Null under a text type throws, while under Integer it is handed back as Null. Text that is
    // no number throws for Double instead of turning into zero.
    EXPECT_THROW(read("nulo"), AutomationError);
    EXPECT_TRUE(read("nuloInt").isNull());
    EXPECT_THROW(read("mau"), AutomationError);
}
