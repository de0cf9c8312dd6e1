// What a connection sends, round trip by round trip, and how it meets the
// server's failures that end or cancel a transaction (a deadlock victim, a
// time-out), on the native back end and through ODBC (the SQLite ODBC
// driver): the failures are given by the statement trace's fault point, with
// the server's consequences (the victim's transaction already rolled back).
#include <gtest/gtest.h>

#include <string>

#include "platform/db/db.hpp"
#include "platform/db/db_fixture.hpp"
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
        Connection other;
        open(other);
        EXPECT_EQ(rows(other), before) << "no half-written rows";
        EXPECT_EQ(ultimo(other), numero) << "no number used";
        // The same connection works again.
        conn.beginTrans();
        conn.execute("Insert Into Doc (Numero, Nome) Values (10, 'depois')");
        conn.commitTrans();
        EXPECT_EQ(rows(other), before + 1);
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

INSTANTIATE_TEST_SUITE_P(Backends, Guarded, ::testing::Values(Backend::Sqlite, Backend::Odbc),
                         [](const auto& info) { return testing::backendName(info.param); });

} // namespace
} // namespace wcv::db
