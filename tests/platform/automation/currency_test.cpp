/*
 * Checks a fixed-point money type that holds a signed 64-bit count of ten-thousandths, so 2.5 has
 * the raw value 25000. Conversions from double, text parsing, text writing and arithmetic are
 * compared with expected raw values or texts, including halves, which round to the even neighbour.
 * Out-of-range conversions from double and overflowing arithmetic raise error 6, division by zero
 * raises 11, and parsing reports failure with an empty optional instead of raising.
 */
#include <gtest/gtest.h>

#include "wcorvelin/automation.hpp"

using namespace wcv;

TEST(Currency, FromDoubleRoundsHalvesToEven) {
    // In ten-thousandths 1.00005 is 10000.5, which goes down to the even 10000, while 1.00015 is
    // 10001.5, which goes up to the even 10002.
    struct Case { double in; std::int64_t raw; } cases[] = {
        {1.00005, 10000}, {1.00015, 10002}, {-1.00005, -10000}, {2.5, 25000}, {0.00004999, 0},
    };
    for (auto c : cases) EXPECT_EQ(Currency::fromDouble(c.in).raw(), c.raw) << c.in;
}

TEST(Currency, OverflowRaisesSix) {
    try {
        (void)(Currency::fromRaw(INT64_MAX) + Currency::fromRaw(1));
        // Reached only when the addition raised nothing; the catch below then checks the number
        // and not just the exception type.
        FAIL();
    } catch (const AutomationError& e) { EXPECT_EQ(e.number(), 6); }
    // 1e16 would need the raw value 1e20, far above the 64-bit limit of about 9.22e18.
    EXPECT_THROW(Currency::fromDouble(1e16), AutomationError);
}

#include <cmath>
#include <limits>
#include <optional>

#include "support/regional.hpp"

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
} // namespace

TEST(Currency, FromDoubleKeepsFifteenDigitsAndRaisesSixBeyondTheRange) {
    // An empty raw means that error 6 is expected. 0.1 + 0.2 is slightly above 0.3 as a double but
    // must give exactly 3000. 922337203685477 still fits as 9223372036854770000, while
    // 922337203685478 would need 9223372036854780000, which is above kMax. Infinity and NaN are
    // refused with the same number.
    struct Case { double in; std::optional<std::int64_t> raw; } cases[] = {
        {123456789012.3456, 1234567890123456}, // every digit kept
        {0.1 + 0.2, 3000},
        {-2.5, -25000},
        {0.00005, 0},
        {0.00015, 2},
        {0.00025, 2},
        {-0.00015, -2},
        {922337203685477.0, 9223372036854770000},
        {922337203685478.0, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.raw) EXPECT_EQ(Currency::fromDouble(c.in).raw(), *c.raw) << c.in;
        else EXPECT_EQ(wcv::test::errorOf([&] { (void)Currency::fromDouble(c.in); }), 6) << c.in;
    }
}

