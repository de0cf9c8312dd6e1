/*
 * Checks the Portuguese calendar helpers reached through ediv(): month and weekday names, date
 * formatting, and the first and last day of a period. Results come back as texts or through
 * reference arguments, and input out of range is answered in different ways, by a message text, an
 * empty value, untouched arguments or an AutomationError, so each case fixes which one applies.
 */
#include <gtest/gtest.h>

#include "util/regional_fixture.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;

namespace {
class Calendar : public RegionalTest {};
} // namespace

TEST_F(Calendar, MonthAndWeekdayNames) {
    EXPECT_EQ(ediv().Meses(3, true), "março");
    EXPECT_EQ(ediv().Meses(3), "mar");
    EXPECT_EQ(ediv().Meses(13, true), "13 - Não Defenido");
    EXPECT_EQ(ediv().Meses(0), "0 - Não Defenido");
    EXPECT_EQ(ediv().Dias(7, true), "Sábado");
    EXPECT_EQ(ediv().Dias(7), "Sáb");
    EXPECT_EQ(ediv().Dias(8), "8 - Não Defenido");
    EXPECT_EQ(ediv().MesesStr(1), "janeiro");
    EXPECT_EQ(ediv().MesesStr(12), "dezembro");
    // Meses answers a bad month with a text, but MesesStr throws error 9, subscript out of range.
    // FAIL() covers the case where nothing is thrown.
    try {
        ediv().MesesStr(13);
        FAIL();
    } catch (const AutomationError& e) { EXPECT_EQ(e.number(), 9); }
}

// Letter case matters in the patterns: MM is the month and mm the minutes, HH runs to 23 and hh to
// 12, so 00:30 becomes 12:30 AM. q is the quarter, 3 for August.
TEST_F(Calendar, DtFormat) {
    struct Case { Variant in; const char* fmt; const char* out; } cases[] = {
        {Variant(dt(2023, 1, 5, 14, 7)), "dd/MM/yyyy HH:mm", "05/01/2023 14:07"},
        {Variant(dt(2023, 1, 5, 14, 7)), "d MMMM yyyy", "5 janeiro 2023"},
        {Variant(dt(2023, 1, 5, 0, 30)), "hh:mm tt", "12:30 AM"},
        {Variant(dt(2023, 1, 5, 12, 15)), "h:mm t", "12:15 P"},
        {Variant(dt(2023, 8, 5)), "ddd, dd MMM yy", "sáb, 05 ago 23"},
        {Variant(dt(2023, 8, 5)), "dddd", "sábado"},
        {Variant(dt(2023, 8, 5)), "q", "3"},
        {Variant(dt(2023, 1, 5)), "ww", "1"},
        {Variant("2023-01-15 10:30"), "yyyy-MM-dd HH:mm:ss", "2023-01-15 10:30:00"},
        {Variant("10:30"), "HH.mm", "10.30"},
    };
    for (auto& c : cases) {
        // amd is also an output, so it starts as false for each case.
        bool amd = false;
        EXPECT_EQ(ediv().DtFormat(c.in, c.fmt, 1, 1, amd).toString(), c.out) << c.fmt;
    }
}

TEST_F(Calendar, DtFormatTextInputs) {
    bool amd = false;
    EXPECT_EQ(ediv().DtFormat(Variant("2023-01-05"), "dd-MM-yy", 1, 1, amd).toString(), "05-01-23");
    EXPECT_TRUE(amd) << "a year-first text tells the caller so";
    amd = false;
    Variant blank = ediv().DtFormat(Variant("   "), "dd", 1, 1, amd);
    EXPECT_TRUE(blank.isString());
    EXPECT_EQ(blank.toString(), "");
    // Text that is no date gives an Empty variant, whereas blanks gave an empty string; callers
    // have to tell the two apart.
    EXPECT_TRUE(ediv().DtFormat(Variant("123456789"), "dd", 1, 1, amd).isEmpty());
    EXPECT_TRUE(ediv().DtFormat(Variant("abc"), "dd", 1, 1, amd).isEmpty());
}

// The letter picks the kind of period and the number its place in the year: T3 covers months 7 to
// 9, S2 months 7 to 12. February follows leap years. A quarter past the fourth clears both dates,
// while an unknown letter, or a lower-case one, leaves them alone, which the starting "keep" makes
// visible.
TEST_F(Calendar, Periods) {
    struct Case { const char* year; const char* key; const char* ini; const char* fim; } cases[] = {
        {"2023", "M2", "2023-02-01", "2023-02-28"}, {"2024", "M2", "2024-02-01", "2024-02-29"},
        {"2023", "M12", "2023-12-01", "2023-12-31"}, {"2023", "T3", "2023-07-01", "2023-09-30"},
        {"2023", "S2", "2023-07-01", "2023-12-31"}, {"2023", "A", "2023-01-01", "2023-12-31"},
        {"2023", "T5", "", ""},                     {"2023", "X1", "keep", "keep"},
        {"2023", "m2", "keep", "keep"},
    };
    for (const auto& c : cases) {
        std::string ini = "keep", fim = "keep";
        ediv().GetDataIniFimPeriodo(c.year, c.key, ini, fim);
        EXPECT_EQ(ini, c.ini) << c.key;
        EXPECT_EQ(fim, c.fim) << c.key;
    }
    std::string ini, fim;
    EXPECT_THROW(ediv().GetDataIniFimPeriodo("2023", "M99999", ini, fim), AutomationError);
}

TEST_F(Calendar, CurrentMonthByDefault) {
    std::string ini, fim;
    ediv().GetDataIniFimParaMovs(ini, fim);
    Date today = Date::today();
    DateParts t = today.parts();
    Date first = *Date::fromParts(t.year, t.month, 1);
    // Day 0 of the next month is the last day of this one. In December the month is 13, which
    // fromParts has to carry into the next year.
    Date last = *Date::fromParts(t.year, t.month + 1, 0);
    EXPECT_EQ(ini, first.isoDate());
    EXPECT_EQ(fim, last.isoDate());
}
