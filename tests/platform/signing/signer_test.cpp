#include "platform/signing/signer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <vector>

#include <openssl/evp.h>

#include "platform/signing/test_key.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/automation.hpp"
#include "support/temp_folder.hpp"

using namespace wcv;
namespace signing = wcv::platform::signing;
using wcv::test::ScopedSettings;
using wcv::testing::testKey;

namespace {
std::vector<unsigned char> fromBase64(const std::string& s) {
    std::vector<unsigned char> out(s.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    out.resize(static_cast<size_t>(n) - (s.size() && s.back() == '=') - (s.size() > 1 && s[s.size() - 2] == '='));
    return out;
}
} // namespace

TEST(Signer, DeterministicBase64Of172CharactersFromSettingsKey) {
    ScopedSettings file(testKey().settingsText);
    const std::string text = "2024-03-05;2024-03-05T10:15:02;FT FT2024/00000001;1234.50;";
    std::string a = signing::signWithInstallationKey(text);
    std::string b = signing::signWithInstallationKey(text);
    EXPECT_EQ(a.size(), 172u);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(signing::isBlank(a));
    // A different text (one more character) gives a different signature.
    EXPECT_NE(a, signing::signWithInstallationKey(text + "x"));
    EXPECT_EQ(a, signing::sign(text, testKey().texts));
}

TEST(Signer, VerifiedByTheOpensslToolWithThePublicKey) {
    ScopedSettings file(testKey().settingsText);
    const std::string text = "FT;00000001;2024;000400000500;500000000";
    std::string sig = signing::signWithInstallationKey(text);
    std::string dirTemplate = wcv::testing::tempTemplate("wcv-sign-");
    ASSERT_NE(::mkdtemp(dirTemplate.data()), nullptr);
    std::string dir = dirTemplate;
    std::string pub = dir + "/pub.pem", msg = dir + "/msg.txt", bin = dir + "/sig.bin";
    std::ofstream(pub) << testKey().publicPem;
    std::ofstream(msg, std::ios::binary) << text; // exactly the text, no line end
    auto raw = fromBase64(sig);
    ASSERT_EQ(raw.size(), 128u);
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    std::string cmd = "openssl dgst -sha1 -verify " + pub + " -signature " + bin + " " + msg + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The same check fails for a changed text.
    std::ofstream(msg, std::ios::binary) << text << " ";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::remove(pub.c_str());
    std::remove(msg.c_str());
    std::remove(bin.c_str());
    ::rmdir(dir.c_str());
}

TEST(Signer, UnusableKeysRaiseWithAReason) {
    auto expectRaise = [](const signing::KeyTexts& k, const std::string& part) {
        try {
            (void)signing::sign("x", k);
            ADD_FAILURE() << "no error for " << part;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), err::InvalidCall);
            EXPECT_NE(e.description().find(part), std::string::npos) << e.description();
        }
    };
    expectRaise(signing::KeyTexts{}, "no signing key");
    auto k = testKey().texts;
    k.dp = "not base64!";
    expectRaise(k, "DP");
    k = testKey().texts;
    std::swap(k.p, k.q); // well-formed, but P and Q no longer match DP and DQ
    std::swap(k.d, k.modulus);
    expectRaise(k, "");
}

TEST(Signer, SettingsWithoutKeyOrReadableByOthersAreRefused) {
    {
        ScopedSettings file("[other]\nx=1\n");
        EXPECT_THROW(signing::signWithInstallationKey("x"), AutomationError);
    }
    {
        ScopedSettings file(testKey().settingsText, 0644);
        try {
            (void)signing::loadKey();
            FAIL();
        } catch (const AutomationError& e) {
            EXPECT_NE(e.description().find("chmod 600"), std::string::npos);
            // The key itself never appears in the message.
            EXPECT_EQ(e.description().find(testKey().texts.d), std::string::npos);
        }
    }
}

