// The SQL Server functions and the text collation that the statements use,
// registered on every SQLite connection.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <new>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/backend.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::db::sqlite {

namespace {

// Next code point of UTF-8 text (invalid bytes read as themselves).
char32_t nextCp(std::string_view s, std::size_t& i) {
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

void putCp(std::string& out, char32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Case folding of ASCII and Latin-1 letters (the rule of the shared name
// comparison), accents kept.
char32_t foldCp(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
char32_t upperCp(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view textArg(sqlite3_value* v) {
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

void resultText(sqlite3_context* ctx, const std::string& s) {
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

int collate(void*, int n1, const void* a, int n2, const void* b) {
    return compareCiAs(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(n1)),
                       std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(n2)));
}

void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
    std::string s = Date::now().isoDateTime();
    if (s.size() > 10) s[10] = ' ';
    resultText(ctx, s);
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(detail::utf8Length(trimRight(textArg(argv[0])))));
}

void fnDataLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
}

void fnLeftRight(sqlite3_context* ctx, int, sqlite3_value** argv, bool left) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    sqlite3_int64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) return sqlite3_result_error(ctx, "Invalid length parameter passed to the LEFT or RIGHT function.", -1);
    std::string_view s = textArg(argv[0]);
    std::size_t len = detail::utf8Length(s);
    std::size_t k = static_cast<std::size_t>(n) > len ? len : static_cast<std::size_t>(n);
    std::string_view r = left ? s.substr(0, detail::utf8Offset(s, k)) : s.substr(detail::utf8Offset(s, len - k));
    sqlite3_result_text(ctx, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}
void fnLeft(sqlite3_context* c, int n, sqlite3_value** a) { fnLeftRight(c, n, a, true); }
void fnRight(sqlite3_context* c, int n, sqlite3_value** a) { fnLeftRight(c, n, a, false); }

// CharIndex(find, text[, start]): 1-based position under the collation, 0 when absent.
void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    std::u32string find, text;
    std::string_view fs = textArg(argv[0]);
    for (std::size_t i = 0; i < fs.size();) find.push_back(foldCp(nextCp(fs, i)));
    std::string_view ts = textArg(argv[1]);
    for (std::size_t i = 0; i < ts.size();) text.push_back(foldCp(nextCp(ts, i)));
    std::size_t start = 0;
    if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        sqlite3_int64 st = sqlite3_value_int64(argv[2]);
        start = st > 1 ? static_cast<std::size_t>(st - 1) : 0;
    }
    if (find.empty()) return sqlite3_result_int(ctx, 0);
    auto pos = text.find(find, start);
    sqlite3_result_int64(ctx, pos == std::u32string::npos ? 0 : static_cast<sqlite3_int64>(pos + 1));
}

bool numericText(std::string_view s) {
    std::size_t i = 0, n = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < n && blank(s[i])) ++i;
    while (n > i && blank(s[n - 1])) --n;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < n; ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) digits = true;
        else if (c == '.' && !point) point = true;
        else if (c == ',' && digits && !point) continue;
        else break;
    }
    if (!digits) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        bool ed = false;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ed = true; }
        if (!ed) return false;
    }
    return i == n;
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_result_int(ctx, 1);
    if (t != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
    sqlite3_result_int(ctx, numericText(textArg(argv[0])) ? 1 : 0);
}

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL) out += textArg(argv[i]);
    resultText(ctx, out);
}

void fnCase(sqlite3_context* ctx, sqlite3_value** argv, bool upper) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string_view s = textArg(argv[0]);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = nextCp(s, i);
        putCp(out, upper ? upperCp(c) : foldCp(c));
    }
    resultText(ctx, out);
}
void fnUpper(sqlite3_context* c, int, sqlite3_value** a) { fnCase(c, a, true); }
void fnLower(sqlite3_context* c, int, sqlite3_value** a) { fnCase(c, a, false); }

void fnDatePart(sqlite3_context* ctx, sqlite3_value** argv, int which) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto d = detail::dateFromStoreText(textArg(argv[0]));
    if (!d) return sqlite3_result_error(ctx, "Conversion failed when converting date and/or time from character string.", -1);
    sqlite3_result_int(ctx, which == 0 ? d->year() : which == 1 ? d->month() : d->day());
}
void fnYear(sqlite3_context* c, int, sqlite3_value** a) { fnDatePart(c, a, 0); }
void fnMonth(sqlite3_context* c, int, sqlite3_value** a) { fnDatePart(c, a, 1); }
void fnDay(sqlite3_context* c, int, sqlite3_value** a) { fnDatePart(c, a, 2); }

void fnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    sqlite3_int64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) return sqlite3_result_null(ctx);
    std::string_view s = textArg(argv[0]);
    if (static_cast<double>(s.size()) * static_cast<double>(n) > 1e8)
        return sqlite3_result_error(ctx, "Replicate: result too long", -1);
    std::string out;
    for (sqlite3_int64 i = 0; i < n; ++i) out += s;
    resultText(ctx, out);
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_int64 n = sqlite3_value_int64(argv[0]);
    if (n < 0) return sqlite3_result_null(ctx);
    if (n > 100000000) return sqlite3_result_error(ctx, "Space: result too long", -1);
    resultText(ctx, std::string(static_cast<std::size_t>(n), ' '));
}

// A LIKE pattern made ready once (folded, cut into steps, the steps into
// segments between '%'s) for every row a statement matches it against.
// Every step but '%' takes exactly one character of the text, so a text
// matches when the first segment fits at its start, the last at its end, and
// each segment between them, in order, where it first fits after the one
// before (a later place never leaves more room): no '%' is ever tried twice.
// A segment of plain characters is looked for with its table of
// Knuth-Morris-Pratt (each character of the text read once); one with '_' or
// [sets] is tried at each place. A text of T characters thus costs O(P + T)
// for a pattern of plain characters and '%'s, at most about P·T otherwise,
// and nothing beyond its folding when it is shorter than the characters the
// pattern needs.
struct LikeStep {
    enum Kind : std::uint8_t { Any, One, Char, Set };
    Kind kind = Char;
    bool negate = false;      // [^...]
    char32_t c = 0;           // Char
    std::uint32_t first = 0;  // Set: its ranges in LikePattern::ranges
    std::uint32_t count = 0;
};

struct LikePattern {
    std::size_t bytes = 0; // of the pattern as given
    int escape = -1;       // as given
    std::vector<LikeStep> steps;
    std::vector<std::pair<char32_t, char32_t>> ranges; // of every set, each set's sorted and merged
    std::size_t least = 0; // characters a matching text has at least (every step but '%' takes one)
    // The runs of steps between '%'s: the first (before any '%'), those
    // between, the last (after the last '%'); one alone when there is no '%'.
    struct Segment {
        std::uint32_t first = 0, count = 0; // in steps
        bool plain = true;                  // characters only
        std::vector<char32_t> chars;        // plain: the characters
        std::vector<std::uint32_t> border;  // plain: the longest proper border of each prefix
    };
    std::vector<Segment> segments;
    // The folded text of the row being matched, kept for the next row (a
    // statement runs on one thread at a time).
    std::u32string row;
};

