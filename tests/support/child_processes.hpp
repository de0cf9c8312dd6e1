// The processes a test starts: every wait for them has a deadline, and a
// process still running when the wait gives up, or when the test ends, is
// killed by its id and reaped. What a stuck process had written (its output
// files) goes into the failure message.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wcv::testing {

class ChildProcesses {
public:
    using Clock = std::chrono::steady_clock;

    ChildProcesses() = default;
    ~ChildProcesses() { killAll(); }
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Takes charge of the started process `pid`, named `name` in messages,
    // whose output goes to `files`; its index.
    int add(pid_t pid, std::string name, std::vector<std::filesystem::path> files = {}) {
        children_.push_back(Child{pid, std::move(name), std::move(files)});
        return static_cast<int>(children_.size()) - 1;
    }

    int size() const { return static_cast<int>(children_.size()); }
    pid_t pid(int i) const { return children_[i].pid; }
    bool ended(int i) const { return children_[i].ended; }
    // The wait status of an ended process.
    int status(int i) const { return children_[i].status; }
    bool exitedWith(int i, int code) const {
        return ended(i) && WIFEXITED(status(i)) && WEXITSTATUS(status(i)) == code;
    }

    // Whether process i has ended now (reaped if so), without waiting.
    bool poll(int i) {
        Child& c = children_[i];
        if (c.ended) return true;
        int st = 0;
        const pid_t r = ::waitpid(c.pid, &st, WNOHANG);
        if (r == c.pid || (r < 0 && errno == ECHILD)) {
            c.ended = true;
            c.status = st;
            if (onEnd_) onEnd_(i);
        }
        return c.ended;
    }

    // Called as each process is seen to end (by poll or waitAll).
    void onEnd(std::function<void(int)> f) { onEnd_ = std::move(f); }

    // Waits until every process has ended, for at most `limit`. True when
    // they all ended; otherwise the ones left are killed and reaped, and
    // stuck() names them.
    bool waitAll(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            bool all = true;
            for (int i = 0; i < size(); ++i) all = poll(i) && all;
            if (all) return true;
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stuck_.clear();
        for (int i = 0; i < size(); ++i)
            if (!children_[i].ended) stuck_.push_back(i);
        killAll();
        return false;
    }

    // The processes that the last wait gave up on.
    const std::vector<int>& stuckOnes() const { return stuck_; }
    // What the last wait gave up on: each process with what it had written.
    std::string stuck() const {
        std::string out;
        for (int i : stuck_) out += describe(i);
        return out;
    }

    // Process i: its name, id, state and what its output files hold.
    std::string describe(int i) const {
        const Child& c = children_[i];
        std::string out = c.name + " (pid " + std::to_string(c.pid) + ", " +
                          (c.killed ? "killed by the test" : c.ended ? "ended: " + statusText(c.status) : "running") +
                          ")\n";
        for (const auto& f : c.files) {
            std::error_code ec;
            if (!std::filesystem::exists(f, ec)) {
                out += "  " + f.filename().string() + ": (not written)\n";
                continue;
            }
            std::ifstream in(f, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            std::string text = s.str();
            if (text.size() > 4000) text = "..." + text.substr(text.size() - 4000);
            out += "  " + f.filename().string() + ": " + (text.empty() ? "(empty)" : text) + "\n";
        }
        return out;
    }

    // Kills every process still running (SIGKILL, by its id) and reaps it.
    void killAll() {
        for (Child& c : children_) {
            if (c.ended) continue;
            ::kill(c.pid, SIGKILL);
            int st = 0;
            while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
            }
            c.ended = c.killed = true;
            c.status = st;
        }
    }

    static std::string statusText(int st) {
        if (WIFEXITED(st)) return "exit " + std::to_string(WEXITSTATUS(st));
        if (WIFSIGNALED(st)) return "signal " + std::to_string(WTERMSIG(st));
        return "status " + std::to_string(st);
    }

private:
    struct Child {
        pid_t pid;
        std::string name;
        std::vector<std::filesystem::path> files;
        bool ended = false, killed = false;
        int status = 0;
    };
    std::vector<Child> children_;
    std::vector<int> stuck_;
    std::function<void(int)> onEnd_;
};

} // namespace wcv::testing