// The installation key is read once per state of the settings file: a key
// changed in the file signs from the next signature on, and a file that
// loses its key or becomes readable by others is refused at once.
TEST(Signer, AKeyChangedInTheSettingsSignsTheNextSignature) {
    const auto other = wcv::testing::anotherTestKey();
    const std::string text = "2024-03-05;2024-03-05T10:00:00;FT A/1;12.30;";
    {
        ScopedSettings file(testKey().settingsText);
        EXPECT_EQ(signing::signWithInstallationKey(text), signing::sign(text, testKey().texts));
    }
    {
        ScopedSettings file(other.settingsText);
        EXPECT_EQ(signing::signWithInstallationKey(text), signing::sign(text, other.texts));
        EXPECT_EQ(signing::signWithInstallationKey(text), signing::sign(text, other.texts));
    }
    {
        ScopedSettings file("[other]\nx=1\n");
        EXPECT_THROW(signing::signWithInstallationKey(text), AutomationError);
    }
    {
        ScopedSettings file(testKey().settingsText, 0644);
        EXPECT_THROW(signing::signWithInstallationKey(text), AutomationError);
    }
    ScopedSettings file(testKey().settingsText);
    EXPECT_EQ(signing::signWithInstallationKey(text), signing::sign(text, testKey().texts));
}

TEST(Signer, BlankMeansNoSignature) {
    EXPECT_TRUE(signing::isBlank(""));
    EXPECT_TRUE(signing::isBlank("   "));
    EXPECT_FALSE(signing::isBlank(" a "));
}

// Keys made once are used again: each signature must still come from the key
// it is given, whatever was signed before, and an unusable key must still be
// refused right after a good one.
TEST(Signer, EachSignatureUsesTheKeyItIsGiven) {
    const auto& a = testKey().texts;
    const auto b = wcv::testing::anotherTestKey().texts;
    const std::string text = "2024-03-05;2024-03-05T10:00:00;FT A/1;12.30;";
    const std::string byA = signing::sign(text, a);
    const std::string byB = signing::sign(text, b);
    EXPECT_NE(byA, byB);
    EXPECT_EQ(signing::sign(text, a), byA);
    EXPECT_EQ(signing::sign(text, b), byB);
    auto broken = a;
    std::swap(broken.dp, broken.dq);
    EXPECT_THROW((void)signing::sign(text, broken), AutomationError);
    EXPECT_EQ(signing::sign(text, a), byA);
}

// A stored signature is checked by the public key's verification: true for
// the very text sign() gives the text, false for anything else (another text,
// another key, a changed character, another spelling of the same bytes).
TEST(Signer, VerifyAcceptsExactlyTheSignatureSignGives) {
    const auto& a = testKey().texts;
    const auto b = wcv::testing::anotherTestKey().texts;
    const std::string text = "2024-03-05;2024-03-05T10:15:02;FT FT2024/00000001;1234.50;";
    const std::string sig = signing::sign(text, a);
    std::string changed = sig;
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string message, signature;
        bool good;
    } cases[] = {
        {"its own signature", text, sig, true},
        {"another text", text + "x", sig, false},
        {"another key's signature", text, signing::sign(text, b), false},
        {"a changed character", text, changed, false},
        {"a line end after it", text, sig + "\n", false},
        {"blanks inside", text, sig.substr(0, 60) + " " + sig.substr(60), false},
        {"without its padding", text, sig.substr(0, sig.find_last_not_of('=') + 1), false},
        {"empty", text, "", false},
        {"not Base64", text, std::string(172, '*'), false},
        {"too short", text, sig.substr(0, 88), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signing::verify(c.message, c.signature, a), c.good) << c.what;
        // Each answer is the comparison with a fresh signature.
        EXPECT_EQ(signing::verify(c.message, c.signature, a), signing::sign(c.message, a) == c.signature) << c.what;
    }
    EXPECT_TRUE(signing::verify(text, signing::sign(text, b), b));
    auto broken = a;
    std::swap(broken.dp, broken.dq);
    EXPECT_THROW((void)signing::verify(text, sig, broken), AutomationError);
    {
        ScopedSettings file(testKey().settingsText);
        EXPECT_TRUE(signing::verifyWithInstallationKey(text, sig));
        EXPECT_FALSE(signing::verifyWithInstallationKey(text + " ", sig));
    }
}
