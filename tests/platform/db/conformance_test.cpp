// One suite of the data-access layer run against every back end: the native
// SQLite one, ODBC through the SQLite ODBC driver and, when the environment
// variable WCORVELIN_TEST_MSSQL holds an ODBC connection string, a real SQL
// Server (each test in a database of its own, dropped at the end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

#include "db_fixture.hpp"

namespace wcv::db {
namespace {

using testing::Backend;
using testing::TempFolder;

// Odbc is listed even without its driver, so that SetUp can report those tests as skipped.
// SqlServer is left out altogether when no connection string is set, and LegRanOrWasSkipped
// reports that case instead.
std::vector<Backend> backends() {
    std::vector<Backend> v{Backend::Sqlite, Backend::Odbc};
    if (!testing::sqlServerConnectionString().empty()) v.push_back(Backend::SqlServer);
    return v;
}

// Gives a test an empty table T in a database of its own: a file in the temporary folder for the
// two SQLite back ends, a newly created database for the server. GoogleTest runs TearDown even
// when SetUp skips or fails, so TearDown must cope with a closed connection and a database that
// was not made.
class Conformance : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Odbc && testing::sqliteOdbcDriver().empty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        if (sqlServer()) {
            if (testing::sqlServerConnectionString().empty())
                GTEST_SKIP() << "WCORVELIN_TEST_MSSQL (an ODBC connection string) is not set";
            // The process id keeps parallel runs apart and the counter keeps the tests of one
            // process apart: the third server test of process 4711 gets wcv_conformance_4711_2.
            static std::atomic<int> made{0};
            database = "wcv_conformance_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
            Connection admin;
            admin.openOdbc(testing::sqlServerConnectionString());
            admin.execute("Create Database [" + database + "]");
            admin.close();
            // Set only once Create Database has succeeded, so TearDown does not try to drop a
            // database this test did not make.
            created_ = true;
        } else {
            sqlite::createEmptyDatabase((folder.path / (database + ".sqlite")).string());
        }
        testing::openOn(conn, GetParam(), folder, database);
        // The key numbers itself: an identity column on the server, the row id
        // on SQLite.
        conn.execute(std::string("Create Table T (Id ") +
                     (sqlServer() ? "int identity primary key" : "integer primary key") +
                     ", I int, S smallint, B bit, D float, M money, Dt datetime, "
                     "Tx nvarchar(20), Lt ntext, Bin image, N numeric(18,4))");
    }
    void TearDown() override {
        // The test's own connection has to go first, because the server refuses to drop a database
        // that is in use.
        if (conn.isOpen()) conn.close();
        if (!created_) return;
        try {
            Connection admin;
            admin.openOdbc(testing::sqlServerConnectionString());
            // Single_User with immediate rollback throws out sessions still connected to the
            // database, which would otherwise block the drop that follows.
            admin.execute("Alter Database [" + database + "] Set Single_User With Rollback Immediate");
            admin.execute("Drop Database [" + database + "]");
        } catch (const AutomationError& e) {
            // A failed drop is recorded as a test failure instead of leaving TearDown as an
            // exception, and the message names the database that has to be removed by hand.
            ADD_FAILURE() << "the test database " << database << " was not dropped: " << e.description();
        }
    }

    bool sqlServer() const { return GetParam() == Backend::SqlServer; }

    // The condition is joined into the statement as it stands, so values belong in p, matched to
    // its question marks in order. Without arguments the condition 1=1 counts the whole table.
    std::int64_t count(const std::string& where = "1=1", const Params& p = {}) {
        auto rs = conn.openRecordset("Select Count(*) As Total From T Where " + where, p);
        return static_cast<std::int64_t>(rs.value("Total").toDouble());
    }

    TempFolder folder;
    // Base name of the SQLite file, Conf.sqlite. SetUp overwrites it for the server, and a test
    // that reopens its database must pass this same member to openOn.
    std::string database = "Conf";
    Connection conn;

private:
    bool created_ = false;
};

