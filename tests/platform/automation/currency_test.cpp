#include <gtest/gtest.h>

#include "wcorvelin/automation.hpp"

using namespace wcv;

TEST(Currency, FromDoubleRoundsHalvesToEven) {
    struct Case { double in; std::int64_t raw; } cases[] = {
        {1.00005, 10000}, {1.00015, 10002}, {-1.00005, -10000}, {2.5, 25000}, {0.00004999, 0},
    };
    for (auto c : cases) EXPECT_EQ(Currency::fromDouble(c.in).raw(), c.raw) << c.in;
}

TEST(Currency, OverflowRaisesSix) {
    try {
        (void)(Currency::fromRaw(INT64_MAX) + Currency::fromRaw(1));
        FAIL();
    } catch (const AutomationError& e) { EXPECT_EQ(e.number(), 6); }
    EXPECT_THROW(Currency::fromDouble(1e16), AutomationError);
}
