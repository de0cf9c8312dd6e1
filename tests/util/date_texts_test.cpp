/*
 * Checks the utility object's date routines, which read dates from loosely written text, write
 * them in year-month-day or regional order, and add to or compare them. The fixture supplies
 * regional settings with day, month and year separated by slashes, and some tests replace the
 * pattern and separator to move the parts. Refused input mostly gives an empty text or a zero
 * date, and pData may also leave a message in lastNotice.
 */
#include <gtest/gtest.h>

#include "util/regional_fixture.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;

namespace {

class DateTexts : public RegionalTest {};

std::string todayYear() { return std::to_string(Date::today().year()); }
// Pads to two digits, as the month in the expected texts needs.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

} // namespace

TEST_F(DateTexts, PDataOfValuesAndTexts) {
    // The time of day is dropped from a date value.
    EXPECT_EQ(ediv().pData(Variant(dt(2023, 1, 5, 14, 30))), "2023-01-05");
    struct Case { const char* in; const char* out; } cases[] = {
        {"2023-01-15", "2023-01-15"}, {"15/01/2023", "2023-01-15"}, {"15012023", "2023-01-15"},
        {"15/01/23", "2023-01-15"},   {"10:30", "1899-12-30"},      {"/", ""},
        {"   ", ""},
    };
    // A text with only a time has no day of its own and gets day zero, 1899-12-30, while a lone
    // separator gives an empty text.
    for (const auto& c : cases) EXPECT_EQ(ediv().pData(Variant(c.in)), c.out) << c.in;
    EXPECT_EQ(ediv().pData(Variant()), "");
    EXPECT_EQ(ediv().pData(Variant(Null)), "");
    EXPECT_EQ(ediv().lastNotice(), "") << "blank values are refused without a message";
}

TEST_F(DateTexts, PDataFillsMissingPartsFromToday) {
    DateParts t = Date::today().parts();
    // Four digits are day and month and two are the day alone; the missing parts come from today,
    // so the expected text is built from today's date as well.
    EXPECT_EQ(ediv().pData(Variant("1501")), todayYear() + "-01-15");
    EXPECT_EQ(ediv().pData(Variant("15")), todayYear() + "-" + two(t.month) + "-15");
    EXPECT_EQ(ediv().pData(Variant("15/01")), todayYear() + "-01-15");
}

TEST_F(DateTexts, PDataRefusesImpossibleDatesWithTheirMessage) {
    struct Case { const char* in; bool composition; } cases[] = {
        {"31022023", true},  // 31 February composes to 3 March
        {"32012023", false}, // day out of range
        {"150123", true},    // year 23 padded to 0023 composes to 2023
        {"15132023", false}, // month out of range
    };
    for (const auto& c : cases) {
        // The last message stays until cleared, so without this a case could pass on the message
        // of the one before.
        ediv().clearNotice();
        EXPECT_EQ(ediv().pData(Variant(c.in)), "") << c.in;
        if (c.composition) EXPECT_EQ(ediv().lastNotice(), "Data Invalida\r-") << c.in;
        else
            EXPECT_EQ(ediv().lastNotice(),
                      "Data Inválida de Acordo com o formato de data existente no  Painel de Control (dd/MM/yyyy)")
                << c.in;
    }
    ediv().clearNotice();
    // The second argument asks for the fixed day-month-year form and the third allows messages;
    // the date is still refused when the message is off.
    EXPECT_EQ(ediv().pData(Variant("31022023"), false, false), "");
    EXPECT_EQ(ediv().lastNotice(), "") << "ShowMsg False announces nothing";
}

TEST_F(DateTexts, PDataCutsDigitsByTheRegionalOrder) {
    struct Case { const char* pattern; const char* sep; const char* in; } cases[] = {
        {"MM/dd/yyyy", "/", "01152023"},
        {"yyyy/MM/dd", "/", "20230115"},
        {"dd/yyyy/MM", "/", "15202301"},
    };
    for (const auto& c : cases) {
        // Pattern and separator must change together, since the order of the parts is found from
        // both. With dd/yyyy/MM, 15202301 is cut into 15, 2023 and 01.
        regional().gFormatoData = c.pattern;
        regional().gSepData = c.sep;
        EXPECT_EQ(ediv().pData(Variant(c.in)), "2023-01-15") << c.pattern;
    }
}

TEST_F(DateTexts, PDataFixedDayMonthYearFormIsNotChecked) {
    // The fixed form only rearranges the parts, so month 13 passes through. Callers must already
    // know that the text is a real date.
    EXPECT_EQ(ediv().pData(Variant("15-13-2023"), true), "2023-13-15");
}

TEST_F(DateTexts, GDataAndOrder) {
    EXPECT_EQ(ediv().GData("2023-01-15"), "15/01/2023");
    // A text already in regional order is left as it is, so formatting twice does no harm.
    EXPECT_EQ(ediv().GData("15/01/2023"), "15/01/2023");
    EXPECT_EQ(ediv().GData(""), "");
    struct Case { const char* pattern; const char* sep; const char* order; } cases[] = {
        {"dd/MM/yyyy", "/", "DMY"}, {"MM/dd/yyyy", "/", "MDY"}, {"yyyy-MM-dd", "-", "YMD"}};
    for (const auto& c : cases) {
        regional().gFormatoData = c.pattern;
        regional().gSepData = c.sep;
        EXPECT_EQ(ediv().CreateStrPos(), c.order) << c.pattern;
    }
    regional().gFormatoData = "yyyy.MM.dd";
    regional().gSepData = ".";
    EXPECT_EQ(ediv().GData("2023-01-15"), "2023.01.15");
}