TEST_P(Conformance, BindsAndReadsEveryType) {
    Date when = *Date::fromParts(DateParts{2024, 3, 15, 10, 20, 30});
    // The length is given because the data begins with a zero byte; taken as a C string it would
    // be empty.
    Bytes blob("\x00\x01\xFF\x7F", 4);
    conn.execute("Insert Into T (I, S, B, D, M, Dt, Tx, Lt, Bin, N) Values (?,?,?,?,?,?,?,?,?,?)",
                 {std::int32_t(-70000), std::int16_t(12), true, 2.5, Currency::fromRaw(123456789), when,
                  "Olá ÇÃ", std::string(5000, 'x'), Param::bytes(blob), 1.25});
    auto rs = conn.openRecordset("Select I, S, B, D, M, Dt, Tx, Lt, Bin, N From T", {});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("I"), Variant(std::int32_t(-70000)));
    EXPECT_EQ(rs.value("S").toInt32(), 12);
    EXPECT_EQ(rs.field("B").type(), DataType::Boolean);
    EXPECT_EQ(rs.value("B"), Variant(true));
    EXPECT_DOUBLE_EQ(rs.value("D").toDouble(), 2.5);
    EXPECT_EQ(rs.field("M").type(), DataType::Currency);
    EXPECT_EQ(rs.value("M"), Variant(Currency::fromRaw(123456789)));
    EXPECT_EQ(rs.value("Dt"), Variant(when));
    EXPECT_EQ(rs.value("Tx"), Variant("Olá ÇÃ"));
    // The size comes from the column's declaration, nvarchar(20), and not from the seven
    // characters stored.
    EXPECT_EQ(rs.field("Tx").definedSize(), 20);
    EXPECT_EQ(rs.value("Lt").toString().size(), 5000u);
    EXPECT_TRUE(isLongType(rs.field("Lt").type()));
    EXPECT_EQ(rs.field("Bin").type(), DataType::LongVarBinary);
    EXPECT_EQ(rs.field("Bin").bytes(), blob);
    EXPECT_EQ(rs.field("Bin").value().toArray().size(), 4u);
    EXPECT_DOUBLE_EQ(rs.value("N").toDouble(), 1.25);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

TEST_P(Conformance, NullsAndMoneyRounding) {
    // Money keeps four decimals: 1.23456789 is 12345.6789 ten-thousandths, which rounds to the raw
    // value 12346. Dt is left out of the insert and so must read as null too.
    conn.execute("Insert Into T (I, M, Tx) Values (?,?,?)", {Variant(Null), 1.23456789, Variant(Null)});
    auto rs = conn.openRecordset("Select I, M, Tx, Dt From T");
    EXPECT_TRUE(rs.field("I").isNull());
    EXPECT_TRUE(rs.value("Tx").isNull());
    EXPECT_TRUE(rs.value("Dt").isNull());
    EXPECT_EQ(rs.value("M"), Variant(Currency::fromRaw(12346)));
}

TEST_P(Conformance, FieldsByNameWithoutCaseAndByPosition) {
    conn.execute("Insert Into T (I, Tx) Values (?, ?)", {std::int32_t(7), "a"});
    auto rs = conn.openRecordset("Select I, Tx As Texto From T");
    ASSERT_EQ(rs.fieldCount(), 2);
    EXPECT_EQ(rs.field(0).name(), "I");
    EXPECT_EQ(rs.field(1).name(), "Texto");
    // The lookup ignores case, while name() above still gives the alias as the statement wrote it.
    // An unknown name is a plain false from hasField but an error from field.
    EXPECT_EQ(rs.value("TEXTO"), Variant("a"));
    EXPECT_FALSE(rs.hasField("Nope"));
    try {
        rs.field("Nope");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::ItemNotFound);
    }
}

TEST_P(Conformance, EmptyResultIsBofAndEof) {
    auto rs = conn.openRecordset("Select I From T Where I = ?", {std::int32_t(1)});
    // With no rows the recordset stands before the first and after the last at once, so code must
    // test eof before reading a value; reading anyway raises NoCurrentRecord.
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
    try {
        rs.value("I");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::NoCurrentRecord);
    }
}

TEST_P(Conformance, HostTextIsStoredVerbatimAndChangesNoStatement) {
    // Quotes of both kinds, a statement separator and both comment forms: joined into the SQL
    // text, any of them could end the literal or alter the statement. Bound as a parameter, the
    // text must also match itself in a Where.
    const std::string evil = "O'Brien\"; Drop Table T; -- ' Or '1'='1 /* [x] */";
    conn.execute("Insert Into T (Lt) Values (?)", {evil});
    EXPECT_EQ(count("Lt = ?", {evil}), 1);
    auto rs = conn.openRecordset("Select Lt From T Where Lt = ?", {evil});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("Lt").toString(), evil);
    EXPECT_EQ(count(), 1); // the table is still there, with its one row
}