LikePattern prepareLike(std::string_view pattern, int escape) {
    LikePattern lp;
    lp.bytes = pattern.size();
    lp.escape = escape;
    std::u32string p;
    p.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size();) p.push_back(foldCp(nextCp(pattern, i)));
    const char32_t esc = escape < 0 ? static_cast<char32_t>(0xFFFFFFFF) : foldCp(static_cast<char32_t>(escape));
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n;) {
        const char32_t c = p[i];
        LikeStep step;
        if (c == esc && i + 1 < n) {
            step.c = p[i + 1];
            i += 2;
        } else if (c == U'%') {
            while (i < n && p[i] == U'%') ++i;
            if (lp.steps.empty() || lp.steps.back().kind != LikeStep::Any) {
                step.kind = LikeStep::Any;
                lp.steps.push_back(step);
            }
            continue;
        } else if (c == U'_') {
            step.kind = LikeStep::One;
            ++i;
        } else if (auto close = c == U'[' ? p.find(U']', i + 1) : std::u32string::npos; close != std::u32string::npos) {
            // [abc], [a-c], [^...]: the characters between the brackets, with
            // no escape inside; ranges whose ends are out of order hold none.
            step.kind = LikeStep::Set;
            std::size_t k = i + 1;
            step.negate = k < close && p[k] == U'^';
            if (step.negate) ++k;
            std::vector<std::pair<char32_t, char32_t>> set;
            for (; k < close; ++k) {
                if (k + 2 < close && p[k + 1] == U'-') {
                    if (p[k] <= p[k + 2]) set.emplace_back(p[k], p[k + 2]);
                    k += 2;
                } else {
                    set.emplace_back(p[k], p[k]);
                }
            }
            std::sort(set.begin(), set.end());
            step.first = static_cast<std::uint32_t>(lp.ranges.size());
            for (const auto& r : set) {
                if (lp.ranges.size() > step.first && r.first <= lp.ranges.back().second + 1)
                    lp.ranges.back().second = std::max(lp.ranges.back().second, r.second);
                else
                    lp.ranges.push_back(r);
            }
            step.count = static_cast<std::uint32_t>(lp.ranges.size() - step.first);
            i = close + 1;
        } else {
            step.c = c;
            ++i;
        }
        lp.steps.push_back(step);
    }
    lp.segments.emplace_back();
    for (std::size_t k = 0; k < lp.steps.size(); ++k) {
        const LikeStep& st = lp.steps[k];
        if (st.kind == LikeStep::Any) {
            lp.segments.emplace_back();
            lp.segments.back().first = static_cast<std::uint32_t>(k + 1);
            continue;
        }
        auto& seg = lp.segments.back();
        ++seg.count;
        ++lp.least;
        if (st.kind != LikeStep::Char) seg.plain = false;
        else seg.chars.push_back(st.c);
    }
    for (auto& seg : lp.segments) {
        if (!seg.plain) {
            seg.chars.clear();
            continue;
        }
        seg.border.assign(seg.chars.size(), 0);
        for (std::size_t i = 1, b = 0; i < seg.chars.size(); ++i) {
            while (b > 0 && seg.chars[i] != seg.chars[b]) b = seg.border[b - 1];
            if (seg.chars[i] == seg.chars[b]) ++b;
            seg.border[i] = static_cast<std::uint32_t>(b);
        }
    }
    return lp;
}

bool stepTakes(const LikePattern& lp, const LikeStep& s, char32_t t) {
    switch (s.kind) {
    case LikeStep::Char: return s.c == t;
    case LikeStep::One: return true;
    case LikeStep::Set: {
        const auto* begin = lp.ranges.data() + s.first;
        const auto* end = begin + s.count;
        // The last range that starts at or before t.
        const auto* at = std::upper_bound(begin, end, t, [](char32_t v, const auto& r) { return v < r.first; });
        const bool hit = at != begin && t <= (at - 1)->second;
        return hit != s.negate;
    }
    case LikeStep::Any: break;
    }
    return false;
}

// Whether the segment's steps take the text's characters from `at` on.
bool segmentAt(const LikePattern& lp, const LikePattern::Segment& seg, const std::u32string& t, std::size_t at) {
    for (std::uint32_t k = 0; k < seg.count; ++k)
        if (!stepTakes(lp, lp.steps[seg.first + k], t[at + k])) return false;
    return true;
}

// Where the segment first fits wholly within t[from, end), or npos.
std::size_t findSegment(const LikePattern& lp, const LikePattern::Segment& seg, const std::u32string& t,
                        std::size_t from, std::size_t end) {
    const std::size_t m = seg.count;
    if (end < from || end - from < m) return std::u32string::npos;
    if (seg.plain) {
        for (std::size_t i = from, b = 0; i < end; ++i) {
            while (b > 0 && t[i] != seg.chars[b]) b = seg.border[b - 1];
            if (t[i] == seg.chars[b] && ++b == m) return i + 1 - m;
        }
        return std::u32string::npos;
    }
    for (std::size_t at = from; at + m <= end; ++at)
        if (segmentAt(lp, seg, t, at)) return at;
    return std::u32string::npos;
}

bool matchLike(const LikePattern& lp, const std::u32string& t) {
    const std::size_t n = t.size();
    if (n < lp.least) return false;
    const auto& segs = lp.segments;
    const auto& head = segs.front();
    if (segs.size() == 1) return n == head.count && segmentAt(lp, head, t, 0);
    const auto& tail = segs.back();
    // (n holds both: `least` counts every segment's steps.)
    if (!segmentAt(lp, head, t, 0) || !segmentAt(lp, tail, t, n - tail.count)) return false;
    std::size_t at = head.count;
    const std::size_t end = n - tail.count;
    for (std::size_t k = 1; k + 1 < segs.size(); ++k) {
        const std::size_t found = findSegment(lp, segs[k], t, at, end);
        if (found == std::u32string::npos) return false;
        at = found + segs[k].count;
    }
    return true;
}

