/*
 * Exercises three ways of hiding text, the keyed general cipher, the keyless scrambler and the
 * keyed password cipher, then the utility object's methods for the same work. The keyed functions
 * take their key from the settings, so those tests put a ScopedSettings in place before calling
 * them. An empty result stands for a blank text and nullopt for a failure, and the tests check
 * that the two are never confused. Fresh ciphers given the key directly confirm that the output
 * depends on that key alone.
 */
#include <gtest/gtest.h>

#include "platform/signing/cssl.hpp"
#include "util/blowfish.hpp"
#include "util/ciphers.hpp"
#include "util/codepage.hpp"
#include "util/ediv.hpp"
#include "util/scoped_settings.hpp"

using namespace wcv;
using namespace wcv::util;

namespace {
// The first key drives encryptNovo and decryptNovo, the second cifraTexto and decifraTexto. Tests
// that replace only one of them therefore affect only one cipher.
const char* kIni = "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\nChaveCifraCSSL=Chave;Da-Instalacao!,.:?\n";
}

TEST(GeneralCipher, RoundTripUnderTheInstallationKey) {
    test::ScopedSettings s(kIni);
    auto a = encryptNovo("Seal ção 123");
    auto b = encryptNovo("Seal ção 123");
    ASSERT_TRUE(a && b);
    // Equal texts must encrypt differently, so no test here can compare a keyed result with a
    // fixed string; they decrypt it instead.
    EXPECT_NE(*a, *b);
    EXPECT_GE(a->size(), 32u);
    EXPECT_EQ(decryptNovo(*a), "Seal ção 123");
    EXPECT_EQ(decryptNovo(*b), "Seal ção 123");
    // An empty text still yields a full 32 characters, so it is stored as a cipher text and not as
    // an empty string.
    EXPECT_EQ(encryptNovo("")->size(), 32u);
    EXPECT_EQ(decryptNovo(*encryptNovo("")), "");
    // The text is what the cipher gives with that key, so the desktop ERP reads it.
    EXPECT_EQ(CrypBlowfish().decryptString(*a, "k0a1b2c3d4e5f6g7h", true), "Seal ção 123");
}

TEST(GeneralCipher, BlankTextsAreNotDeciphered) {
    test::ScopedSettings s("[keys]\n"); // even without a key
    // A text of blanks is answered with an empty string before a key is needed, which is why this
    // is not nullopt.
    EXPECT_EQ(decryptNovo(""), "");
    EXPECT_EQ(decryptNovo("    "), "");
}

TEST(GeneralCipher, FailuresAreNotTexts) {
    // Kept outside the blocks so that a text made under one key can be tried under another key and
    // under none.
    std::string stored;
    {
        test::ScopedSettings s(kIni);
        stored = *encryptNovo("password");
        // Dropping the last 16 characters must be noticed as damage, not answered with a shortened
        // text.
        EXPECT_EQ(decryptNovo(stored.substr(0, stored.size() - 16)), std::nullopt);
        EXPECT_EQ(decryptNovo("not a cipher text"), std::nullopt);
    }
    {
        test::ScopedSettings s("[keys]\nChaveCifraGeral=another17charskey\n");
        // A wrong key gives nullopt rather than unreadable characters, so a caller can tell it
        // from a real text.
        EXPECT_EQ(decryptNovo(stored), std::nullopt);
    }
    {
        test::ScopedSettings s("[keys]\n");
        EXPECT_EQ(encryptNovo("x"), std::nullopt);
        EXPECT_EQ(decryptNovo(stored), std::nullopt);
    }
    {
        test::ScopedSettings s(kIni, 0644); // readable by others: secrets refused
        EXPECT_EQ(encryptNovo("x"), std::nullopt);
    }
}

