/*
 * Checks the helpers for colours, binary texts, waits, paper sizes and fixed-length names against
 * known values. Each test calls the helpers directly and shares no state with the others, so the
 * order of the tests does not matter. Many of the cases sit at a limit: an empty text, a negative
 * number or one digit too many.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "util/form_helpers.hpp"
#include "wcorvelin/automation.hpp"

using namespace wcv::util;

// Red is the low byte, then green, then blue: 65535 is 0x00FFFF, red plus green, which makes
// yellow.
TEST(FormHelpers, NamedColours) {
    EXPECT_EQ(colour::VERDE_ESCURO, 32768);
    EXPECT_EQ(colour::MAGNENTA, 16711935);
    EXPECT_EQ(colour::CINZENTO, 12632256);
    EXPECT_EQ(colour::BRANCO, 16777215);
    EXPECT_EQ(colour::PRETO, 0);
    EXPECT_EQ(colour::AMARELO, 65535);
    EXPECT_EQ(colour::VERMELHO, 255);
    EXPECT_EQ(colour::VERDE, 65280);
    EXPECT_EQ(colour::AZUL, 12582912);
}

TEST(FormHelpers, BinaryTextsAndColourReversal) {
    EXPECT_EQ(longToBin(5), std::string(21, '0') + "101");
    EXPECT_EQ(longToBin(0), std::string(24, '0'));
    EXPECT_EQ(longToBin(-7), std::string(24, '0'));
    EXPECT_EQ(longToBin(1 << 25), "1" + std::string(23, '0')); // first 24 of 26 digits
    EXPECT_EQ(binToLong("101"), 5);
    // The letter keeps its place and counts as 0, so the text reads as 101.
    EXPECT_EQ(binToLong("1a1"), 5);
    EXPECT_EQ(binToLong(""), 0);
    // 31 ones make 2^31 - 1, the largest value that fits; a 1 followed by 31 zeros is 2^31 and
    // throws.
    EXPECT_EQ(binToLong("1" + std::string(30, '1')), INT32_MAX);
    EXPECT_THROW(binToLong("1" + std::string(31, '0')), wcv::AutomationError);

    EXPECT_EQ(reverseColor(255), 0xFFFF00);
    EXPECT_EQ(reverseColor(0), 16777215);
    EXPECT_EQ(reverseColor(-1), 16777215);
    for (std::int32_t c : {1, 0x123456, 0xFFFFFF}) EXPECT_EQ(reverseColor(c), 16777215 - c) << c;
}

TEST(FormHelpers, WaitsReturnAtOnceForZeroAndLastAtLeastTheTime) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    espera(0, true);
    esperaMiliSec(0);
    esperaMiliSec(-5);
    EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(50));
    t0 = clock::now();
    esperaMiliSec(30);
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(30));
}

TEST(FormHelpers, PaperSizesAndPrinters) {
    EXPECT_EQ(fillListaPrinterPaperSize(),
              "9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;11:A5 148x210;256:Definido;");
    // Starts at 9 so that the test can see the failed lookup set it to 0.
    std::int16_t paper = 9;
    EXPECT_FALSE(getPrinterSettings("No Such Printer", 0, paper));
    EXPECT_EQ(paper, 0);
}

TEST(FormHelpers, FixedNameFields) {
    // The explicit length 22 keeps the NUL and the text behind it in the string; without it the
    // literal would end at the NUL.
    EXPECT_EQ(textoAteNulo(std::string("  HP LaserJet \0garbage", 22)), "HP LaserJet");
    EXPECT_EQ(textoAteNulo("   "), "");
    std::vector<std::uint8_t> field(40, 0);
    const std::string name = "Impressora \xE7"; // ç in the code page
    for (std::size_t i = 0; i < name.size(); ++i) field[i + 1] = static_cast<std::uint8_t>(name[i]);
    field[0] = 'X';                   // index 0 is not part of the name
    EXPECT_EQ(bytesParaTexto(field), "Impressora ç");
}
