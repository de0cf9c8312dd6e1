/*
 * Checks dates held as a double that counts days from 30 December 1899, with the time of day in
 * the fraction. The first tests cover the serial itself, composition from parts with carrying, and
 * the ISO texts. The later ones run under switchable regional settings and check reading and
 * writing dates and numbers in the user's format. Failed readings come back as an empty result,
 * except for the overflow of a leading number, which raises an error.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "support/regional.hpp"
#include "wcorvelin/automation.hpp"

using namespace wcv;

TEST(Date, SerialsCountFromTheZeroDate) {
    // The fraction is the time of day whatever the sign: -1.25 is 29 December at 06:00, not a day
    // and a quarter before the zero date, and -0.5 is noon on the zero date itself. Times are
    // rounded to the second, so 0.99999999, less than a millisecond before midnight, shows as the
    // next day. Weekdays run from 1 for Sunday to 7 for Saturday.
    struct Case { double serial; const char* iso; int weekday; } cases[] = {
        {0, "1899-12-30T00:00:00", 7},        {1, "1899-12-31T00:00:00", 1},
        {2, "1900-01-01T00:00:00", 2},        {45306.75, "2024-01-15T18:00:00", 2},
        {-1, "1899-12-29T00:00:00", 6},       {-1.25, "1899-12-29T06:00:00", 6},
        {-0.5, "1899-12-30T12:00:00", 7},     {-657434, "0100-01-01T00:00:00", 6},
        {2958465.99998843, "9999-12-31T23:59:59", 6}, {0.99999999, "1899-12-31T00:00:00", 1},
        {-1.99999999, "1899-12-30T00:00:00", 7}, // 29 Dec, a hair before midnight
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Date(c.serial).isoDateTime(), c.iso) << c.serial;
        // The weekday must follow the same rounding as the text: 0.99999999 gives 1, the Sunday of
        // 31 December, and not 7.
        EXPECT_EQ(Date(c.serial).weekday(), c.weekday) << c.serial;
    }
}

TEST(Date, CompositionRollsOverAndExpandsTwoDigitYears) {
    // Month 0 is December of the year before, so month -13 of 2024 is November 2022. Day 400 of
    // January 2024 passes the 366 days of that year and lands on 3 February 2025. Years below 100
    // are expanded before the carry: 99 with month 13 becomes 1999 and then January 2000, not a
    // date in year 100.
    struct Case { int y, m, d; const char* iso; } cases[] = {
        {2023, 13, 1, "2024-01-01"}, {2023, 2, 31, "2023-03-03"}, {2024, 3, 0, "2024-02-29"},
        {2024, 0, 1, "2023-12-01"},  {2024, -13, 1, "2022-11-01"}, {2024, 1, -30, "2023-12-01"},
        {2024, 1, 400, "2025-02-03"}, {0, 1, 1, "2000-01-01"},     {29, 6, 15, "2029-06-15"},
        {30, 6, 15, "1930-06-15"},  {99, 12, 31, "1999-12-31"},    {99, 13, 1, "2000-01-01"},
        {100, 1, 1, "0100-01-01"},  {9999, 12, 31, "9999-12-31"},
    };
    for (const auto& c : cases) {
        auto d = Date::fromParts(c.y, c.m, c.d);
        // Stops the test here, since the next line reads through the optional.
        ASSERT_TRUE(d.has_value()) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(d->isoDate(), c.iso) << c.y << "-" << c.m << "-" << c.d;
    }
    // The range is checked after carrying: 32 December 9999 would be in year 10000, and on the
    // next line day 0 of January 100 would be in year 99.
    EXPECT_FALSE(Date::fromParts(9999, 12, 32));
    EXPECT_FALSE(Date::fromParts(100, 1, 0));
    EXPECT_FALSE(Date::fromParts(10000, 1, 1));
    EXPECT_FALSE(Date::fromParts(-1, 1, 1));
    // 29 is the last two-digit year placed in the 2000s and 30 the first placed in the 1900s; from
    // 100 on a year stands as given.
    EXPECT_EQ(expandTwoDigitYear(29), 2029);
    EXPECT_EQ(expandTwoDigitYear(30), 1930);
    EXPECT_EQ(expandTwoDigitYear(100), 100);
}

TEST(Date, CompositionWithTimeKeepsNegativeSerialsAndTheRange) {
    auto d = Date::fromParts(DateParts{1899, 12, 29, 6, 0, 0});
    ASSERT_TRUE(d);
    // Before the zero date the time is subtracted from the day number: 29 December is -1, and
    // 06:00 makes it -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(d->serial(), -1.25);
    d = Date::fromParts(DateParts{2024, 1, 15, 25, 0, 0});
    ASSERT_TRUE(d);
    // Hour 25 carries one day forward, and minute -1 below borrows from the day before.
    EXPECT_EQ(d->isoDateTime(), "2024-01-16T01:00:00");
    d = Date::fromParts(DateParts{2024, 1, 15, 0, -1, 0});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->isoDateTime(), "2024-01-14T23:59:00");
    // Noon on the first day has the serial -657434.5, below the -657434 of its midnight, yet it
    // belongs to the range. A plain comparison with the lowest day would refuse it.
    d = Date::fromParts(DateParts{100, 1, 1, 12, 0, 0});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->isoDateTime(), "0100-01-01T12:00:00");
    // Hour 24 carries to 1 January 10000, past the last day allowed.
    EXPECT_FALSE(Date::fromParts(DateParts{9999, 12, 31, 24, 0, 0}));
}

TEST(Date, TimeCompositionRollsOver) {
    // Units may exceed their usual limits or be negative: 3661 seconds are 1 hour, 1 minute and 1
    // second, so with hour 10 they give 11:01:01.
    struct Case { int h, m, s; const char* time; } cases[] = {
        {25, 0, 0, "01:00:00"}, {0, 75, 0, "01:15:00"}, {10, 0, 3661, "11:01:01"},
        {-1, 0, 0, "23:00:00"}, {0, -1, 0, "23:59:00"}, {12, -30, 0, "11:30:00"},
    };
    for (const auto& c : cases) {
        auto t = Date::fromTime(c.h, c.m, c.s);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->isoTime(), c.time) << c.h << ":" << c.m << ":" << c.s;
    }
    // One hour before midnight is 23:00 on 29 December. A bare serial of -1/24 would read as 01:00
    // on the 30th, so the day has to be borrowed before the time is attached.
    EXPECT_EQ(Date::fromTime(-1, 0, 0)->isoDate(), "1899-12-29");
    EXPECT_EQ(Date::fromTime(25, 0, 0)->isoDate(), "1899-12-31");
}

// The ISO texts of every field at its edges: years of one to four digits,
// and a day past the platform's last (a year of five digits, written whole).
TEST(Date, IsoTextsAtTheirEdges) {
    // The texts must be padded to fixed widths, with year 100 as "0100" and 9 hours as "09". The
    // last serial is reached by adding 1 to the last valid day, because fromParts refuses such a
    // date.
    const struct {
        double serial;
        const char* date;
        const char* time;
    } cases[] = {
        {0.0, "1899-12-30", "00:00:00"},
        {Date::fromParts(DateParts{100, 1, 1, 0, 0, 1})->serial(), "0100-01-01", "00:00:01"},
        {Date::fromParts(DateParts{999, 9, 9, 9, 9, 9})->serial(), "0999-09-09", "09:09:09"},
        {Date::fromParts(DateParts{9999, 12, 31, 23, 59, 59})->serial(), "9999-12-31", "23:59:59"},
        {Date::fromParts(DateParts{2024, 10, 19, 10, 30, 0})->serial(), "2024-10-19", "10:30:00"},
        {Date::fromParts(9999, 12, 31)->serial() + 1, "10000-01-01", "00:00:00"},
    };
    for (const auto& c : cases) {
        const Date d(c.serial);
        EXPECT_EQ(d.isoDate(), c.date) << c.serial;
        EXPECT_EQ(d.isoTime(), c.time) << c.serial;
        // The combined text must equal the two separate ones joined by "T", so the three writers
        // cannot drift apart.
        EXPECT_EQ(d.isoDateTime(), std::string(c.date) + "T" + c.time) << c.serial;
    }
}

TEST(Date, IsoTextsAndParts) {
    auto d = Date::parseIso("2024-02-29T13:45:10");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->isoDateTime(), "2024-02-29T13:45:10");
    EXPECT_EQ(d->datePart().isoDateTime(), "2024-02-29T00:00:00");
    // A time without a date sits on the zero date, so the time part has a serial between 0 and 1.
    EXPECT_EQ(d->timePart().isoDateTime(), "1899-12-30T13:45:10");
    // A blank may stand in place of the "T", and the seconds may be left out.
    EXPECT_EQ(Date::parseIso("2024-01-02 03:04")->isoDateTime(), "2024-01-02T03:04:00");
    // A fraction of a second is accepted but does not show: .250 leaves 05 seconds.
    EXPECT_EQ(Date::parseIso("2024-01-02T03:04:05.250")->isoDateTime(), "2024-01-02T03:04:05");
    // Each text breaks one rule, such as a missing leap day, a one-digit month, hour 24, trailing
    // characters or a year before 100.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-1-01", "2024-01-01T24:00", "2024-01-01x", "", "0099-01-01"})
        EXPECT_FALSE(Date::parseIso(bad)) << bad;
}

// ---------------------------------------------------------------------------
// Regional date and number texts
// ---------------------------------------------------------------------------

namespace {
// use() puts other regional settings in force. Tests that have not called it expect the Portuguese
// forms, with the day first, "-" between date parts and a decimal comma.
class RegionalTexts : public wcv::test::RegionalTest {};
} // namespace

TEST_F(RegionalTexts, DateReadingAcceptsRegionalAndYearFirstForms) {
    // Two-digit years follow the same split as expandTwoDigitYear, so 30 reads as 1930. A time
    // alone lands on the zero date, and blanks around the text are ignored.
    struct Case { const char* text; const char* iso; } accepted[] = {
        {"15-01-2024", "2024-01-15T00:00:00"},      {"5-1-2024", "2024-01-05T00:00:00"},
        {"15-01-24", "2024-01-15T00:00:00"},        {"15-01-30", "1930-01-15T00:00:00"},
        {"2024-01-15", "2024-01-15T00:00:00"},      {"15-01-2024 10:30", "2024-01-15T10:30:00"},
        {"2024-01-15 10:30:15", "2024-01-15T10:30:15"}, {"  29-02-2024  ", "2024-02-29T00:00:00"},
        {"10:30", "1899-12-30T10:30:00"},           {"23:59:59", "1899-12-30T23:59:59"},
        {"2024-01-15T08:00:00", "2024-01-15T08:00:00"},
    };
    for (const auto& c : accepted) {
        auto d = conv::parseDate(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->isoDateTime(), c.iso) << c.text;
        // isDate must agree with parseDate on the same text, because callers may ask one and then
        // use the other.
        EXPECT_TRUE(conv::isDate(c.text)) << c.text;
    }
    // Bare digits are no date, though "12345" could be a serial. A day and month without a year, a
    // three-digit year, and a valid date followed by a bad time are refused as a whole.
    for (const char* bad : {"31-02-2024", "29-02-2023", "20240115", "12345", "", "   ", "15-13-2024", "15-01-202",
                            "15-01-2024 25:00", "15-01-2024 abc", "24:00", "hoje", "15/01"})
        EXPECT_FALSE(conv::isDate(bad)) << bad;
}

TEST_F(RegionalTexts, DateReadingFollowsTheRegionalOrder) {
    use(wcv::test::usRegional());
    EXPECT_EQ(conv::parseDate("01/15/2024")->isoDate(), "2024-01-15");
    EXPECT_EQ(conv::parseDate("1/2/2024")->isoDate(), "2024-01-02");
    // With the month first, 15 cannot be a month, and the reader must not swap the parts to make
    // the text fit.
    EXPECT_FALSE(conv::isDate("15/01/2024"));
    // Year first reads the same under both orders.
    EXPECT_EQ(conv::parseDate("2024-01-15")->isoDate(), "2024-01-15");
    EXPECT_EQ(conv::parseDate("01/15/2024 3:05 PM")->isoDateTime(), "2024-01-15T15:05:00");
    // 12 AM is hour 0, not hour 12.
    EXPECT_EQ(conv::parseDate("12:00 AM")->isoDateTime(), "1899-12-30T00:00:00");
    auto r = wcv::test::portugueseRegional();
    r.gFormatoData = "yyyy.MM.dd";
    r.gSepData = ".";
    use(r);
    EXPECT_EQ(conv::parseDate("2024.01.15")->isoDate(), "2024-01-15");
    // When the pattern itself starts with the year, a short first part is the year, so 24 is 2024
    // and not a day.
    EXPECT_EQ(conv::parseDate("24.01.15")->isoDate(), "2024-01-15");
}

TEST_F(RegionalTexts, DateWritingUsesTheRegionalPatterns) {
    const Date d = *Date::fromParts(DateParts{2024, 1, 5, 9, 7, 3});
    // Date and time are written when both are present. A midnight time is left out, a date equal
    // to the zero date is left out, and when both are zero the time is written so the text is not
    // empty.
    EXPECT_EQ(conv::formatDate(d), "05-01-2024 09:07:03");
    EXPECT_EQ(conv::formatDate(d.datePart()), "05-01-2024");
    EXPECT_EQ(conv::formatDate(d.timePart()), "09:07:03");
    EXPECT_EQ(conv::formatDate(Date()), "00:00:00");
    // The time rounds up to midnight of 31 December, so only the date remains to be written.
    EXPECT_EQ(conv::formatDate(Date(0.99999999)), "31-12-1899");
    EXPECT_EQ(conv::formatDate(Date(-1.25)), "29-12-1899 06:00:00");
    use(wcv::test::usRegional());
    // The separator and the hour come from the settings: the hour has no leading zero here, and
    // midnight and 13:00 below become 12 and 1 on the twelve-hour clock.
    EXPECT_EQ(conv::formatDate(d), "01/05/2024 9:07:03 AM");
    EXPECT_EQ(conv::formatDate(*Date::fromTime(0, 30, 0)), "12:30:00 AM");
    EXPECT_EQ(conv::formatDate(*Date::fromTime(13, 0, 0)), "1:00:00 PM");
    auto r = wcv::test::portugueseRegional();
    r.gFormatoHora = "H:mm";
    r.gFormatoData = "yyyy/MM/dd";
    r.gSepData = "/";
    use(r);
    EXPECT_EQ(conv::formatDate(d), "2024/01/05 9:07");
    // Read back what was written.
    EXPECT_EQ(conv::parseDate(conv::formatDate(d))->isoDateTime(), "2024-01-05T09:07:00");
}

TEST_F(RegionalTexts, NumberReadingUnderRegionalSeparators) {
    // The thousands separator is dropped wherever it stands, so "1.5" reads as 15 under Portuguese
    // settings. "D" works as an exponent mark like "E", and &H and &O start hexadecimal and octal
    // numbers. A sign may be followed by a blank, but blanks between digits make the text no
    // number.
    struct Case { const char* text; std::optional<double> value; } pt[] = {
        {"1.234,5", 1234.5},  {"-12,5", -12.5},   {" 7 ", 7.0},     {"1,5E3", 1500.0}, {"2D2", 200.0},
        {"&HFF", 255.0},      {"&O17", 15.0},     {"+3", 3.0},      {"- 3", -3.0},     {",5", 0.5},
        {"1.5", 15.0},        {"12-", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
        {"1,2,3", std::nullopt}, {"1e", std::nullopt}, {"&HZZ", std::nullopt}, {"--1", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : pt) {
        auto v = conv::parseNumber(c.text);
        if (c.value) {
            ASSERT_TRUE(v) << c.text;
            EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
        } else {
            EXPECT_FALSE(v) << c.text;
        }
    }
    // A blank as the thousands separator (allowed by the regional check).
    auto r = wcv::test::portugueseRegional();
    r.gSepMilhares = " ";
    use(r);
    EXPECT_DOUBLE_EQ(*conv::parseNumber("1 234 567,25"), 1234567.25);
    // With a blank as the separator for thousands the point is free, which is why this text now
    // gives 1.5 and not 15 as in the table above.
    EXPECT_DOUBLE_EQ(*conv::parseNumber("1.5"), 1.5); // "." still reads as a decimal point here
    use(wcv::test::usRegional());
    EXPECT_DOUBLE_EQ(*conv::parseNumber("1,234.5"), 1234.5);
    // The result is text with a plain point and no grouping; the trailing zero stays, since
    // nothing is converted to a number.
    EXPECT_EQ(conv::normaliseNumber("-1,234.50").value(), "-1234.50");
}

TEST_F(RegionalTexts, NumberWriting) {
    EXPECT_EQ(conv::formatDouble(-1234.5), "-1234,5");
    EXPECT_EQ(conv::formatDouble(1e-5), "0,00001");
    // Fifteen significant digits are kept, so the sixteenth is rounded away, and a number of that
    // size turns to exponent form with the regional decimal comma.
    EXPECT_EQ(conv::formatDouble(1234567890123456.0), "1,23456789012346E+15");
    // Written with the digits of a float; widened to double first, 1.1f would show as
    // 1.10000002384186.
    EXPECT_EQ(conv::formatSingle(1.1f), "1,1");
    EXPECT_EQ(conv::formatDouble(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(conv::formatDouble(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(conv::formatCurrency(*Currency::parse("-0.5")), "-0,5");
    // 2.5 and -2.5 go to the even 2 and -2, while -3.5 goes to -4.
    EXPECT_EQ(conv::roundHalfEven(2.5), 2.0);
    EXPECT_EQ(conv::roundHalfEven(-2.5), -2.0);
    EXPECT_EQ(conv::roundHalfEven(-3.5), -4.0);
}

TEST_F(RegionalTexts, LeadingNumberReadsFromTheStartWithAPoint) {
    // Regional settings play no part: the point is the decimal mark, and "1,5" stops at the comma
    // and gives 1. Blanks, tabs and line ends are skipped even between digits, so "1 2 3" is 123.
    // Reading stops at the first character that cannot continue the number, an unfinished exponent
    // is ignored, and a text without a number gives 0.
    struct Case { const char* text; double value; } cases[] = {
        {"123abc", 123},      {"  1 2 3", 123},   {"\t-4.5xyz", -4.5},  {"1.2.3", 1.2},
        {"1,5", 1},           {"abc", 0},          {"", 0},               {".5", 0.5},
        {"- 7", -7},          {"+3", 3},           {"1E3", 1000},         {"2D-2", 0.02},
        {"1e", 1},            {"1e+", 1},          {"&HFF", 255},         {"&o17", 15},
        {"&H1G", 1},          {"12\n34", 1234},    {"00012", 12},         {"-", 0},
        {"12\r34", 12},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(conv::leadingNumber(c.text), c.value) << c.text;
    // Too large for a double: the reader raises overflow here and does not return infinity or 0.
    EXPECT_EQ(wcv::test::errorOf([] { (void)conv::leadingNumber("1e999"); }), 6);
}
