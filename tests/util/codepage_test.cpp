/*
 * Checks the conversion between UTF-8 text and the bytes of a single-byte code page, in both
 * directions. Code pages are fetched by number or through the regional setting, and characters or
 * bytes that cannot be converted become question marks instead of stopping the conversion.
 */
#include <gtest/gtest.h>

#include "util/codepage.hpp"
#include "util/scoped_settings.hpp"

using wcv::text::AnsiCodePage;

TEST(AnsiCodePage, Windows1252MapsPortugueseAndEuro) {
    auto cp = AnsiCodePage::get(1252);
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->toBytes("Olá çã €"), std::string("Ol\xE1 \xE7\xE3 \x80"));
    EXPECT_EQ(cp->fromBytes(std::string("\xC7\xE3o \x80 \x93x\x94")), "Ção € “x”");
}

TEST(AnsiCodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    auto cp = AnsiCodePage::get(1252);
    EXPECT_EQ(cp->toBytes("a\xE2\x82\xBF" "b\xF0\x9F\x98\x80" "c"), "a?b?c"); // bitcoin sign, emoji
    EXPECT_EQ(cp->toBytes("x\xFFy"), "x?y");                                    // invalid UTF-8
}

// A character beyond ASCII repeated, alternating with others and with one
// the code page lacks: each is looked up as itself.
TEST(AnsiCodePage, RepeatedCharactersBeyondAsciiKeepTheirBytes) {
    auto cp = AnsiCodePage::get(1252);
    ASSERT_TRUE(cp);
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"[a]\xC2\xA7[b]\xC2\xA7[c]\xC2\xA7", "[a]\xA7[b]\xA7[c]\xA7"},
        {"\xC2\xA7\xC2\xA7\xE2\x82\xAC\xE2\x82\xAC\xC2\xA7", "\xA7\xA7\x80\x80\xA7"},
        {"\xE2\x82\xBF\xE2\x82\xBF\xC2\xA7\xE2\x82\xBF", "??\xA7?"},
        {"\xFF\xFF\xC2\xA7", "??\xA7"},
    };
    // In the third case a character the page lacks comes twice, then one it has, then the first
    // again; a remembered lookup must neither hide a failure nor carry it over to the next
    // character.
    for (const auto& c : cases) EXPECT_EQ(cp->toBytes(c.text), c.bytes) << c.text;
}

TEST(AnsiCodePage, EveryByteSurvivesTheRoundTrip) {
    for (int n : {1252, 1250, 28591}) {
        auto cp = AnsiCodePage::get(n);
        ASSERT_TRUE(cp) << n;
        std::string all;
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
        // Windows-1252 assigns no character to a few bytes, such as 81, yet these must also return
        // unchanged, or binary data passed through text would be damaged.
        EXPECT_EQ(cp->toBytes(cp->fromBytes(all)), all) << n;
    }
}

TEST(AnsiCodePage, SettingChoosesTheCodePage) {
    {
        wcv::test::ScopedSettings s("[regional]\nAnsiCodePage=1250\n");
        EXPECT_EQ(AnsiCodePage::current()->number(), 1250);
        // Byte A3 is this letter only in code page 1250, so the result shows that the setting
        // reaches toAnsi. Unusable settings below fall back to 1252.
        EXPECT_EQ(wcv::text::toAnsi("Ł"), "\xA3");
    }
    {
        wcv::test::ScopedSettings s("[regional]\nAnsiCodePage=nonsense\n");
        EXPECT_EQ(AnsiCodePage::current()->number(), 1252);
    }
    {
        wcv::test::ScopedSettings s("[regional]\nAnsiCodePage=932\n"); // multi-byte: not usable
        EXPECT_EQ(AnsiCodePage::current()->number(), 1252);
    }
}
