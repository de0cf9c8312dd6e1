// The embedded back end: reads of uncommitted rows, table locks between
// connections, the statement rewriter, the registered functions and
// collation, the procedure stand-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "db_fixture.hpp"

namespace wcv::db {
namespace {

using testing::TempFolder;

// Gives each test its own folder holding a new Demo.sqlite with an empty Doc table, and one open
// connection, writer. Tests that need a second party open more connections to the same file
// through open(), on the test's thread or on another, because the lock rules differ between the
// two.
class SqliteDb : public ::testing::Test {
protected:
    // The file is created before it is opened, because opening does not create a missing database.
    // Nome carries the CI_AS collation that the text comparison tests rely on; Id is an integer
    // primary key, so SQLite assigns it when an insert leaves it out.
    void SetUp() override {
        sqlite::createEmptyDatabase((folder.path / "Demo.sqlite").string());
        open(writer);
        writer.execute("Create Table Doc (Id integer primary key, Numero int, Nome nvarchar(30) Collate CI_AS)");
    }
    void open(Connection& c) { c.open(folder.server(), "user", "secret", "Demo"); }
    // Reads the first column of the first row, whatever the statement selects there, so it serves
    // for Max or Top 1 as well as for Count. No row gives -1, which keeps an empty result apart
    // from a count of 0.
    std::int64_t countOn(Connection& c, const std::string& sql, const Params& p = {}) {
        auto rs = c.openRecordset(sql, p);
        return rs.eof() ? -1 : static_cast<std::int64_t>(rs.field(0).value().toDouble());
    }

    // Declared before writer so that it is destroyed after it: the connection goes away first,
    // then the folder that holds its file.
    TempFolder folder;
    Connection writer;
};

TEST_F(SqliteDb, ReadConnectionSeesUncommittedRowUntilRollback) {
    Connection reader;
    open(reader);
    writer.beginTrans();
    writer.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(41)});
    // The insert is still uncommitted here, so 41 can only come from a read that does not wait for
    // the writer's transaction.
    EXPECT_EQ(countOn(reader, "Select Max(Numero) As M From Doc With (NoLock)"), 41);
    writer.rollbackTrans();
    // Max without a Group By returns one row even over an empty table, so after the rollback there
    // is a row to read and its value is Null.
    auto rs = reader.openRecordset("Select Max(Numero) As M From Doc With (NoLock)");
    EXPECT_TRUE(rs.value("M").isNull());
}

// Waiting would be pointless here: the thread that would wait is the one that has to commit. The
// second write is therefore refused at once with hr::Fail instead of running into a time-out.
TEST_F(SqliteDb, WriteBlockedBySameThreadTransactionFailsAtOnce) {
    Connection other;
    open(other);
    writer.beginTrans();
    writer.execute("Insert Into Doc (Numero) Values (1)");
    auto start = std::chrono::steady_clock::now();
    try {
        other.execute("Insert Into Doc (Numero) Values (2)");
        FAIL() << "the second write went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hr::Fail);
        EXPECT_NE(e.description().find("same thread"), std::string::npos);
    }
    // The bound tells an immediate refusal from a wait for a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    writer.commitTrans();
    // The refused connection stays usable: once the lock is released the same insert goes through,
    // giving two rows in all.
    other.execute("Insert Into Doc (Numero) Values (2)");
    EXPECT_EQ(countOn(other, "Select Count(*) From Doc"), 2);
}

