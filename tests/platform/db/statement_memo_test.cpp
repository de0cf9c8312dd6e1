// The memo of settings rows: within one scope (a public call) a read of
// settings tables sent again with the same values goes to the database once;
// the call's own writes, a rollback and the end of the scope make the next
// read go to the database again; reads of anything else are always sent. On
// the native back end and through ODBC (the SQLite ODBC driver).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/db/db.hpp"
#include "platform/db/db_fixture.hpp"
#include "platform/db/statement_memo.hpp"
#include "platform/db/statement_trace.hpp"

namespace wcv::db {
namespace {

using testing::Backend;
using testing::TempFolder;

// Which reads are kept, and of which tables; which writes drop which tables.
TEST(StatementMemoRules, ReadsOfSettingsTablesAloneAreKept) {
    struct Case {
        const char* sql;
        std::vector<std::string> tables; // empty: never kept
    };
    const Case cases[] = {
        {"Select Payment From CorvelinWebS", {"corvelinwebs"}},
        {"Select Top 1 proddiversos From ParamGeral With (NoLock)", {"paramgeral"}},
        {"select ISO4217 from Cambios Where Codigo=?", {"cambios"}},
        {"Select * From [ParamGeral]", {"paramgeral"}},
        {"Select Caixa From dbo.UtilConfGeral Where Utilizador = ?", {"utilconfgeral"}},
        {"Select T.Descricao, S.Movimenta From TabTipoMov As T Inner Join TabSituacao As S On S.Codigo = T.Situacao "
         "Where T.Codigo = ?",
         {"tabtipomov", "tabsituacao"}},
        {"Select Modulo, Recibo From TabTipoMov With (NoLock) Where Codigo = ?", {"tabtipomov"}},
        {"Select Vendedor From Clientes With (NoLock) Where Codigo = ?", {"clientes"}},
        {"Select Descricao From TabIva Where Codigo = 'Aç''ão From MovCliente'", {"tabiva"}},
        // a counter of a settings table, every column of a table with one
        {"Select UltNumero, IncrementaMes From TabTipoMov With (NoLock) Where Codigo=?", {}},
        {"Select * From TabTipoMov Where Modulo = ?", {}},
        // the whole row by its code, which reads of its other columns are
        // answered from (a read naming the counter is always sent)
        {"Select * From TabTipoMov Where Codigo = ?", {"tabtipomov"}},
        // other tables, joined or listed
        {"Select Top 1 L.Tipo From MovProduto As L Left Join MovCliente As C On C.Tipo = L.Tipo", {}},
        {"Select T.Codigo From TabTipoMov T Inner Join MovCliente M On M.Tipo = T.Codigo", {}},
        {"Select Codigo From TabIva, Produtos Where TabIva.Codigo = Produtos.IvaTabVenda", {}},
        {"Select Codigo From TabIva T, Produtos P", {}},
        {"Select Codigo From Produtos Where Codigo = ?", {}},
        // subqueries, locks, clocks, copies
        {"Select Codigo From TabIva Where Codigo In (Select IvaTabVenda From Produtos)", {}},
        {"Select Codigo From (Select Codigo From TabIva) As X", {}},
        {"Select Codigo From TabIva Where Exists (Select 1 From Produtos)", {}},
        {"Select Codigo From TabIva With (UpdLock, HoldLock) Where Codigo = ?", {}},
        {"Select GetDate() As Agora, Codigo From TabIva", {}},
        {"Select Codigo Into Copia From TabIva", {}},
        {"Select Codigo From TabIva Union All Select Codigo From Produtos", {}},
        {"Select GetDate() As MDataSys", {}},
        {"Update TabIva Set Taxa = ? Where Codigo = ?", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::memoTablesOf(c.sql), c.tables) << c.sql;

    EXPECT_EQ(detail::memoTablesWritten("Update [TabTipoMov] Set UltNumero=? Where Codigo=?"),
              std::vector<std::string>{"tabtipomov"});
    EXPECT_EQ(detail::memoTablesWritten("Insert Into MovCliente (Codigo) Select Codigo From Clientes"),
              std::vector<std::string>{"clientes"});
    EXPECT_TRUE(detail::memoTablesWritten("Insert Into MovCliente (Codigo, Observa) Values (?, 'ParamGeral')").empty());
    EXPECT_TRUE(detail::memoChangesDatabase("use [Outra]"));

    // Writes that set nothing but a counter of one settings table.
    struct Write {
        const char* sql;
        bool countersOnly;
    };
    const Write writes[] = {
        {"Update TabTipoMov Set UltNumero = UltNumero Where Codigo = ?", true},
        {"Update TabTipoMov set UltNumero=? where Codigo=? and UltNumero<?", true},
        {"Update [TabTipoMov] With (RowLock) Set UltNumero = ? Where Codigo = ?", true},
        {"Update TabTipoMov Set UltNumero = ?, Descricao = ? Where Codigo = ?", false},
        {"Update TabTipoMov Set Descricao = ? Where Codigo = ?", false},
        {"Update TabTipoMov Set UltNumero = '00000001'", false},
        {"Update TabTipoMov Set UltNumero = UltNumero + 1 Where Codigo = ?", false},
        {"Update TabTipoMov Set UltNumero = ? Where Codigo In (Select Tipo From TabTipoMovSeriesAT)", false},
        {"Update TabTipoMov Set UltNumero = ? Where Codigo = ? And Exists (Select 1 From Clientes)", false},
        {"Update MovCliente Set UltNumero = ? Where Tipo = ?", false},
        {"Insert Into TabTipoMov (UltNumero) Values (?)", false},
        {"Delete From TabTipoMov Where UltNumero = ?", false},
    };
    for (const Write& c : writes) EXPECT_EQ(detail::memoSetsCountersOnly(c.sql), c.countersOnly) << c.sql;

    // The read with locks that may answer a read without them.
    struct Hint {
        const char* sql;
        const char* locking; // "": none
    };
    const Hint hints[] = {
        {"Select * From ParamGeral With (NoLock)", "Select * From ParamGeral"},
        {"Select * From Clientes with (nolock) Where Codigo = ?", "Select * From Clientes Where Codigo = ?"},
        {"Select T.Modulo From TabTipoMov T With (NoLock) Inner Join TabSituacao S With (NoLock) On S.Codigo = "
         "T.Situacao",
         "Select T.Modulo From TabTipoMov T Inner Join TabSituacao S On S.Codigo = T.Situacao"},
        {"Select * From ParamGeral", ""},
        {"Select * From TabIva With (UpdLock) Where Codigo = ?", ""},
        {"Select * From TabIva With (NoLock) Where Descricao = ' With (NoLock)'", ""},
        {"Select * From [TabIva] With (NoLock)", ""},
    };
    for (const Hint& h : hints) EXPECT_EQ(detail::memoLockingTextOf(h.sql), h.locking) << h.sql;
    EXPECT_TRUE(detail::memoKeepsAcrossProcedure("MeteNoLogGeral"));
    EXPECT_FALSE(detail::memoKeepsAcrossProcedure("ActualizaParametros"));
}

// Which reads of a few columns are answered from a single-row table's whole row.
TEST(StatementMemoRules, ColumnsOfASingleRowTableComeFromItsWholeRow) {
    struct Case {
        const char* sql;
        std::vector<std::string> columns; // empty: sent as written
        bool top1 = false;
    };
    const Case cases[] = {
        {"Select ContribuinteEmpresa From ParamGeral With (NoLock)", {"ContribuinteEmpresa"}},
        {"Select Top 1 FS_AplicaLimites, Retalhista From ParamGeral With (NoLock)", {"FS_AplicaLimites", "Retalhista"}, true},
        {"Select Payment, PaymentAct From CorvelinWebS", {"Payment", "PaymentAct"}},
        {"select D8632_NaoAltNumerador from [ParamGeral_OutrosDados]", {"D8632_NaoAltNumerador"}},
        {"Select [CAEEmpresa] from ParamGeral", {"[CAEEmpresa]"}},
        {"Select ContribuinteEmpresa From ParamGeral Where NumRegisto = 1", {}},
        {"Select IsNull(ControlaQuant, 0) As ControlaQuant From ParamGeral", {}},
        {"Select ControlaQuant As C From ParamGeral", {"ControlaQuant"}},
        {"Select ControlaQuant As From ParamGeral", {}},
        {"Select * From ParamGeral", {}},
        {"Select Top 2 ControlaQuant From ParamGeral", {}},
        {"Select ControlaQuant From ParamGeral P", {}},
        {"Select ControlaQuant From ParamGeral With (UpdLock)", {}},
        {"Select Descricao From TabIva", {}},
        {"Select ControlaQuant, 1 From ParamGeral", {}},
    };
    for (const Case& c : cases) {
        const auto p = detail::memoProjectionOf(c.sql);
        ASSERT_EQ(p != nullptr, !c.columns.empty()) << c.sql;
        if (!p) continue;
        EXPECT_EQ(p->columns, c.columns) << c.sql;
        EXPECT_EQ(p->top1, c.top1) << c.sql;
    }
    // A settings row by its unique code: a movement type, a client.
    struct Keyed {
        const char* sql;
        std::vector<std::string> names; // empty: sent as written
        const char* whole = "";
    };
    const Keyed keyed[] = {
        {"Select Modulo, Recibo From TabTipoMov With (NoLock) Where Codigo = ?", {"Modulo", "Recibo"},
         "Select * From TabTipoMov With (NoLock) Where Codigo = ?"},
        {"Select AfectaCli As Efeito From TabTipoMov With (NoLock) Where Codigo=? ", {"Efeito"},
         "Select * From TabTipoMov With (NoLock) Where Codigo = ?"},
        {"Select Vendedor From Clientes Where codigo = ?", {"Vendedor"}, "Select * From Clientes Where Codigo = ?"},
        {"Select Caixa, PVP from UtilConfGeral Where Utilizador=?", {"Caixa", "PVP"},
         "Select * From UtilConfGeral Where Utilizador = ?"},
        {"Select Caixa From UtilConfGeral With (NoLock) Where Utilizador=? ", {"Caixa"},
         "Select * From UtilConfGeral With (NoLock) Where Utilizador = ?"},
        {"Select Caixa From UtilConfGeral With (NoLock) Where Codigo = ?", {}},
        {"Select ISO4217 from Cambios Where Codigo=?", {"ISO4217"}, "Select * From Cambios Where Codigo = ?"},
        {"Select Caixa From TabTipoMov With (NoLock) Where Utilizador = ?", {}},
        {"Select UltNumero, Modulo From TabTipoMov With (NoLock) Where Codigo = ?", {}},
        {"Select Modulo From TabTipoMov With (NoLock) Where Codigo = ? And Modulo = 'CL'", {}},
        {"Select Modulo From TabTipoMov With (NoLock) Where Descricao = ?", {}},
        {"Select Modulo From TabTipoMov", {}},
        {"Select Taxa From TabIva Where Codigo = ?", {}},
    };
    for (const Keyed& k : keyed) {
        const auto p = detail::memoProjectionOf(k.sql);
        ASSERT_EQ(p != nullptr, !k.names.empty()) << k.sql;
        if (!p) continue;
        EXPECT_TRUE(p->keyed);
        EXPECT_EQ(p->names, k.names) << k.sql;
        EXPECT_EQ(p->wholeSql, k.whole);
        EXPECT_TRUE(detail::memoWholeRow(p->wholeSql));
        EXPECT_FALSE(detail::memoTablesOf(p->wholeSql).empty()) << "the whole row is kept";
    }
    EXPECT_TRUE(detail::memoTablesOf("Select * From TabTipoMov With (NoLock) Where Codigo = ? Or 1=1").empty());
    EXPECT_EQ(detail::memoProjectionOf("Select ControlaQuant From [ParamGeral]")->wholeSql, "Select * From [ParamGeral]");
    EXPECT_EQ(detail::memoProjectionOf("Select Top 1 ControlaQuant From ParamGeral With (NoLock)")->wholeSql,
              "Select * From ParamGeral With (NoLock)");
}

class StatementMemo : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Odbc && testing::sqliteOdbcDriver().empty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        sqlite::createEmptyDatabase((folder.path / "M.sqlite").string());
        open(conn);
        conn.execute("Create Table ParamGeral (NumRegisto integer primary key, ControlaQuant int, Nome nvarchar(40))");
        conn.execute("Insert Into ParamGeral (ControlaQuant, Nome) Values (2, 'Empresa Ção')");
        conn.execute("Create Table TabIva (Codigo nvarchar(2) primary key, Taxa money)");
        conn.execute("Insert Into TabIva (Codigo, Taxa) Values ('01', 23), ('02', 13)");
        conn.execute("Create Table Produtos (Codigo nvarchar(10) primary key, Custo money)");
        conn.execute("Insert Into Produtos (Codigo, Custo) Values ('P1', 1.5)");
    }
    void open(Connection& c) { testing::openOn(c, GetParam(), folder, "M"); }
    int casas(Connection& c) { return c.openRecordset("Select ControlaQuant From ParamGeral").value("ControlaQuant").toInt32(); }
    Currency taxa(Connection& c, const std::string& codigo) {
        return c.openRecordset("Select Taxa From TabIva Where Codigo = ?", {codigo}).value("Taxa").toCurrency();
    }