TEST(Scrambler, Vectors) {
    // The vectors fit complementing a byte and swapping its two halves: 'a' is 61, its complement
    // 9E, swapped E9. The result is then written as UTF-8, hence two bytes for each character
    // here.
    EXPECT_EQ(scramble("abc"), "\xC3\xA9\xC3\x99\xC3\x89"); // codes E9, D9, C9 (é, Ù, É)
    EXPECT_EQ(scramble(std::string(1, '\0')), "\xC3\xBF");   // code FF (ÿ)
    EXPECT_EQ(scramble(" "), "\xC3\xBD");                    // code FD (ý)
    EXPECT_EQ(scramble(""), "");
    // Scrambling is its own inverse, so the same function restores the text.
    for (const char* s : {"abc", "Pa$$w0rd ção €", "\x7f~"}) EXPECT_EQ(scramble(scramble(s)), s) << s;
}

TEST(Scrambler, EveryCodeRoundTripsAndKeepsTheLength) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    auto cp = text::AnsiCodePage::current();
    const std::string text = cp->fromBytes(all);
    const std::string once = scramble(text);
    // Lengths are compared in code page bytes because the UTF-8 form grows. Code FF becomes a zero
    // byte, so the result must not be handled as a zero-terminated string.
    EXPECT_EQ(cp->toBytes(once).size(), 255u);
    EXPECT_EQ(scramble(once), text);
    std::string expected; // no 16-bit limit on the length: every "a" becomes "é"
    for (int i = 0; i < 40000; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(scramble(std::string(40000, 'a')), expected);
}

TEST(Scrambler, BitTextHelpers) {
    EXPECT_EQ(decToBin(5), "00000101");
    EXPECT_EQ(decToBin(0), "00000000");
    // A negative number gives eight zeros, not a two's complement pattern.
    EXPECT_EQ(decToBin(-3), "00000000");
    EXPECT_EQ(decToBin(255), "11111111");
    // This is the scrambler's step on one byte in text form: 00000101 complements to 11111010, and
    // swapping the halves gives 10101111.
    EXPECT_EQ(inverteBin("00000101"), "10101111");
    EXPECT_EQ(binToDec("10101111"), 175);
    // A character that is not a binary digit keeps its place but counts as 0, so the sum is 4 + 0
    // + 1.
    EXPECT_EQ(binToDec("1a1"), 5);
    EXPECT_EQ(binToDec(""), 0);
    // Sixteen digits with the first set make 32768, one more than a signed 16-bit number holds, so
    // the conversion throws instead of wrapping.
    EXPECT_THROW(binToDec("1000000000000000"), AutomationError);
}

TEST(PasswordCipher, RoundTripAndNull) {
    test::ScopedSettings s(kIni);
    auto stored = cifraTexto(Variant("Segr€do"));
    ASSERT_TRUE(stored);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // stored text begins with the version mark.
    EXPECT_EQ(stored->rfind("v1:", 0), 0u);
    EXPECT_EQ(stored->find("Segr"), std::string::npos);
    EXPECT_EQ(decifraTexto(Variant(*stored)), "Segr€do");
    EXPECT_NE(*cifraTexto(Variant("same")), *cifraTexto(Variant("same")));

    // Null is encrypted like a text and comes back as an empty string, so the difference between
    // Null and empty is lost.
    auto storedNull = cifraTexto(Variant(Null));
    ASSERT_TRUE(storedNull);
    EXPECT_EQ(decifraTexto(Variant(*storedNull)), "");
    EXPECT_EQ(decifraTexto(Variant(Null)), "");
    EXPECT_EQ(decifraTexto(Variant("")), "");
    EXPECT_EQ(decifraTexto(Variant(std::int32_t{42})), std::nullopt); // not a cipher text
}

TEST(PasswordCipher, FailuresAreNeverEmptyPasswords) {
    std::string stored;
    {
        test::ScopedSettings s(kIni);
        stored = *cifraTexto(Variant("pw"));
    }
    {
        test::ScopedSettings s("[keys]\nChaveCifraCSSL=other key\n");
        EXPECT_EQ(decifraTexto(Variant(stored)), std::nullopt);
    }
    {
        test::ScopedSettings s("[keys]\n");
        EXPECT_EQ(cifraTexto(Variant("pw")), std::nullopt);
        EXPECT_EQ(decifraTexto(Variant(stored)), std::nullopt);
    }
    {
        test::ScopedSettings s(kIni);
        std::string damaged = stored;
        // Index 10 lies past the three-character version mark. Choosing between two letters makes
        // sure the character really changes, whatever it was.
        damaged[10] = damaged[10] == 'A' ? 'B' : 'A'; // a base64 digit whose bits are all used
        EXPECT_EQ(decifraTexto(Variant(damaged)), std::nullopt);
        EXPECT_EQ(decifraTexto(Variant("1A2B3C4D5E6F")), std::nullopt); // the desktop component's form
    }
}