TEST(Currency, ParseReadsInvariantTextHalvesToEven) {
    // Digits beyond the fourth decimal decide the rounding: 1.00025 is 10002.5 and goes to the
    // even 10002, but 1.000250001 is just over the half and goes to 10003. Exponents are applied
    // before rounding, so 2.5e-4 is 2.5 units and gives 2. A value too small to count, such as
    // 1e-400, reads as 0, while a value too large gives no result.
    struct Case { const char* text; std::optional<std::int64_t> raw; } cases[] = {
        {"12.5", 125000}, {"-0.0001", -1}, {" 7 ", 70000}, {"+3", 30000}, {".5", 5000}, {"5.", 50000},
        {"922337203685477.5807", kMax}, {"-922337203685477.5808", kMin},
        {"922337203685477.5808", std::nullopt}, {"-922337203685477.5809", std::nullopt},
        {"1.00005", 10000}, {"1.00015", 10002}, {"1.000151", 10002}, {"1.00025", 10002}, {"1.000250001", 10003},
        {"0.00005", 0}, {"-0.00005", 0}, {"1e3", 10000000}, {"1.5E-4", 2}, {"2.5e-4", 2}, {"1e-400", 0},
        {"1e30", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e", std::nullopt}, {"12a", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = Currency::parse(c.text);
        if (c.raw) {
            // ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(got->raw(), *c.raw) << c.text;
        } else {
            EXPECT_FALSE(got.has_value()) << c.text;
        }
    }
}

TEST(Currency, ToStringIsInvariantWithoutTrailingZeros) {
    // kMin is included because its magnitude is one more than kMax, so the writer cannot simply
    // negate the raw value and print it.
    struct Case { std::int64_t raw; const char* text; } cases[] = {
        {125000, "12.5"}, {-1, "-0.0001"}, {30000, "3"}, {0, "0"}, {-50000, "-5"},
        {kMax, "922337203685477.5807"}, {kMin, "-922337203685477.5808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Currency::fromRaw(c.raw).toString(), c.text);
        // The text written must parse back to the same raw value, at both ends of the range too.
        EXPECT_EQ(Currency::parse(c.text)->raw(), c.raw) << "round trip of " << c.text;
    }
}

TEST(Currency, ArithmeticRaisesSixOnOverflow) {
    const Currency max = Currency::fromRaw(kMax), min = Currency::fromRaw(kMin), tick = Currency::fromRaw(1);
    EXPECT_EQ(wcv::test::errorOf([&] { (void)(max + tick); }), 6);
    EXPECT_EQ(wcv::test::errorOf([&] { (void)(min - tick); }), 6);
    // Negating kMin would give kMax + 1, which does not fit.
    EXPECT_EQ(wcv::test::errorOf([&] { (void)(-min); }), 6);
    // Each factor fits easily, but the product 1e16 needs the raw value 1e20.
    EXPECT_EQ(wcv::test::errorOf([&] { (void)(Currency::fromInt(100000000) * Currency::fromInt(100000000)); }), 6);
    // The scaled value 9223372036854780000 is 4193 above kMax, so the check has to cover the
    // scaling and not just the integer passed in.
    EXPECT_EQ(wcv::test::errorOf([&] { (void)Currency::fromInt(922337203685478); }), 6);
    EXPECT_EQ(wcv::test::errorOf([&] { (void)max.times(2.0); }), 6);
    // Both overloads, by Currency and by double, report a zero divisor as 11 and not as overflow.
    EXPECT_EQ(wcv::test::errorOf([&] { (void)tick.dividedBy(Currency{}); }), 11);
    EXPECT_EQ(wcv::test::errorOf([&] { (void)tick.dividedBy(0.0); }), 11);
    // Still exact at the edges.
    EXPECT_EQ((max - tick + tick).raw(), kMax);
    // Unlike kMin, kMax has a negative counterpart, so this negation must succeed.
    EXPECT_EQ((-max).raw(), -kMax);
}

TEST(Currency, ProductAndQuotientRoundHalvesToEven) {
    // Worked in ten-thousandths: 1 times 0.5 is 0.5 and gives 0, 3 times 0.5 is 1.5 and gives 2, 5
    // times 0.5 is 2.5 and gives 2. 1.2345 squared is 1.52399025, which rounds to 1.5240 and is
    // written without its last zero.
    struct Case { const char* a; const char* b; const char* product; } cases[] = {
        {"0.0001", "0.5", "0"},       {"0.0003", "0.5", "0.0002"}, {"-0.0003", "0.5", "-0.0002"},
        {"0.0005", "0.5", "0.0002"},  {"12.34", "3", "37.02"},      {"1.2345", "1.2345", "1.524"},
        {"-1.5", "-1.5", "2.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((*Currency::parse(c.a) * *Currency::parse(c.b)).toString(), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(Currency::fromInt(10).dividedBy(Currency::fromInt(3)).toString(), "3.3333");
    EXPECT_EQ(Currency::fromInt(2).dividedBy(Currency::fromInt(3)).toString(), "0.6667");
    // Half of one unit is 0.5 and goes to 0; on the next line half of three units is 1.5 and goes
    // to 2.
    EXPECT_EQ(Currency::parse("0.0001")->dividedBy(2.0).toString(), "0");
    EXPECT_EQ(Currency::parse("0.0003")->dividedBy(2.0).toString(), "0.0002");
    EXPECT_EQ(Currency::fromInt(100).times(0.23).toString(), "23");
}