    TempFolder folder;
    Connection conn;
};

TEST_P(StatementMemo, ASettingsReadIsSentOncePerScopeForTheSameValues) {
    StatementMemoScope scope;
    StatementTrace trace;
    EXPECT_EQ(casas(conn), 2);
    EXPECT_EQ(casas(conn), 2);
    EXPECT_EQ(taxa(conn, "01"), Currency::fromInt(23));
    EXPECT_EQ(taxa(conn, "02"), Currency::fromInt(13)) << "other values are another read";
    EXPECT_EQ(taxa(conn, "01"), Currency::fromInt(23));
    {
        // Every row and column comes back as it was read, the last row too.
        Recordset rs = conn.openRecordset("Select Codigo, Taxa From TabIva Order By Codigo");
        Recordset again = conn.openRecordset("Select Codigo, Taxa From TabIva Order By Codigo");
        int n = 0;
        for (; !rs.eof() && !again.eof(); rs.moveNext(), again.moveNext(), ++n) {
            EXPECT_EQ(rs.value("Codigo").toString(), again.value("Codigo").toString());
            EXPECT_EQ(rs.value("Taxa").toCurrency(), again.value(1).toCurrency());
            EXPECT_EQ(again.field(1).name(), "Taxa");
        }
        EXPECT_EQ(n, 2);
        EXPECT_TRUE(rs.eof() && again.eof());
    }
    // A read of another table is sent each time.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(conn.openRecordset("Select Custo From Produtos Where Codigo = ?", {"P1"}).value(0).toCurrency(),
                  Currency::fromDouble(1.5));
    EXPECT_EQ(trace.statements(), 6u) << "ControlaQuant once, 01 and 02 once each, the list once, the item twice";

