// A watch that lost events (the kernel's queue overflowed) or its folder
// tells no stale answer: after more events than the queue holds and then a
// swap of the folder that holds the settings file and the company database,
// the next look sees the new settings and reads and writes the new database
// file, and every later change is seen too.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "platform/files/path_watch.hpp"
#include "platform/settings/settings.hpp"

namespace fs = std::filesystem;
using wcv::platform::files::stampOf;
using wcv::platform::files::watchOf;
using wcv::settings::Settings;

namespace {

std::size_t queueLimit() {
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    std::size_t n = 0;
    in >> n;
    return n;
}

// More events on a watched folder than the kernel's queue holds, with no
// look at the queue in between: renames back and forth (two events each,
// never merged with the one before).
void flood(const fs::path& folder, std::size_t limit) {
    const fs::path a = folder / "flood-a", b = folder / "flood-b";
    std::ofstream(a) << "x";
    for (std::size_t i = 0; i < limit / 2 + 1000; ++i) {
        fs::rename(a, b);
        fs::rename(b, a);
    }
    fs::remove(a);
}

class LostWatch : public ::testing::Test {
protected:
    fs::path root;
    std::optional<std::string> oldConfig;
    std::size_t limit = 0;

    void SetUp() override {
        limit = queueLimit();
        if (limit == 0 || limit > 1'000'000) GTEST_SKIP() << "the kernel's queue of file events holds " << limit;
        std::string t = (fs::temp_directory_path() / "wcv-lostwatch-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root = t;
        if (const char* c = std::getenv("WCORVELIN_CONFIG")) oldConfig = c;
        ::setenv("WCORVELIN_CONFIG", (live() / "wcorvelin.conf").c_str(), 1);
    }
    void TearDown() override {
        if (oldConfig) ::setenv("WCORVELIN_CONFIG", oldConfig->c_str(), 1);
        else ::unsetenv("WCORVELIN_CONFIG");
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    fs::path live() const { return root / "company"; }

    static void writeSettings(const fs::path& folder, const std::string& marker) {
        const fs::path tmp = folder / "wcorvelin.conf.new";
        std::ofstream(tmp) << "[test]\nmarker=" << marker << "\n";
        fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write);
        fs::rename(tmp, folder / "wcorvelin.conf");
    }
    // A folder with its settings file and company database, each telling `marker`.
    static void makeCompany(const fs::path& folder, const std::string& marker) {
        fs::create_directories(folder);
        writeSettings(folder, marker);
        wcv::db::sqlite::createEmptyDatabase((folder / "Demo.sqlite").string());
        wcv::db::Connection c;
        c.open("sqlite:" + folder.string(), "user", "secret", "Demo");
        c.execute("Create Table Marca (Id integer primary key, Texto nvarchar(20))");
        c.execute("Insert Into Marca (Texto) Values (?)", {marker});
        c.close();
    }
    // What a call sees: the settings in force, and the database's first row.
    std::string settingsMarker() const { return Settings::current()->get("test", "marker"); }
    std::string databaseMarker() const {
        wcv::db::Connection c;
        c.open("sqlite:" + live().string(), "user", "secret", "Demo");
        auto rs = c.openRecordset("Select Texto From Marca Order By Id");
        return rs.eof() ? std::string() : rs.value(0).toString();
    }
    void writeThroughACall(const std::string& text) const {
        wcv::db::Connection c;
        c.open("sqlite:" + live().string(), "user", "secret", "Demo");
        c.execute("Insert Into Marca (Texto) Values (?)", {text});
    }
    // Rows of the file itself, read apart from the library.
    static int rowsOfFile(const fs::path& file, const std::string& text) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return -1;
        }
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Marca WHERE Texto = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
    // The live folder put aside and `next` put in its place.
    void swapIn(const fs::path& next, const std::string& asideName) const {
        fs::rename(live(), root / asideName);
        fs::rename(next, live());
    }
};

TEST_F(LostWatch, AfterTheQueueOverflowsTheNextCallSeesTheSwappedFolder) {
    makeCompany(live(), "one");
    ASSERT_EQ(settingsMarker(), "one");
    ASSERT_EQ(databaseMarker(), "one");
    // Both paths are watched (so what follows tests the watch, not a look
    // at the path made at every call).
    ASSERT_NE(watchOf((live() / "wcorvelin.conf").string(), true), nullptr);
    ASSERT_NE(watchOf((live() / "Demo.sqlite").string(), false), nullptr);

    makeCompany(root / "next", "two");
    flood(live(), limit);
    swapIn(root / "next", "aside-one");

    EXPECT_EQ(settingsMarker(), "two");
    EXPECT_EQ(databaseMarker(), "two");
    writeThroughACall("written after the swap");
    EXPECT_EQ(rowsOfFile(live() / "Demo.sqlite", "written after the swap"), 1);
    EXPECT_EQ(rowsOfFile(root / "aside-one" / "Demo.sqlite", "written after the swap"), 0);

    // Every later change is seen: edits of the settings in the new folder,
    // and another swap, with and without a flood before it.
    for (int round = 0; round < 6; ++round) {
        const std::string edit = "edit-" + std::to_string(round);
        writeSettings(live(), edit);
        EXPECT_EQ(settingsMarker(), edit) << "round " << round;
        const std::string marker = "swap-" + std::to_string(round);
        makeCompany(root / "next", marker);
        if (round % 2 == 0) flood(live(), limit);
        swapIn(root / "next", "aside-" + marker);
        EXPECT_EQ(settingsMarker(), marker) << "round " << round;
        EXPECT_EQ(databaseMarker(), marker) << "round " << round;
        writeThroughACall("row of " + marker);
        EXPECT_EQ(rowsOfFile(live() / "Demo.sqlite", "row of " + marker), 1) << "round " << round;
    }
}

// The watch itself: after an overflow it can no longer vouch for what its
// path names, so its stamp reads 0 and a watch asked for anew follows the
// folder that is there now.
TEST_F(LostWatch, AnOverflowedWatchIsLetGoAndMadeAgain) {
    fs::create_directories(live());
    writeSettings(live(), "one");
    const std::string file = (live() / "wcorvelin.conf").string();
    auto w = watchOf(file, true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(stampOf(*w), 0u);
    fs::create_directories(root / "next");
    writeSettings(root / "next", "two");
    flood(live(), limit);
    swapIn(root / "next", "aside");
    EXPECT_EQ(stampOf(*w), 0u) << "events were lost: the watch cannot tell";
    auto again = watchOf(file, true);
    ASSERT_NE(again, nullptr);
    const auto before = stampOf(*again);
    ASSERT_NE(before, 0u);
    writeSettings(live(), "three");
    EXPECT_NE(stampOf(*again), before) << "a change in the folder now in place";
}

} // namespace
