// Docs::InfoAdd_Parse given hostile additional-data texts: it never fails,
// reads what a well-formed text holds, and what it reads, written again by
// InfoAdd_Build, reads back the same.
#include <gtest/gtest.h>

#include "road_inputs/hostile.hpp"
#include "wcorvelin/docs.hpp"

using namespace wcv;
using namespace wcv::road_inputs;

namespace {

// Reads `xml`, writes what it read and reads that again: what is written
// the second time is what was written the first (a character XML refuses is
// written as a blank, and values that leave the three first ones blank are
// written as the empty text, so only the second round is exact).
InfoAddValues roundTrip(std::string_view xml) {
    const InfoAddValues first = Docs::InfoAdd_Parse(xml);
    const std::string written = Docs::InfoAdd_Build(first);
    EXPECT_EQ(Docs::InfoAdd_Build(Docs::InfoAdd_Parse(written)), written);
    return first;
}

std::string obs(const std::string& inner) { return "<InfoAdd><Obs>" + inner + "</Obs></InfoAdd>"; }

} // namespace

TEST(InfoAddInputs, HostileTextsAreReadAsTextOrNotAtAll) {
    struct Case {
        const char* name;
        std::string xml;
        std::string obsRead; // Obs as read
    };
    const std::vector<Case> cases{
        {"escaped markup", obs("&lt;Obs&gt;&amp;&quot;&apos;"), "<Obs>&\"'"},
        {"cdata", obs("<![CDATA[<x>]]]]><![CDATA[>]]>"), "<x>]]>"},
        {"sql", obs("' Or 1=1; --"), "' Or 1=1; --"},
        {"nested element", obs("<b>x</b>"), ""},
        {"unclosed", "<InfoAdd><Obs>x</InfoAdd>", ""},
        {"text after the root", obs("x") + "trailing", ""},
        {"bare ampersand", obs("a & b; c"), ""},
        {"reference in a cdata section", obs("<![CDATA[&#0; &e;]]>"), "&#0; &e;"},
        {"hex reference", obs("&#x41;&#66;"), "AB"},
        {"two roots", obs("x") + obs("y"), ""},
        {"declaration first", "<?xml version=\"1.0\"?>" + obs("x"), ""},
        {"doctype with an entity", "<!DOCTYPE InfoAdd [<!ENTITY e \"boom\">]>" + obs("&e;"), ""},
        {"undeclared entity", obs("&e;"), ""},
        {"character reference to NUL", obs("a&#0;b"), ""},
        {"character reference past Unicode", obs("a&#x110000;b"), ""},
        {"lone continuation bytes", obs("a\x80\xBF" "b"), ""},
        {"overlong slash", obs("\xC0\xAF"), ""},
        {"surrogate", obs("\xED\xA0\x80"), ""},
        {"truncated sequence", obs("\xE2\x82"), ""},
        {"truncated text", "<InfoAdd><Obs>ab", ""},
        {"empty", "", ""},
        {"blank", "   ", ""},
        {"NUL inside", std::string("<InfoAdd><Obs>a\0b</Obs></InfoAdd>", 33), ""},
        {"megabyte", obs(megabyte()), megabyte()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InfoAddValues v = roundTrip(c.xml);
        EXPECT_EQ(v.Obs, c.obsRead);
    }
}