// The utility object answers to the published names of the cipher and device
// helpers with the same results.
TEST(UtilityObjectNames, CiphersColoursAndBits) {
    test::ScopedSettings s(kIni);
    EDiv& e = gEDiv();
    auto sealed = e.Encrypt_Novo("Selo");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(e.Decrypt_Novo(*sealed), "Selo");
    EXPECT_EQ(e.Decrypt_Novo("   "), "");
    // The utility object returns UTF-8, so the text goes back to code page bytes before it is
    // compared with the scrambler's codes.
    EXPECT_EQ(text::toAnsi(e.Encrypt("abc")), "\xE9\xD9\xC9");
    EXPECT_EQ(e.Decrypt(e.Encrypt("abc")), "abc");
    EXPECT_EQ(e.DecToBin(5), "00000101");
    EXPECT_EQ(e.InverteBin("00000101"), "10101111");
    EXPECT_EQ(e.BinToDec("10101111"), 175);

    EXPECT_EQ(e.AZUL(), 0xC00000);
    EXPECT_EQ(e.VERDE_ESCURO(), 32768);
    EXPECT_EQ(e.AMARELO(), 65535);
    EXPECT_EQ(e.LongToBin(5), std::string(21, '0') + "101");
    EXPECT_EQ(e.BinToLong("1a1"), 5);
    // Each of the three colour bytes is complemented: 0x0000FF becomes 0xFFFF00.
    EXPECT_EQ(e.ReverseColor(255), 0xFFFF00);
    EXPECT_EQ(e.ConvertTwipsToPixels(37.5f), 2);
    float h = 0, w = 0;
    // Height comes before width in the arguments, and the proportions are kept: an image 500 high
    // and 1000 wide already fills the width, so the height stays 500.
    e.FitImageToHole(500, 1000, 1000, 1000, h, w);
    EXPECT_FLOAT_EQ(w, 1000);
    EXPECT_FLOAT_EQ(h, 500);
    std::int16_t paper = 7;
    EXPECT_FALSE(e.GetPrinterSettings("No such printer", 0, paper));
    // The output is reset to 0 on failure, so the earlier 7 does not survive as if it had been
    // read.
    EXPECT_EQ(paper, 0);
}

// The keyed cipher is kept between calls: a key changed in the settings must
// be the one used from the next call on, keyed as a fresh cipher keys it.
TEST(GeneralCipher, AChangedKeyIsUsedAtTheNextCall) {
    const std::string other = "another17charskey";
    // The second round returns to the first key, which also catches a kept cipher that is not
    // keyed again when an earlier key comes back.
    for (int round = 0; round < 2; ++round) {
        {
            test::ScopedSettings s(kIni);
            auto a = encryptNovo("texto");
            ASSERT_TRUE(a);
            EXPECT_EQ(CrypBlowfish().decryptString(*a, "k0a1b2c3d4e5f6g7h", true), "texto");
            EXPECT_EQ(decryptNovo(*a), "texto");
        }
        {
            test::ScopedSettings s("[keys]\nChaveCifraGeral=" + other + "\n");
            auto b = encryptNovo("texto");
            ASSERT_TRUE(b);
            EXPECT_EQ(CrypBlowfish().decryptString(*b, other, true), "texto");
            // The previous key must fail on the new text, which shows that the kept cipher was not
            // used with its old key.
            EXPECT_EQ(CrypBlowfish().decryptString(*b, "k0a1b2c3d4e5f6g7h", true), std::nullopt);
            EXPECT_EQ(decryptNovo(*b), "texto");
        }
    }
}