TEST_P(Conformance, LongDataInPieces) {
    Bytes blob;
    for (int i = 0; i < 40000; ++i) blob += static_cast<char>(i * 7);
    std::string text;
    // Alternating one-byte and two-byte characters give 20000 characters in 30000 bytes of UTF-8,
    // so counting bytes where characters are meant shows up at once.
    for (int i = 0; i < 20000; ++i) text += (i % 2) ? "é" : "a";
    conn.execute("Insert Into T (Lt, Bin) Values (?, ?)", {text, Param::bytes(blob)});
    auto rs = conn.openRecordset("Select Lt, Bin From T");
    Field bin = rs.field("Bin");
    std::vector<std::size_t> sizes;
    Bytes back;
    // getChunk carries on where the last piece ended and returns nothing at the end. Of 40000
    // bytes, two pieces of 16384 leave 7232 for the third.
    while (auto piece = bin.getChunk(16384)) {
        sizes.push_back(piece->size());
        back += *piece;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{16384, 16384, 7232}));
    EXPECT_EQ(back, blob);
    Field lt = rs.field("Lt");
    // Three characters are four bytes here. The loop below must go on from the fourth character,
    // or the joined text would not equal the original.
    auto first = lt.getChunk(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "aéa"); // pieces of a text count characters
    std::string rest;
    while (auto p = lt.getChunk(16384)) rest += *p;
    EXPECT_EQ(*first + rest, text);
}

TEST_P(Conformance, UpdatableAddReadsConvertedValuesAndIdentity) {
    // Takes Id 1, so the row added below must answer 2; an identity that is merely the count of
    // added rows would be caught.
    conn.execute("Insert Into T (I) Values (1)");
    // The false condition fetches no rows but still describes the columns, which is what addNew
    // needs to convert and check values.
    auto rs = conn.openRecordset("Select * From T Where 1 = 0", {}, CursorType::Updatable);
    EXPECT_TRUE(rs.eof());
    rs.addNew();
    rs.field("M").setValue(1.23456);
    rs.field("Tx").setValue("novo");
    rs.field("I").setValue("42");
    EXPECT_EQ(rs.value("M"), Variant(Currency::fromRaw(12346))); // converted before Update
    EXPECT_EQ(rs.value("I"), Variant(std::int32_t(42)));
    Field bin = rs.field("Bin");
    bin.appendChunk(std::string(5000, 'a'));
    bin.appendChunk(std::string(3000, 'b'));
    rs.update();
    Variant id = rs.newIdentity();
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(id.toInt32(), 2);
    // After update the recordset stays on the added row and shows the key the database gave it,
    // although Id was never assigned here.
    EXPECT_EQ(rs.value("Id").toInt32(), 2);
    EXPECT_EQ(conn.lastIdentity().toInt32(), 2);
    auto check = conn.openRecordset("Select M, Tx, Bin From T Where Id = ?", {id});
    ASSERT_FALSE(check.eof());
    EXPECT_EQ(check.value("Tx"), Variant("novo"));
    EXPECT_EQ(check.value("M"), Variant(Currency::fromRaw(12346)));
    EXPECT_EQ(check.field("Bin").bytes(), std::string(5000, 'a') + std::string(3000, 'b'));
}