TEST_F(SqliteDb, WriteWaitsForAnotherThreadsCommit) {
    writer.beginTrans();
    writer.execute("Insert Into Doc (Numero) Values (1)");
    std::string error;
    // An exception leaving a thread's function would end the whole test program, so its text is
    // kept in error and checked after join(), which also makes reading the string from this thread
    // well ordered.
    std::thread t([&] {
        try {
            Connection other;
            open(other);
            other.execute("Insert Into Doc (Numero) Values (2)");
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    // Gives the thread time to reach its insert while the transaction is open. Should it be
    // slower, the insert finds the lock already free and the test passes without a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    writer.commitTrans();
    t.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(countOn(writer, "Select Count(*) From Doc"), 2);
}

// The transaction stays open until the thread has ended, so only the one-second command time-out
// can finish the wait. Rolling back before join() would let the insert succeed and leave number at
// 0.
TEST_F(SqliteDb, WaitForAnotherThreadsLockEndsAtTheCommandTimeout) {
    writer.beginTrans();
    writer.execute("Insert Into Doc (Numero) Values (1)");
    int number = 0;
    std::thread t([&] {
        Connection other;
        open(other);
        other.setCommandTimeout(1);
        try {
            other.execute("Insert Into Doc (Numero) Values (2)");
        } catch (const AutomationError& e) {
            number = e.number();
        }
    });
    t.join();
    writer.rollbackTrans();
    EXPECT_EQ(number, hr::Timeout);
}

TEST_F(SqliteDb, WriteWaitsForAnotherProcess) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
    // The sqlite3 shell does not know the CI_AS collation this program registers, so the two
    // processes meet on a table without it.
    writer.execute("Create Table Plain (N int)");
    // Another process holds the write lock for a moment (a counting loop
    // inside an immediate transaction).
    std::string file = (folder.path / "Demo.sqlite").string();
    // BEGIN IMMEDIATE takes the write lock at the start, and counting to 2000000 keeps it held
    // before the commit. The shell has its own 5-second busy time-out in case this process writes
    // first, and "timeout 60" ends a shell that hangs.
    std::string cmd = "timeout 60 sqlite3 -cmd '.timeout 5000' '" + file + "' \"BEGIN IMMEDIATE; INSERT INTO Plain VALUES (1); "
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) "
                      "SELECT count(*) FROM c; COMMIT;\" >/dev/null 2>&1";
    // std::system returns only when the shell has ended, so it runs on a thread of its own while
    // this one competes for the lock.
    std::thread other([&] { EXPECT_EQ(std::system(cmd.c_str()), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Connection c;
    open(c);
    c.execute("Insert Into Plain Values (2)"); // waits through the busy time-out, no "database is locked"
    other.join();
    EXPECT_EQ(countOn(c, "Select Count(*) From Plain"), 2);
}

TEST_F(SqliteDb, LongStatementEndsAtTheCommandTimeout) {
    writer.setCommandTimeout(1);
    auto start = std::chrono::steady_clock::now();
    try {
        // The recursion has no end condition, so only the time-out can stop it. The error comes
        // out of openRecordset itself, not out of a later read of the rows.
        writer.openRecordset("With Recursive N(x) As (Select 1 Union All Select x + 1 From N) "
                             "Select Count(*) From N");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hr::Timeout);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(countOn(writer, "Select Count(*) From Doc"), 0); // the connection goes on working
}

TEST_F(SqliteDb, ServerPrefixIsReadWithoutRegardToCase) {
    Connection c;
    // Spells the prefix by hand in mixed case instead of using folder.server().
    c.open("SQLite:" + folder.path.string(), "", "", "Demo");
    EXPECT_EQ(c.backendName(), "sqlite");
}

TEST_F(SqliteDb, DatabaseMustBeAPlainNameAndExist) {
    // The first two names contain a path separator and the third is empty. "Nope" is a well-formed
    // name without a file: it must fail too, not create an empty database. A failed open leaves
    // the connection closed.
    for (const char* name : {"../Demo", "a/b", "", "Nope"}) {
        SCOPED_TRACE(name);
        Connection c;
        try {
            c.open(folder.server(), "", "", name);
            ADD_FAILURE();
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), hr::Fail);
        }
        EXPECT_FALSE(c.isOpen());
    }
}

// Equality covers the whole text, so "José" does not find "José Ávila", while the three blanks
// after "josé ávila" are ignored. "jose avila" fails because an accented letter differs from the
// plain one.
TEST_F(SqliteDb, TextColumnsCompareWithoutCaseAndTrailingBlanksButWithAccents) {
    writer.execute("Insert Into Doc (Nome) Values (?)", {"José Ávila"});
    struct Case {
        const char* probe;
        int expected;
    } cases[] = {{"JOSÉ ÁVILA", 1}, {"josé ávila   ", 1}, {"jose avila", 0}, {"José", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        EXPECT_EQ(countOn(writer, "Select Count(*) From Doc Where Nome = ?", {c.probe}), c.expected);
    }
    // The "_" stands for one character, here "é", although that takes two bytes in UTF-8. The
    // bracketed sets below are not part of SQLite's built-in LIKE; they work through the matcher
    // registered for these connections.
    EXPECT_EQ(countOn(writer, "Select Count(*) From Doc Where Nome Like ?", {"jos_ á%"}), 1);
    EXPECT_EQ(countOn(writer, "Select Count(*) From Doc Where Nome Like ?", {"[J]osé%"}), 1);
    EXPECT_EQ(countOn(writer, "Select Count(*) From Doc Where Nome Like ?", {"[^J]osé%"}), 0);
}

// Texts are measured in characters: Len('ção') is 3, not its 5 UTF-8 bytes, and Len('ab  ') is 2
// because trailing blanks do not count. Positions start at 1 and ignore case, so 'C' is found at 3
// in 'abcabc'; a search starting at 4 finds 6, still counted from the start of the text. Concat
// skips a Null, whereas SQLite's || would make the whole result Null.
TEST_F(SqliteDb, RegisteredFunctions) {
    struct Case {
        const char* expr;
        Variant expected;
    } cases[] = {
        {"IsNull(Null, 'x')", Variant("x")},
        {"Len('ab  ')", Variant(std::int32_t(2))},
        {"Len('ção')", Variant(std::int32_t(3))},
        {"Left('Olá mundo', 3)", Variant("Olá")},
        {"Right('abcdef', 2)", Variant("ef")},
        {"Substring('abcdef', 2, 3)", Variant("bcd")},
        {"CharIndex('C', 'abcabc')", Variant(std::int32_t(3))},
        {"CharIndex('c', 'abcabc', 4)", Variant(std::int32_t(6))},
        {"IsNumeric('12.5')", Variant(std::int32_t(1))},
        {"IsNumeric(' -1e3 ')", Variant(std::int32_t(1))},
        {"IsNumeric('12a')", Variant(std::int32_t(0))},
        {"IsNumeric('')", Variant(std::int32_t(0))},
        {"Concat('a', Null, 1)", Variant("a1")},
        {"Upper('ação')", Variant("AÇÃO")},
        {"Year('2024-03-15')", Variant(std::int32_t(2024))},
        {"Cast('12' As int) + 1", Variant(std::int32_t(13))},
        {"N'texto'", Variant("texto")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        auto rs = writer.openRecordset(std::string("Select ") + c.expr + " As V");
        EXPECT_EQ(rs.value("V"), c.expected);
    }
    auto rs = writer.openRecordset("Select GetDate() As Agora");
    auto now = rs.value("Agora").toDate();
    // The serial counts days, so 1/1440 allows one minute between the two clock readings.
    EXPECT_LT(std::abs(now.serial() - Date::now().serial()), 1.0 / 1440);
}

// Sum adds amounts as the decimals they were stored as: part payments and
// their refunds come to the exact total (compared in the database, not read
// back rounded), also over a moving window; integers stay whole; no rows
// give Null.
TEST_F(SqliteDb, SumOfAmountsIsExact) {
    writer.execute("Create Table Pag (Id integer primary key, Grupo nvarchar(10), Valor money, Qtd int)");
    // Each entry pairs the expected total with its parts; it is a list and not a map because the
    // total "0" occurs twice. Binary doubles would miss some of these: 0.10 + 0.20 - 0.30 leaves
    // about 5.6E-17 instead of 0. The last group checks the fourth decimal: 33.3333 + 33.3333 -
    // 66.6667 = -0.0001.
    const std::vector<std::pair<std::string, std::vector<const char*>>> groups = {
        {"0", {"0.10", "0.20", "-0.30"}},
        {"0", {"118.48", "177.71", "-296.19"}},
        {"1", {"0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10"}},
        {"9999999999999.99", {"1234567890123.45", "8765432109876.54"}},
        {"-0.0001", {"33.3333", "33.3333", "-66.6667"}},
    };
    int g = 0;
    for (const auto& [total, parts] : groups) {
        // Groups are named by position, G1 to G5. The window query further down names 'G3', the
        // ten payments of 0.10, so reordering the list changes what it reads.
        const std::string name = "G" + std::to_string(++g);
        SCOPED_TRACE(name);
        for (const char* v : parts)
            writer.execute("Insert Into Pag (Grupo, Valor, Qtd) Values (?, ?, 2)", {name, *Currency::parse(v)});
        // The Having clause compares inside the database. If the sum is off by anything, the row
        // is dropped and countOn gives -1 instead of the number of parts.
        EXPECT_EQ(countOn(writer, "Select Count(*) From Pag Where Grupo = ? Having Sum(Valor) = ?",
                          {name, *Currency::parse(total)}),
                  static_cast<std::int64_t>(parts.size()));
        auto rs = writer.openRecordset("Select Sum(Valor) As S, Sum(Qtd) As Q From Pag Where Grupo = ?", {name});
        EXPECT_EQ(rs.value("S").toDouble(), std::strtod(total.c_str(), nullptr)); // the very double, not near it
        EXPECT_EQ(rs.value("Q").toDouble(), 2.0 * static_cast<double>(parts.size()));
    }
    // A window that adds one row and drops another at every step.
    auto rs = writer.openRecordset("Select Sum(Valor) Over (Order By Id Rows Between 1 Preceding And Current Row) "
                                   "As S From Pag Where Grupo = 'G3' Order By Id");
    // The first frame holds one row, 0.1; each later one holds two, 0.2. Taking the leaving row
    // out of a running total must not leave a rounding remainder behind.
    for (int k = 0; !rs.eof(); rs.moveNext(), ++k) EXPECT_EQ(rs.value("S").toDouble(), k == 0 ? 0.1 : 0.2);
    rs.close();
    EXPECT_TRUE(writer.openRecordset("Select Sum(Valor) As S From Pag Where Grupo = 'none'").value("S").isNull());
}

TEST_F(SqliteDb, TopAndHintsAreRewritten) {
    for (int i = 1; i <= 5; ++i) writer.execute("Insert Into Doc (Numero, Nome) Values (?, ?)", {std::int32_t(i), "n"});
    EXPECT_EQ(countOn(writer, "Select Top 1 Numero From Doc With (NoLock) Order By Numero Desc"), 5);
    // The inner query binds 2 to Top and "n" to Nome, so it yields Numero 1 and 2 and the outer
    // count is 2. Both parameters must keep their order although the row limit moves to the end of
    // the subquery.
    EXPECT_EQ(countOn(writer,
                      "Select Count(*) From Doc D With (NoLock) Where Numero In "
                      "(Select Top (?) Numero From Doc With (NoLock, RowLock) Where Nome = ? Order By Numero)",
                      {std::int32_t(2), "n"}),
              2);
    // The five rows above took Id 1 to 5, so the new row's identity is 6; the 9 is only its
    // Numero.
    EXPECT_EQ(writer.insertIdentity("Insert Into Doc (Numero) Values (9)").toInt32(), 6);
}

struct RewriteCase {
    const char* in;
    const char* out;
};

// Top becomes a Limit at the end of its own Select, inside the parentheses for a subquery. That
// moves "Top ?" behind the other markers, so they are numbered: "Where b=?2 Limit ?1" still takes
// the caller's first value as the limit. Left and Right are renamed as functions but not in "Left
// Join", and quoted text, bracketed names and comments pass unchanged. Set Language is replaced
// only when it is the whole statement. The outputs are compared exactly, including the double
// blanks where words were taken out.
TEST(SqliteRewrite, LeavesLiteralsAndNamesAlone) {
    const RewriteCase cases[] = {
        {"Select a From T With (NoLock) Where b=?", "Select a From T  Where b=?"},
        {"Select Top 5 a From T", "Select  a From T Limit 5"},
        {"Select Distinct Top 2 a From T Order By a", "Select Distinct  a From T Order By a Limit 2"},
        {"Select Top ? a From T Where b=?", "Select  a From T Where b=?2 Limit ?1"},
        {"Select (Select Top 1 x From U) As y From T", "Select (Select  x From U Limit 1) As y From T"},
        {"Select 'With (NoLock) Top 1' From [With (NoLock)]", "Select 'With (NoLock) Top 1' From [With (NoLock)]"},
        {"Select IsNull(a,0), Left(b,2), Right(c,1) From T Left Join U On 1=1",
         "Select ifnull(a,0), wcv_left(b,2), wcv_right(c,1) From T Left Join U On 1=1"},
        {"Select 'it''s -- not a comment' -- With (NoLock)", "Select 'it''s -- not a comment' -- With (NoLock)"},
        {"Select N'x', Scope_Identity()", "Select 'x', last_insert_rowid()"},
        {"With C As (Select 1 As a) Select a From C", "With C As (Select 1 As a) Select a From C"},
        // The server session's language: nothing to set on the embedded database.
        {"Set Language Portuguese", "Select Null Where 0"},
        {" set language [Português]; ", "Select Null Where 0"},
        {"Set Language Portuguese; Delete From T", "Set Language Portuguese; Delete From T"},
        {"Select 'Set Language Portuguese' As X", "Select 'Set Language Portuguese' As X"},
    };
    for (const auto& c : cases) EXPECT_EQ(sqlite::rewrite(c.in), c.out) << c.in;
}

// The first row's V is Null and the second's is 2, so a column type settled from the first row
// alone would lose the number. The closing "--" comment also matters: text appended to that line
// would become part of it.
TEST_F(SqliteDb, ExpressionColumnsKeepTheirValuesWhateverTheFirstRow) {
    for (int i = 1; i <= 2; ++i) writer.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(i)});
    auto rs = writer.openRecordset(
        "Select Case When Numero = 1 Then Null Else Numero End As V From Doc Order By Numero -- trailing comment");
    EXPECT_TRUE(rs.value("V").isNull());
    rs.moveNext();
    EXPECT_EQ(rs.value("V"), Variant(std::int32_t(2)));
}

TEST_F(SqliteDb, OnlyOneStatementPerCall) {
    try {
        writer.execute("Delete From Doc; Drop Table Doc");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hr::ErrorsInCommand);
    }
    // The count would fail if the Drop had run. Its own final semicolon shows that a terator alone
    // does not make a second statement.
    EXPECT_EQ(countOn(writer, "Select Count(*) From Doc;"), 0);
}

// Too few values and too many are told apart: the first gives hr::MissingParams, the second
// hr::ArgumentsWrong.
TEST_F(SqliteDb, ParameterCountMustMatch) {
    try {
        writer.execute("Insert Into Doc (Numero, Nome) Values (?, ?)", {std::int32_t(1)});
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hr::MissingParams);
    }
    try {
        writer.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(1), "extra"});
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hr::ArgumentsWrong);
    }
}

