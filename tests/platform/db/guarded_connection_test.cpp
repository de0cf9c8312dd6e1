// What a connection sends, round trip by round trip, and how it meets the
// server's failures that end or cancel a transaction (a deadlock victim, a
// time-out), on the native back end and through ODBC (the SQLite ODBC
// driver): the failures are given by the statement trace's fault point, with
// the server's consequences (the victim's transaction already rolled back).
#include <gtest/gtest.h>

#include <string>

#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"
#include "platform/db/db_fixture.hpp"
#include "platform/db/statement_memo.hpp"
#include "platform/db/statement_trace.hpp"

namespace wcv::db {
namespace {

using testing::Backend;
using testing::TempFolder;
using Kind = StatementTrace::Kind;

class Guarded : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Odbc && testing::sqliteOdbcDriver().empty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        sqlite::createEmptyDatabase((folder.path / "G.sqlite").string());
        open(conn);
        conn.execute("Create Table Doc (Id integer primary key, Numero int, Nome nvarchar(40))");
        conn.execute("Create Table Ultimo (Tipo nvarchar(5), Numero int)");
        conn.execute("Insert Into Ultimo (Tipo, Numero) Values ('FA', 7)");
    }
    void open(Connection& c) { testing::openOn(c, GetParam(), folder, "G"); }
    int rows(Connection& c, const std::string& where = "1=1") {
        return c.openRecordset("Select Count(*) As N From Doc Where " + where).value("N").toInt32();
    }
    int ultimo(Connection& c) {
        return c.openRecordset("Select Numero From Ultimo Where Tipo = 'FA'").value("Numero").toInt32();
    }
    // After a refused transaction: another connection sees none of its rows
    // and the number it took is not used; this connection stores again.
    void expectNothingStoredAndWorksAgain(int before, int numero) {
        Connection other;
        open(other);
        EXPECT_EQ(rows(other), before) << "no half-written rows";
        EXPECT_EQ(ultimo(other), numero) << "no number used";
        conn.beginTrans();
        conn.execute("Insert Into Doc (Numero, Nome) Values (10, 'depois')");
        conn.commitTrans();
        EXPECT_EQ(rows(other), before + 1);
    }

    TempFolder folder;
    Connection conn;
};

TEST_P(Guarded, TheTraceListsEachRoundTripAsSentToTheServer) {
    StatementTrace outer;
    {
        StatementTrace inner;
        conn.beginTrans();
        conn.execute("Update Ultimo Set Numero = Numero + 1 Where Tipo = ?", {"FA"});
        const Variant id = conn.insertIdentity("Insert Into Doc (Numero, Nome) Values (?, ?)", {8, "Fatura Nº 8 – Ação"});
        conn.commitTrans();
        EXPECT_EQ(id.toInt32(), 1);
        ASSERT_EQ(inner.roundTrips(), 4u);
        EXPECT_EQ(inner.statements(), 2u);
        EXPECT_EQ(inner.entries()[0].kind, Kind::Begin);
        EXPECT_EQ(inner.entries()[1].text, "Update Ultimo Set Numero = Numero + 1 Where Tipo = ?");
        EXPECT_EQ(inner.entries()[2].text, "Insert Into Doc (Numero, Nome) Values (?, ?);Select Scope_Identity()");
        EXPECT_EQ(inner.entries()[3].kind, Kind::Commit);
    }
    EXPECT_EQ(rows(conn), 1);
    EXPECT_EQ(outer.roundTrips(), 5u) << "the outer trace saw the inner one's round trips and its own";
}

