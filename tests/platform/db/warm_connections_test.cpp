// Warm connections of the embedded database and exact money: a connection
// taken from the pool behaves as a new one, and every amount that is stored
// reads back digit for digit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "platform/db/db_fixture.hpp"

using namespace wcv;
using namespace wcv::db;
using wcv::db::testing::TempFolder;

namespace {

class WarmConnections : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override {
        Connection c;
        sqlite::createEmptyDatabase((folder.path / "W.sqlite").string());
        c.open(folder.server(), "", "", "W");
        c.execute("Create Table T (Id INTEGER PRIMARY KEY, Name nvarchar(20), Amount money)");
    }
    Connection open() {
        Connection c;
        c.open(folder.server(), "", "", "W");
        return c;
    }
    int rows(Connection& c) { return c.openRecordset("Select Count(*) As N From T").value("N").toInt32(); }
};

TEST_F(WarmConnections, AConnectionBackFromThePoolStartsClean) {
    {
        Connection c = open();
        c.execute("Insert Into T (Name) Values ('kept')");
        EXPECT_FALSE(c.lastIdentity().isNull());
        c.beginTrans();
        c.execute("Insert Into T (Name) Values ('left open')");
        // Closed with the transaction open: rolled back.
    }
    Connection again = open();
    EXPECT_FALSE(again.inTransaction());
    EXPECT_EQ(rows(again), 1);
    EXPECT_TRUE(again.lastIdentity().isNull()) << "the identity of an earlier user of the connection";
    // Its prepared statements work as before.
    EXPECT_EQ(rows(again), 1);
}

TEST_F(WarmConnections, AKeptStatementSeesTheColumnsOfAChangedTable) {
    {
        Connection c = open();
        c.execute("Insert Into T (Name) Values ('a')");
        Recordset rs = c.openRecordset("Select * From T");
        EXPECT_FALSE(rs.hasField("Kind"));
    }
    // Another connection (of another program, say) adds a column; the same
    // statement, kept prepared by the warm connection, must show it.
    {
        Connection other;
        other.open(folder.server(), "", "", "W");
        other.execute("Alter Table T Add Kind nvarchar(10)");
        other.execute("Update T Set Kind = 'novo'");
    }
    for (int round = 0; round < 2; ++round) {
        Connection c = open();
        Recordset rs = c.openRecordset("Select * From T");
        ASSERT_TRUE(rs.hasField("Kind")) << "round " << round;
        EXPECT_EQ(rs.value("Kind").toString(), "novo");
        EXPECT_EQ(rs.value("Name").toString(), "a");
    }
}

TEST_F(WarmConnections, RecordsetsOutliveTheirConnection) {
    Connection c = open();
    for (int i = 0; i < 5; ++i) c.execute("Insert Into T (Name) Values (?)", {std::string("n") + std::to_string(i)});
    Recordset rs = c.openRecordset("Select Name From T Order By Id");
    c.close();
    int n = 0;
    for (; !rs.eof(); rs.moveNext()) EXPECT_EQ(rs.value("Name").toString(), "n" + std::to_string(n++));
    EXPECT_EQ(n, 5);
    // A connection opened meanwhile is not disturbed by that recordset.
    Connection d = open();
    EXPECT_EQ(rows(d), 5);
}

TEST_F(WarmConnections, OtherConnectionsOfTheProcessSeeUncommittedRows) {
    Connection writer = open();
    writer.beginTrans();
    writer.execute("Insert Into T (Name) Values ('pending')");
    {
        Connection reader = open();
        EXPECT_EQ(rows(reader), 1);
    }
    writer.rollbackTrans();
    Connection reader = open();
    EXPECT_EQ(rows(reader), 0);
}

TEST_F(WarmConnections, AReplacedFileIsAnotherDatabase) {
    {
        Connection c = open();
        c.execute("Insert Into T (Name) Values ('old')");
    }
    createCompanyDatabase(folder.path.string(), "W", true);
    Connection c = open();
    EXPECT_THROW(c.openRecordset("Select * From T"), DbError); // the company schema has no table T
}