// The text folded as the pattern is (once per row), into `out`.
const std::u32string& foldText(std::string_view text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) out.push_back(foldCp(nextCp(text, i)));
    return out;
}

void freeLikePattern(void* p) { delete static_cast<LikePattern*>(p); }

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // like(pattern, text[, escape]) as SQLite calls it for "text Like pattern".
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    int esc = -1;
    if (argc == 3) {
        std::string_view e = textArg(argv[2]);
        std::size_t i = 0;
        if (!e.empty()) esc = static_cast<int>(nextCp(e, i));
    }
    const std::string_view pattern = textArg(argv[0]);
    try {
        // The pattern of a statement (a literal or a bound value) is
        // prepared at its first row and kept with the statement for the
        // others (SQLite keeps it while the argument stays the same).
        auto* lp = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!lp || lp->escape != esc || lp->bytes != pattern.size()) {
            auto made = std::make_unique<LikePattern>(prepareLike(pattern, esc));
            sqlite3_set_auxdata(ctx, 0, made.release(), freeLikePattern);
            // SQLite may have let it go at once (out of memory): then it
            // serves this row alone.
            lp = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
            if (!lp) {
                LikePattern once = prepareLike(pattern, esc);
                return sqlite3_result_int(ctx, matchLike(once, foldText(textArg(argv[1]), once.row)) ? 1 : 0);
            }
        }
        sqlite3_result_int(ctx, matchLike(*lp, foldText(textArg(argv[1]), lp->row)) ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// Sum(x) in exact decimals. SQLite adds REAL values as binary doubles, so a
// sum of amounts such as 0.10 + 0.20 comes out as 0.30000000000000004 and a
// column of part payments never sums to what SQL Server's money columns give.
// Here each value is taken as the decimal it was stored as (the shortest
// decimal text that reads back as the same double) and added exactly in
// units of 10^-9 (amounts keep 4 decimals); the total goes back as the double
// nearest to the exact decimal. Values with more decimals than that, or too
// large for it, are added as doubles beside the exact part. All-integer input
// gives an integer as the built-in Sum does, no rows give Null.
constexpr int kSumScale = 9;
constexpr __int128 kSumLimit = static_cast<__int128>(1000000000000000000LL) * 1000000000000000000LL; // 10^36

// SQLite hands out the aggregate's memory aligned to 8 bytes only, so the
// 128-bit exact part is kept as bytes and copied in and out.
struct ExactSum {
    unsigned char exactBytes[sizeof(__int128)]; // units of 10^-kSumScale
    double inexact = 0;      // values the exact part cannot hold
    sqlite3_int64 rows = 0;  // non-null values
    sqlite3_int64 reals = 0; // values that were not integers
    sqlite3_int64 loose = 0; // values in `inexact`
    bool overflow = false;   // the exact part left its range

    __int128 exact() const {
        __int128 v;
        std::memcpy(&v, exactBytes, sizeof v);
        return v;
    }
    void setExact(__int128 v) { std::memcpy(exactBytes, &v, sizeof v); }
};

// The value as a whole number of 10^-kSumScale, when it is one.
bool scaledOf(double v, __int128& out) {
    if (!std::isfinite(v)) return false;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    if (res.ec != std::errc()) return false;
    const char* p = buf;
    const char* end = res.ptr;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    __int128 mantissa = 0;
    int digits = 0, exponent = 0;
    bool point = false;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        if (++digits > 20) return false;
        mantissa = mantissa * 10 + (*p - '0');
        if (point) --exponent;
    }
    if (p < end) {
        int e = 0;
        auto r = std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, e);
        if (r.ec != std::errc()) return false;
        exponent += e;
    }
    exponent += kSumScale;
    if (exponent < 0) return false; // more decimals than the scale keeps
    for (; exponent > 0; --exponent) {
        mantissa *= 10;
        if (mantissa > kSumLimit) return false;
    }
    out = negative ? -mantissa : mantissa;
    return true;
}

