// Threads of one process on one embedded database: each thread's connections
// share a cache of their own (they see one another's uncommitted rows), the
// threads run beside one another and meet only at the write lock, and a
// thread whose open recordset holds a read snapshot that another thread's
// commit made stale can still write.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.hpp"
#include "platform/settings/settings.hpp"

namespace wcv::db {
namespace {

using testing::TempFolder;

class ThreadCaches : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite::createEmptyDatabase((folder.path / "Demo.sqlite").string());
        Connection c = open();
        c.execute("Create Table Doc (Id integer primary key, Numero int)");
        for (int i = 1; i <= 5; ++i) c.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(i)});
    }
    Connection open() {
        Connection c;
        c.open(folder.server(), "user", "secret", "Demo");
        return c;
    }
    static std::int64_t count(Connection& c) {
        auto rs = c.openRecordset("Select Count(*) As N From Doc With (NoLock)");
        return static_cast<std::int64_t>(rs.value("N").toDouble());
    }
    // A commit of another thread (a cache of its own).
    void commitElsewhere(int numero) {
        std::string error;
        std::thread([&] {
            try {
                Connection other = open();
                other.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(numero)});
            } catch (const std::exception& e) {
                error = e.what();
            }
        }).join();
        ASSERT_EQ(error, "");
    }
    // Reads the rest of a recordset opened on "Select Numero ... Order By Id".
    static std::vector<int> rest(Recordset& rs) {
        std::vector<int> out;
        for (; !rs.eof(); rs.moveNext()) out.push_back(rs.value("Numero").toInt32());
        return out;
    }

    TempFolder folder;
};

// Uncommitted rows are the thread's own: another thread reads the last
// committed state and is not held up by the open transaction.
TEST_F(ThreadCaches, AnotherThreadReadsTheCommittedStateWithoutWaiting) {
    Connection writer = open();
    writer.beginTrans();
    writer.execute("Insert Into Doc (Numero) Values (6)");
    Connection sameThread = open();
    EXPECT_EQ(count(sameThread), 6);
    std::int64_t seen = -1;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    std::thread([&] {
        try {
            Connection reader = open();
            reader.setCommandTimeout(30);
            seen = count(reader);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the read waited for the commit";
    writer.commitTrans();
    std::thread([&] {
        Connection reader = open();
        seen = count(reader);
    }).join();
    EXPECT_EQ(seen, 6);
}


// A run of reads between beginRead() and endRead() sees one state: a commit
// of another thread in between shows only after the run. The run gives way
// to a transaction begun in it, does nothing inside one, and a connection
// closed in a run goes back clean.
TEST_F(ThreadCaches, ARunOfReadsSeesOneStateUntilItEnds) {
    Connection c = open();
    c.beginRead();
    EXPECT_EQ(count(c), 5);
    commitElsewhere(6);
    EXPECT_EQ(count(c), 5);
    c.endRead();
    EXPECT_EQ(count(c), 6);

    c.beginRead();
    EXPECT_EQ(count(c), 6);
    c.beginTrans();
    c.execute("Insert Into Doc (Numero) Values (7)");
    c.commitTrans();
    c.endRead();
    commitElsewhere(8);
    EXPECT_EQ(count(c), 8);

    c.beginTrans();
    c.beginRead();
    c.execute("Insert Into Doc (Numero) Values (9)");
    c.endRead();
    EXPECT_TRUE(c.inTransaction());
    c.rollbackTrans();
    EXPECT_EQ(count(c), 8);

    c.beginRead();
    EXPECT_EQ(count(c), 8);
    c.close();
    Connection again = open();
    EXPECT_FALSE(again.inTransaction());
    again.beginTrans(); // the write lock is free
    again.execute("Insert Into Doc (Numero) Values (10)");
    again.commitTrans();
    commitElsewhere(11);
    EXPECT_EQ(count(again), 10);
}

// A recordset left open in the middle holds the thread's read snapshot; once
// another thread has committed, that snapshot may not write. A transaction or
// a write of the same thread still goes through (the open recordsets read
// their remaining rows first), and those recordsets give every row they would
// have given.
TEST_F(ThreadCaches, AWriteGoesThroughAnOpenRecordsetsStaleSnapshot) {
    struct Case {
        const char* name;
        bool transaction;
        bool sameConnection;
        bool closeReads; // the recordset outlives its connection
    };
    const Case cases[] = {
        {"transaction on another connection", true, false, false},
        {"write on another connection", false, false, false},
        {"write on the recordset's connection", false, true, false},
        {"recordset kept past its connection's close", true, false, true},
    };
    int numero = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection reads = open();
        reads.setCommandTimeout(5);
        Recordset rs = reads.openRecordset("Select Numero From Doc Order By Id");
        ASSERT_FALSE(rs.eof());
        const int first = rs.value("Numero").toInt32();
        rs.moveNext();
        const std::int64_t before = count(reads);
        commitElsewhere(++numero);

        if (c.closeReads) reads.close();
        Connection other = open();
        other.setCommandTimeout(5);
        Connection& writes = c.sameConnection ? reads : other;
        try {
            if (c.transaction) writes.beginTrans();
            writes.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(++numero)});
            if (c.transaction) writes.commitTrans();
        } catch (const DbError& e) {
            ADD_FAILURE() << e.description();
        }
        std::vector<int> rows{first};
        for (int n : rest(rs)) rows.push_back(n);
        EXPECT_EQ(static_cast<std::int64_t>(rows.size()), before) << "the recordset changed under its reader";
        EXPECT_EQ(rows.front(), 1);
        EXPECT_EQ(count(other), before + 2);
    }
}

