/*
 * Checks the conversions between text and numbers, amounts and minutes, mostly by tables of input
 * and expected value. leadingNumber reads a point as decimal sign whatever the region, while
 * TextoParaMoeda follows the shared regional() settings, so its tests set them first through
 * PortugueseRegional.
 */
#include <gtest/gtest.h>

#include "frame/text_conv.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {
struct PortugueseRegional {
    // Member initialisers run before the constructor body, so this copy holds the settings as they
    // were before the change.
    RegionalSettings saved = regional();
    PortugueseRegional() {
        regional().gSepDecimal = ",";
        regional().gSepMilhares = ".";
        regional().gSinalNegativo = "-";
    }
    ~PortugueseRegional() { regional() = saved; }
};
} // namespace

// Reading skips blanks, even between digits, and stops at the first character that does not fit:
// "12,5" gives 12 and "1E", with no exponent digits, gives 1. D works as E does, so "2D2" is 200;
// &HFF is 15 x 16 + 15 = 255 and &O17 is 8 + 7 = 15.
TEST(LeadingNumber, ReadsFromTheStart) {
    struct Case { const char* text; double value; } cases[] = {
        {"", 0},        {"abc", 0},       {"42", 42},        {" 4 2 ", 42},     {"00000041", 41},
        {"12.5x", 12.5}, {"1.2.3", 1.2},  {"-7", -7},        {"+7", 7},         {"1E3", 1000},
        {"2D2", 200},    {"1E", 1},       {"&HFF", 255},     {"&O17", 15},      {"12,5", 12},
        {"\t1\n0", 10},  {"A10", 0},      {"99999999", 99999999},
    };
    for (auto c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
    EXPECT_THROW(leadingNumber("1E999"), AutomationError);
}

TEST(LeadingNumber, WholeNumberText) {
    EXPECT_EQ(wholeNumberText(100000000), "100000000");
    EXPECT_EQ(wholeNumberText(123456789012345.0), "123456789012345");
    EXPECT_EQ(wholeNumberText(-0.0), "0");
}

// A minus counts only in front, so "12-" is 12. Currency has four decimals, and 0,00005, half of
// its smallest step, becomes 0.
TEST(TextoParaMoeda, RegionalTexts) {
    PortugueseRegional pt;
    struct Case { const char* text; double value; } cases[] = {
        {"-12,5", -12.5}, {"12,345", 12.345}, {"1.234,50", 1234.5}, {"   7,25", 7.25},
        {"", 0},          {"abc", 0},         {"12-", 12},          {"0,00005", 0.0000},
    };
    for (auto c : cases) EXPECT_EQ(TextoParaMoeda(c.text), Currency::fromDouble(c.value)) << c.text;
}

TEST(TextoParaMoeda, AmountBeyondTheRangeIsAnOverflowNotZero) {
    PortugueseRegional pt;
    // Currency ends a little above 922 million million, so the second amount, a thousand million
    // million, is just too large.
    for (const char* text : {"99999999999999999999", "-1.000.000.000.000.000,00"}) {
        try {
            (void)TextoParaMoeda(text);
            ADD_FAILURE() << text;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 6) << text;
        }
    }
}

TEST(TextoParaMoeda, BlankThousandsSeparator) {
    PortugueseRegional pt;
    // The destructor of pt undoes this change too, since it puts back the whole saved copy.
    regional().gSepMilhares = " ";
    EXPECT_EQ(TextoParaMoeda("1 234,5"), Currency::fromDouble(1234.5));
}

TEST(HoraParaMinutos, HoursAndMinutes) {
    PortugueseRegional pt;
    EXPECT_EQ(HoraParaMinutos("0830"), 510);
    EXPECT_EQ(HoraParaMinutos("08:30"), 510);
    // The hour needs both digits: "08:30" is 8 x 60 + 30 = 510, but "8:30" yields just the 30
    // minutes.
    EXPECT_EQ(HoraParaMinutos("8:30"), 30);
    EXPECT_EQ(HoraParaMinutos(""), 0);
    EXPECT_EQ(HoraParaMinutos("xx:yy"), 0);
}

TEST(SubstituiCaracter, ReplacesOneCharacter) {
    EXPECT_EQ(SubstituiCaracter("1,234.50", ",", ""), "1234.50");
    EXPECT_EQ(SubstituiCaracter("a,b", ",", "--"), "a--b");
    // Text of blanks alone comes back empty, even with nothing to replace.
    EXPECT_EQ(SubstituiCaracter("   ", ",", ""), "");
    // A search text of two characters replaces nothing, though it occurs here.
    EXPECT_EQ(SubstituiCaracter("a,,b", ",,", ""), "a,,b");
    EXPECT_EQ(SubstituiCaracter("aA", "a", "x"), "xA");
}
