/*
 * Checks how Extenso writes an amount in Portuguese words, followed by the currency's name and the
 * cents. The currency words come from a reader callback that stands in for the currency table,
 * while an empty code uses built-in euro words. Amounts of a thousand million and more are written
 * in figures instead.
 */
#include <gtest/gtest.h>

#include "util/regional_fixture.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;

namespace {

class AmountInWords : public RegionalTest {
protected:
    std::string words(const char* amount, const std::string& code = {}) {
        return ediv().Extenso(Variant(*Currency::parse(amount)), code, reader);
    }
    // Covers the three outcomes Extenso must tell apart: a row, here with padded and null words, a
    // failed read, and no row at all.
    EDiv::CurrencyWordsReader reader = [](const std::string& code) -> std::optional<EDiv::CurrencyWords> {
        if (code == "USD") return EDiv::CurrencyWords{" Dólar ", "Dólares", "Cêntimo", std::nullopt};
        if (code == "ERR") throw std::runtime_error("read failed");
        return std::nullopt;
    };
};

} // namespace

TEST_F(AmountInWords, EuroWords) {
    struct Case { const char* amount; const char* text; } cases[] = {
        {"1", "Um Euro"},
        {"2", "Dois Euros"},
        {"21", "Vinte e Um Euros"},
        {"100", "Cem Euros"},
        {"101", "Cento e Um Euros"},
        {"110", "Cento e Dez Euros"},
        {"115", "Cento e Quinze Euros"},
        {"250", "Duzentos e Cinquenta Euros"},
        {"1000", "Mil  Euros"},
        {"1001", "Mil Um Euros"},
        {"1100", "Mil e Cem Euros"},
        {"2000", "Dois Mil  Euros"},
        {"2500", "Dois Mil Quinhentos Euros"},
        {"1000000", "Um Milhão De Euros"},
        {"2000000", "Dois Milhões De Euros"},
        {"1001000", "Um Milhão Mil  Euros"},
        {"1001001", "Um Milhão Mil Um Euros"},
        {"21001000", "Vinte e Um Milhões Mil  Euros"},
        {"0.01", "Um Centimo"},
        {"0.5", "Cinquenta Centimos"},
        {"0.25", "Vinte e Cinco Centimos"},
        {"1.5", "Um Euro e Cinquenta Centimos"},
        {"2.01", "Dois Euros e Um Centimo"},
        {"0", " Zero Euros"},
        {"-5", "Menos Cinco Euros"},
        {"1234.567", "Mil Duzentos e Trinta e Quatro Euros e Cinquenta e Sete Centimos"},
        {"999999999.99",
         "Novecentos e Noventa e Nove Milhões Novecentos e Noventa e Nove Mil Novecentos e Noventa e Nove Euros e "
         "Noventa e Nove Centimos"},
    };
    // The spacing is part of the expected text: a bare thousand is followed by two spaces and zero
    // has one in front. "De" appears only when nothing follows the millions, so 1000000 has it and
    // 1001000 does not.
    for (const auto& c : cases) EXPECT_EQ(words(c.amount), c.text) << c.amount;
}

TEST_F(AmountInWords, DoublesRoundToWholeCentsAsWritten) {
    // Half a cent goes up: 2.345 gives 35 cents and 0.005 gives one, where rounding to the even
    // cent would give 34 and none.
    EXPECT_EQ(ediv().Extenso(Variant(2.345), "", reader), "Dois Euros e Trinta e Cinco Centimos");
    EXPECT_EQ(ediv().Extenso(Variant(0.005), "", reader), "Um Centimo");
    EXPECT_EQ(ediv().Extenso(Variant(Null), "", reader), "") << "no amount gives no text";
}

TEST_F(AmountInWords, WordsOfTheCurrencyTable) {
    EXPECT_EQ(words("2", "XYZ"), "Dois Escudos") << "a code without a row";
    EXPECT_EQ(words("1.01", "XYZ"), "Um Escudo e Um Centavo");
    EXPECT_EQ(words("1", "USD"), "Um Dólar") << "the words are trimmed";
    // Two cents need the plural word, which this row lacks, so the number keeps its trailing
    // space.
    EXPECT_EQ(words("0.02", "USD"), "Dois ") << "a null column contributes nothing";
    EXPECT_EQ(words("0", "USD"), " Zero Dólares");
    // Unlike a missing row, which gets the old default words, a failed read gives no currency name
    // at all.
    EXPECT_EQ(words("2", "ERR"), "Dois") << "a failed read leaves the currency words out";
}

TEST_F(AmountInWords, AmountsBeyondTheWordsAreWrittenInFigures) {
    // Never the words of another amount.
    EXPECT_EQ(words("1000000000"), "1.000.000.000,00 Euros");
    // The sign is still a word, and .125 rounds up to 13 cents.
    EXPECT_EQ(words("-1234567890.125"), "Menos 1.234.567.890,13 Euros");
    EXPECT_EQ(ediv().Extenso(Variant(1e20), "", reader), "100.000.000.000.000.000.000,00 Euros");
    // The whole part alone would still fit in words, so the limit has to be tested after rounding,
    // not before.
    EXPECT_EQ(ediv().Extenso(Variant(999999999.995), "", reader), "1.000.000.000,00 Euros")
        << "rounding to whole cents may carry into the next thousand million";
}
