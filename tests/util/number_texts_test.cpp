/*
 * Checks how amounts become texts and how they are rounded, with tables of inputs and expected
 * results. The fixture supplies the regional settings and the object under test; several routines
 * take their separators from those settings, and some tests change them midway, so the order of
 * the steps inside such a test matters. Some arguments are also outputs: the routine writes the
 * separators or the shortened text back into the caller's variable, and the tests check that too.
 */
#include <gtest/gtest.h>

#include "util/regional_fixture.hpp"
#include "util/text_routines.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;

namespace {

class NumberTexts : public RegionalTest {};

// The parse result is used without a check, so the text must be a valid amount.
Currency cur(const char* s) { return *Currency::parse(s); }

} // namespace

TEST_F(NumberTexts, CurToSQLIgnoresTheRegionalSeparators) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"12.5", "12.5"}, {"-3", "-3"}, {"0.0001", "0.0001"}, {"0", "0"}, {"0.5", "0.5"},
        {"-1234.5678", "-1234.5678"}, {"1234567.25", "1234567.25"}};
    for (const auto& c : cases) EXPECT_EQ(ediv().CurToSQL(cur(c.in)), c.out) << c.in;
}

TEST_F(NumberTexts, Zerar) {
    // The last field is the caller's text after the call: cutting "1234567890" to 8 changes it
    // too, while filling does not. Outer spaces do not count towards the length, so " 12345678"
    // fits a width of 8 as it is, and at 10 it loses the space and gains two zeros. Length is in
    // characters, not bytes: "çã" at 4 gets two fills.
    struct Case { const char* in; int width; const char* fill; bool front; const char* out; const char* after; } cases[] = {
        {"123", 8, "0", true, "00000123", "123"},
        {"123", 8, "0", false, "12300000", "123"},
        {"1234567890", 8, "0", true, "12345678", "12345678"},
        {" 12345678", 8, "0", true, " 12345678", " 12345678"},
        {" 12345678", 10, "0", true, "0012345678", " 12345678"},
        {"çã", 4, "*", true, "**çã", "çã"},
        {"abc", -1, "0", true, "", "abc"},
    };
    for (const auto& c : cases) {
        std::string texto = c.in, fill = c.fill;
        EXPECT_EQ(ediv().Zerar(texto, static_cast<std::int16_t>(c.width), fill, c.front), c.out) << c.in;
        EXPECT_EQ(texto, c.after) << c.in;
    }
    std::string texto = "7", fill;
    EXPECT_EQ(ediv().Zerar(texto, 3, fill, true), "007");
    EXPECT_EQ(fill, "0") << "an empty fill character becomes 0 in the caller's variable";
}

TEST_F(NumberTexts, FDNum) {
    // Halves round away from zero, and a negative amount that rounds to zero keeps its sign.
    // Currency has four decimals, so asking for 7 gives "1,2346"; a negative count of decimals
    // works as 0.
    struct Case { const char* in; int decs; const char* out; } cases[] = {
        {"0", 2, "0,00"},          {"0", 0, "0"},           {"2.345", 2, "2,35"},
        {"2.344", 2, "2,34"},      {"9.999", 2, "10,00"},   {"-0.004", 2, "-0,00"},
        {"-0.5", 0, "-1"},         {"1234567.891", 2, "1.234.567,89"},
        {"1.23456", 7, "1,2346"},  {"1.5", -1, "2"},        {"123456", 0, "123.456"},
        {"999", 0, "999"},         {"-922337203685477.5808", 2, "-922.337.203.685.477,58"},
    };
    for (const auto& c : cases) EXPECT_EQ(ediv().FDNum(cur(c.in), static_cast<std::int16_t>(c.decs)), c.out) << c.in;
}

TEST_F(NumberTexts, FDNumSingle) {
    // Six decimals are given in full here, beyond the four of a Currency.
    struct Case { float in; int decs; const char* out; } cases[] = {
        {2.345f, 2, "2,35"},  {2.344f, 2, "2,34"},         {9.999f, 2, "10,00"},   {-0.5f, 0, "-1"},
        {0.0f, 2, "0,00"},    {1234567.0f, 2, "1.234.567,00"}, {0.1f, 6, "0,100000"}, {1.5f, -1, "2"},
        {-0.004f, 2, "-0,00"}, {0.995f, 2, "1,00"},
    };
    for (const auto& c : cases) EXPECT_EQ(ediv().FDNumSingle(c.in, static_cast<std::int16_t>(c.decs)), c.out) << c.in;
    std::string mil = "SSM", dec, neg;
    EXPECT_EQ(ediv().FDNumSingle(-12345.5f, 1, mil, dec, neg), "-12345,5");
    EXPECT_EQ(mil, "");
    EXPECT_EQ(dec, ",");
}

TEST_F(NumberTexts, FDNumSeparators) {
    // Empty separators are filled in from the regional settings and handed back; one that is
    // already set is used as given.
    std::string mil, dec, neg;
    EXPECT_EQ(ediv().FDNum(cur("-1234.5"), 1, mil, dec, neg), "-1.234,5");
    EXPECT_EQ(mil, ".");
    EXPECT_EQ(dec, ",");
    EXPECT_EQ(neg, "-");
    mil = "SSM";
    dec = ".";
    EXPECT_EQ(ediv().FDNum(cur("123456"), 0, mil, dec, neg), "123456");
    EXPECT_EQ(mil, "") << "SSM means no grouping and is left empty";
    mil = " ";
    EXPECT_EQ(ediv().FDNum(cur("123456"), 0, mil, dec, neg), "123 456");
    // A grouping setting that is not a number turns grouping off, even with a separator given.
    regional().gAgrupamento = "x";
    mil = ".";
    EXPECT_EQ(ediv().FDNum(cur("123456"), 0, mil, dec, neg), "123456");
    regional() = RegionalSettings{};
    std::string m2, d2, n2;
    EXPECT_EQ(ediv().FDNum(cur("-1.5"), 1, m2, d2, n2), "1.5") << "empty regional sign has no fallback";
    EXPECT_EQ(m2, ",");
    EXPECT_EQ(d2, ".");
}

