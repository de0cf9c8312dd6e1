// A worker process walks the document road (drafts, finalizations,
// payments) on one database and is killed with SIGKILL at a random moment,
// fifty times over; after every kill the database must be whole. The random
// moments come from a seed printed at the start: WCV_ROAD_SEED=<seed> runs
// the same kills again.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "road_faults/road_db.hpp"
#include "road_faults/road_invariants.hpp"

extern char** environ;

namespace wcv::testing::road {
namespace {

constexpr int kKills = 50;
// The kill lands up to this long after the worker began one of its first
// trips (which one drawn as well): counted in trips, so that the work of the
// trips before it gets through however slowly a loaded machine runs them.
constexpr int kMaxDelayMs = 300;
constexpr int kMaxTrip = 4;
// A worker that begins no trip for this long hangs (a trip takes
// milliseconds, seconds on a loaded machine).
constexpr int kHangMs = 60000;

std::uint32_t seedOfRun() {
    if (const char* s = std::getenv("WCV_ROAD_SEED"); s && *s) return static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The worker, started with its standard output on a pipe and its standard
// error in a file.
class Worker {
public:
    Worker(const RoadTarget& t, std::uint32_t seed, const std::string& errFile) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        readEnd_ = fds[0];
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string seedText = std::to_string(seed);
        std::vector<std::string> args = {WCORVELIN_ROAD_WORKER, t.server, t.database, seedText};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, WCORVELIN_ROAD_WORKER, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(readEnd_);
            throw std::runtime_error("the worker could not be started: " + std::to_string(rc));
        }
    }
    ~Worker() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
        ::close(readEnd_);
    }
    // Waits until `trips` trips have begun; false when the worker ended
    // first, or stopped making any progress for a minute (a hang): why()
    // then says which.
    bool begun(int trips) {
        char c = 0;
        while (begun_ < trips) {
            pollfd p{readEnd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, kHangMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                why_ = "stuck: it began no trip for " + std::to_string(kHangMs / 1000) + " s after trip " +
                       std::to_string(begun_);
                return false;
            }
            const ssize_t n = ::read(readEnd_, &c, 1);
            if (n == 1) ++begun_;
            else if (n < 0 && errno == EINTR) continue;
            else {
                why_ = "it ended by itself after beginning " + std::to_string(begun_) + " trips";
                return false;
            }
        }
        return true;
    }
    const std::string& why() const { return why_; }
    // Kills the worker; true when it was still running (the kill ended it).
    bool kill(int& status) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    int begun_ = 0;
    std::string why_;
};

class RoadKilled : public RoadDb {};

TEST_F(RoadKilled, EveryKillLeavesWholeNumberedSignedPaidDocuments) {
    const std::uint32_t seed = seedOfRun();
    std::cout << "[ road     ] seed " << seed << " (WCV_ROAD_SEED=" << seed << " replays these kills)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string errFile = (folder / "worker.err").string();
    // The worker inherits the settings; it records no statements.
    ::unsetenv("WCORVELIN_STATEMENT_LOG");

    RoadCounts last;
    SignatureMemo memo;
    for (int k = 1; k <= kKills; ++k) {
        const std::uint32_t workerSeed = rng();
        const int delayMs = std::uniform_int_distribution<int>(0, kMaxDelayMs)(rng);
        const int trip = std::uniform_int_distribution<int>(1, kMaxTrip)(rng);
        const std::string where = "kill " + std::to_string(k) + " of seed " + std::to_string(seed) + " (worker seed " +
                                  std::to_string(workerSeed) + ", " + std::to_string(delayMs) + " ms into trip " +
                                  std::to_string(trip) + ")";
        int status = 0;
        bool killed = false;
        std::string why;
        {
            Worker w(target(), workerSeed, errFile);
            const bool began = w.begun(trip);
            if (began) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            why = w.why();
            killed = w.kill(status) && began;
        }
        ASSERT_TRUE(killed) << where << ": the worker ended by itself or hung (status " << status << ") " << why
                            << "; it wrote: " << fileText(errFile);

        RoadInvariants check(conn, &memo);
        const auto breaches = check.check();
        ASSERT_TRUE(breaches.empty()) << where << ", database " << check.counts().text() << ":\n"
                                      << RoadInvariants::join(breaches);
        last = check.counts();
    }
    // Every signature once more, all of them.
    RoadInvariants full(conn);
    const auto breaches = full.check();
    EXPECT_TRUE(breaches.empty()) << RoadInvariants::join(breaches);
    std::cout << "[ road     ] after " << kKills << " kills: " << last.text() << std::endl;
    // The kills let work through: documents were finalized and paid.
    EXPECT_GT(last.headers["FA"], 0);
    EXPECT_GT(last.headers["RC"], 0);
}

// Two workers side by side, each in its own process, then killed: no call of
// either fails (a writer waits for the other's lock), and the database is
// whole after each pair of kills.
TEST_F(RoadKilled, TwoProcessesSideBySideWaitForEachOther) {
    const std::uint32_t seed = seedOfRun();
    std::cout << "[ road     ] seed " << seed << " (WCV_ROAD_SEED=" << seed << " replays these kills)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    ::unsetenv("WCORVELIN_STATEMENT_LOG");
    SignatureMemo memo;
    for (int round = 1; round <= 4; ++round) {
        const std::string err1 = (folder / "worker1.err").string(), err2 = (folder / "worker2.err").string();
        const int trips = std::uniform_int_distribution<int>(3, 8)(rng);
        const std::string where = "round " + std::to_string(round) + " of seed " + std::to_string(seed);
        int s1 = 0, s2 = 0;
        bool k1 = false, k2 = false, b1 = false, b2 = false;
        std::string why1, why2;
        {
            Worker w1(target(), rng(), err1), w2(target(), rng(), err2);
            b1 = w1.begun(trips);
            b2 = w2.begun(trips);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 100)(rng)));
            why1 = w1.why();
            why2 = w2.why();
            k1 = w1.kill(s1);
            k2 = w2.kill(s2);
        }
        ASSERT_TRUE(b1 && k1) << where << ": the first worker ended by itself or hung (status " << s1 << ") " << why1
                              << "; it wrote: " << fileText(err1);
        ASSERT_TRUE(b2 && k2) << where << ": the second worker ended by itself or hung (status " << s2 << ") " << why2
                              << "; it wrote: " << fileText(err2);
        RoadInvariants check(conn, &memo);
        const auto breaches = check.check();
        ASSERT_TRUE(breaches.empty()) << where << ", database " << check.counts().text() << ":\n"
                                      << RoadInvariants::join(breaches);
    }
}

} // namespace
} // namespace wcv::testing::road
