/*
 * Checks the cipher from the inside out: its starting arrays, single blocks, the key schedule,
 * then whole texts, byte arrays and files. Text is turned into Windows-1252 bytes, put in a frame,
 * encrypted in chained 8-byte blocks and written as hex or raw characters; decryption goes back
 * the same way and gives nullopt or false when the frame does not hold. An instance keeps its key
 * arrays between calls, and a different key builds on what is already there. That is why many
 * tests use a new CrypBlowfish for each step.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "util/blowfish.hpp"

using wcv::util::CrypBlowfish;

namespace {

// n counts characters, which are also the bytes that get encrypted. The UTF-8 string returned can
// be longer: n = 3 gives "aé€", 6 bytes.
std::string textOfLength(std::size_t n) {
    // One byte per character in Windows-1252, ASCII and not.
    static const char* chars[] = {"a", "é", "€", "Ç", "z", "ã", " ", "º", "9", "“"};
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += chars[i % 10];
    return s;
}

// The frame adds 12 bytes, the sum is rounded up to blocks of 8 bytes, and each block takes 16 hex
// digits. For n = 4, 16 bytes make 2 blocks and 32 digits; for n = 5, 17 bytes make 3 blocks and
// 48 digits.
std::size_t hexLengthFor(std::size_t n) { return 16 * ((n + 12 + 7) / 8); }

} // namespace

TEST(CrypBlowfish, InitialArraysAreDealtWordByWord) {
    CrypBlowfish c;
    EXPECT_EQ(c.pArray()[0], 0x243F6A88u);
    EXPECT_EQ(c.pArray()[17], 0x8979FB1Bu);
    // Read down the columns: successive words of the constant table go to box 0, 1, 2, 3 and then
    // back to box 0. Standard Blowfish gives the first 256 words to box 0, so its cipher texts are
    // not interchangeable with these.
    const std::uint32_t firsts[4][3] = {{0xD1310BA6, 0xB8E1AFED, 0x24A19947},
                                        {0x98DFB5AC, 0x6A267E96, 0xB3916CF7},
                                        {0x2FFD72DB, 0xBA7C9045, 0x0801F2E2},
                                        {0xD01ADFB7, 0xF12C7F99, 0x858EFC16}};
    for (int b = 0; b < 4; ++b)
        for (int e = 0; e < 3; ++e) EXPECT_EQ(c.box(b)[e], firsts[b][e]) << b << "," << e;
    EXPECT_EQ(c.box(3)[255], 0x3AC372E6u);
}

// No key is set, so this covers the initial arrays and the rounds alone. Both calls change l and r
// in place, and deciphering must bring back the zeros.
TEST(CrypBlowfish, KnownAnswerOfTheZeroBlock) {
    CrypBlowfish c;
    std::uint32_t l = 0, r = 0;
    c.encipherBlock(l, r);
    EXPECT_EQ(l, 0xF155B7CFu);
    EXPECT_EQ(r, 0xC1E56C7Bu);
    c.decipherBlock(l, r);
    EXPECT_EQ(l, 0u);
    EXPECT_EQ(r, 0u);
}

// Vectors computed by an independent implementation of the same cipher: they
// pin the key schedule (with its kept-low-byte shift), CBC chaining, the frame
// and the code page together.
TEST(CrypBlowfish, ReferenceVectors) {
    {
        CrypBlowfish c;
        c.setKey("abc");
        std::uint32_t l = 0, r = 0;
        c.encipherBlock(l, r);
        EXPECT_EQ(l, 0x3E34E2D8u);
        EXPECT_EQ(r, 0x94228A3Fu);
    }
    {
        // Fixed texts are checked by decryption only, because encryptString gives another result
        // on each call. Here 5 characters and 12 frame bytes fill 3 blocks, hence 48 digits.
        CrypBlowfish c; // header words 0x11111111, 0x22222222
        EXPECT_EQ(c.decryptString("60DEB1E51743705C9E1BD846D04670E0CB3AADB1FAC4716F", "chave123", true), "Olá €");
    }
    {
        CrypBlowfish c; // no key at all: the initial arrays
        EXPECT_EQ(c.decryptString("F988958A9F6B69F7B6813A564945700D", "", true), "");
    }
}

// Lengths 0 to 40 meet every amount of padding several times, and the characters beyond ASCII in
// text and key go through the code page each time.
TEST(CrypBlowfish, FrameSizeAndRoundTripForLengthsZeroToForty) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string text = textOfLength(n);
        CrypBlowfish enc;
        const std::string hex = enc.encryptString(text, "k3y-Çhave", true);
        EXPECT_EQ(hex.size(), hexLengthFor(n)) << n;
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        CrypBlowfish dec;
        EXPECT_EQ(dec.decryptString(hex, "k3y-Çhave", true), text) << n;
    }
    CrypBlowfish c;
    // The edge of a block: 4 characters fill two blocks exactly and a fifth opens a third. Even an
    // empty text takes two blocks.
    EXPECT_EQ(c.encryptString("", "k", true).size(), 32u);
    EXPECT_EQ(c.encryptString("abcd", "k", true).size(), 32u);
    EXPECT_EQ(c.encryptString("abcde", "k", true).size(), 48u);
}

TEST(CrypBlowfish, RawCharacterFormRoundTrips) {
    CrypBlowfish c;
    const std::string cipher = c.encryptString("Açúcar", "key", false);
    EXPECT_EQ(CrypBlowfish().decryptString(cipher, "key", false), "Açúcar");
}

// Text and key are equal, so the difference comes from what the frame adds. Decryption needs
// nothing but the cipher text and the key. One instance serves all four calls because setting the
// same key again changes nothing.
TEST(CrypBlowfish, SameTextTwiceGivesDifferentCipherTexts) {
    CrypBlowfish c;
    const std::string a = c.encryptString("segredo", "key", true);
    const std::string b = c.encryptString("segredo", "key", true);
    EXPECT_NE(a, b);
    EXPECT_EQ(c.decryptString(a, "key", true), "segredo");
    EXPECT_EQ(c.decryptString(b, "key", true), "segredo");
}

TEST(CrypBlowfish, LowerCaseHexAndSurroundingBlanksAreRead) {
    std::string hex = CrypBlowfish().encryptString("abc", "key", true);
    std::string lower;
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (char ch : hex) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CrypBlowfish().decryptString(lower, "key", true), "abc");
    EXPECT_EQ(CrypBlowfish().decryptString(" " + hex + "\r\n", "key", true), "abc");
}

TEST(CrypBlowfish, KeyScheduleRules) {
    // Puts the 18 words of the P array and the 4 boxes of 256 words into one vector, so that a
    // single comparison covers the whole key state.
    auto arrays = [](const CrypBlowfish& c) {
        std::vector<std::uint32_t> v(c.pArray(), c.pArray() + 18);
        for (int b = 0; b < 4; ++b) v.insert(v.end(), c.box(b), c.box(b) + 256);
        return v;
    };
    CrypBlowfish once, twice;
    // The key bytes are repeated until the P array is filled, so a key and the same key written
    // twice give equal arrays.
    once.setKey("chave");
    twice.setKey("chavechave");
    EXPECT_EQ(arrays(once), arrays(twice));

    CrypBlowfish a72, b72;
    // The P array takes 18 words of 4 bytes, 72 bytes of key; whatever follows has no effect.
    const std::string base(72, 'q');
    a72.setKey(base + "first");
    b72.setKey(base + "second");
    EXPECT_EQ(arrays(a72), arrays(b72));

    CrypBlowfish same;
    same.setKey("chave");
    same.setKey("chave");
    EXPECT_EQ(arrays(same), arrays(once));

    // A second, different key is mixed into the arrays left by the first. Data encrypted after
    // such a change can be read only by an instance that went through the same keys in the same
    // order.
    CrypBlowfish chained, fresh;
    chained.setKey("first");
    chained.setKey("second");
    fresh.setKey("second");
    EXPECT_NE(arrays(chained), arrays(fresh));
}

// The empty key stands for the initial arrays and must fail as well. Length 0 matters here: a
// failure is nullopt, which a caller can tell from a decrypted empty text.
TEST(CrypBlowfish, WrongKeyIsAFailureNeverText) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string hex = CrypBlowfish().encryptString(textOfLength(n), "right key", true);
        EXPECT_EQ(CrypBlowfish().decryptString(hex, "wrong key", true), std::nullopt) << n;
        EXPECT_EQ(CrypBlowfish().decryptString(hex, "", true), std::nullopt) << n;
    }
}

TEST(CrypBlowfish, DamagedFramesAreFailures) {
    const std::string hex = CrypBlowfish().encryptString("12345", "key", true); // 24 bytes, 7 padding
    ASSERT_EQ(hex.size(), 48u);
    // Each case breaks one thing. "not hex" and "inner blank" replace digits and keep the length
    // at 48, so only the character can be the cause; 46 digits are 23 bytes, not whole blocks;
    // digit 40 is the first of the third block, and the choice between 1 and 0 makes sure it
    // changes.
    struct Case { const char* what; std::string text; } cases[] = {
        {"last block cut", hex.substr(0, 32)},
        {"one byte cut", hex.substr(0, 46)},
        {"odd digit count", hex.substr(0, 47)},
        {"block added", hex + "0000000000000000"},
        {"not hex", hex.substr(0, 46) + "G1"},
        {"inner blank", hex.substr(0, 20) + " " + hex.substr(21)},
        {"last block changed", hex.substr(0, 40) + (hex[40] == '0' ? "1" : "0") + hex.substr(41)},
        {"too short", "0011223344556677"},
        {"empty", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CrypBlowfish().decryptString(c.text, "key", true), std::nullopt) << c.what;
}

// One block is below the two that the smallest frame takes, 20 bytes are not whole blocks, and an
// empty array holds no frame at all.
TEST(CrypBlowfish, DecryptByteRefusesPartialArrays) {
    CrypBlowfish c;
    CrypBlowfish::Bytes eight(8, 0x41), twenty(20, 0x41), empty;
    EXPECT_FALSE(c.decryptByte(eight));
    EXPECT_FALSE(c.decryptByte(twenty));
    EXPECT_FALSE(c.decryptByte(empty));
}

TEST(CrypBlowfish, ByteArraysRoundTripAndReportProgressToHundred) {
    CrypBlowfish c;
    std::vector<int> seen;
    c.onProgress([&](int p) { seen.push_back(p); });
    CrypBlowfish::Bytes data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // encryptByte and decryptByte work in place, so the input is copied for the comparison. 1000
    // bytes and 12 of the frame round up to 1016.
    const auto original = data;
    c.encryptByte(data, "key");
    EXPECT_EQ(data.size(), 1016u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    seen.clear();
    ASSERT_TRUE(c.decryptByte(data, "key"));
    EXPECT_EQ(data, original);
    EXPECT_EQ(seen.back(), 100);
}

TEST(CrypBlowfish, Files) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("wcv-bf-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string plain = (dir / "plain").string(), enc = (dir / "enc").string(), back = (dir / "back").string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is encrypted. The length is given as 12: ten characters and two control bytes.
    std::ofstream(plain, std::ios::binary) << std::string("file body \x01\x02", 12);

    CrypBlowfish c;
    // The third argument allows overwriting. The next call passes false and must succeed, which
    // also shows that this failed one left no output file behind.
    EXPECT_FALSE(c.encryptFile((dir / "missing").string(), enc, true, "key"));
    ASSERT_TRUE(c.encryptFile(plain, enc, false, "key"));
    std::ofstream(back) << "keep me";
    EXPECT_FALSE(c.decryptFile(enc, back, false, "key")); // exists, no overwrite
    {
        std::ifstream in(back);
        std::string s;
        std::getline(in, s);
        EXPECT_EQ(s, "keep me");
    }
    // The output is absent after a failed decryption, so a caller never finds a half-written or
    // garbled file under that name.
    EXPECT_FALSE(c.decryptFile(enc, (dir / "wrong").string(), true, "other key"));
    EXPECT_FALSE(fs::exists(dir / "wrong"));
    // A fresh instance: keys set one after another on one instance chain.
    ASSERT_TRUE(CrypBlowfish().decryptFile(enc, back, true, "key"));
    EXPECT_EQ(fs::file_size(back), 12u);
    fs::remove_all(dir);
}
