// LIKE on the embedded database: the matcher that prepares its pattern once
// and matches in one pass gives, for every pattern, text and escape, the
// answer of the plain recursive matcher (kept here as the reference: it
// tries every split at every '%', which costs exponential time on patterns
// such as "%a%a%a%b" but states the rules plainly). Checked directly, and
// through statements whose pattern is a bound value (prepared once for all
// rows) or a column (prepared for each row).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "db_fixture.hpp"

namespace wcv::db {
namespace {

using testing::TempFolder;

// ---- The reference: the rules of the shared name comparison, tried plainly.

char32_t refNextCp(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    for (int k = 0; k < extra && i < s.size(); ++k) {
        unsigned char d = static_cast<unsigned char>(s[i]);
        if ((d & 0xC0) != 0x80) break;
        cp = (cp << 6) | (d & 0x3F);
        ++i;
    }
    return cp;
}

char32_t refFold(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

bool refAt(const std::u32string& p, std::size_t pi, const std::u32string& t, std::size_t ti, char32_t esc) {
    while (pi < p.size()) {
        char32_t c = p[pi];
        if (c == esc && pi + 1 < p.size()) {
            if (ti >= t.size() || t[ti] != p[pi + 1]) return false;
            pi += 2;
            ++ti;
            continue;
        }
        if (c == U'%') {
            while (pi < p.size() && p[pi] == U'%') ++pi;
            if (pi == p.size()) return true;
            for (std::size_t k = ti; k <= t.size(); ++k)
                if (refAt(p, pi, t, k, esc)) return true;
            return false;
        }
        if (ti >= t.size()) return false;
        if (c == U'_') {
            ++pi;
            ++ti;
            continue;
        }
        if (c == U'[') {
            auto close = p.find(U']', pi + 1);
            if (close != std::u32string::npos) {
                std::size_t k = pi + 1;
                bool negate = k < close && p[k] == U'^';
                if (negate) ++k;
                bool hit = false;
                for (; k < close; ++k) {
                    if (k + 2 < close && p[k + 1] == U'-') {
                        if (t[ti] >= p[k] && t[ti] <= p[k + 2]) hit = true;
                        k += 2;
                    } else if (t[ti] == p[k]) {
                        hit = true;
                    }
                }
                if (hit == negate) return false;
                pi = close + 1;
                ++ti;
                continue;
            }
        }
        if (t[ti] != c) return false;
        ++pi;
        ++ti;
    }
    return ti == t.size();
}

bool refLike(std::string_view pattern, std::string_view text, int escape) {
    std::u32string p, t;
    for (std::size_t i = 0; i < pattern.size();) p.push_back(refFold(refNextCp(pattern, i)));
    for (std::size_t i = 0; i < text.size();) t.push_back(refFold(refNextCp(text, i)));
    char32_t esc = escape < 0 ? static_cast<char32_t>(0xFFFFFFFF) : refFold(static_cast<char32_t>(escape));
    return refAt(p, 0, t, 0, esc);
}

// ---- Cases.

const std::vector<std::string>& awkwardPatterns() {
    static const std::vector<std::string> v = {
        "", "%", "%%", "%%%", "_", "__", "a", "A", "á", "Á", "É%", "%é", "a%", "%a", "%a%", "a%b", "ab%ab",
        "%a%a%b", "%_", "_%", "_%_", "%_%", "a_c", "a__", "% %", "a ", " a",
        // sets: ranges, negation, empty, unclosed, reversed, a dash at an end
        "[a-c]%", "[^a-c]%", "[]", "[]]", "[^]", "[^]a", "[", "[a", "a]", "[c-a]", "[a-]", "[-a]", "[^^]", "[^-]",
        "[%]%", "%[%]%", "[_]", "[[]", "[a-cx-z]", "[zyxa-c]_", "[é-í]%", "[É]", "[A-Z]", "[a-a]", "[a-b-c]",
        "[\\]]", "%[^a]%", "%[", "[%",
        // the escape (backslash below), also at the end and before itself
        "\\%", "%\\%%", "\\_", "a\\", "\\", "\\\\", "%\\\\%", "\\[a]", "[\\%]", "%\\a%",
        // stray multi-byte and invalid bytes
        "\xC3", "%\xC3%", "\xFF_", "%\xE2\x82\xAC%",
    };
    return v;
}

const std::vector<std::string>& awkwardTexts() {
    static const std::vector<std::string> v = {
        "", "a", "A", "b", "ab", "abc", "aXc", "ab%c", "a_c", "aab", "ba", "a b", "a ", " a", "%", "_", "[", "]",
        "-", "^", "\\", "\\%", "á", "Á", "é", "É", "í", "ÿ", "x", "z", "abab", "ababab", "aaab", "aaaa", "é%",
        "\xC3", "\xFF", "\xE2\x82\xAC", "a\xE2\x82\xAC" "b", "[a]", std::string(30, 'a'), std::string(30, 'a') + "b",
    };
    return v;
}

const int kEscapes[] = {-1, '\\', '%', '_', '[', ']', 'a', 'A', 0xE9 /* é */};

std::string randomText(std::mt19937& rng, const std::vector<std::string>& alphabet, std::size_t maxLength) {
    std::string s;
    const std::size_t n = rng() % (maxLength + 1);
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
}

TEST(Like, EveryPatternGivesTheAnswerOfThePlainMatcher) {
    for (const auto& p : awkwardPatterns())
        for (const auto& t : awkwardTexts())
            for (int esc : kEscapes)
                ASSERT_EQ(sqlite::like(p, t, esc), refLike(p, t, esc))
                    << "pattern \"" << p << "\" text \"" << t << "\" escape " << esc;
    // Generated: every character that means something to a pattern, letters
    // of both cases and beyond ASCII, short enough for the reference.
    std::mt19937 rng(67);
    const std::vector<std::string> patternChars = {"a", "b", "A", "%", "%", "_", "[", "]", "^", "-", "\\", "é", "É"};
    const std::vector<std::string> textChars = {"a", "b", "A", "B", "%", "_", "[", "]", "^", "-", "\\", "é", "É"};
    for (int round = 0; round < 60000; ++round) {
        const std::string p = randomText(rng, patternChars, 9);
        const std::string t = randomText(rng, textChars, 9);
        const int esc = kEscapes[rng() % std::size(kEscapes)];
        ASSERT_EQ(sqlite::like(p, t, esc), refLike(p, t, esc))
            << "pattern \"" << p << "\" text \"" << t << "\" escape " << esc;
    }
}

// Patterns that make the plain matcher try every split: the answers, which
// the reference could only give after minutes.
TEST(Like, PatternsThatBacktrackAnswerAsTheRulesSay) {
    const std::string fifty(50, 'a');
    std::string tenPairs;
    for (int i = 0; i < 10; ++i) tenPairs += "%a";
    std::string underscores;
    for (int i = 0; i < 10; ++i) underscores += "%_";
    const std::string name = "Sociedade de Revenda de Materiais de Construcao";
    const std::string longText(100000, 'x');
    struct Case {
        std::string pattern, text;
        bool match;
    };
    const Case cases[] = {
        {"%a%a%a%a%a%a%a%a%b", fifty, false},
        {"%a%a%a%a%a%a%a%a%b", fifty + "b", true},
        {"%a%a%a%a%a%a%a%a%b", "b" + fifty, false},
        {tenPairs + "b", fifty, false},
        {tenPairs, fifty, true},
        {tenPairs + "%", std::string(9, 'a'), false},
        {underscores + "%z", name, false},
        {underscores + "%o", name, true},
        {"%" + longText + "%", "x", false},
        {"%" + longText + "%", "y" + longText + "y", true},
        {"%" + longText + "y%", longText + longText, false},
        {std::string(100000, '%') + "a", "ba", true},
        {std::string(50000, '_'), std::string(50000, 'q'), true},
        {std::string(50000, '_'), std::string(49999, 'q'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqlite::like(c.pattern, c.text), c.match)
            << c.pattern.substr(0, 40) << " against " << c.text.substr(0, 40);
}

// Through statements: a bound pattern (prepared at the first row, kept for
// the others), one escape per statement, and a pattern from a column (a new
// one at each row). Every row's answer is the reference's.
TEST(Like, StatementsMatchEveryRowAsThePlainMatcher) {
    TempFolder folder;
    sqlite::createEmptyDatabase((folder.path / "Demo.sqlite").string());
    Connection conn;
    conn.open(folder.server(), "user", "secret", "Demo");
    conn.execute("Create Table Txt (Id integer primary key, Nome ntext)");
    conn.execute("Create Table Pat (Id integer primary key, P ntext)");
    std::vector<std::string> texts = awkwardTexts();
    std::mt19937 rng(4);
    const std::vector<std::string> chars = {"a", "b", "A", "%", "_", "[", "]", "\\", "é", "É"};
    for (int i = 0; i < 150; ++i) texts.push_back(randomText(rng, chars, 8));
    for (std::size_t i = 0; i < texts.size(); ++i)
        conn.execute("Insert Into Txt (Id, Nome) Values (?, ?)", {static_cast<std::int32_t>(i), texts[i]});
    std::vector<std::string> patterns = awkwardPatterns();
    for (int i = 0; i < 150; ++i) patterns.push_back(randomText(rng, chars, 7));

    auto matching = [&](const std::string& sql, const Params& params) {
        std::set<std::int32_t> ids;
        for (auto rs = conn.openRecordset(sql, params); !rs.eof(); rs.moveNext()) ids.insert(rs.value(0).toInt32());
        return ids;
    };
    for (const auto& p : patterns) {
        std::set<std::int32_t> expected, expectedEsc;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (refLike(p, texts[i], -1)) expected.insert(static_cast<std::int32_t>(i));
            if (refLike(p, texts[i], '\\')) expectedEsc.insert(static_cast<std::int32_t>(i));
        }
        EXPECT_EQ(matching("Select Id From Txt Where Nome Like ?", {p}), expected) << "pattern \"" << p << "\"";
        EXPECT_EQ(matching("Select Id From Txt Where Nome Like ? Escape '\\'", {p}), expectedEsc)
            << "pattern \"" << p << "\" with an escape";
    }
    // Patterns from a column: each row brings its own.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        conn.execute("Insert Into Pat (Id, P) Values (?, ?)", {static_cast<std::int32_t>(i), patterns[i]});
    std::int64_t expectedPairs = 0;
    for (const auto& p : patterns)
        for (const auto& t : texts) expectedPairs += refLike(p, t, -1) ? 1 : 0;
    auto rs = conn.openRecordset("Select Count(*) From Pat, Txt Where Txt.Nome Like Pat.P");
    EXPECT_EQ(static_cast<std::int64_t>(rs.value(0).toDouble()), expectedPairs);
}

} // namespace
} // namespace wcv::db