void sumAdd(sqlite3_context* ctx, sqlite3_value* value, int sign) {
    const int type = sqlite3_value_numeric_type(value);
    if (type == SQLITE_NULL) return;
    auto* s = static_cast<ExactSum*>(sqlite3_aggregate_context(ctx, sizeof(ExactSum)));
    if (!s) return sqlite3_result_error_nomem(ctx);
    s->rows += sign;
    __int128 scaled = 0;
    bool exact;
    if (type == SQLITE_INTEGER) {
        __int128 units = static_cast<__int128>(sqlite3_value_int64(value));
        for (int k = 0; k < kSumScale; ++k) units *= 10;
        scaled = units;
        exact = true;
    } else {
        s->reals += sign;
        exact = scaledOf(sqlite3_value_double(value), scaled);
    }
    if (exact) {
        const __int128 total = s->exact() + sign * scaled;
        s->setExact(total);
        if (total > kSumLimit || total < -kSumLimit) s->overflow = true;
    } else {
        s->inexact += sign * sqlite3_value_double(value);
        s->loose += sign;
    }
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { sumAdd(ctx, argv[0], 1); }
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { sumAdd(ctx, argv[0], -1); }

// The exact part as decimal text, then as the nearest double.
double exactToDouble(__int128 v) {
    const bool negative = v < 0;
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u != 0);
    if (digits.size() <= static_cast<std::size_t>(kSumScale))
        digits.insert(0, static_cast<std::size_t>(kSumScale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - kSumScale, 1, '.');
    if (negative) digits.insert(digits.begin(), '-');
    return std::strtod(digits.c_str(), nullptr);
}

void sumResult(sqlite3_context* ctx, bool final) {
    auto* s = static_cast<ExactSum*>(sqlite3_aggregate_context(ctx, final ? 0 : sizeof(ExactSum)));
    if (!s || s->rows <= 0) return sqlite3_result_null(ctx);
    if (s->overflow) return sqlite3_result_error(ctx, "Arithmetic overflow error converting expression to data type money.", -1);
    if (s->reals <= 0 && s->loose <= 0) {
        __int128 whole = s->exact();
        for (int k = 0; k < kSumScale; ++k) whole /= 10;
        if (whole > INT64_MAX || whole < INT64_MIN) return sqlite3_result_error(ctx, "integer overflow", -1);
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole));
    }
    const double exact = exactToDouble(s->exact());
    sqlite3_result_double(ctx, s->loose > 0 ? exact + s->inexact : exact);
}

void sumFinal(sqlite3_context* ctx) { sumResult(ctx, true); }
void sumValue(sqlite3_context* ctx) { sumResult(ctx, false); }

} // namespace

int compareCiAs(std::string_view a, std::string_view b) noexcept {
    a = trimRight(a);
    b = trimRight(b);
    // Every index search on a text column compares here: equal texts end at
    // once, and while both sides are ASCII a byte is its own code point.
    if (a == b) return 0;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        char32_t x, y;
        if ((ca | cb) < 0x80) {
            x = ca >= 'A' && ca <= 'Z' ? ca + 32u : ca;
            y = cb >= 'A' && cb <= 'Z' ? cb + 32u : cb;
            ++i;
            ++j;
        } else {
            x = foldCp(nextCp(a, i));
            y = foldCp(nextCp(b, j));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool like(std::string_view pattern, std::string_view text, int escape) {
    LikePattern lp = prepareLike(pattern, escape);
    return matchLike(lp, foldText(text, lp.row));
}

void registerFunctions(sqlite3* db) {
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const Fn fns[] = {
        {"getdate", 0, fnGetDate, false},   {"len", 1, fnLen, true},
        {"datalength", 1, fnDataLength, true}, {"wcv_left", 2, fnLeft, true},
        {"wcv_right", 2, fnRight, true},    {"charindex", 2, fnCharIndex, true},
        {"charindex", 3, fnCharIndex, true}, {"isnumeric", 1, fnIsNumeric, true},
        {"concat", -1, fnConcat, true},     {"upper", 1, fnUpper, true},
        {"lower", 1, fnLower, true},        {"year", 1, fnYear, true},
        {"month", 1, fnMonth, true},        {"day", 1, fnDay, true},
        {"replicate", 2, fnReplicate, true}, {"space", 1, fnSpace, true},
        {"like", 2, fnLike, true},          {"like", 3, fnLike, true},
    };
    for (const auto& f : fns)
        sqlite3_create_function_v2(db, f.name, f.args,
                                   SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0), nullptr, f.fn, nullptr,
                                   nullptr, nullptr);
    // Replaces the built-in Sum (application functions take precedence),
    // usable as a window function as well.
    sqlite3_create_window_function(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sumStep, sumFinal,
                                   sumValue, sumInverse, nullptr);
    sqlite3_create_collation_v2(db, "CI_AS", SQLITE_UTF8, nullptr, collate, nullptr);
}

} // namespace wcv::db::sqlite