TEST_F(SqliteDb, ProcedureStandInsRunThroughCommands) {
    // Registered with the "dbo." prefix and called below as "Soma", so the lookup does not need
    // the schema. The parameters list includes the return value at 0, which puts @r at 3, while
    // arg() counts from the first argument after it: arg(0) is @a and arg(1) is @b.
    registerProcedure("dbo.Soma", [](ProcedureCall& call) {
        call.parameters[3].value = Variant(call.arg(0).toInt32() + call.arg(1).toInt32());
        call.setReturnValue(Variant(std::int32_t(7)));
    });
    Command cmd(writer, "Soma", CommandType::StoredProc);
    cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
    cmd.createParameter("@a", DataType::Integer, ParamDirection::Input, 0, std::int32_t(2));
    cmd.createParameter("@b", DataType::Integer, ParamDirection::Input, 0, "3");
    cmd.createParameter("@r", DataType::Integer, ParamDirection::Output);
    cmd.execute();
    EXPECT_EQ(cmd.parameter("@r").value, Variant(std::int32_t(5)));
    EXPECT_EQ(cmd.parameter(0).value, Variant(std::int32_t(7)));

    // An unknown name is reported when the command is executed, not when it is constructed.
    Command missing(writer, "NaoExiste", CommandType::StoredProc);
    try {
        missing.execute();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), hr::ErrorsInCommand);
    }
}