// A long value grows where it is held and is read from where it is held:
// pieces of every size (one byte, a character cut in two, large ones) go in
// and come out whole, in forward-only and updatable recordsets, with the
// whole value asked for between pieces and before the row is written.
TEST_P(Conformance, LongValuesInPiecesOfEverySizeComeBackWhole) {
    Bytes blob;
    // The shifted index alters the pattern from one block of 256 bytes to the next, so a block
    // that lands at the wrong offset is unlikely to go unnoticed.
    for (int i = 0; i < 300000; ++i) blob += static_cast<char>((i * 131) ^ (i >> 8));
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 30000; ++i) t += (i % 3) ? "é" : "z";
        return t;
    }();
    // Used in turn and started over when exhausted. One round covers 86028 bytes, so the 300000
    // bytes of the blob take three rounds and part of a fourth, whose last piece is the remaining
    // 21427 bytes.
    const std::size_t cuts[] = {1, 4096, 7, 16384, 1, 65536, 3};
    auto inPieces = [&](const std::string& value, const std::function<void(std::string_view)>& append) {
        std::size_t at = 0;
        for (std::size_t k = 0; at < value.size(); ++k) {
            // The minimum trims the last piece to what is left, so the pieces add up to exactly
            // the value.
            const std::size_t n = std::min(cuts[k % std::size(cuts)], value.size() - at);
            append(std::string_view(value).substr(at, n)); // text pieces may cut a character in two
            at += n;
        }
    };
    {
        auto rs = conn.openRecordset("Select * From T Where 1 = 0", {}, CursorType::Updatable);
        rs.addNew();
        rs.field("I").setValue(std::int32_t(7));
        Field bin = rs.field("Bin");
        Field lt = rs.field("Lt");
        inPieces(blob, [&](std::string_view p) { bin.appendChunk(p); });
        inPieces(text, [&](std::string_view p) { lt.appendChunk(p); });
        // Both ways of reading, whole and in pieces, must work on the pending row, before update
        // has sent anything to the database.
        EXPECT_EQ(bin.bytes(), blob) << "the row being added holds every piece";
        std::string early;
        while (auto p = lt.getChunk(1000)) early += *p;
        EXPECT_EQ(early, text);
        rs.update();
    }
    for (CursorType type : {CursorType::ForwardOnly, CursorType::Updatable}) {
        auto rs = conn.openRecordset("Select Id, Lt, Bin From T Where I = 7", {}, type);
        ASSERT_FALSE(rs.eof());
        Field bin = rs.field("Bin");
        Bytes back;
        for (std::int64_t k = 0;; ++k) {
            // Pieces alternate between 5000 bytes and a single one, so reads start at uneven
            // offsets.
            auto piece = bin.getChunk(k % 2 ? 1 : 5000);
            if (!piece) break;
            back += *piece;
            // By now 5000 + 1 + 5000 + 1 = 10002 bytes have been read. Asking for the whole value
            // through another Field must return it from the start and must not move the reading
            // position of bin.
            if (k == 3) {
                EXPECT_EQ(rs.field("Bin").bytes(), blob) << "the whole value between pieces";
            }
        }
        EXPECT_EQ(back, blob);
        // The loop below asks for a new Field each time, so the reading position has to live in
        // the recordset and not in the Field; otherwise it would get the first 777 characters for
        // ever.
        std::string chars;
        while (auto p = rs.field("Lt").getChunk(777)) chars += *p;
        EXPECT_EQ(chars, text);
    }
    // Pieces appended to a stored row replace its value, then grow it.
    {
        auto rs = conn.openRecordset("Select Id, Bin From T Where I = 7", {}, CursorType::Updatable);
        // Here too each piece goes through a Field fetched anew. Only the first append may discard
        // the stored 300000 bytes; if later ones did so as well, just the last piece would remain.
        inPieces(blob.substr(0, 9000), [&](std::string_view p) { rs.field("Bin").appendChunk(p); });
        rs.update();
    }
    auto rs = conn.openRecordset("Select Bin From T Where I = 7");
    EXPECT_EQ(rs.field("Bin").bytes(), blob.substr(0, 9000));
}

TEST_P(Conformance, PiecesAppendedToAStoredRowReplaceItsOldValue) {
    conn.execute("Insert Into T (I, Bin) Values (1, ?)", {Param::bytes("old value")});
    conn.execute("Insert Into T (I) Values (2)");
    {
        auto rs = conn.openRecordset("Select Id, Bin From T Order By I", {}, CursorType::Updatable);
        // The first append drops the stored text and leaves ab, the second extends it to abcd.
        for (const char* piece : {"ab", "cd"}) rs.field("Bin").appendChunk(piece);
        rs.update();
        rs.moveNext();
        EXPECT_FALSE(rs.field("Bin").getChunk(16384)); // NULL: no piece
    }
    auto rs = conn.openRecordset("Select Bin From T Where I = 1");
    EXPECT_EQ(rs.field("Bin").bytes(), "abcd");
}