// The next opening after the path came to name another file opens that
// file: replaced by a rename, or a folder of the path moved away and another
// put in its place; a file of its own in each.
TEST_F(WarmConnections, TheNextOpeningSeesWhateverThePathNamesNow) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& in, const std::filesystem::path& made)> swap;
    };
    const Case cases[] = {
        {"the file replaced by a rename",
         [](const std::filesystem::path& in, const std::filesystem::path& made) {
             std::filesystem::rename(made / "W.sqlite", in / "W.sqlite");
         }},
        {"the folder replaced",
         [](const std::filesystem::path& in, const std::filesystem::path& made) {
             std::filesystem::rename(in, in.string() + ".old");
             std::filesystem::rename(made, in);
         }},
    };
    for (const Case& k : cases) {
        TempFolder outer;
        const std::filesystem::path in = outer.path / "company", made = outer.path / "made";
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(made);
        sqlite::createEmptyDatabase((in / "W.sqlite").string());
        sqlite::createEmptyDatabase((made / "W.sqlite").string());
        const std::string server = "sqlite:" + in.string();
        {
            Connection c;
            c.open(server, "", "", "W");
            c.execute("Create Table Old (Id INTEGER PRIMARY KEY)");
        }
        {
            Connection c;
            c.open("sqlite:" + made.string(), "", "", "W");
            c.execute("Create Table New (Id INTEGER PRIMARY KEY)");
        }
        {
            Connection c;
            c.open(server, "", "", "W");
            EXPECT_NO_THROW(c.openRecordset("Select * From Old")) << k.what;
        }
        k.swap(in, made);
        Connection c2;
        c2.open(server, "", "", "W");
        EXPECT_NO_THROW(c2.openRecordset("Select * From New")) << k.what;
        EXPECT_THROW(c2.openRecordset("Select * From Old"), DbError) << k.what;
    }
}

TEST_F(WarmConnections, ALastRowReadReleasesTheSnapshot) {
    // A "Top 1" recordset kept open does not keep another connection's
    // transaction from writing (the read is over once its row is read).
    Connection c = open();
    c.execute("Insert Into T (Name) Values ('a')");
    c.execute("Insert Into T (Name) Values ('b')");
    Connection reads = open();
    Recordset first = reads.openRecordset("Select Top 1 Name From T Order By Id");
    Connection writes = open();
    writes.beginTrans();
    writes.execute("Insert Into T (Name) Values ('c')");
    writes.commitTrans();
    EXPECT_EQ(first.value("Name").toString(), "a");
}

// ---------------------------------------------------------------------------
// Money
// ---------------------------------------------------------------------------

TEST_F(WarmConnections, AmountsRoundTripExactlyOrAreRefused) {
    struct Case {
        const char* text;
        bool stored; // false: refused at the bind, nothing written
    } cases[] = {
        {"0", true},
        {"0.0001", true},
        {"-0.0001", true},
        {"21.5", true},
        {"123456789.1234", true},
        {"99999999999.9999", true},
        {"-99999999999.9999", true},
        {"922337203685477", true},  // whole amounts are held as integers
        {"-922337203685477", true},
        {"9876543210123", true},
        {"9876543210123.4567", false}, // 17 significant digits
        {"922337203685477.5807", false}, // the largest amount there is
        {"-922337203685477.5808", false},
        {"900719925474.0993", false},
    };
    Connection c = open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        auto amount = Currency::parse(k.text);
        ASSERT_TRUE(amount);
        c.execute("Delete From T");
        if (k.stored) {
            c.execute("Insert Into T (Name, Amount) Values ('x', ?)", {*amount});
            Variant back = c.openRecordset("Select Amount From T").value("Amount");
            ASSERT_NE(back.get<Currency>(), nullptr) << back.toString();
            EXPECT_EQ(*back.get<Currency>(), *amount) << back.toString();
            // Found again by an equal amount.
            EXPECT_EQ(c.openRecordset("Select Count(*) As N From T Where Amount=?", {*amount}).value("N").toInt32(), 1);
        } else {
            try {
                c.execute("Insert Into T (Name, Amount) Values ('x', ?)", {*amount});
                ADD_FAILURE() << "stored";
            } catch (const DbError& e) {
                EXPECT_EQ(e.number(), hr::CantConvertValue);
                EXPECT_NE(e.description().find("cannot be stored exactly"), std::string::npos) << e.description();
            }
            EXPECT_EQ(rows(c), 0);
        }
    }
}

TEST_F(WarmConnections, AmountsThroughAnUpdatableRecordset) {
    Connection c = open();
    Recordset rs = c.openRecordset("Select * From T Where Id<0", {}, CursorType::Updatable);
    rs.addNew();
    rs.field("Amount").setValue(Variant(*Currency::parse("9876543210123.4567")));
    EXPECT_THROW(rs.update(), DbError);
    rs.cancelUpdate();
    EXPECT_EQ(rows(c), 0);
}

} // namespace
