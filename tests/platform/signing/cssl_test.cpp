/*
 * Encrypts texts, decrypts them again and requires the first text back, from an empty one to 5000
 * characters and one with a NUL inside. A wrong or empty key, a changed character, a cut end or
 * another prefix must give nullopt rather than a damaged text.
 */
#include <gtest/gtest.h>

#include "platform/signing/cssl.hpp"

using wcv::platform::signing::Cssl;

TEST(Cssl, DecryptGivesBackWhatEncryptTookUnderTheSameKey) {
    for (std::string value : {std::string(), std::string("a"), std::string("palavra-passe ção"), std::string(5000, 'z'),
                              std::string("nul\0inside", 10)}) {
        auto c = Cssl::encrypt(value, "key text");
        ASSERT_TRUE(c);
        EXPECT_EQ(Cssl::decrypt(*c, "key text"), value);
    }
}

TEST(Cssl, RefusesWrongKeyDamageAndForeignTexts) {
    auto c = *Cssl::encrypt("secret", "key one");
    EXPECT_EQ(Cssl::decrypt(c, "key two"), std::nullopt);
    EXPECT_EQ(Cssl::decrypt(c, ""), std::nullopt);
    EXPECT_EQ(Cssl::encrypt("x", ""), std::nullopt);
    // Starts at 3 to leave the "v1:" prefix alone and samples one character in five.
    for (std::size_t i = 3; i + 4 < c.size(); i += 5) { // the last group may carry unused bits
        std::string d = c;
        d[i] = d[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(Cssl::decrypt(d, "key one"), std::nullopt) << i;
    }
    EXPECT_EQ(Cssl::decrypt(c.substr(0, c.size() - 4), "key one"), std::nullopt);
    EXPECT_EQ(Cssl::decrypt("v1:", "key one"), std::nullopt);
    EXPECT_EQ(Cssl::decrypt("v2:" + c.substr(3), "key one"), std::nullopt);
    EXPECT_EQ(Cssl::decrypt("plain text", "key one"), std::nullopt);
}