// A server failure inside a transaction: the transaction is gone whole, every
// later statement of the caller is refused with the same clear error (so that
// nothing can run in a new transaction and be committed), the commit stores
// nothing, and the connection works again once the caller has ended it.
TEST_P(Guarded, AFailureThatEndsTheTransactionLeavesNothingAndRefusesTheRest) {
    struct Case {
        const char* state;
        std::size_t failing; // which statement of the transaction
        const char* words;   // of the text the caller is told
        bool commitAfter;    // the caller goes on and commits (a routine that swallowed the error)
    };
    const Case cases[] = {
        {"40001", 1, "bloqueio mútuo", false}, {"40001", 2, "bloqueio mútuo", true},
        {"40001", 3, "bloqueio mútuo", true},  {"HYT00", 1, "não respondeu a tempo", true},
        {"HYT00", 2, "não respondeu a tempo", false}, {"HYT00", 3, "não respondeu a tempo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " at statement " + std::to_string(c.failing));
        const int before = rows(conn), numero = ultimo(conn);
        StatementTrace trace;
        trace.failStatement(c.failing, c.state);
        conn.beginTrans();
        std::string told;
        int refused = 0;
        const char* statements[] = {"Update Ultimo Set Numero = Numero + 1 Where Tipo = 'FA'",
                                    "Insert Into Doc (Numero, Nome) Values (8, 'Fatura')",
                                    "Insert Into Doc (Numero, Nome) Values (9, 'Nota de crédito')"};
        for (const char* sql : statements) {
            try {
                conn.execute(sql);
            } catch (const DbError& e) {
                if (told.empty()) told = e.description();
                else EXPECT_EQ(e.description(), told);
                EXPECT_EQ(e.sqlState(), c.state);
                ++refused;
            }
        }
        EXPECT_TRUE(trace.failed());
        EXPECT_EQ(refused, 4 - static_cast<int>(c.failing)) << "the failing statement and every one after it";
        EXPECT_NE(told.find(c.words), std::string::npos) << told;
        EXPECT_NE(told.find("nada do que ela gravava ficou gravado"), std::string::npos) << told;
        EXPECT_TRUE(conn.inTransaction()) << "until the caller ends it";
        if (c.commitAfter) {
            EXPECT_THROW(conn.commitTrans(), DbError);
        } else {
            conn.rollbackTrans();
        }
        EXPECT_FALSE(conn.inTransaction());
        expectNothingStoredAndWorksAgain(before, numero);
    }
}

// A commit the server does not make: the caller is told, ends the
// transaction with a rollback, and nothing of it is stored; the connection
// works again.
TEST_P(Guarded, ACommitTheServerDoesNotMakeStoresNothing) {
    struct Case {
        const char* state;
        const char* words; // of the text the caller is told
    };
    const Case cases[] = {{"40001", "bloqueio mútuo"}, {"HYT00", "não respondeu a tempo"}, {"HY000", "General error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const int before = rows(conn), numero = ultimo(conn);
        std::string told;
        {
            StatementTrace trace;
            trace.failCommit(c.state);
            conn.beginTrans();
            conn.execute("Update Ultimo Set Numero = Numero + 1 Where Tipo = 'FA'");
            conn.execute("Insert Into Doc (Numero, Nome) Values (8, 'Fatura')");
            EXPECT_FALSE(trace.failed()) << "statements are not the commit";
            try {
                conn.commitTrans();
            } catch (const DbError& e) {
                told = e.description();
            }
            EXPECT_TRUE(trace.failed());
            EXPECT_EQ(trace.entries().back().kind, Kind::Commit);
        }
        EXPECT_NE(told.find(c.words), std::string::npos) << told;
        EXPECT_TRUE(conn.inTransaction()) << "until the caller ends it";
        conn.rollbackTrans();
        EXPECT_FALSE(conn.inTransaction());
        expectNothingStoredAndWorksAgain(before, numero);
    }
}

// Outside a transaction the failing statement alone is undone; nothing else
// is refused.
TEST_P(Guarded, AFailureOutsideATransactionEndsOnlyItsStatement) {
    for (const char* state : {"40001", "HYT00"}) {
        SCOPED_TRACE(state);
        const int before = rows(conn);
        StatementTrace trace;
        trace.failStatement(2, state);
        conn.execute("Insert Into Doc (Numero, Nome) Values (1, 'um')");
        EXPECT_THROW(conn.execute("Insert Into Doc (Numero, Nome) Values (2, 'dois')"), DbError);
        conn.execute("Insert Into Doc (Numero, Nome) Values (3, 'três')");
        EXPECT_FALSE(conn.inTransaction());
        EXPECT_EQ(rows(conn), before + 2);
    }
}

// The connection goes back to the pool clean: the next user meets neither the
// given-up transaction nor its refusal.
TEST_P(Guarded, TheConnectionGoesBackToThePoolClean) {
    {
        Connection c;
        open(c);
        StatementTrace trace;
        trace.failStatement(2, "40001");
        c.beginTrans();
        c.execute("Insert Into Doc (Numero, Nome) Values (1, 'um')");
        EXPECT_THROW(c.execute("Insert Into Doc (Numero, Nome) Values (2, 'dois')"), DbError);
        // Closed without ending the transaction.
    }
    Connection again;
    open(again);
    EXPECT_FALSE(again.inTransaction());
    EXPECT_EQ(rows(again), 0);
    again.beginTrans();
    again.execute("Insert Into Doc (Numero, Nome) Values (3, 'três')");
    again.commitTrans();
    EXPECT_EQ(rows(again), 1);
}

// ---------------------------------------------------------------------------
// Writes sent behind
// ---------------------------------------------------------------------------

// Kept writes travel with the next statement, in the order they were made,
// and the next statement sees them; the last ones go alone before the commit.
TEST_P(Guarded, WritesSentBehindGoInOrderWithTheNextStatement) {
    StatementTrace trace;
    conn.beginTrans();
    conn.executeBehind("Update Ultimo Set Numero = Numero + 1 Where Tipo = ?", {"FA"});
    conn.executeBehind("Insert Into Doc (Numero, Nome) Values (?, ?)", {8, "Fatura Nº 8"});
    conn.executeBehind("Update Doc Set Nome = ? Where Numero = ?", {"Fatura Nº 8 – Ação", 8});
    EXPECT_EQ(trace.statements(), 0u) << "nothing is sent while the writes wait";
    EXPECT_EQ(ultimo(conn), 8);
    EXPECT_EQ(conn.openRecordset("Select Nome From Doc Where Numero = 8").value(0).toString(), "Fatura Nº 8 – Ação");
    conn.executeBehind("Insert Into Doc (Numero, Nome) Values (?, ?)", {9, "Fatura Nº 9"});
    conn.commitTrans();

    ASSERT_EQ(trace.entries().size(), 8u);
    EXPECT_EQ(trace.statements(), 6u);
    EXPECT_EQ(trace.roundTrips(), 5u) << "begin, the read with three writes, the read, the last write, commit";
    const auto& e = trace.entries();
    EXPECT_EQ(e[0].kind, Kind::Begin);
    EXPECT_TRUE(e[1].carried && e[2].carried && e[3].carried);
    EXPECT_EQ(e[1].text, "Update Ultimo Set Numero = Numero + 1 Where Tipo = ?");
    EXPECT_EQ(e[3].text, "Update Doc Set Nome = ? Where Numero = ?");
    EXPECT_FALSE(e[4].carried);
    EXPECT_EQ(e[4].text, "Select Numero From Ultimo Where Tipo = 'FA'");
    EXPECT_FALSE(e[5].carried);
    EXPECT_FALSE(e[6].carried) << "the last write before the commit goes alone";
    EXPECT_EQ(e[7].kind, Kind::Commit);

    Connection other;
    open(other);
    EXPECT_EQ(rows(other), 2);
    EXPECT_EQ(ultimo(other), 8);
}

// Outside a transaction nothing is sure to follow: the write is sent at once.
TEST_P(Guarded, AWriteSentBehindOutsideATransactionRunsAtOnce) {
    StatementTrace trace;
    conn.executeBehind("Insert Into Doc (Numero, Nome) Values (?, ?)", {1, "um"});
    ASSERT_EQ(trace.roundTrips(), 1u);
    EXPECT_FALSE(trace.entries()[0].carried);
    conn.close();
    open(conn);
    EXPECT_EQ(rows(conn), 1);
}

// A rollback, or a close with the transaction open, drops the writes not
// yet sent; the next transaction does not carry them.
TEST_P(Guarded, ARollbackOrCloseDropsTheWritesNotYetSent) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "rollback");
        {
            Connection c;
            open(c);
            c.beginTrans();
            c.execute("Insert Into Doc (Numero, Nome) Values (1, 'enviado')");
            c.executeBehind("Insert Into Doc (Numero, Nome) Values (2, 'guardado')");
            c.executeBehind("Update Ultimo Set Numero = 99");
            if (!close) {
                c.rollbackTrans();
                StatementTrace trace;
                c.beginTrans();
                c.execute("Insert Into Doc (Numero, Nome) Values (3, 'depois')");
                c.commitTrans();
                EXPECT_EQ(trace.statements(), 1u) << "nothing of the rolled-back transaction travels";
            }
        }
        EXPECT_EQ(rows(conn, "Numero In (1, 2)"), 0);
        EXPECT_EQ(ultimo(conn), 7);
        EXPECT_EQ(rows(conn, "Numero = 3"), close ? 0 : 1);
        conn.execute("Delete From Doc");
    }
}