    // A second connection to the same database within the scope shares it.
    Connection other;
    open(other);
    StatementTrace second;
    EXPECT_EQ(casas(other), 2);
    EXPECT_EQ(second.statements(), 0u);
}

TEST_P(StatementMemo, TheCallsOwnWritesARollbackAndTheEndOfTheScopeAreSeen) {
    Connection other;
    open(other);
    {
        StatementMemoScope scope;
        EXPECT_EQ(casas(conn), 2);
        // A write of the table on any connection of the thread drops what was kept.
        other.execute("Update ParamGeral Set ControlaQuant = 3");
        EXPECT_EQ(casas(conn), 3);
        // A written row through an updatable recordset as well.
        {
            Recordset rs = conn.openRecordset("Select NumRegisto, ControlaQuant From ParamGeral", {}, CursorType::Updatable);
            rs.field("ControlaQuant").setValue(Variant(std::int32_t{4}));
            rs.update();
        }
        EXPECT_EQ(casas(conn), 4);
        // A write of another table keeps it.
        EXPECT_EQ(taxa(conn, "01"), Currency::fromInt(23));
        {
            StatementTrace trace;
            conn.execute("Update Produtos Set Custo = 2 Where Codigo = 'P1'");
            EXPECT_EQ(taxa(conn, "01"), Currency::fromInt(23));
            EXPECT_EQ(trace.statements(), 1u);
        }
        // Rows read inside a transaction that is rolled back are not kept.
        conn.beginTrans();
        conn.execute("Update TabIva Set Taxa = 6 Where Codigo = '01'");
        EXPECT_EQ(taxa(conn, "01"), Currency::fromInt(6));
        conn.rollbackTrans();
        EXPECT_EQ(taxa(conn, "01"), Currency::fromInt(23));
    }
    // Another process's change between two calls: the next scope reads again.
    {
        StatementMemoScope scope;
        EXPECT_EQ(casas(conn), 4);
        std::thread([&] {
            Connection elsewhere;
            open(elsewhere);
            elsewhere.execute("Update ParamGeral Set ControlaQuant = 5");
        }).join();
    }
    {
        StatementMemoScope scope;
        EXPECT_EQ(casas(conn), 5);
    }
    // Without a scope nothing is kept.
    StatementTrace trace;
    casas(conn);
    casas(conn);
    EXPECT_EQ(trace.statements(), 2u);
}