TEST_P(Conformance, UpdatableEditsAndCancels) {
    conn.execute("Insert Into T (I, Tx) Values (1, 'um')");
    conn.execute("Insert Into T (I, Tx) Values (2, 'dois')");
    {
        auto rs = conn.openRecordset("Select Id, I, Tx From T Order By I", {}, CursorType::Updatable);
        // Moves to the second row, so that the update has to find its own row and not simply the
        // first one.
        rs.moveNext();
        rs.field("Tx").setValue("DOIS");
        rs.update();
        rs.moveFirst();
        rs.field("Tx").setValue("nunca");
        // Puts back the values read from the database: the recordset shows um again, and nunca
        // must not have reached the table, as the counts below confirm.
        rs.cancelUpdate();
        EXPECT_EQ(rs.value("Tx"), Variant("um"));
    }
    EXPECT_EQ(count("Tx = 'DOIS'"), 1);
    EXPECT_EQ(count("Tx = 'nunca'"), 0);
}

// A refused update leaves the edited values in place (the long one too, which
// the statement took without a copy): mended, the same edit goes through.
TEST_P(Conformance, ARefusedUpdateKeepsTheEditForTheNextTry) {
    // The unique index is what makes the first update fail: the row with I = 2 asks for um, which
    // the other row already holds.
    conn.execute("Create Unique Index UX_T_Tx On T (Tx)");
    conn.execute("Insert Into T (I, Tx) Values (1, 'um')");
    conn.execute("Insert Into T (I, Tx) Values (2, 'dois')");
    const std::string picture(300000, '\x7f');
    {
        auto rs = conn.openRecordset("Select Id, I, Tx, Bin From T Where I = 2", {}, CursorType::Updatable);
        rs.field("Bin").appendChunk(std::string_view(picture).substr(0, 100000));
        rs.field("Bin").appendChunk(std::string_view(picture).substr(100000));
        rs.field("Tx").setValue("um");
        EXPECT_THROW(rs.update(), DbError);
        // Checked between the two attempts, because the retry sets only Tx and relies on the
        // recordset still holding all 300000 bytes of Bin.
        EXPECT_EQ(rs.field("Bin").bytes().size(), picture.size());
        rs.field("Tx").setValue("duas");
        rs.update();
    }
    auto rs = conn.openRecordset("Select Tx, Bin From T Where I = 2");
    EXPECT_EQ(rs.value("Tx"), Variant("duas"));
    EXPECT_EQ(rs.field("Bin").bytes(), picture);
}

TEST_P(Conformance, UpdatableWithoutTheKeyLocatesTheRowByItsValues) {
    conn.execute("Insert Into T (I, Tx) Values (1, 'um')");
    conn.execute("Insert Into T (I, Tx) Values (2, 'dois')");
    {
        // Id is left out of the select on purpose, so there is no key to address the row by. The
        // edited column is itself one of the values, so the search must use dois, as read, and not
        // the new duas.
        auto rs = conn.openRecordset("Select I, Tx From T Where I = ?", {std::int32_t(2)}, CursorType::Updatable);
        ASSERT_TRUE(rs.updatable());
        rs.field("Tx").setValue("duas");
        rs.update();
    }
    EXPECT_EQ(count("Tx = 'duas' And I = 2"), 1);
    EXPECT_EQ(count("Tx = 'um'"), 1);
}

TEST_P(Conformance, ClosingRollsBackAnOpenTransaction) {
    conn.beginTrans();
    conn.execute("Insert Into T (I) Values (1)");
    // Closed with neither commit nor rollback. Table T survives, since SetUp created it outside
    // this transaction, and so the count after reopening can show that only the insert was undone.
    conn.close();
    testing::openOn(conn, GetParam(), folder, database);
    EXPECT_EQ(count(), 0);
}

TEST_P(Conformance, AssigningTooLongATextFails) {
    auto rs = conn.openRecordset("Select * From T Where 1 = 0", {}, CursorType::Updatable);
    rs.addNew();
    try {
        // One character more than nvarchar(20) allows. The error comes from the assignment and not
        // from update, and the row being added stays usable, so the 20 characters set next are
        // stored.
        rs.field("Tx").setValue(std::string(21, 'x'));
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::MultipleStep);
    }
    rs.field("Tx").setValue(std::string(20, 'x'));
    rs.update();
    EXPECT_EQ(count(), 1);
}

