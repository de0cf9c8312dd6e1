#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/msxml.hpp"
#include "support/regional.hpp"

using namespace wcv;

namespace {

// Builds <Doc><V>value</V></Doc> and returns the builder.
std::string storedText(const Variant& value, clsMSXML& b) {
    auto root = b.AddElement("Doc");
    return b.AddElement("V", value, root).text();
}

// Reads the text back from the serialised document, as a reader of a stored
// text does: load it into a new builder's document and walk the root's children.
std::string reloadedText(const clsMSXML& b) {
    clsMSXML reader;
    EXPECT_TRUE(reader.objXML().loadXML(b.XML())) << b.XML();
    auto children = reader.objXML().firstChild().children();
    return children.empty() ? std::string("<none>") : children.front().text();
}

TEST(XmlBuilder, ContainerAndEmptyChild) {
    clsMSXML b;
    auto root = b.AddElement("InfoAdd");
    b.AddElement("Obs", Variant(""), root);
    EXPECT_EQ(b.XML(), "<InfoAdd><Obs/></InfoAdd>");
}

TEST(XmlBuilder, AcceptedTextsAreStoredAndRoundTripUnchanged) {
    const std::string texts[] = {
        "plain",
        "R&D <b> \"quoted\" 'single' a>b",
        "  leading and trailing  ",
        "line1\r\nline2\nline3\ttab",
        "\r",
        "§ 12 Ação €",
        "\xF0\x9F\x98\x80 beyond the basic plane",
        "]]> and &amp; literally",
    };
    for (const auto& t : texts) {
        clsMSXML b;
        EXPECT_EQ(storedText(Variant(t), b), t);
        EXPECT_EQ(reloadedText(b), t);
    }
}

TEST(XmlBuilder, RefusedCharactersBecomeBlanksInPlace) {
    struct Case { std::string in, out; } cases[] = {
        {std::string("a\x01" "b"), "a b"},
        {std::string("\x00x", 2), " x"},
        {"tab\tok\x1F", "tab\tok "},
        {"\x0B\x0C", "  "},
        {"bad \xFF byte", "bad   byte"},         // a byte that is not UTF-8 counts as one character
        {"\xEF\xBF\xBF" "end", " end"},         // U+FFFF
        {"keep \xC2\xA7 sign\x02", "keep   sign "}, // on this path "§" also becomes a blank
        {"<&>\x07\"", "<&> \""},
    };
    for (const auto& c : cases) {
        clsMSXML b;
        EXPECT_EQ(storedText(Variant(c.in), b), c.out);
        EXPECT_EQ(reloadedText(b), c.out);
    }
}

TEST(XmlBuilder, OtherValuesAreStoredAsTheirText) {
    clsMSXML b;
    auto root = b.AddElement("R");
    EXPECT_EQ(b.AddElement("I", Variant(std::int16_t{-7}), root).text(), "-7");
    EXPECT_EQ(b.AddElement("L", Variant(std::int32_t{123456}), root).text(), "123456");
    EXPECT_EQ(b.AddElement("B", Variant(true), root).text(), "True");
    EXPECT_EQ(b.AddElement("F", Variant(false), root).text(), "False");
    EXPECT_EQ(b.AddElement("S", Variant(0.5f), root).text(), Variant(0.5f).toString());
    // No text form: the element stays without text.
    EXPECT_EQ(b.AddElement("N", Variant(Null), root).text(), "");
    EXPECT_EQ(b.AddElement("O", Variant(ObjectRef{}), root).text(), "");
    EXPECT_EQ(b.XML(), "<R><I>-7</I><L>123456</L><B>True</B><F>False</F><S>" + Variant(0.5f).toString() +
                           "</S><N/><O/></R>");
}

class XmlBuilderRegional : public wcv::test::RegionalTest {};

TEST_F(XmlBuilderRegional, NumbersFollowTheRegionalFormat) {
    clsMSXML b;
    auto root = b.AddElement("R");
    EXPECT_EQ(b.AddElement("D", Variant(12.5), root).text(), "12,5");
    // A number whose text the document refuses is not rebuilt: the element
    // keeps the text it had (none).
    auto r = wcv::test::portugueseRegional();
    r.gSepDecimal = "\x01";
    use(r);
    EXPECT_EQ(b.AddElement("Bad", Variant(12.5), root).text(), "");
    EXPECT_EQ(b.XML(), "<R><D>12,5</D><Bad/></R>");
}

TEST(XmlBuilder, ChildrenKeepTheOrderOfTheCalls) {
    clsMSXML b;
    auto root = b.AddElement("ExportExcel", Variant(""));
    for (int i = 0; i < 3; ++i) {
        auto r = b.AddElement("R", std::nullopt, root);
        b.AddElement("T", Variant("t" + std::to_string(i)), r);
        b.AddElement("X", Variant(static_cast<std::int32_t>(i)), r);
    }
    EXPECT_EQ(b.XML(), "<ExportExcel><R><T>t0</T><X>0</X></R><R><T>t1</T><X>1</X></R><R><T>t2</T><X>2</X></R>"
                       "</ExportExcel>");
    auto rows = b.objXML().documentElement().children();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].firstChild().text(), "t2");
}