// The data version is the same for every thread while nothing is committed,
// and changes with a commit of another thread or process. A thread whose
// open recordset still reads an older state gets a version of that state.
TEST_F(ThreadCaches, TheDataVersionIsSharedByThreadsAndMovesWithEveryCommit) {
    auto versionElsewhere = [&] {
        std::optional<std::string> v;
        std::thread([&] {
            Connection c = open();
            v = c.dataVersion();
        }).join();
        return v;
    };
    Connection c = open();
    const auto start = c.dataVersion();
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(versionElsewhere(), start);
    EXPECT_EQ(c.dataVersion(), start);

    commitElsewhere(7);
    const auto afterThread = c.dataVersion();
    ASSERT_TRUE(afterThread.has_value());
    EXPECT_NE(afterThread, start);
    EXPECT_EQ(versionElsewhere(), afterThread);

    // Uncommitted rows of this thread: no version while they are visible.
    c.beginTrans();
    c.execute("Insert Into Doc (Numero) Values (8)");
    EXPECT_FALSE(c.dataVersion().has_value());
    EXPECT_EQ(versionElsewhere(), afterThread);
    c.rollbackTrans();
    EXPECT_EQ(c.dataVersion(), afterThread);

    // An open recordset keeps the state of its start.
    {
        Recordset rs = c.openRecordset("Select Numero From Doc Order By Id");
        rs.moveNext();
        commitElsewhere(9);
        const auto held = c.dataVersion();
        const auto current = versionElsewhere();
        EXPECT_NE(held, current);
        EXPECT_NE(held, afterThread);
        EXPECT_EQ(rest(rs).size(), 5u);
    }
    const auto afterRead = c.dataVersion();
    EXPECT_EQ(afterRead, versionElsewhere());

    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
    const std::string cmd = "sqlite3 -cmd '.timeout 5000' '" + (folder.path / "Demo.sqlite").string() +
                            "' \"INSERT INTO Doc (Numero) VALUES (10);\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(c.dataVersion(), afterRead) << "a commit of another process";
    EXPECT_EQ(c.dataVersion(), versionElsewhere());
}

// Many threads reading while others write: no caller sees a locking error,
// and every write is kept.
TEST_F(ThreadCaches, ReadersAndWritersOfManyThreadsNeverSeeALockingError) {
    constexpr int kThreads = 8, kRounds = 25;
    std::atomic<int> failures{0};
    std::string firstError;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                try {
                    Connection reads = open();
                    reads.setCommandTimeout(60);
                    Recordset rs = reads.openRecordset("Select Numero From Doc Order By Id");
                    if (t % 2 == 0) {
                        // A write of this thread while its recordset is open.
                        Connection writes = open();
                        writes.setCommandTimeout(60);
                        writes.beginTrans();
                        writes.execute("Insert Into Doc (Numero) Values (?)", {std::int32_t(1000 + t)});
                        writes.commitTrans();
                    }
                    rest(rs);
                } catch (const DbError& e) {
                    ++failures;
                    std::lock_guard lock(m);
                    if (firstError.empty()) firstError = e.description();
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << firstError;
    Connection c = open();
    EXPECT_EQ(count(c), 5 + kThreads / 2 * kRounds);
}

// A file's page cache holds what [database] CacheMiB says (64 MiB unless
// set), so that a long value and a large company's index pages are read from
// memory; a value of another form leaves the default.
TEST(PageCache, HoldsWhatTheSettingsSay) {
    const struct {
        const char* settings;
        std::int64_t kib;
    } cases[] = {
        {"", 65536},
        {"[database]\nCacheMiB=8\n", 8192},
        {"[database]\nCacheMiB=-3\n", 65536},
    };
    for (const auto& c : cases) {
        settings::ScopedFile settings(c.settings);
        ASSERT_TRUE(settings.made());
        TempFolder folder;
        sqlite::createEmptyDatabase((folder.path / "Cache.sqlite").string());
        Connection conn;
        conn.open(folder.server(), "", "", "Cache");
        auto rs = conn.openRecordset("PRAGMA cache_size");
        EXPECT_EQ(static_cast<std::int64_t>(rs.value(0).toDouble()), -c.kib) << c.settings;
    }
}

} // namespace
} // namespace wcv::db