TEST_P(Conformance, ForwardOnlyRecordsetIsNotUpdatable) {
    conn.execute("Insert Into T (I) Values (1)");
    auto rs = conn.openRecordset("Select I From T");
    EXPECT_FALSE(rs.updatable());
    try {
        // An updatable recordset has to be asked for when it is opened; on the default kind adding
        // a row raises NotUpdatable.
        rs.addNew();
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::NotUpdatable);
    }
}

TEST_P(Conformance, TransactionsCommitAndRollBack) {
    conn.beginTrans();
    EXPECT_TRUE(conn.inTransaction());
    conn.execute("Insert Into T (I) Values (1)");
    conn.rollbackTrans();
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(count(), 0);
    conn.beginTrans();
    // For a statement without rows to return, execute answers the number of rows it changed.
    EXPECT_EQ(conn.execute("Insert Into T (I) Values (?)", {std::int32_t(2)}), 1);
    conn.commitTrans();
    EXPECT_EQ(count(), 1);
    try {
        // The transaction ended with the commit above, so a second commit has nothing to close and
        // must raise NoTransaction.
        conn.commitTrans();
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::NoTransaction);
    }
}

TEST_P(Conformance, SeveralRecordsetsOpenAtOnce) {
    for (int i = 1; i <= 3; ++i) conn.execute("Insert Into T (I) Values (?)", {std::int32_t(i)});
    auto a = conn.openRecordset("Select I From T Order By I");
    auto b = conn.openRecordset("Select I From T Order By I Desc");
    std::string seen;
    // Both recordsets read the table in opposite orders, giving the pairs 1-3, 2-2 and 3-1, while
    // an update on the same connection runs in between. Neither may lose its place through the
    // other or through the update.
    while (!a.eof() && !b.eof()) {
        seen += a.value("I").toString() + b.value("I").toString() + " ";
        conn.execute("Update T Set S = ? Where I = ?", {std::int16_t(1), a.value("I")});
        a.moveNext();
        b.moveNext();
    }
    EXPECT_EQ(seen, "13 22 31 ");
    EXPECT_EQ(count("S = 1"), 3);
}

TEST_P(Conformance, SameStatementOpenTwiceAtOnce) {
    for (int i = 1; i <= 2; ++i) conn.execute("Insert Into T (I) Values (?)", {std::int32_t(i)});
    const char* sql = "Select I From T Where I >= ? Order By I";
    auto outer = conn.openRecordset(sql, {std::int32_t(1)});
    int pairs = 0;
    while (!outer.eof()) {
        // The first outer row finds 1 and 2, the second finds only 2, which makes three pairs. If
        // both recordsets shared one running statement, opening the inner one would disturb the
        // outer one's place and change the count.
        auto inner = conn.openRecordset(sql, {outer.value("I")});
        while (!inner.eof()) {
            ++pairs;
            inner.moveNext();
        }
        outer.moveNext();
    }
    EXPECT_EQ(pairs, 3);
}

TEST_P(Conformance, CommandTextWithTypedParameters) {
    Command cmd(conn, "Insert Into T (M, Tx, Dt) Values (?, ?, ?)");
    cmd.createParameter("@M", DataType::Currency, ParamDirection::Input, 0, 2.00005);
    // A parameter's declared size cuts the text, here to abc, where assigning too long a text to a
    // field raises an error.
    cmd.createParameter("@Tx", DataType::VarWChar, ParamDirection::Input, 3, "abcdef");
    // Given as text without a time, the value is converted by the declared type and comes back as
    // midnight of that day.
    cmd.createParameter("@Dt", DataType::DBTimeStamp, ParamDirection::Input, 0, "2024-03-15");
    EXPECT_EQ(cmd.execute(), 1);
    Command read(conn, "Select M, Tx, Dt From T Where Tx = ?");
    read.createParameter("@Tx", DataType::VarWChar, ParamDirection::Input, 20, "abc");
    auto rs = read.executeQuery();
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("M"), Variant(Currency::fromRaw(20000))); // 2.00005 to even
    EXPECT_EQ(rs.value("Tx"), Variant("abc"));
    EXPECT_EQ(rs.value("Dt"), Variant(*Date::fromParts(2024, 3, 15)));
}

// A statement that must fail, with the error number expected on all back ends and the piece of
// message expected from either kind of database, since their wording differs.
struct ErrorCase {
    const char* name;
    const char* sql;
    int number;
    const char* textPart;       // in the text of SQLite
    const char* serverTextPart; // in the text of SQL Server
};