TEST_P(StatementMemo, ColumnsOfTheParametersRowAreReadOnceAsTheWholeRow) {
    conn.execute("Create Table CorvelinWebS (Payment nvarchar(10), PaymentAct smallint, Nota nvarchar(20))");
    conn.execute("Insert Into CorvelinWebS (Payment, PaymentAct, Nota) Values ('RC', Null, 'Ação')");
    StatementMemoScope scope;
    StatementTrace trace;
    EXPECT_EQ(casas(conn), 2);
    {
        Recordset rs = conn.openRecordset("Select Top 1 Nome, controlaquant From ParamGeral");
        EXPECT_EQ(rs.fieldCount(), 2);
        EXPECT_EQ(rs.field(0).name(), "Nome");
        EXPECT_EQ(rs.field(1).name(), "controlaquant") << "named as the statement names it";
        EXPECT_EQ(rs.value("Nome").toString(), "Empresa Ção");
        EXPECT_EQ(rs.value(1).toInt32(), 2);
        rs.moveNext();
        EXPECT_TRUE(rs.eof());
    }
    {
        Recordset rs = conn.openRecordset("Select PaymentAct, Payment From CorvelinWebS");
        EXPECT_TRUE(rs.value("PaymentAct").isNull());
        EXPECT_EQ(rs.value("Payment").toString(), "RC");
    }
    EXPECT_EQ(trace.statements(), 2u) << "each table's whole row once";
    // A column the row does not have: the statement goes as written, and fails as it would.
    EXPECT_THROW(conn.openRecordset("Select NaoExiste From ParamGeral"), DbError);
    // The call's write of the row is seen by the next read.
    conn.execute("Update CorvelinWebS Set PaymentAct = 0");
    EXPECT_EQ(conn.openRecordset("Select PaymentAct From CorvelinWebS").value(0).toInt32(), 0);
}