TEST_F(SqliteDb, SpColumnsListsTheColumns) {
    Command cmd(writer, "sp_columns", CommandType::StoredProc);
    cmd.createParameter("@table_name", DataType::VarWChar, ParamDirection::Input, 128, "Doc");
    // The filter is given in lower case and the answer carries the column's declared spelling,
    // "Nome".
    cmd.createParameter("@COLUMN_NAME", DataType::VarWChar, ParamDirection::Input, 128, "nome");
    auto rs = cmd.executeQuery();
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("COLUMN_NAME"), Variant("Nome"));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // The same command runs again with only a parameter value changed; a column that does not
    // exist gives no rows rather than an error.
    cmd.parameter("@COLUMN_NAME").value = "Falta";
    EXPECT_TRUE(cmd.executeQuery().eof());
}

TEST(DbNames, CheckNameAcceptsOnlyListedNames) {
    // The result is the list's own spelling, not the caller's, so what goes on into a statement is
    // a listed name. The match is on the whole name: a prefix, a leading blank and an empty text
    // are refused.
    EXPECT_EQ(checkName("clientes", {"Clientes", "Produtos"}), "Clientes");
    for (const char* bad : {"Clientes;Drop", "Client", " Clientes", ""}) {
        try {
            checkName(bad, {"Clientes", "Produtos"});
            ADD_FAILURE() << bad;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), err::InvalidCall);
        }
    }
    EXPECT_TRUE(isPlainName("Tab_1"));
    EXPECT_FALSE(isPlainName("1Tab"));
    EXPECT_FALSE(isPlainName("a b"));
}

} // namespace
} // namespace wcv::db