TEST_P(Conformance, ErrorsCarryNumberAndText) {
    // Keys given by the statement, on the server too.
    if (sqlServer()) conn.execute("Set Identity_Insert T On");
    // The key is fixed at 1 so that the third case, which inserts the same Id, is certain to
    // collide.
    conn.execute("Insert Into T (Id, I) Values (1, 1)");
    const ErrorCase cases[] = {
        {"syntax", "Selec I From T", hr::ErrorsInCommand, "syntax", "syntax"},
        {"missing table", "Select I From Nowhere", hr::ErrorsInCommand, "no such table", "Nowhere"},
        {"duplicate key", "Insert Into T (Id) Values (1)", hr::IntegrityViolation, "constraint", "constraint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            conn.execute(c.sql);
            // ADD_FAILURE lets the loop go on to the remaining cases; FAIL would leave the test at
            // the first statement that raised nothing.
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), c.number);
            const char* part = sqlServer() ? c.serverTextPart : c.textPart;
            EXPECT_NE(e.description().find(part), std::string::npos) << e.description();
        }
    }
}

TEST_P(Conformance, FieldOfAClosedRecordsetRaises) {
    conn.execute("Insert Into T (I) Values (1)");
    auto rs = conn.openRecordset("Select I From T");
    // The Field is kept beyond the close on purpose: it must then raise ObjectClosed and not hand
    // out the value it gave a moment ago.
    Field f = rs.field("I");
    EXPECT_EQ(f.value(), Variant(std::int32_t(1)));
    rs.close();
    try {
        f.value();
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::ObjectClosed);
    }
}

TEST_P(Conformance, ClosedConnectionRaises) {
    conn.close();
    EXPECT_FALSE(conn.isOpen());
    try {
        conn.execute("Select 1");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), hr::ObjectClosed);
    }
}

// The identity answered for an insert is its own row's, also when a trigger
// of the table inserts into another table with an identity of its own (whose
// numbers run ahead): SQL Server's @@IDENTITY would answer the trigger's row.
TEST_P(Conformance, AnInsertAnswersItsOwnRowsIdentityWhateverItsTriggerInserts) {
    if (sqlServer()) {
        conn.execute("Create Table Audit (Id int identity(100,1) primary key, Quando nvarchar(20))");
        conn.execute("Create Trigger T_Audit On T After Insert As Insert Into Audit (Quando) Values ('insert')");
    } else {
        conn.execute("Create Table Audit (Id integer primary key, Quando nvarchar(20))");
        // Plays the part of identity(100,1) on the server: with 99 as the highest row id, the
        // trigger's rows get 100 and 101.
        conn.execute("Insert Into Audit (Id, Quando) Values (99, 'start')");
        conn.execute("Create Trigger T_Audit After Insert On T Begin Insert Into Audit (Quando) Values ('insert'); End");
    }
    // An answer of 100 would be the trigger's row in Audit, while the row in T has 1.
    const Variant first = conn.insertIdentity("Insert Into T (I, Tx) Values (?, ?)", {std::int32_t(1), "um"});
    const Variant second = conn.insertIdentity("Insert Into T (I, Tx) Values (?, ?)", {std::int32_t(2), "dois"});
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.toInt32(), 1);
    EXPECT_EQ(second.toInt32(), 2);
    EXPECT_EQ(conn.lastIdentity().toInt32(), 2);
    EXPECT_EQ(count("Id = ? And Tx = 'dois'", {second}), 1);
    // Only the highest Id is compared: the starting row makes the row count three on SQLite
    // against two on the server.
    auto audit = conn.openRecordset("Select Count(*) As N, Max(Id) As Ultimo From Audit");
    EXPECT_EQ(audit.value("Ultimo").toInt32(), 101) << "the trigger ran for both rows";
    // An insert into a table without an identity answers none.
    conn.execute("Create Table SemId (Codigo nvarchar(10))");
    // Asked of the server only, because SQLite gives an ordinary table a row id even when it
    // declares no key.
    if (sqlServer()) {
        EXPECT_TRUE(conn.insertIdentity("Insert Into SemId (Codigo) Values (?)", {"a"}).isNull());
    }
}