TEST_P(StatementMemo, ColumnsOfARowByItsCodeAreReadOnceAsTheWholeRow) {
    conn.execute("Create Table TabTipoMov (Codigo nvarchar(10) primary key, Modulo nvarchar(2), Recibo smallint, "
                 "UltNumero nvarchar(8))");
    conn.execute("Insert Into TabTipoMov (Codigo, Modulo, Recibo, UltNumero) Values ('RC', 'CL', 1, '00000007'), "
                 "('FA', 'FC', 0, '00000003')");
    StatementMemoScope scope;
    StatementTrace trace;
    const char* modulo = "Select Modulo From TabTipoMov Where Codigo = ?";
    EXPECT_EQ(conn.openRecordset(modulo, {"RC"}).value(0).toString(), "CL");
    {
        Recordset rs = conn.openRecordset("Select Recibo As Efeito, Modulo From TabTipoMov Where Codigo=?", {"FA"});
        EXPECT_EQ(rs.field(0).name(), "Efeito");
        EXPECT_EQ(rs.value("Efeito").toInt32(), 0);
        EXPECT_EQ(rs.value("Modulo").toString(), "FC");
    }
    EXPECT_EQ(conn.openRecordset(modulo, {"FA"}).value(0).toString(), "FC");
    EXPECT_TRUE(conn.openRecordset(modulo, {"XX"}).eof());
    EXPECT_TRUE(conn.openRecordset(modulo, {"XX"}).eof());
    EXPECT_EQ(trace.statements(), 3u) << "RC, FA and XX each once";
    // The counter is read each time, and sees the call's own write.
    const char* ultimo = "Select UltNumero From TabTipoMov Where Codigo = ?";
    EXPECT_EQ(conn.openRecordset(ultimo, {"RC"}).value(0).toString(), "00000007");
    conn.execute("Update TabTipoMov Set UltNumero = '00000008' Where Codigo = 'RC'");
    EXPECT_EQ(conn.openRecordset(ultimo, {"RC"}).value(0).toString(), "00000008");
    EXPECT_EQ(trace.statements(), 6u);
}