// The order of the text columns' collation (what every index search on a text
// column compares with): letters without regard to case, ASCII or accented,
// trailing blanks ignored, code-point order otherwise, so that an accented
// letter sorts after every ASCII one.
TEST(SqliteCollation, OrderOfTexts) {
    // Letters compare in lower case, which decides their place among the signs between the two
    // alphabets: "_" (0x5F) comes before "A" because that counts as "a" (0x61). Only trailing
    // blanks are ignored; the inner one in "a b" sorts before the "b" of "ab". The last pair ends
    // in a lone UTF-8 lead byte, which must still compare equal to itself.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},       {"abc  ", "ABC", 0},        {"", "  ", 0},          {"FA", "fa ", 0},
        {"ação", "AÇÃO", 0},     {"Ávila", "ávila", 0},      {"abc", "abd", -1},      {"abd", "ABC", 1},
        {"ab", "abc", -1},       {"abc", "ab", 1},           {"a b", "ab", -1},       {"z", "é", -1},
        {"É", "z", 1},           {"José", "JOSE", 1},        {"C1", "c10", -1},       {"[", "a", -1},
        {"_", "A", -1},           {"ação", "acao", 1},        {"Ç", "ç ", 0},          {"x\xC3", "X\xC3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const int r = wcv::db::sqlite::compareCiAs(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        // Swapping the texts must flip the sign: an index search needs an order that agrees with
        // itself in both directions.
        const int back = wcv::db::sqlite::compareCiAs(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}