TEST_F(DateTexts, ConvertToDate) {
    // With true the text is read year first; without it, in day, month, year order.
    EXPECT_EQ(ediv().ConvertToDate(Variant("2023-01-15"), true), dt(2023, 1, 15));
    EXPECT_EQ(ediv().ConvertToDate(Variant("15/01/2023")), dt(2023, 1, 15));
    EXPECT_EQ(ediv().ConvertToDate(Variant("15/01")), Date());
    EXPECT_EQ(ediv().ConvertToDate(Variant("2023-13-01"), true), dt(2024, 1, 1)) << "months roll over";
    // The year must fit a signed 16-bit number, at most 32767; a larger one gives the zero date
    // instead of an error.
    EXPECT_EQ(ediv().ConvertToDate(Variant("99999-01-01"), true), Date()) << "beyond 16 bits";
    EXPECT_EQ(ediv().ConvertToDate(Variant(Null)), Date());
}

TEST_F(DateTexts, PDataIsDate) {
    for (const char* yes : {"2024-02-29", "2023/02/28", "10:30", "2023-01-15 10:30"})
        EXPECT_TRUE(ediv().PData_IsDate(yes)) << yes;
    // Besides impossible days and hours, this refuses a year written as 0023 and a run of digits
    // without separators.
    for (const char* no : {"2023-02-29", "0023-01-15", "25:00", "", "123456789"})
        EXPECT_FALSE(ediv().PData_IsDate(no)) << no;
    // Parts are read as leading numbers: "1X" reads as 1.
    EXPECT_TRUE(ediv().PData_IsDate("2023-01-1X"));
}

TEST_F(DateTexts, PDataDateAdd) {
    struct Case { const char* iv; double n; const char* in; const char* out; } cases[] = {
        {"d", 30, "2023-01-15", "2023-02-14"},
        {"d", 1, "2023-01-31 10:00", "2023-02-01 10:00:00"},
        {"n", 45, "23:30", "00:15"},
        {"d", 1, "123456789", ""},
        {"m", 1, "2023-01-31", "2023-02-28"},
        {"yyyy", 1, "2024-02-29", "2025-02-28"},
        {"s", 30, "10:00:45", "10:01:15"},
        {"zz", 1, "2023-01-15", "1899-12-30"},
    };
    // The result follows the form of the input: a time alone stays a time and wraps past midnight,
    // 23:30 plus 45 minutes being 00:15. Adding months or years stops at the last day of a shorter
    // month, and an unknown interval gives day zero.
    for (const auto& c : cases) EXPECT_EQ(ediv().PData_DateAdd(c.iv, c.n, Variant(c.in)), c.out) << c.iv << " " << c.in;
    // A date value, unlike a text, is written without seconds: 23:10:05 plus two hours is 01:10:05
    // on the next day, shown as 01:10.
    EXPECT_EQ(ediv().PData_DateAdd("h", 2, Variant(dt(2023, 1, 15, 23, 10, 5))), "2023-01-16 01:10");
    EXPECT_EQ(ediv().PData_DateAdd("d", 1, Variant(Null)), "");
}

TEST_F(DateTexts, DataHoraToDate) {
    EXPECT_EQ(ediv().DataHoraToDate("2023-01-15", "10:30"), dt(2023, 1, 15, 10, 30));
    EXPECT_EQ(ediv().DataHoraToDate("2023-01-15", "10:30:15"), dt(2023, 1, 15, 10, 30, 15));
    // A refused date composes from 0, 0 and 0: the day before 1 December 1999.
    EXPECT_EQ(ediv().DataHoraToDate("xx", "10:30"), dt(1999, 11, 30, 10, 30));
}

TEST_F(DateTexts, YearMonthDayAndDifference) {
    EXPECT_EQ(ediv().PData_Year("2023-01-15"), 2023);
    EXPECT_EQ(ediv().PData_Month("2023-01-15"), 1);
    EXPECT_EQ(ediv().PData_Day("2023-01-15"), 15);
    EXPECT_EQ(ediv().PData_Year("abcd"), 0);
    EXPECT_EQ(ediv().PData_DateDiff("d", "2023-01-15", "2023-02-14").toInt32(), 30);
    // Months are counted by calendar boundaries crossed, so one day across the end of January is
    // already 1.
    EXPECT_EQ(ediv().PData_DateDiff("m", "2023-01-31", "2023-02-01").toInt32(), 1);
    EXPECT_EQ(ediv().PData_DateDiff("n", "10:00", "11:30").toInt32(), 90);
    EXPECT_EQ(ediv().PData_DateDiff("h", "2023-01-15 10:00", "2023-01-16 09:00").toInt32(), 23);
    // Days are counted as whole 24-hour spans: from 10:00 to the next midnight is 14 hours, which
    // gives 0.
    EXPECT_EQ(ediv().PData_DateDiff("d", "2023-01-15 10:00", "2023-01-16").toInt32(), 0);
    EXPECT_TRUE(ediv().PData_DateDiff("zz", "2023-01-15", "2023-01-16").isEmpty());
}
