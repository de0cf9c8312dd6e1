/*
 * Pins the exact text built for a document's signature and the phrases printed from its hash. The
 * system stamp and the gross total are formatted first and then joined with the other parts by
 * semicolons, so the tests compare whole strings.
 */
#include "fiscal/signature_text.hpp"

#include <gtest/gtest.h>

#include "support/regional.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {
class SignatureText : public wcv::test::RegionalTest {};
} // namespace

TEST_F(SignatureText, WorkedExampleOfTheFirstDocumentOfTheYear) {
    // With an empty last part the separator before it stays, so the text ends in a semicolon.
    std::string text = TextoAssinatura("2024-03-05", FormataSysDate("05-03-2024 10:15:02"), "FT FT2024/00000001",
                                       GrossTotalText(Currency::fromDouble(1234.5)), "");
    EXPECT_EQ(text, "2024-03-05;2024-03-05T10:15:02;FT FT2024/00000001;1234.50;");
    EXPECT_EQ(TextoAssinatura("a", "b", "c", "d", "HASH"), "a;b;c;d;HASH");
}

TEST_F(SignatureText, GrossTotalForms) {
    // Halves round away from zero: -12.345 gives -12.35 and 0.005 gives 0.01. The sign survives
    // rounding to zero, as -0.004 shows.
    struct Case { double amount; const char* text; } cases[] = {
        {-12.345, "-12.35"}, {1234567.891, "1234567.89"}, {0, "0.00"}, {110, "110.00"},
        {0.005, "0.01"}, {-0.004, "-0.00"}, {1000000, "1000000.00"}, {0.1, "0.10"},
    };
    for (auto c : cases) EXPECT_EQ(GrossTotalText(Currency::fromDouble(c.amount)), c.text) << c.amount;
    // Total 100 plus a withholding of 10.
    EXPECT_EQ(GrossTotalText(Currency::fromInt(100) + Currency::fromInt(10)), "110.00");
    // The regional negative sign is used, whatever the decimal separator.
    RegionalSettings r = wcv::test::usRegional();
    r.gSinalNegativo = "~";
    use(r);
    EXPECT_EQ(GrossTotalText(Currency::fromDouble(-1.5)), "~1.50");
    // The lowest raw value has no positive int64 counterpart, so its sign cannot simply be
    // flipped. With four implied decimals it is -922337203685477.5808, cut here to two.
    EXPECT_EQ(GrossTotalText(Currency::fromRaw(INT64_MIN)), "~922337203685477.58");
}

TEST_F(SignatureText, SysDateStamp) {
    EXPECT_EQ(FormataSysDate("05-03-2024 10:15:02"), "2024-03-05T10:15:02");
    // A date without a time is stamped as midnight; text that is no date comes back unchanged.
    EXPECT_EQ(FormataSysDate("05-03-2024"), "2024-03-05T00:00:00");
    EXPECT_EQ(FormataSysDate("2024-03-05 23:59:59"), "2024-03-05T23:59:59");
    EXPECT_EQ(FormataSysDate("not a date"), "not a date");
}

TEST_F(SignatureText, CertificationPhrases) {
    std::string hash;
    for (int i = 0; i < 172; ++i) hash += static_cast<char>('A' + i % 26);
    // Characters 1, 11, 21 and 31: A, K, U, E.
    EXPECT_EQ(FraseAssinado(hash), "AKUE-Processado por Programa Certificado nº 9173/AT");
    // Twelve characters reach only positions 1 and 11, so two letters appear, with no padding.
    EXPECT_EQ(FraseAssinado("abcdefghijkl"), "ak-Processado por Programa Certificado nº 9173/AT");
    EXPECT_EQ(SufixoCopia("FT", true, "A", "123"), " Cópia do documento original-FTM A/123");
    EXPECT_EQ(SufixoCopia("@@@", false, "S1", "9"), " Cópia do documento original-D S1/9");
    EXPECT_EQ(kFraseAntes2011, "Processado por Computador - Art.º 7 Dec. Lei 147/2003");
}

TEST_F(SignatureText, RegistrationTextAndVersionValue) {
    EXPECT_EQ(TextoRegisto("FT", "00000001", "2024", "000400000500", "500000000"),
              "FT;00000001;2024;000400000500;500000000");
    EXPECT_EQ(VersaoValor("000400000345"), 400000345);
    EXPECT_EQ(VersaoValor(""), 0);
    EXPECT_EQ(VersaoValor("abc"), 0);
    // Reading stops at the first character that is not a digit, and leading zeros add nothing:
    // 0004000003x gives 4000003.
    EXPECT_EQ(VersaoValor("0004000003x"), 4000003);
    EXPECT_LT(VersaoValor("000400000344"), VersaoValor("000400000345"));
}
