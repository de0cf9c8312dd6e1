// A thread that keeps changing what a path is while the test calls a method
// on it: each step swaps two names at once (renameat2 RENAME_EXCHANGE), so a
// file and a symbolic link, or a folder and a link to another folder, trade
// places thousands of times a second. The thread runs until the object ends
// (or for two minutes at most) and is joined then.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace wcv::testing {

class PathSwapper {
public:
    explicit PathSwapper(std::function<void()> step)
        : thread_([this, step = std::move(step)] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
              while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline) {
                  step();
                  rounds_.fetch_add(1, std::memory_order_relaxed);
              }
          }) {}
    ~PathSwapper() { stop(); }
    PathSwapper(const PathSwapper&) = delete;
    PathSwapper& operator=(const PathSwapper&) = delete;

    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long rounds() const { return rounds_.load(); }

    // Swaps the two names (both must exist); false when the kernel refused.
    static bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
        return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    }
    // A step that swaps the two names back and forth.
    static std::function<void()> exchanging(std::filesystem::path a, std::filesystem::path b) {
        return [a = std::move(a), b = std::move(b)] { exchange(a, b); };
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> rounds_{0};
    std::thread thread_; // last: started once the flags are there
};

} // namespace wcv::testing
