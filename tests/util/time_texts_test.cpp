/*
 * Checks how times are read and written as text, from dates as well as from typed strings. PHora
 * and GHora share the utility object, and GHora follows the time pattern in
 * regional().gFormatoHora, which some tests change halfway.
 */
#include <gtest/gtest.h>

#include "util/regional_fixture.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;

namespace {
class TimeTexts : public RegionalTest {};
} // namespace

TEST_F(TimeTexts, PHora) {
    Date v = dt(2023, 1, 15, 9, 5, 7);
    EXPECT_EQ(ediv().PHora(Variant(v), false), "09:05");
    EXPECT_EQ(ediv().PHora(Variant(v), true), "09:05:07");
    // Times past the usual limits are carried over: 25:00 wraps to 01:00 and 10:75 becomes 11:15.
    // A date alone counts as midnight, and digits without a colon are refused with empty text.
    struct Case { const char* in; bool secs; const char* out; } cases[] = {
        {"10:30", false, "10:30"}, {"9:05", false, "09:05"},  {"25:00", false, "01:00"},
        {"10:75", false, "11:15"}, {"10:30:15", true, "10:30:15"}, {"2023-01-15", false, "00:00"},
        {"1030", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ediv().PHora(Variant(c.in), c.secs), c.out) << c.in;
}

// The third argument decides whether a refusal leaves a notice. The notice stays on the object, so
// it is cleared between the two calls.
TEST_F(TimeTexts, PHoraAnnouncesARefusalOnlyWhenAsked) {
    EXPECT_EQ(ediv().PHora(Variant("1030"), false, true), "");
    EXPECT_EQ(ediv().lastNotice(), "Hora Inválida!1030");
    ediv().clearNotice();
    EXPECT_EQ(ediv().PHora(Variant("1030"), false, false), "");
    EXPECT_EQ(ediv().lastNotice(), "");
}

TEST_F(TimeTexts, GHora24Hours) {
    Date v = dt(2023, 1, 15, 9, 5, 7);
    EXPECT_EQ(ediv().GHora(Variant(v), false), "09:05");
    EXPECT_EQ(ediv().GHora(Variant(v), true), "09:05:07");
    struct Case { const char* in; const char* out; } cases[] = {
        {"2023-01-15 10:30", "10:30"}, {"2023-01-15T10:30", "10:30"}, {"   ", ""}, {"abc", ""}};
    for (const auto& c : cases) EXPECT_EQ(ediv().GHora(Variant(c.in), false), c.out) << c.in;
}

TEST_F(TimeTexts, GHora12Hours) {
    regional().gFormatoHora = "h:mm:ss tt";
    // Half past midnight is written 0:30, while noon stays 12:00.
    struct Case { const char* in; bool secs; const char* out; } cases[] = {
        {"14:05", false, "2:05 PM"}, {"00:30", false, "0:30 AM"}, {"12:00", false, "12:00 PM"},
        {"14:05:09", true, "2:05:09 PM"}};
    for (const auto& c : cases) EXPECT_EQ(ediv().GHora(Variant(c.in), c.secs), c.out) << c.in;
    // The small h alone selects 12 hours, even without a marker.
    regional().gFormatoHora = "hh:mm";
    EXPECT_EQ(ediv().GHora(Variant("14:05"), false), "02:05");
}

TEST_F(TimeTexts, ReducedPatternAndMinutes) {
    EXPECT_EQ(ediv().CreateStrPosHora().toString(), "H:m:s");
    regional().gFormatoHora = "hh:mm:ss tt";
    EXPECT_EQ(ediv().CreateStrPosHora().toString(), "h:m:s t");
    // 13 x 60 + 45 = 825; the 59 seconds are dropped, not rounded up.
    EXPECT_EQ(ediv().DataToMinutes(Variant(dt(2023, 1, 1, 13, 45, 59))), 825);
    EXPECT_THROW(ediv().DataToMinutes(Variant("abc")), AutomationError);
}