// The lock numbering takes and the new last number write only the type's
// counter: reads of its other columns stay answered, the whole row (which
// holds the counter) is read again.
TEST_P(StatementMemo, AWriteOfTheCounterAloneKeepsTheTypesOtherColumns) {
    if (GetParam() == Backend::Odbc) GTEST_SKIP() << "the SQLite ODBC driver reads no table hints (With (NoLock))";
    conn.execute("Create Table TabTipoMov (Codigo nvarchar(10) primary key, Modulo nvarchar(2), UltNumero "
                 "nvarchar(8))");
    conn.execute("Insert Into TabTipoMov (Codigo, Modulo, UltNumero) Values ('FA', 'FC', '00000003'), "
                 "('RC', 'CL', '00000001')");
    StatementMemoScope scope;
    StatementTrace trace;
    const char* modulo = "Select Modulo From TabTipoMov With (NoLock) Where Codigo = ?";
    const char* whole = "Select * From TabTipoMov With (NoLock) Where Codigo = ?";
    auto ultimo = [&](const char* tipo) {
        return conn.openRecordset(whole, {tipo}).value("UltNumero").toString();
    };
    EXPECT_EQ(conn.openRecordset(modulo, {"FA"}).value(0).toString(), "FC");
    EXPECT_EQ(conn.openRecordset("Select Modulo As M From TabTipoMov Where Codigo = ?", {"RC"}).value(0).toString(),
              "CL");
    EXPECT_EQ(trace.statements(), 2u);
    conn.execute("Update TabTipoMov Set UltNumero = UltNumero Where Codigo = ?", {"FA"});
    conn.execute("Update TabTipoMov set UltNumero=? where Codigo=? and UltNumero<?", {"00000004", "FA", "00000004"});
    EXPECT_EQ(conn.openRecordset(modulo, {"FA"}).value(0).toString(), "FC");
    EXPECT_EQ(conn.openRecordset("Select Modulo As M From TabTipoMov Where Codigo = ?", {"RC"}).value(0).toString(),
              "CL");
    EXPECT_EQ(trace.statements(), 4u) << "the other columns are not read again";
    // The whole row holds the counter: read again, and then kept again.
    EXPECT_EQ(ultimo("FA"), "00000004");
    EXPECT_EQ(ultimo("FA"), "00000004");
    EXPECT_EQ(trace.statements(), 5u);
    // Any other write of the type drops it all.
    conn.execute("Update TabTipoMov Set UltNumero = ?, Modulo = 'CL' Where Codigo = ?", {"00000005", "FA"});
    EXPECT_EQ(conn.openRecordset(modulo, {"FA"}).value(0).toString(), "CL");
    EXPECT_EQ(ultimo("FA"), "00000005");
    EXPECT_EQ(trace.statements(), 7u) << "the projection and the whole row once: the same read";
}

// A read without locks is answered by the same read made with locks earlier
// in the call; a read with locks is never answered by one without them.
TEST_P(StatementMemo, AReadWithoutLocksTakesTheSameReadWithLocks) {
    if (GetParam() == Backend::Odbc) GTEST_SKIP() << "the SQLite ODBC driver reads no table hints (With (NoLock))";
    StatementMemoScope scope;
    StatementTrace trace;
    auto casasSemBloqueio = [&] {
        return conn.openRecordset("Select ControlaQuant From ParamGeral With (NoLock)").value(0).toInt32();
    };
    EXPECT_EQ(casas(conn), 2);
    EXPECT_EQ(casasSemBloqueio(), 2);
    EXPECT_EQ(trace.statements(), 1u);
    conn.execute("Update ParamGeral Set ControlaQuant = 3");
    EXPECT_EQ(casasSemBloqueio(), 3);
    EXPECT_EQ(casas(conn), 3);
    EXPECT_EQ(trace.statements(), 4u) << "the write, then each read once: a read with locks is sent";
    EXPECT_EQ(conn.openRecordset("Select Taxa From TabIva With (NoLock) Where Codigo = ?", {"02"}).value(0).toCurrency(),
              Currency::fromInt(13));
    EXPECT_EQ(taxa(conn, "02"), Currency::fromInt(13));
    EXPECT_EQ(trace.statements(), 6u);
}

