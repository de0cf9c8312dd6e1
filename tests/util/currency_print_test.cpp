/*
 * Checks ConverteMoeda, which converts a value between the default currency and another one by way
 * of a reference currency. A reader callback supplies the rates, so the fixture can change them,
 * make a read fail and record which codes are asked for. Direction "-" leaves the default currency
 * and "+" returns to it.
 */
#include <gtest/gtest.h>

#include <map>

#include "util/currency_print.hpp"
#include "util/regional_fixture.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;

namespace {

class PrintConversion : public RegionalTest {
protected:
    // The code is taken by value because ConverteMoeda may rewrite its argument; tests that check
    // the rewriting call it directly.
    Variant convert(const Variant& valor, std::string moeda, const std::string& sentido) {
        return ConverteMoeda(codes, reader, valor, moeda, sentido);
    }

    std::map<std::string, double> rates{{"EUR", 2.0}, {"USD", 1.1}};
    std::vector<std::string> reads;
    CurrencyRateReader reader = [this](const std::string& code) {
        // Recorded before a possible throw, so failed reads are listed too.
        reads.push_back(code);
        if (code == "BAD") throw std::runtime_error("read failed");
        auto it = rates.find(code);
        return it == rates.end() ? 0.0 : it->second;
    };
    const CurrencyCodes codes{"AOA", "EUR"};
};

} // namespace

TEST_F(PrintConversion, DefaultCurrencyIsNotConverted) {
    std::string moeda = "  ";
    // The decimal comma of the regional settings is understood, so the text becomes the number
    // 12.5.
    EXPECT_EQ(ConverteMoeda(codes, reader, Variant("12,5"), moeda, "-"), Variant(12.5));
    EXPECT_EQ(moeda, "AOA") << "a blank code becomes the default currency in the caller's variable";
    EXPECT_EQ(convert(Variant(7), "aoa", "+"), Variant(7.0));
    EXPECT_TRUE(reads.empty()) << "no rate is read";
}

TEST_F(PrintConversion, ThroughTheReferenceCurrency) {
    rates["EUR"] = 3;
    EXPECT_DOUBLE_EQ(convert(Variant(10), "EUR", "-").toDouble(), 10.0 / 3);
    EXPECT_DOUBLE_EQ(convert(Variant(10), "EUR", "+").toDouble(), 30);
    rates["EUR"] = 2;
    // Away from the default currency the value is divided by the reference rate and multiplied by
    // the target's: 10 / 2 * 1.1 = 5.5. The way back is 5.5 / 1.1 * 2 = 10.
    EXPECT_DOUBLE_EQ(convert(Variant(10), "USD", "-").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(convert(Variant(5.5), "USD", "+").toDouble(), 10);
    reads.clear();
    convert(Variant(10), "USD", "-");
    EXPECT_EQ(reads, (std::vector<std::string>{"EUR", "USD"})) << "the reference rate is read first";
}

TEST_F(PrintConversion, CodesCompareWithoutCaseInBothDirections) {
    rates["EUR"] = 3;
    reads.clear();
    EXPECT_DOUBLE_EQ(convert(Variant(10), "eur", "+").toDouble(), 30);
    // The reference currency is recognised despite its case, so its rate is read once, under the
    // configured spelling.
    EXPECT_EQ(reads, (std::vector<std::string>{"EUR"}));
    EXPECT_DOUBLE_EQ(convert(Variant(10), "eur", "-").toDouble(), 10.0 / 3);
}

TEST_F(PrintConversion, MissingRatesCountAsZero) {
    EXPECT_EQ(convert(Variant(10), "XYZ", "-"), Variant(0.0));
    EXPECT_EQ(convert(Variant(10), "XYZ", "+"), Variant(0.0));
    EXPECT_EQ(convert(Variant(10), "BAD", "-"), Variant(0.0)) << "a failed read leaves the rate at 0";
    rates.erase("EUR");
    // With the reference currency itself as target, a rate of 0 would be a divisor, so there is no
    // value; the opposite direction multiplies and gives 0. Through the reference currency a
    // missing rate gives 0 in both directions.
    EXPECT_TRUE(convert(Variant(10), "EUR", "-").isEmpty());
    EXPECT_EQ(convert(Variant(10), "EUR", "+"), Variant(0.0));
    EXPECT_EQ(convert(Variant(10), "USD", "-"), Variant(0.0));
}

TEST_F(PrintConversion, UnknownDirectionHasNoValue) {
    EXPECT_TRUE(convert(Variant(10), "USD", "").isEmpty());
    EXPECT_TRUE(convert(Variant(10), "USD", "x").isEmpty());
    EXPECT_TRUE(convert(Variant(Null), "USD", "-").isEmpty()) << "a value that does not convert gives no value";
}