// Writes sent behind ride with the next statement (on SQL Server in its
// batch): the statement still answers its own rows, row count and identity;
// a kept write that the database refuses stops the batch, fails the
// transaction and leaves the connection counting rows as before.
TEST_P(Conformance, WritesSentBehindKeepTheCarriersAnswer) {
    conn.execute("Create Table U (K int primary key, Tx nvarchar(20))");
    conn.beginTrans();
    conn.executeBehind("Insert Into U (K, Tx) Values (?, ?)", {std::int32_t(1), "um"});
    // Depends on the insert kept just before it, so kept writes must run in the order they were
    // given; the select below then has to see the result of both.
    conn.executeBehind("Update U Set Tx = ? Where K = ?", {"um – ação", std::int32_t(1)});
    {
        auto rs = conn.openRecordset("Select K, Tx From U Where K = ?", {std::int32_t(1)});
        ASSERT_FALSE(rs.eof());
        EXPECT_EQ(rs.value("Tx").toString(), "um – ação");
    }
    conn.executeBehind("Insert Into U (K, Tx) Values (?, ?)", {std::int32_t(2), "dois"});
    // The kept insert adds a row and the update touches two; an answer of 3 would have counted
    // both.
    EXPECT_EQ(conn.execute("Update U Set Tx = Tx Where K In (?, ?)", {std::int32_t(1), std::int32_t(2)}), 2)
        << "the carrier's own row count";
    conn.executeBehind("Insert Into U (K, Tx) Values (?, ?)", {std::int32_t(3), "três"});
    const Variant id = conn.insertIdentity("Insert Into T (I, Tx) Values (?, ?)", {std::int32_t(7), "sete"});
    EXPECT_EQ(id.toInt32(), 1) << "the carrier's own identity";
    conn.executeBehind("Insert Into U (K, Tx) Values (?, ?)", {std::int32_t(4), "quatro"});
    // No statement follows the fourth insert, so the commit itself has to send it before ending
    // the transaction.
    conn.commitTrans();
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From U").value("N").toInt32(), 4);

    // A refused write: the carrier raises, the commit is refused, nothing stays.
    conn.beginTrans();
    conn.execute("Insert Into T (I, Tx) Values (8, 'oito')");
    // K = 1 already exists, so this write is refused, but only when the next statement carries it.
    // The third argument is the label that opens the error text, telling which kept write failed.
    conn.executeBehind("Insert Into U (K, Tx) Values (?, ?)", {std::int32_t(1), "repetida"}, "A linha repetida");
    conn.executeBehind("Insert Into U (K, Tx) Values (?, ?)", {std::int32_t(5), "cinco"});
    try {
        conn.openRecordset("Select Count(*) As N From U");
        ADD_FAILURE() << "the carrier did not fail";
    } catch (const DbError& e) {
        // Finding the label at position 0 makes this a test of how the text begins, not merely of
        // whether it contains the label.
        EXPECT_EQ(e.description().rfind("A linha repetida: ", 0), 0u) << e.description();
    }
    EXPECT_THROW(conn.commitTrans(), DbError);
    // One row is left in T, the sete of the committed part. The oito row had succeeded before the
    // refused write and must still be undone with the transaction.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(conn.openRecordset("Select Count(*) As N From U").value("N").toInt32(), 4);
    EXPECT_EQ(conn.execute("Update U Set Tx = Tx"), 4) << "rows are counted again";
}

// The SQL Server leg of the suite runs only against a server named by
// WCORVELIN_TEST_MSSQL; a run without one says that the leg was skipped.
TEST(ConformanceSqlServer, LegRanOrWasSkipped) {
    // A plain test outside the parameterised suite, so it is registered in every run, even when
    // backends() leaves the server out and no other test would mention it.
    if (testing::sqlServerConnectionString().empty())
        GTEST_SKIP() << "the SQL Server leg of the conformance suite was skipped: WCORVELIN_TEST_MSSQL (an ODBC "
                        "connection string to a SQL Server login that may create databases) is not set; see docs/tests-and-checks.md, "
                        "\"Testing the database layer against SQL Server\"";
    SUCCEED() << "the SQL Server leg ran (Backends/Conformance.*/SqlServer)";
}

// The list is built when the tests are registered, so the environment variable must be set before
// the program starts. The function turns the back end into the last part of the test name, which
// keeps filters readable.
INSTANTIATE_TEST_SUITE_P(Backends, Conformance, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return testing::backendName(info.param); });

} // namespace
} // namespace wcv::db