TEST(XmlBuilder, FailuresAreSilent) {
    clsMSXML b;
    EXPECT_FALSE(b.AddElement("1bad"));
    EXPECT_FALSE(b.AddElement(""));
    EXPECT_FALSE(b.AddElement("a b"));
    auto root = b.AddElement("Root");
    // A second top-level element stays outside the document but is returned
    // and takes children.
    auto loose = b.AddElement("Loose", Variant("x"));
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose.attached());
    auto inner = b.AddElement("Inner", Variant("y"), loose);
    EXPECT_EQ(inner.parent(), loose);
    EXPECT_EQ(b.XML(), "<Root/>");
    EXPECT_TRUE(root.attached());
}

TEST(XmlBuilder, SetAttribute) {
    clsMSXML b;
    auto root = b.AddElement("Root");
    b.SetAttribute("v", Variant("a\"b<c&\nd"), root);
    b.SetAttribute("n", Variant(std::int32_t{5}), root);
    b.SetAttribute("bad name", Variant("x"), root);
    b.SetAttribute("ctl", Variant("\x01"), root);
    b.SetAttribute("null", Variant(Null), root);
    b.SetAttribute("x", Variant("1"), xml::Element{});
    EXPECT_EQ(b.XML(), "<Root v=\"a&quot;b&lt;c&amp;&#10;d\" n=\"5\"/>");
    clsMSXML reader;
    ASSERT_TRUE(reader.objXML().loadXML(b.XML()));
    EXPECT_EQ(reader.objXML().documentElement().attribute("v"), "a\"b<c&\nd");
}

TEST(XmlBuilder, SaveWritesTheDocumentOrNothing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("wcv_xml_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    clsMSXML b;
    auto root = b.AddElement("ExportExcel", Variant(""));
    b.AddElement("R", Variant("Ação & <x>"), root);
    const fs::path file = dir / "out.xml";
    b.Save(file.string());
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), b.XML());

    const fs::path missing = dir / "no_such_folder" / "out.xml";
    EXPECT_NO_THROW(b.Save(missing.string()));
    EXPECT_FALSE(fs::exists(missing));
    fs::remove_all(dir);
}

TEST(XmlBuilder, ElementsOutliveTheBuilder) {
    xml::Element kept;
    {
        clsMSXML b;
        kept = b.AddElement("Root", Variant("v"));
    }
    EXPECT_EQ(kept.text(), "v");
    EXPECT_TRUE(kept.setText("w"));
    EXPECT_EQ(kept.text(), "w");
}

TEST(XmlBuilder, LongRefusedTextKeepsItsLength) {
    std::string value(40000, 'a');
    value[0] = '\x01';
    value[39999] = '\x02';
    clsMSXML b;
    std::string stored = storedText(Variant(value), b);
    ASSERT_EQ(stored.size(), value.size());
    EXPECT_EQ(stored.front(), ' ');
    EXPECT_EQ(stored.back(), ' ');
    EXPECT_EQ(stored.substr(1, 39998), value.substr(1, 39998));
}

} // namespace