TEST_F(NumberTexts, ArredondaVal) {
    // Mode 0 leaves the value alone; 1 and the negative mode round to the decimals asked for.
    // Modes 2 to 4 round to tens, hundreds and thousands, but only after rounding to those
    // decimals: 1234.5 becomes 1235 and then 1240, while 1234.4 becomes 1234 and then 1230. Modes
    // 6 to 8 go down and 10 to 12 go up by the same steps. Going up means away from zero: -1.231
    // in mode 9 gives -1.24.
    struct Case { const char* in; int decs; int mode; const char* out; } cases[] = {
        {"2.5", 0, 1, "3"},      {"1.225", 2, 1, "1.23"},   {"1.2345", 2, 1, "1.23"},  {"7", 2, 1, "7"},
        {"-2.5", 0, 1, "-3"},    {"1.2345", 2, 0, "1.2345"}, {"1.2345", 2, -3, "1.23"},
        {"1234.4", 0, 2, "1230"}, {"1234.5", 0, 2, "1240"},   {"1250", 0, 3, "1300"},    {"1499.99", 2, 4, "1000"},
        {"1.239", 2, 5, "1.23"},  {"1239.9", 1, 6, "1230"},  {"1299", 0, 7, "1200"},   {"1999", 0, 8, "1000"},
        {"1.231", 2, 9, "1.24"},  {"1.23", 2, 9, "1.23"},    {"1231", 0, 10, "1240"},  {"1200", 0, 11, "1200"},
        {"1201", 0, 12, "2000"},  {"2.5", 2, 13, "3"},       {"2.9", 2, 14, "2"},      {"2.1", 2, 15, "3"},
        {"2", 0, 15, "2"},        {"1.239", 2, 16, "1.23"},  {"-1.231", 2, 9, "-1.24"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ediv().ArredondaVal(cur(c.in), c.decs, c.mode).toString(), c.out) << c.in << " mode " << c.mode;
    EXPECT_EQ(ediv().ArredondaVal(Currency::fromRaw(INT64_MAX), 0, 12).raw(), INT64_MAX) << "an overflowing step is skipped";
}

TEST_F(NumberTexts, FlagsCountsAndHex) {
    EXPECT_TRUE(ediv().IntToBool(1));
    EXPECT_FALSE(ediv().IntToBool(2));
    EXPECT_FALSE(ediv().IntToBool(-1));
    EXPECT_EQ(ediv().BoolToInt(true), 1);
    EXPECT_EQ(ediv().BoolToInt(false), 0);
    // Counts without regard to case, accented letters included; a search text of two characters
    // matches nothing.
    EXPECT_EQ(ediv().ContaCHR("Banana", "A"), 3);
    EXPECT_EQ(ediv().ContaCHR("Ação ÃO", "ã"), 2);
    EXPECT_EQ(ediv().ContaCHR("Banana", "an"), 0);
    EXPECT_EQ(ediv().ByteArrayToHex({10, 255}), "0AFF");
    EXPECT_THROW(ediv().ByteArrayToHex({}), AutomationError);
}

TEST_F(NumberTexts, FormataNumero) {
    // A raw Currency of -1 is -0.0001: with four decimals it prints in full, with three it becomes
    // zero and, unlike in FDNum, loses its sign. Ten decimals are still honoured, but asking for
    // 11 gives none.
    struct Case { Variant in; int decs; bool group; const char* out; } cases[] = {
        {Variant(1234.5), 5, true, "1.234,50000"},
        {Variant(1234.5), 0, false, "1235"},
        {Variant(-1234.5), 0, false, "-1235"},
        {Variant(2.345), 2, false, "2,35"},
        {Variant(0.1 + 0.2), 10, false, "0,3000000000"},
        {Variant(Currency::fromRaw(-1)), 4, false, "-0,0001"},
        {Variant(Currency::fromRaw(-1)), 3, false, "0,000"},
        {Variant(123.456), 11, false, "123"},
        {Variant(-0.001), 2, false, "0,00"},
        // Values above 999,999,999 print as themselves.
        {Variant(1000000000.0), 0, false, "1000000000"},
        {Variant(1234567890.126), 2, true, "1.234.567.890,13"},
        {Variant(*Currency::parse("922337203685477.5807")), 4, true, "922.337.203.685.477,5807"},
    };
    for (auto& c : cases) {
        Variant v = c.in;
        EXPECT_EQ(FormataNumero(v, c.decs, c.group), c.out) << c.in.toDouble();
        EXPECT_EQ(v, c.in) << "the caller's value is left as it was";
    }
    regional().gSepDecimal = " ";
    EXPECT_EQ(FormataNumero(Variant(1.5), 1, false), "1.5");
    EXPECT_EQ(regional().gSepDecimal, ".") << "a blank decimal separator is set in the call state";
}