// Before a statement on another connection of the thread to the same
// database (a read with NoLock of what the writing connection wrote), the
// kept writes are sent first, in a round trip of their own.
TEST_P(Guarded, AStatementOnAnotherConnectionSendsTheKeptWritesFirst) {
    Connection reader;
    open(reader);
    StatementTrace trace;
    conn.beginTrans();
    conn.execute("Update Ultimo Set Numero = Numero Where Tipo = 'FA'"); // the transaction holds the database
    conn.executeBehind("Update Ultimo Set Numero = 50 Where Tipo = ?", {"FA"});
    conn.executeBehind("Insert Into Doc (Numero, Nome) Values (?, ?)", {50, "cinquenta"});
    try {
        reader.openRecordset("Select Count(*) From Doc");
    } catch (const DbError&) {
        // The embedded database's reader may find the writer's lock; what
        // counts is what was sent before it.
    }
    const auto& e = trace.entries();
    ASSERT_GE(e.size(), 5u);
    EXPECT_EQ(e[2].text, "Update Ultimo Set Numero = 50 Where Tipo = ?");
    EXPECT_TRUE(e[2].carried);
    EXPECT_EQ(e[3].text, "Insert Into Doc (Numero, Nome) Values (?, ?)");
    EXPECT_FALSE(e[3].carried) << "the writing connection's own round trip";
    EXPECT_EQ(e[4].text, "Select Count(*) From Doc");
    EXPECT_EQ(ultimo(conn), 50);
    conn.commitTrans();
    EXPECT_EQ(rows(reader), 1);
}

