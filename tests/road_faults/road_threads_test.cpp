// Eight threads of one process, each with its own Docs object, walk the
// document road side by side on one database: every call succeeds (none is
// refused for a lock) and the database is whole afterwards.
#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "road_faults/road_db.hpp"
#include "road_faults/road_invariants.hpp"
#include "support/regional.hpp"

namespace wcv::testing::road {
namespace {

constexpr int kThreads = 8;
constexpr int kInvoicesPerThread = 100;

class RoadThreads : public RoadDb {};

TEST_F(RoadThreads, EightThreadsFinalizeAndPayEveryDocument) {
    std::mutex m;
    std::vector<std::string> failures;
    int finalized = 0, payments = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            regional() = test::portugueseRegional();
            // Mostly invoices paid at once: signing is the costly part.
            RoadDriver driver(target(), 1000u + static_cast<std::uint32_t>(t), RoadMix{10, 5, 10, 10});
            std::vector<std::string> own;
            for (int i = 0; i < kInvoicesPerThread; ++i) {
                std::string failed;
                try {
                    failed = driver.trip();
                } catch (const std::exception& e) {
                    failed = std::string("raised: ") + e.what();
                }
                if (!failed.empty()) own.push_back("thread " + std::to_string(t) + " trip " + std::to_string(i) + ": " + failed);
            }
            std::lock_guard lock(m);
            failures.insert(failures.end(), own.begin(), own.end());
            finalized += driver.finalized();
            payments += driver.payments();
        });
    for (auto& th : threads) th.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " call(s) failed:\n" << RoadInvariants::join(failures);

    RoadInvariants check(conn);
    const auto breaches = check.check();
    EXPECT_TRUE(breaches.empty()) << check.counts().text() << ":\n" << RoadInvariants::join(breaches);
    std::cout << "[ road     ] " << check.counts().text() << std::endl;
    auto counts = check.counts();
    EXPECT_EQ(counts.headers["FA"], kThreads * kInvoicesPerThread);
    EXPECT_EQ(counts.headers["FA"] + counts.headers["FAR"], finalized);
    EXPECT_EQ(counts.headers["RC"], payments);
}

} // namespace
} // namespace wcv::testing::road
