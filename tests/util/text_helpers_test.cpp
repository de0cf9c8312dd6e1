/*
 * Checks the text functions: splitting, key lookup, replacing, sorting, argument lists and the
 * rewriting of SQL field names. Some are reached through the shared utility object that ediv()
 * returns, others are free functions. The fixture sets Portuguese regional settings and clears the
 * last notice before each test. Many cases pin down results for blank, empty or unfinished input,
 * which callers can observe.
 */
#include <gtest/gtest.h>

#include "util/regional_fixture.hpp"
#include "util/text_chars.hpp"
#include "util/text_routines.hpp"

using namespace wcv;
using wcv::testing::RegionalTest;
using Parts = std::vector<std::string>;

namespace {
class TextHelpers : public RegionalTest {};
} // namespace

// Parts are trimmed, and so is the separator: " § " works like "§". A separator at the end yields
// an empty last part, while a blank one leaves the text in one piece.
TEST_F(TextHelpers, StripString) {
    struct Case { const char* in; const char* sep; Parts out; } cases[] = {
        {" a §b §", "§", {"a", "b", ""}},
        {" a §b §", " § ", {"a", "b", ""}},
        {"§a", "§", {"", "a"}},
        {"  abc ", "§", {"abc"}},
        {"", "§", {""}},
        {"a,b", "  ", {"a,b"}},
    };
    for (const auto& c : cases) {
        // The old entry shows that the result replaces the caller's list and is not appended to
        // it.
        Parts p{"old"};
        EXPECT_TRUE(ediv().StripString(c.in, c.sep, p));
        EXPECT_EQ(p, c.out) << c.in;
    }
}

// Unlike StripString this keeps the blanks around parts and adds no empty part for a closing
// separator. Blank text returns false but still leaves one empty part in the list.
TEST_F(TextHelpers, FastStripString) {
    struct Case { const char* in; const char* sep; bool ok; Parts out; } cases[] = {
        {"a//b/", "/", true, {"a", "b"}},
        {"a b", "/", true, {"a b"}},
        {"   ", "/", false, {""}},
        {"//", "/", true, {""}},
        {"a::b", "::", true, {"a", "b"}},
        {" a / b", "/", true, {" a ", " b"}},
        {"abc", "", true, {"abc"}},
    };
    for (const auto& c : cases) {
        Parts p{"old", "x"};
        EXPECT_EQ(ediv().FastStripString(c.in, c.sep, p), c.ok) << c.in;
        EXPECT_EQ(p, c.out) << c.in;
    }
}

TEST_F(TextHelpers, ESelChave) {
    const std::string list = "0:Não definida;1:Medorix;2:Tascadel;3:WCWebService;";
    EXPECT_EQ(ediv().eselChave("2", list), "Tascadel");
    EXPECT_EQ(ediv().eselChave("9", list), "");
    EXPECT_EQ(ediv().eselChave("b", "a:1;B:2:3;"), "2:3") << "case-insensitive key, value keeps later colons";
    EXPECT_EQ(ediv().eselChave("c", "a:1;c:2"), "") << "a last pair without its ; is never found";
    // An item without a colon has an empty key, and its whole text is the value.
    EXPECT_EQ(ediv().eselChave("", "x;"), "x");
    EXPECT_EQ(ediv().eselChave("a", ""), "");
}

TEST_F(TextHelpers, SmallHelpers) {
    EXPECT_EQ(ediv().CheckFileName("FT 2023:1?.pdf"), "FT 2023 1 .pdf");
    EXPECT_EQ(ediv().CheckFileName("a\\b/c*d\"e<f>g|h"), "a b c d e f g h");
    // Null alone is replaced; an empty string and an unset Variant come back as they are.
    EXPECT_EQ(ediv().IsNulo(Variant(Null), Variant("x")), Variant("x"));
    EXPECT_EQ(ediv().IsNulo(Variant(""), Variant("x")), Variant(""));
    EXPECT_EQ(ediv().IsNulo(Variant(), Variant("x")), Variant());
    // Carriage return and line feed each become a blank, hence two between a and b, and the ends
    // are trimmed.
    EXPECT_EQ(ediv().StripVBCRLFString(" a\r\nb\n "), "a  b");
}