// A kept write that fails: the statement that carried it raises its error
// with the caller's words, and the whole transaction fails even when that
// statement's caller swallowed the error (a lookup that answers failures with
// a neutral value): the commit is refused and nothing is stored.
TEST_P(Guarded, AKeptWriteThatFailsFailsTheTransactionEvenWhenItsCarrierSwallowsTheError) {
    conn.execute("Create Unique Index UDoc On Doc (Numero)");
    conn.execute("Insert Into Doc (Numero, Nome) Values (1, 'existente')");
    struct Case {
        const char* how;
        const char* armed;     // a server failure given to the kept write; "" the real duplicate
        std::size_t failing;   // which statement of the transaction
        bool carrierSwallows;  // the carrier's caller goes on as if nothing happened
        bool commitCarries;    // no statement follows: the commit sends the writes
    };
    const Case cases[] = {
        {"a duplicate key", "", 0, true, false},
        {"a duplicate key before the commit", "", 0, false, true},
        {"the server's refusal", "23000", 3, true, false},
        {"a text too long", "22001", 3, false, false},
        {"a deadlock victim", "40001", 3, true, false},
        {"a time-out", "HYT00", 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const int before = rows(conn), numero = ultimo(conn);
        StatementTrace trace;
        if (*c.armed) trace.failStatement(c.failing, c.armed);
        conn.beginTrans();
        conn.execute("Update Ultimo Set Numero = Numero + 1 Where Tipo = 'FA'");
        conn.executeBehind("Insert Into Doc (Numero, Nome) Values (?, ?)", {2, "nova"});
        conn.executeBehind("Insert Into Doc (Numero, Nome) Values (?, ?)", {*c.armed ? 3 : 1, "repetida"},
                           "Não foi possível completar o documento");
        std::string told;
        if (!c.commitCarries) {
            try {
                conn.openRecordset("Select Count(*) From Doc");
                ADD_FAILURE() << "the carrier did not fail";
            } catch (const DbError& e) {
                told = e.description();
            }
            EXPECT_FALSE(told.empty());
            if (!*c.armed || std::string(c.armed) == "23000" || std::string(c.armed) == "22001") {
                EXPECT_EQ(told.rfind("Não foi possível completar o documento: ", 0), 0u) << told;
            }
            if (!c.carrierSwallows) {
                conn.rollbackTrans();
                EXPECT_EQ(rows(conn), before);
                continue;
            }
            EXPECT_THROW(conn.execute("Insert Into Doc (Numero, Nome) Values (4, 'depois')"), DbError)
                << "every later statement is refused";
        }
        EXPECT_TRUE(conn.inTransaction());
        try {
            conn.commitTrans();
            ADD_FAILURE() << "the commit was not refused";
        } catch (const DbError& e) {
            if (!told.empty()) {
                EXPECT_EQ(e.description(), told);
            }
        }
        EXPECT_FALSE(conn.inTransaction());
        Connection other;
        open(other);
        EXPECT_EQ(rows(other), before) << "nothing stored";
        EXPECT_EQ(ultimo(other), numero) << "no number used";
        // The connection works again.
        conn.beginTrans();
        conn.executeBehind("Update Ultimo Set Numero = Numero Where Tipo = 'FA'");
        conn.commitTrans();
    }
}

// The memo of settings rows forgets what a kept write names when it is kept:
// the next read goes to the server (with the write) and sees the new value.
TEST_P(Guarded, AKeptWriteMakesTheMemoForgetWhatItNames) {
    conn.execute("Create Table TabIva (Codigo nvarchar(2), Taxa money)");
    conn.execute("Insert Into TabIva (Codigo, Taxa) Values ('01', 6)");
    auto taxa = [&] { return conn.openRecordset("Select Taxa From TabIva Where Codigo = ?", {"01"}).value(0).toInt32(); };
    StatementMemoScope scope;
    EXPECT_EQ(taxa(), 6);
    StatementTrace trace;
    EXPECT_EQ(taxa(), 6);
    EXPECT_EQ(trace.statements(), 0u) << "from the memo";
    conn.beginTrans();
    conn.executeBehind("Update TabIva Set Taxa = 23 Where Codigo = ?", {"01"});
    EXPECT_EQ(taxa(), 23);
    conn.commitTrans();
    EXPECT_EQ(trace.statements(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, Guarded, ::testing::Values(Backend::Sqlite, Backend::Odbc),
                         [](const auto& info) { return testing::backendName(info.param); });

// A kept procedure call (its return value unused) on the embedded database:
// the stand-in runs when the next statement goes, its own statements are the
// procedure's body (not listed), and a failing one fails the transaction.
TEST(GuardedProcedures, AProcedureSentBehindRunsWithTheNextStatement) {
    TempFolder folder;
    sqlite::createEmptyDatabase((folder.path / "P.sqlite").string());
    Connection conn;
    conn.open(folder.server(), "", "", "P");
    conn.execute("Create Table Registo (Texto nvarchar(20) Not Null)");
    registerProcedure("TesteRegista", [](ProcedureCall& call) {
        call.connection.execute("Insert Into Registo (Texto) Values (?)", {call.arg(0)});
        call.setReturnValue(1);
    });
    auto regista = [&](Variant texto) {
        Command cmd(conn, "TesteRegista", CommandType::StoredProc);
        cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
        cmd.createParameter("@Texto", DataType::VarWChar, ParamDirection::Input, 20, std::move(texto));
        cmd.executeBehind("Não foi possível registar");
    };
    StatementTrace trace;
    conn.beginTrans();
    regista(Variant("primeiro"));
    regista(Variant("segundo"));
    EXPECT_EQ(conn.openRecordset("Select Count(*) From Registo").value(0).toInt32(), 2);
    conn.commitTrans();
    ASSERT_EQ(trace.entries().size(), 5u);
    EXPECT_EQ(trace.entries()[1].text, "Exec TesteRegista ?");
    EXPECT_TRUE(trace.entries()[1].carried);
    EXPECT_EQ(trace.roundTrips(), 3u);

    // A statement that sets the session does not run inside a batch: the
    // kept writes go before it on their own.
    {
        StatementTrace session;
        conn.beginTrans();
        regista(Variant("quarto"));
        conn.execute("Set Language Portuguese");
        conn.rollbackTrans();
        ASSERT_EQ(session.entries().size(), 4u);
        EXPECT_FALSE(session.entries()[1].carried);
        EXPECT_EQ(session.roundTrips(), 4u);
    }

    conn.beginTrans();
    conn.execute("Insert Into Registo (Texto) Values ('terceiro')");
    regista(Variant(Null));
    try {
        conn.openRecordset("Select Count(*) From Registo");
        ADD_FAILURE() << "the carrier did not fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.description().rfind("Não foi possível registar: ", 0), 0u) << e.description();
    }
    EXPECT_THROW(conn.commitTrans(), DbError);
    EXPECT_EQ(conn.openRecordset("Select Count(*) From Registo").value(0).toInt32(), 2);
}

// A procedure call whose arguments are inputs only (its return value read
// back) carries the writes kept before it in its own round trip, as a batch
// on SQL Server; a call with an output value goes as an ODBC call of its own,
// the kept writes before it in a round trip of theirs. Either way the writes
// run first, in order, and the return and output values are the procedure's.
TEST(GuardedProcedures, ACallOfInputsOnlyCarriesTheWritesKeptBeforeIt) {
    TempFolder folder;
    sqlite::createEmptyDatabase((folder.path / "P.sqlite").string());
    Connection conn;
    conn.open(folder.server(), "", "", "P");
    conn.execute("Create Table Registo (Texto nvarchar(20) Not Null)");
    registerProcedure("TesteConta", [](ProcedureCall& call) {
        auto rs = call.connection.openRecordset("Select Count(*) From Registo Where Texto = ?", {call.arg(0)});
        const std::int32_t n = rs.value(0).toInt32();
        rs.close();
        call.setReturnValue(Variant(n));
    });
    auto conta = [&](bool withOutput) {
        Command cmd(conn, "TesteConta", CommandType::StoredProc);
        cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
        cmd.createParameter("@Texto", DataType::VarWChar, ParamDirection::Input, 20, Variant("a"));
        if (withOutput) cmd.createParameter("@Dez", DataType::Integer, ParamDirection::Output);
        cmd.execute();
        return cmd.parameter(0).value.toInt32();
    };
    {
        StatementTrace trace;
        conn.beginTrans();
        conn.executeBehind("Insert Into Registo (Texto) Values ('a')");
        conn.executeBehind("Insert Into Registo (Texto) Values ('a')");
        EXPECT_EQ(conta(false), 2) << "the kept writes ran before the call";
        conn.commitTrans();
        ASSERT_EQ(trace.entries().size(), 5u);
        EXPECT_TRUE(trace.entries()[1].carried);
        EXPECT_TRUE(trace.entries()[2].carried);
        EXPECT_EQ(trace.entries()[3].text, "{? = call TesteConta(?)}");
        EXPECT_EQ(trace.roundTrips(), 3u) << "begin, the call with the two writes, commit";
    }
    {
        StatementTrace trace;
        conn.beginTrans();
        conn.executeBehind("Delete From Registo Where Texto = 'a'");
        EXPECT_EQ(conta(true), 0);
        conn.commitTrans();
        ASSERT_EQ(trace.entries().size(), 4u);
        EXPECT_FALSE(trace.entries()[1].carried);
        EXPECT_EQ(trace.roundTrips(), 4u) << "begin, the write alone, the call with its output, commit";
    }
}

// The batch that SQL Server gets: the kept writes without their row counts,
// each run only when those before it succeeded, then the empty result that
// tells their success from the carrier's answer, then the carrier.
TEST(BehindBatch, TheTextSqlServerGets) {
    std::vector<Parameter> log = {{"RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue, 0, {}},
                                  {"@Utilizador", DataType::VarWChar, ParamDirection::Input, 2, {}},
                                  {"@Modulo", DataType::VarWChar, ParamDirection::Input, 2, {}}};
    EXPECT_EQ(detail::behindProcedureText("MeteNoLogGeral", log), "Exec MeteNoLogGeral ?, ?");
    EXPECT_EQ(detail::behindProcedureText("Limpa", {}), "Exec Limpa");
    EXPECT_EQ(detail::behindBatch({"Update A Set X = ? Where K = ?", "Exec MeteNoLogGeral ?, ?"},
                                  "Select Y From B With (NoLock) Where K = ?"),
              "Set NoCount On;Declare @BehindError Int;"
              "Update A Set X = ? Where K = ?;Set @BehindError = @@Error;"
              "If @BehindError = 0 Begin Exec MeteNoLogGeral ?, ?;Set @BehindError = @@Error End;"
              "Set NoCount Off;If @BehindError <> 0 Return;Select 0 As BehindDone Where 1 = 0;"
              "Select Y From B With (NoLock) Where K = ?");
    // A call of inputs only, carried in the batch: its return value is the
    // batch's last result.
    EXPECT_TRUE(detail::procedureCarriesKept(log, false));
    EXPECT_FALSE(detail::procedureCarriesKept(log, true)) << "rows for the caller";
    std::vector<Parameter> withOutput = log;
    withOutput.push_back({"@Saida", DataType::Integer, ParamDirection::Output, 0, {}});
    EXPECT_FALSE(detail::procedureCarriesKept(withOutput, false));
    EXPECT_EQ(detail::carriedProcedureText("MeteNoMovPro", log),
              "Declare @WcvRetorno Int;Exec @WcvRetorno = MeteNoMovPro ?, ?;Select @WcvRetorno As WcvRetorno");
    EXPECT_EQ(detail::carriedProcedureText("Limpa", {}), "Exec Limpa");
    EXPECT_EQ(detail::behindBatch({"Delete From A Where K = ?"}, ""),
              "Set NoCount On;Declare @BehindError Int;Delete From A Where K = ?;Set @BehindError = @@Error;"
              "Set NoCount Off;");
}

} // namespace
} // namespace wcv::db