// The same reads of a few columns of the parameters' row, from two
// databases whose rows hold those columns in another order: each answers
// from its own row, again and again, also in a later scope.
TEST(StatementMemoProjections, EachDatabaseAnswersFromItsOwnWholeRow) {
    const struct {
        const char* database;
        const char* create;
        const char* insert;
        int casas;
        const char* nome;
    } dbs[] = {
        {"A", "Create Table ParamGeral (ControlaQuant int, Nome nvarchar(40), Outra int)",
         "Insert Into ParamGeral (ControlaQuant, Nome, Outra) Values (2, 'Primeira', 7)", 2, "Primeira"},
        {"B", "Create Table ParamGeral (Outra int, Nome nvarchar(40), Extra int, ControlaQuant int)",
         "Insert Into ParamGeral (Outra, Nome, Extra, ControlaQuant) Values (8, 'Segunda', 9, 4)", 4, "Segunda"},
    };
    TempFolder folder;
    std::vector<Connection> conns(std::size(dbs));
    for (std::size_t i = 0; i < std::size(dbs); ++i) {
        sqlite::createEmptyDatabase((folder.path / (std::string(dbs[i].database) + ".sqlite")).string());
        conns[i].open(folder.server(), "", "", dbs[i].database);
        conns[i].execute(dbs[i].create);
        conns[i].execute(dbs[i].insert);
    }
    for (int scope = 0; scope < 2; ++scope) {
        StatementMemoScope memo;
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 0; i < std::size(dbs); ++i) {
                Recordset rs = conns[i].openRecordset("Select Nome, ControlaQuant As C From ParamGeral");
                ASSERT_EQ(rs.fieldCount(), 2);
                EXPECT_EQ(rs.field(1).name(), "C");
                EXPECT_EQ(rs.value("Nome").toString(), dbs[i].nome) << dbs[i].database << " " << round;
                EXPECT_EQ(rs.value("C").toInt32(), dbs[i].casas) << dbs[i].database << " " << round;
                EXPECT_EQ(conns[i].openRecordset("Select ControlaQuant From ParamGeral").value(0).toInt32(), dbs[i].casas);
            }
    }
}

// A procedure of the database that may write anything drops what was kept;
// the movement, log and balance procedures do not.
TEST(StatementMemoProcedures, AProcedureOfUnknownWritesDropsTheKeptRows) {
    TempFolder folder;
    sqlite::createEmptyDatabase((folder.path / "P.sqlite").string());
    Connection conn;
    conn.open(folder.server(), "", "", "P");
    conn.execute("Create Table ParamGeral (ControlaQuant int)");
    conn.execute("Insert Into ParamGeral (ControlaQuant) Values (2)");
    registerProcedure("TesteMudaControlaQuant", [](ProcedureCall& call) {
        call.connection.execute("Update ParamGeral Set ControlaQuant = ControlaQuant + 1");
    });
    auto casas = [&] { return conn.openRecordset("Select ControlaQuant From ParamGeral").value(0).toInt32(); };
    StatementMemoScope scope;
    EXPECT_EQ(casas(), 2);
    Command keep(conn, "sp_columns", CommandType::StoredProc);
    keep.createParameter("@table_name", DataType::VarWChar, ParamDirection::Input, 128, Variant("ParamGeral"));
    keep.executeQuery();
    {
        StatementTrace trace;
        EXPECT_EQ(casas(), 2);
        EXPECT_EQ(trace.statements(), 0u);
    }
    Command change(conn, "TesteMudaControlaQuant", CommandType::StoredProc);
    change.execute();
    EXPECT_EQ(casas(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementMemo, ::testing::Values(Backend::Sqlite, Backend::Odbc),
                         [](const auto& info) { return testing::backendName(info.param); });

} // namespace
} // namespace wcv::db
