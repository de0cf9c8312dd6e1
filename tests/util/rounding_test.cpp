// Rounding modes of amounts and of the floating-point twins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "util/rounding.hpp"

using wcv::Currency;
using namespace wcv::util;

namespace {

// Dereferences the parse result without a check, so the text must be a number that Currency
// accepts.
Currency C(const char* text) { return *Currency::parse(text); }

// One amount, the number of decimals to keep and the expected text per mode. Mode 1 rounds halves
// away from zero, mode 2 cuts, mode 3 moves away from zero on any remainder, mode 4 changes
// nothing and mode 0 cuts like mode 2. The field for mode 0 stands last, so rows must be filled in
// the order 1, 2, 3, 4, 0.
struct ModesRow {
    const char* valor;
    int casas;
    const char* m1;
    const char* m2;
    const char* m3;
    const char* m4;
    const char* m0;
};

// Value x decimals x modes 1, 2, 3, 4 and 0.
const ModesRow kModes[] = {
    {"12.345", 2, "12.35", "12.34", "12.35", "12.345", "12.34"},
    {"-12.345", 2, "-12.35", "-12.34", "-12.35", "-12.345", "-12.34"},
    {"12.3449", 2, "12.34", "12.34", "12.35", "12.3449", "12.34"},
    {"-12.3449", 2, "-12.34", "-12.34", "-12.35", "-12.3449", "-12.34"},
    {"1.25", 1, "1.3", "1.2", "1.3", "1.25", "1.2"},
    {"-1.25", 1, "-1.3", "-1.2", "-1.3", "-1.25", "-1.2"},
    {"2.5", 0, "3", "2", "3", "2.5", "2"},
    {"-2.5", 0, "-3", "-2", "-3", "-2.5", "-2"},
    {"7.1", 0, "7", "7", "8", "7.1", "7"},
    {"99.995", 2, "100", "99.99", "100", "99.995", "99.99"},
    {"-0.0005", 3, "-0.001", "0", "-0.001", "-0.0005", "0"},
    {"0.0049", 2, "0", "0", "0.01", "0.0049", "0"},
    {"1.2", 2, "1.2", "1.2", "1.2", "1.2", "1.2"},
    {"5", 0, "5", "5", "5", "5", "5"},
};

TEST(Arredonda, TableOfValuesAndModes) {
    for (const auto& row : kModes) {
        SCOPED_TRACE(std::string(row.valor) + " at " + std::to_string(row.casas));
        const Currency v = C(row.valor);
        // Comparing text also fixes the form of the result: 99.995 becomes "100" without trailing
        // zeros, and -0.0005 cut to 3 decimals is "0" without a sign.
        EXPECT_EQ(Arredonda(v, row.casas, 1).toString(), row.m1);
        EXPECT_EQ(Arredonda(v, row.casas, 2).toString(), row.m2);
        EXPECT_EQ(Arredonda(v, row.casas, 3).toString(), row.m3);
        EXPECT_EQ(Arredonda(v, row.casas, 4).toString(), row.m4);
        EXPECT_EQ(Arredonda(v, row.casas, 0).toString(), row.m0);
    }
}

// 12.349 tells cutting from rounding: modes 1 and 3 would both give 12.35, a cut gives 12.34.
TEST(Arredonda, UnknownModesCutLikeModeTwo) {
    for (int tipo : {0, 5, -1, 99}) {
        SCOPED_TRACE(tipo);
        EXPECT_EQ(Arredonda(C("12.349"), 2, tipo), C("12.34"));
        EXPECT_EQ(Arredonda(C("-12.349"), 2, tipo), C("-12.34"));
    }
}

// An amount holds at most four decimals, so from 4 upwards there is no digit to drop and even mode
// 3 finds no remainder to raise.
TEST(Arredonda, FourOrMoreDecimalsReturnTheAmount) {
    for (int casas : {4, 5, 6, 100}) {
        for (int tipo : {0, 1, 2, 3}) EXPECT_EQ(Arredonda(C("1.2345"), casas, tipo), C("1.2345"));
    }
}

// The smallest amount, 0.0001, is enough to reach the next whole unit, and the negative one goes
// to -1. A value without a remainder, such as 7, stays.
TEST(Arredonda, ModeThreeRaisesAnyRemainder) {
    EXPECT_EQ(Arredonda(C("0.0001"), 3, 3), C("0.001"));
    EXPECT_EQ(Arredonda(C("0.0001"), 0, 3), C("1"));
    EXPECT_EQ(Arredonda(C("-0.0001"), 0, 3), C("-1"));
    EXPECT_EQ(Arredonda(C("7"), 0, 3), C("7"));
}

TEST(Arredonda, ZeroFromNegativeIsPlainZero) {
    EXPECT_EQ(Arredonda(C("-0.004"), 2, 1).raw(), 0);
    EXPECT_EQ(Arredonda(C("-0.9"), 0, 2).raw(), 0);
    EXPECT_EQ(Arredonda(C("-0.9"), 0, 2).toString(), "0");
}

// A stored decimals setting below 0 counts as 0 decimals instead of wiping
// the amount out.
TEST(Arredonda, NegativeDecimalsCountAsZero) {
    EXPECT_EQ(Arredonda(C("12.5"), -1, 1), C("13"));
    EXPECT_EQ(Arredonda(C("-12.5"), -3, 1), C("-13"));
    EXPECT_EQ(Arredonda(C("12.75"), -1, 2), C("12"));
    EXPECT_EQ(Arredonda(C("12.25"), -2, 3), C("13"));
    // Mode 4 ignores the number of decimals, so a negative one does not make it drop anything.
    EXPECT_EQ(Arredonda(C("12.75"), -1, 4), C("12.75"));
    EXPECT_EQ(Arredonda(C("12"), -1, 1), C("12"));
}

// The raw value counts ten-thousandths. Keeping 3 decimals cuts the maximum to a multiple of 10,
// so the final 807 becomes 800; keeping 0 cuts the minimum to a multiple of 10000. At 2 decimals
// the remainder is 7 of 100, below half, so mode 1 rounds down and still fits.
TEST(Arredonda, ExtremesOfTheRange) {
    const Currency maxC = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
    const Currency minC = Currency::fromRaw(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Arredonda(maxC, 3, 2).raw(), 9223372036854775800);
    EXPECT_EQ(Arredonda(minC, 0, 2).raw(), -9223372036854770000);
    EXPECT_EQ(Arredonda(maxC, 2, 1).raw(), 9223372036854775800);
    // The next unit up does not exist: overflow is reported, never a wrapped value.
    for (auto [v, casas, tipo] : {std::tuple{maxC, 3, 3}, std::tuple{maxC, 0, 1}, std::tuple{minC, 0, 1}}) {
        // In these three cases rounding moves away from zero past the 64-bit limit. The failure
        // line is reached only when nothing was thrown.
        try {
            Arredonda(v, casas, tipo);
            ADD_FAILURE() << "expected overflow";
        } catch (const wcv::AutomationError& e) {
            EXPECT_EQ(e.number(), wcv::err::Overflow);
        }
    }
}

TEST(Arredonda, DecimalsShown) {
    // Trailing zeros of the stored four decimals do not count: 12.345 is held as 123450 and shows
    // 3.
    EXPECT_EQ(decimalsShown(C("12.345")), 3);
    EXPECT_EQ(decimalsShown(C("-0.0001")), 4);
    EXPECT_EQ(decimalsShown(C("7")), 0);
    EXPECT_EQ(decimalsShown(C("-12.5")), 1);
}

// ---------------------------------------------------------------------------
// Floating-point twins
// ---------------------------------------------------------------------------

// Mode 1 of the twins agrees with the fixed-point rounding for amounts of at
// most 4 decimals, in every mode of the table.
TEST(ArredondaTwins, AgreeWithFixedPointOnTheTable) {
    for (const auto& row : kModes) {
        SCOPED_TRACE(std::string(row.valor) + " at " + std::to_string(row.casas));
        const double v = std::stod(row.valor);
        // Reordered so that the index equals the mode; the table keeps mode 0 last.
        const char* expected[] = {row.m0, row.m1, row.m2, row.m3, row.m4};
        for (int tipo = 0; tipo <= 4; ++tipo) {
            SCOPED_TRACE(tipo);
            // Exact equality is intended: the result must be the very double that the expected
            // text parses to, not a neighbour left over from scaling by a power of ten.
            EXPECT_EQ(ArredondaDbl(v, row.casas, tipo), std::stod(expected[tipo]));
            EXPECT_EQ(ArredondaSng(static_cast<float>(v), row.casas, tipo), std::stof(expected[tipo]));
        }
    }
}

// Halves are judged on the written value: 2.675 and 1.005 lie a hair below in
// binary but still go up.
TEST(ArredondaTwins, HalvesJudgedOnTheDecimalText) {
    EXPECT_EQ(ArredondaDbl(2.675, 2, 1), 2.68);
    EXPECT_EQ(ArredondaDbl(1.005, 2, 1), 1.01);
    // These three together rule out rounding halves to even, which would give 0, 2 and 2.
    EXPECT_EQ(ArredondaDbl(0.5, 0, 1), 1.0);
    EXPECT_EQ(ArredondaDbl(1.5, 0, 1), 2.0);
    EXPECT_EQ(ArredondaDbl(2.5, 0, 1), 3.0);
    EXPECT_EQ(ArredondaSng(2.675f, 2, 1), 2.68f);
    EXPECT_EQ(ArredondaSng(0.125f, 2, 1), 0.13f);
    EXPECT_EQ(ArredondaSng(1.1f, 1, 1), 1.1f);
}

TEST(ArredondaTwins, ValueWithNoMoreDecimalsThanAskedIsUnchanged) {
    EXPECT_EQ(ArredondaDbl(1234.5, 1, 1), 1234.5);
    // Asking for more decimals than the value has leaves no remainder, so mode 3 must not raise
    // it.
    EXPECT_EQ(ArredondaDbl(1234.5, 8, 3), 1234.5);
    EXPECT_EQ(ArredondaDbl(0.1, 1, 3), 0.1); // 0.1 is written "0.1" and shows one decimal
    EXPECT_EQ(ArredondaSng(0.1f, 1, 3), 0.1f);
    EXPECT_EQ(ArredondaDbl(7.125, 2, 4), 7.125);
}

// The display formatter asks for more than 4 decimals and for the whole part.
TEST(ArredondaTwins, ManyDecimalsAndWholePart) {
    EXPECT_EQ(ArredondaDbl(3.14159265, 6, 1), 3.141593);
    EXPECT_EQ(ArredondaDbl(0.000123456, 7, 1), 0.0001235);
    EXPECT_EQ(ArredondaSng(3.141593f, 5, 1), 3.14159f);
    // Widened to double, 9.99f lies slightly below 9.99 and has many more digits, yet the whole
    // part still rounds to 10.
    EXPECT_EQ(ArredondaDbl(static_cast<double>(9.99f), 0, 1), 10.0);
    // The carry runs through all the digits: 999.96 at one decimal becomes 1000.
    EXPECT_EQ(ArredondaDbl(999.96, 1, 1), 1000.0);
    EXPECT_EQ(ArredondaDbl(0.00049, 3, 1), 0.0);
    EXPECT_EQ(ArredondaDbl(0.0005, 3, 1), 0.001);
    // Mode 3 raises however small the remainder is, so 1e-9 ends as a full 0.01.
    EXPECT_EQ(ArredondaDbl(1e-9, 2, 3), 0.01);
}

TEST(ArredondaTwins, NeverFail) {
    // Values that are not finite give 0 instead of an error.
    EXPECT_EQ(ArredondaDbl(std::numeric_limits<double>::quiet_NaN(), 2, 1), 0.0);
    EXPECT_EQ(ArredondaDbl(std::numeric_limits<double>::infinity(), 2, 1), 0.0);
    EXPECT_EQ(ArredondaSng(std::numeric_limits<float>::infinity(), 2, 1), 0.0f);
    // So large a double is already whole, so there is nothing for mode 3 to raise.
    EXPECT_EQ(ArredondaDbl(1e300, 0, 3), 1e300);
    EXPECT_EQ(ArredondaDbl(12.5, -1, 1), 13.0);
    // The sign bit is checked on its own because -0.0 compares equal to 0.0, and a plain
    // comparison would let a negative zero through.
    EXPECT_FALSE(std::signbit(ArredondaDbl(-0.004, 2, 1)));
    EXPECT_FALSE(std::signbit(ArredondaSng(-0.004f, 2, 2)));
    EXPECT_FALSE(std::signbit(ArredondaDbl(-0.0, 2, 1)));
}

} // namespace
