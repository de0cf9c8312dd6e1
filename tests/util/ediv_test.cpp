/*
 * Checks that gEDiv keeps one utility object for each thread and returns it on repeated calls,
 * already filled in when a new thread first asks for it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "util/ediv.hpp"

using namespace wcv;

TEST(UtilityObject, OneInstancePerThread) {
    EDiv* here = &gEDiv();
    EXPECT_EQ(here, &gEDiv()) << "every routine on a thread reaches the same object";
    EDiv* there = nullptr;
    std::string month;
    std::thread t([&] {
        there = &gEDiv();
        month = gEDiv().MesesStr(1);
    });
    t.join();
    EXPECT_NE(here, there);
    EXPECT_EQ(month, "janeiro") << "a new thread's object is created with its month names";
    EXPECT_FALSE(gEDiv().ISDesign());
}
