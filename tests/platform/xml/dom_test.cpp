/*
 * Checks which texts and names the XML document accepts, how its tree changes and how it loads and
 * writes XML. Refused operations answer false and leave the tree as it was, except a failed load,
 * which empties the document. Element handles outlive their place in the tree: a detached one
 * still reads and takes text.
 */
#include <gtest/gtest.h>

#include "platform/xml/dom.hpp"

using namespace wcv::xml;

namespace {

TEST(XmlDom, CharacterRules) {
    // The NUL case is built by length, since a plain literal would end at the NUL and test the
    // empty text again.
    struct Case { std::string text; bool accepted; } cases[] = {
        {"", true}, {"abc \t\r\n", true}, {"Ação", true}, {"\xF0\x9F\x98\x80", true},
        {std::string(1, '\0'), false}, {"\x1F", false}, {"\x7F", true},
        {"\xC3", false},             // truncated sequence
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xEF\xBF\xBE", false},     // U+FFFE
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(acceptsText(c.text), c.accepted) << c.text.size();
}

TEST(XmlDom, Names) {
    for (const char* n : {"a", "InfoAdd", "_x", "a-b.c", "ns:tag", "Ação"}) EXPECT_TRUE(isName(n)) << n;
    for (const char* n : {"", "1a", "-a", "a b", "a<", "a\x01"}) EXPECT_FALSE(isName(n)) << n;
}

TEST(XmlDom, SetTextReplacesChildrenAndKeepsTheirHandlesValid) {
    Document d;
    auto root = d.createElement("r");
    ASSERT_TRUE(d.appendChild(root));
    auto child = d.createElement("c");
    ASSERT_TRUE(root.appendChild(child));
    ASSERT_TRUE(child.setText("inner"));
    // The text of an element includes that of its descendants, here the child's.
    EXPECT_EQ(root.text(), "inner");
    EXPECT_TRUE(root.setText("outer"));
    EXPECT_EQ(d.xml(), "<r>outer</r>");
    EXPECT_FALSE(child.attached());
    EXPECT_EQ(child.text(), "inner");
    EXPECT_FALSE(root.setText("bad\x01"));
    EXPECT_EQ(root.text(), "outer");
}

TEST(XmlDom, AppendRefusals) {
    Document d, other;
    auto a = d.createElement("a");
    auto b = d.createElement("b");
    ASSERT_TRUE(a.appendChild(b));
    EXPECT_FALSE(b.appendChild(a)); // under its own subtree
    EXPECT_FALSE(a.appendChild(a));
    EXPECT_FALSE(a.appendChild(other.createElement("x"))); // another document
    EXPECT_FALSE(d.appendChild(Element{}));
    // The refused appends left a with its child b, so it can still become the root; a second root
    // is then refused.
    EXPECT_TRUE(d.appendChild(a));
    EXPECT_FALSE(d.appendChild(d.createElement("second")));
    EXPECT_EQ(d.xml(), "<a><b/></a>");
}

TEST(XmlDom, LoadKeepsWhiteSpaceAndRefusesBadTexts) {
    Document d;
    ASSERT_TRUE(d.loadXML("<InfoAdd><Obs> </Obs><Ref>x &amp; y</Ref><E/></InfoAdd>"));
    auto kids = d.firstChild().children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0].name(), "Obs");
    EXPECT_EQ(kids[0].text(), " ");
    EXPECT_EQ(kids[1].text(), "x & y");
    EXPECT_EQ(kids[2].text(), "");
    ASSERT_TRUE(d.loadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>1</a>\r\n"));
    EXPECT_EQ(d.documentElement().text(), "1");
    // A document was loaded just before, so the empty results show that a failed load drops the
    // old content instead of keeping it.
    for (const char* bad : {"", "<a>", "<a></b>", "<a/><b/>", "text"}) {
        EXPECT_FALSE(d.loadXML(bad)) << bad;
        EXPECT_FALSE(d.documentElement()) << bad;
        EXPECT_EQ(d.xml(), "") << bad;
    }
}

TEST(XmlDom, ElementsHeldAcrossALoadStayUsable) {
    Document d;
    auto root = d.createElement("old");
    d.appendChild(root);
    ASSERT_TRUE(d.loadXML("<new/>"));
    EXPECT_FALSE(root.attached());
    EXPECT_TRUE(root.setText("still here"));
    EXPECT_EQ(d.xml(), "<new/>");
}

} // namespace