// Direction 1 sorts upwards and 0 downwards. Numbers of different types are compared by value and
// keep their type.
TEST_F(TextHelpers, Sorting) {
    VariantArray a{Variant(3), Variant(1), Variant(2)};
    ediv().SortArray(a, 1);
    EXPECT_EQ(a, (VariantArray{Variant(1), Variant(2), Variant(3)}));
    ediv().SortArray(a, 0);
    EXPECT_EQ(a, (VariantArray{Variant(3), Variant(2), Variant(1)}));
    VariantArray n{Variant(10), Variant(9.5), Variant(std::int16_t{-1})};
    ediv().SortArray(n, 1);
    EXPECT_EQ(n, (VariantArray{Variant(std::int16_t{-1}), Variant(9.5), Variant(10)}));
    std::vector<std::string> s{"b", "B", "a", "á"};
    ediv().SortStringArray(s, 1);
    // The order goes by character code, not by Portuguese rules: capitals come before small
    // letters and á after b.
    EXPECT_EQ(s, (std::vector<std::string>{"B", "a", "b", "á"}));
}

// Slot 0 stays empty and the arguments start at 1, so the list has one entry more than argc. Empty
// text still counts as one argument.
TEST_F(TextHelpers, GetArg) {
    Parts argv;
    std::int16_t argc = 0;
    ediv().GetArg("one two three", argv, argc);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(argv, (Parts{"", "one", "two", "three"}));
    ediv().GetArg("word", argv, argc);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(argv, (Parts{"", "word"}));
    ediv().GetArg("", argv, argc);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(argv, (Parts{"", ""}));
    ediv().GetArg("a  b", argv, argc);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(argv, (Parts{"", "a", " b", ""}));
}

// The search ignores case, also for accented letters. An empty search text changes nothing, and
// blank input becomes empty.
TEST_F(TextHelpers, SubstituiTexto) {
    EXPECT_EQ(SubstituiTexto("Select Nome FROM cli where NOME='x'", "nome", "N"), "Select N FROM cli where N='x'");
    EXPECT_EQ(SubstituiTexto("   ", "a", "b"), "");
    EXPECT_EQ(SubstituiTexto("Ação AÇÃO", "ação", "x"), "x x");
    EXPECT_EQ(SubstituiTexto("abc", "", "x"), "abc");
}

TEST_F(TextHelpers, QualificaCamposSQL) {
    // Names after a dot are collected and given the new prefix. The scan stops at BY, so the
    // second A.Codigo is not reached.
    EXPECT_EQ(QualificaCamposSQL("T", "A.Codigo = B.Cliente AND C.Tipo=1 ORDER BY A.Codigo"), "T.Codigo,T.Cliente,T.Tipo");
    EXPECT_EQ(QualificaCamposSQL("T", "A.X = B.Y"), "T.X") << "a reference at the very end is dropped";
    EXPECT_EQ(QualificaCamposSQL("T", "A.X = B.Baby"), "T.X") << "the letters by end the scan";
    // In a name with several dots the last part counts, so dbo.S.Y gives Y.
    EXPECT_EQ(QualificaCamposSQL("T", "A.X=dbo.S.Y ,"), "T.X,T.Y");
    EXPECT_EQ(QualificaCamposSQL("T", "f(A.)"), "T.");
    EXPECT_EQ(QualificaCamposSQL("", "A.X = 1"), "");
    EXPECT_EQ(QualificaCamposSQL("T", "X = 1"), "");
}

TEST_F(TextHelpers, RemoveAcentos) {
    EXPECT_EQ(RemoveAcentos("Ação nº/1", false), "Acao n__1");
    EXPECT_EQ(RemoveAcentos("Ação nº/1", true), "Acao nº/1");
    const std::string symbols = "!\"#$%&()*+,-./:;<=>?@[\\]^`{|}~£§¨ª«´º»€";
    // The length counts characters, not bytes, and each of the 39 symbols must become exactly one
    // underscore.
    EXPECT_EQ(text::length(symbols), 39u);
    EXPECT_EQ(RemoveAcentos(symbols, false), std::string(39, '_'));
    EXPECT_EQ(RemoveAcentos("it's a_b 9", false), "it's a_b 9");
    EXPECT_EQ(RemoveAcentos("ÃÁÀÂÄÈÉÊËÌÍÎÏÓÒÔÕÖÙÚÛÜÑÇ", false), "AAAAAEEEEIIIIOOOOOUUUUNC");
}

TEST_F(TextHelpers, EscapaPlicas) {
    std::string t = "O'Neil d'Ávila";
    // The argument is changed in place and also returned, so the caller's own string loses its
    // apostrophes.
    EXPECT_EQ(EscapaPlicas(t), "O´Neil d´Ávila");
    EXPECT_EQ(t, "O´Neil d´Ávila");
}
