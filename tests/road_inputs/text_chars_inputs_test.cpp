// The character routines that cut and measure texts given bytes that are not
// UTF-8: a byte that starts no valid sequence stands for itself, so that an
// overlong form or an encoded surrogate never turns into the character it
// would name (an overlong "/" or "'" into a path or quote character).
#include <gtest/gtest.h>

#include "util/text_chars.hpp"

using namespace wcv;

TEST(TextCharsInputs, SequencesThatAreNotUtf8AreReadByteByByte) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t length;
        std::string left2; // the first two characters, as UTF-8
    };
    const std::vector<Case> cases{
        {"valid", "a\xC3\xA7\xE2\x82\xAC", 3, "a\xC3\xA7"},
        {"overlong slash", "\xC0\xAF" "x", 3, "\xC3\x80\xC2\xAF"},
        {"overlong quote", "\xE0\x80\xA7", 3, "\xC3\xA0\xC2\x80"},
        {"overlong NUL", "\xC0\x80", 2, "\xC3\x80\xC2\x80"},
        {"encoded surrogate", "\xED\xA0\x80", 3, "\xC3\xAD\xC2\xA0"},
        {"past Unicode", "\xF4\x90\x80\x80", 4, "\xC3\xB4\xC2\x90"},
        {"lone continuation", "\x80" "a", 2, "\xC2\x80" "a"},
        {"truncated", "a\xE2\x82", 3, "a\xC3\xA2"},
        {"four-byte character", "\xF0\x9F\x98\x80" "b", 2, "\xF0\x9F\x98\x80" "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::length(c.text), c.length);
        const std::string cut = text::left(c.text, 2);
        EXPECT_EQ(cut, c.left2);
        EXPECT_EQ(cut.find_first_of("/'\""), std::string::npos);
    }
}
