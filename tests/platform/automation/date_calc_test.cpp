/*
 * Checks calendar arithmetic on dates: adding intervals, counting the interval boundaries between
 * two dates, and numbering weeks, quarters and weekdays. Intervals are named by short texts such
 * as "m" or "ww", and an unknown name gives an empty result. Dates are built from their parts by
 * one helper and compared as ISO texts or counts, mostly at month ends, leap days and week starts,
 * where the rules differ.
 */
#include <gtest/gtest.h>

#include "platform/automation/date_calc.hpp"

using namespace wcv;

namespace {
// Dereferences the optional without a check, so it may be given only parts that form a date within
// the range.
Date d(int y, int m, int day, int h = 0, int mi = 0, int s = 0) { return *Date::fromParts(DateParts{y, m, day, h, mi, s}); }
} // namespace

TEST(DateCalc, AddKeepsTheDayWithinTheMonth) {
    // When the target month is shorter the day is cut to its last day: 31 January plus a month is
    // 28 February 2023, and 30 November plus a quarter is 29 February 2024. Hours, minutes and
    // seconds carry into the date, so 23:00 plus 25 hours lands at midnight two days later. "D"
    // shows that interval names ignore case.
    struct Case { const char* iv; double n; Date in, out; } cases[] = {
        {"m", 1, d(2023, 1, 31), d(2023, 2, 28)},         {"m", -1, d(2024, 3, 31), d(2024, 2, 29)},
        {"q", 1, d(2023, 11, 30), d(2024, 2, 29)},         {"yyyy", -1, d(2024, 2, 29), d(2023, 2, 28)},
        {"d", -1, d(2023, 3, 1), d(2023, 2, 28)},          {"ww", 2, d(2023, 1, 1), d(2023, 1, 15)},
        {"h", 25, d(2023, 1, 1, 23), d(2023, 1, 3, 0)},    {"n", -1, d(2023, 1, 1), d(2022, 12, 31, 23, 59)},
        {"s", 61, d(2023, 1, 1, 10, 0, 59), d(2023, 1, 1, 10, 2)}, {"D", 1, d(2023, 1, 1), d(2023, 1, 2)},
    };
    for (const auto& c : cases) {
        auto r = datecalc::dateAdd(c.iv, c.n, c.in);
        ASSERT_TRUE(r) << c.iv;
        EXPECT_EQ(r->isoDateTime(), c.out.isoDateTime()) << c.iv << " " << c.n;
    }
    EXPECT_FALSE(datecalc::dateAdd("x", 1, d(2023, 1, 1)));
    EXPECT_FALSE(datecalc::dateAdd("yyyy", 10000, d(2023, 1, 1))) << "beyond the date range";
}

TEST(DateCalc, DifferenceCountsBoundaries) {
    // One day apart, yet 1, because a change of year lies between the dates.
    EXPECT_EQ(datecalc::dateDiff("yyyy", d(2023, 12, 31), d(2024, 1, 1)), 1);
    EXPECT_EQ(datecalc::dateDiff("q", d(2023, 3, 31), d(2023, 4, 1)), 1);
    EXPECT_EQ(datecalc::dateDiff("d", d(2023, 1, 1, 23), d(2023, 1, 2, 1)), 1);
    // "w" counts full spans of seven days: 1 to 14 January is 13 days, which holds one.
    EXPECT_EQ(datecalc::dateDiff("w", d(2023, 1, 1), d(2023, 1, 14)), 1);
    // 2023-01-07 is a Saturday, 2023-01-08 a Sunday.
    EXPECT_EQ(datecalc::dateDiff("ww", d(2023, 1, 7), d(2023, 1, 8), 1), 1);
    // With weeks starting on Monday (2), Saturday and Sunday fall in the same week, so no boundary
    // is crossed; with Sunday (1) there is one.
    EXPECT_EQ(datecalc::dateDiff("ww", d(2023, 1, 7), d(2023, 1, 8), 2), 0);
    EXPECT_EQ(datecalc::dateDiff("h", d(2023, 1, 1, 10, 59), d(2023, 1, 1, 11, 0)), 1);
    // The count is negative when the second date is the earlier one.
    EXPECT_EQ(datecalc::dateDiff("s", d(2023, 1, 2), d(2023, 1, 1)), -86400);
    EXPECT_FALSE(datecalc::dateDiff("x", d(2023, 1, 1), d(2023, 1, 1)));
}

TEST(DateCalc, WeekOfYearByTheFirstWeekRule) {
    // 1 January 2021 is a Friday.
    EXPECT_EQ(datecalc::weekOfYear(d(2021, 1, 1), 1, 1), 1);
    // Under rule 1 the week holding 1 January is week 1, and with weeks starting on Sunday (1) the
    // 3rd already opens week 2.
    EXPECT_EQ(datecalc::weekOfYear(d(2021, 1, 3), 1, 1), 2);
    EXPECT_EQ(datecalc::weekOfYear(d(2021, 1, 4), 2, 2), 1) << "first week with four days, Monday first";
    // The Monday week from 28 December to 3 January has only three days in 2021, too few for the
    // four-day rule, so it keeps the number it has in 2020.
    EXPECT_EQ(datecalc::weekOfYear(d(2021, 1, 1), 2, 2), 53) << "belongs to the last week of 2020";
    EXPECT_EQ(datecalc::weekOfYear(d(2021, 1, 3), 1, 3), 1) << "first full week starts on Sunday 3 January";
    EXPECT_EQ(datecalc::quarter(d(2023, 9, 30)), 3);
    // Weekdays are numbered from Sunday as 1, the names are Portuguese, and the flag asks for the
    // short form.
    EXPECT_EQ(datecalc::weekdayName(1, false), "domingo");
    EXPECT_EQ(datecalc::weekdayName(7, true), "sáb");
}
