// The watch of a path: every change of what the path names (the file, its
// folder, a folder above) moves its stamp before the next look, content and
// attribute changes only where asked for; changes elsewhere leave it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files/path_watch.hpp"

namespace fs = std::filesystem;
using wcv::platform::files::stampOf;
using wcv::platform::files::watchOf;

namespace {

class PathWatchTest : public ::testing::Test {
public:
    fs::path root; // root/a/b/file.conf
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "wcv-pathwatch-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root = t;
        fs::create_directories(root / "a" / "b");
        write(file(), "one");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path file() const { return root / "a" / "b" / "file.conf"; }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream f(p, std::ios::trunc);
        f << text;
    }
};

TEST_F(PathWatchTest, EveryChangeOfWhatThePathNamesMovesTheStamp) {
    struct Case {
        const char* what;
        bool content;  // the watch counts content and attributes
        bool moves;    // the stamp must move
        std::function<void(PathWatchTest&)> change;
    };
    const Case cases[] = {
        {"content rewritten", true, true, [](PathWatchTest& t) { write(t.file(), "two"); }},
        {"permissions changed", true, true, [](PathWatchTest& t) { fs::permissions(t.file(), fs::perms::owner_read); }},
        {"content rewritten, names only", false, false, [](PathWatchTest& t) { write(t.file(), "two"); }},
        {"replaced by a rename", false, true,
         [](PathWatchTest& t) {
             write(t.root / "a" / "b" / "new", "new");
             fs::rename(t.root / "a" / "b" / "new", t.file());
         }},
        {"removed", false, true, [](PathWatchTest& t) { fs::remove(t.file()); }},
        {"its folder renamed", false, true, [](PathWatchTest& t) { fs::rename(t.root / "a" / "b", t.root / "a" / "c"); }},
        {"a folder above renamed", false, true, [](PathWatchTest& t) { fs::rename(t.root / "a", t.root / "z"); }},
        {"a folder above replaced", false, true,
         [](PathWatchTest& t) {
             fs::rename(t.root / "a", t.root / "old");
             fs::create_directories(t.root / "a" / "b");
         }},
        {"another file of the folder made", true, false,
         [](PathWatchTest& t) { write(t.root / "a" / "b" / "other", "x"); }},
        {"another file above made", true, false, [](PathWatchTest& t) { write(t.root / "a" / "other", "x"); }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        auto w = watchOf(file().string(), c.content);
        ASSERT_NE(w, nullptr) << c.what;
        const auto before = stampOf(*w);
        ASSERT_NE(before, 0u) << c.what;
        EXPECT_EQ(stampOf(*w), before) << c.what << ": nothing changed yet";
        c.change(*this);
        const auto after = stampOf(*w);
        if (c.moves) EXPECT_NE(after, before) << c.what;
        else EXPECT_EQ(after, before) << c.what;
    }
}

// Within a scope (a call) the first look answers for the others: a change
// made before the scope began is seen, one made after its first look is seen
// once the scope ends.
TEST_F(PathWatchTest, AScopeLooksOnce) {
    auto w = watchOf(file().string(), true);
    ASSERT_NE(w, nullptr);
    const auto first = stampOf(*w);
    ASSERT_NE(first, 0u);
    write(file(), "before the scope");
    std::uint64_t inScope = 0;
    {
        wcv::platform::files::LookScope scope;
        inScope = stampOf(*w);
        EXPECT_NE(inScope, first) << "a change made before the scope began";
        write(file(), "within the scope");
        EXPECT_EQ(stampOf(*w), inScope) << "the scope's first look answers";
        {
            wcv::platform::files::LookScope nested; // the outermost holds
            EXPECT_EQ(stampOf(*w), inScope);
        }
        EXPECT_EQ(stampOf(*w), inScope);
    }
    EXPECT_NE(stampOf(*w), inScope) << "seen once the scope ended";
}

TEST_F(PathWatchTest, AMissingFolderIsWatchedUntilItIsMade) {
    const fs::path later = root / "x" / "y" / "file.conf";
    auto w = watchOf(later.string(), true);
    ASSERT_NE(w, nullptr);
    const auto before = stampOf(*w);
    ASSERT_NE(before, 0u);
    fs::create_directories(root / "x");
    EXPECT_NE(stampOf(*w), before);
    // Asked again, the watch reaches as far as the path exists now.
    fs::create_directories(root / "x" / "y");
    auto again = watchOf(later.string(), true);
    ASSERT_NE(again, nullptr);
    const auto now = stampOf(*again);
    ASSERT_NE(now, 0u);
    write(later, "made");
    EXPECT_NE(stampOf(*again), now);
}

TEST_F(PathWatchTest, WhatCannotBeWatchedIsLookedAt) {
    // A path through a link: the link's target is not watched.
    fs::create_directory_symlink(root / "a", root / "link");
    EXPECT_EQ(watchOf((root / "link" / "b" / "file.conf").string(), true), nullptr);
    // Not absolute, or not plain.
    EXPECT_EQ(watchOf("relative/file.conf", true), nullptr);
    EXPECT_EQ(watchOf((root / "a" / ".." / "a" / "b" / "file.conf").string(), true), nullptr);
}

TEST_F(PathWatchTest, AForkedChildDoesNotTrustItsParentsWatches) {
    auto w = watchOf(file().string(), true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(stampOf(*w), 0u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent's watch tells nothing here; a new one does.
        const bool stale = stampOf(*w) == 0;
        auto mine = watchOf(file().string(), true);
        const bool fresh = mine && stampOf(*mine) != 0;
        _exit(stale && fresh ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's watch still tells its changes.
    const auto before = stampOf(*w);
    ASSERT_NE(before, 0u);
    write(file(), "after the fork");
    EXPECT_NE(stampOf(*w), before);
}

} // namespace
