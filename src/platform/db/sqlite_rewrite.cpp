// T-SQL to SQLite rewriting of the few constructs that the one-text statement
// convention allows and SQLite does not read as they stand.
#include <cctype>
#include <map>
#include <vector>

#include "platform/db/sqlite_backend.hpp"

namespace wcv::db::sqlite {

namespace {

enum class Kind { Word, Literal, Name, Comment, Space, Punct, Marker, Number };

struct Token {
    Kind kind;
    std::string text;
};

bool wordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        std::size_t start = i;
        if (c == '\'') {
            ++i;
            while (i < n) {
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Kind::Literal, std::string(s.substr(start, i - start))});
        } else if (c == '[') {
            while (i < n && s[i] != ']') ++i;
            if (i < n) ++i;
            out.push_back({Kind::Name, std::string(s.substr(start, i - start))});
        } else if (c == '"') {
            ++i;
            while (i < n) {
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Kind::Name, std::string(s.substr(start, i - start))});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            out.push_back({Kind::Comment, std::string(s.substr(start, i - start))});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            auto end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            out.push_back({Kind::Comment, std::string(s.substr(start, i - start))});
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Kind::Space, std::string(s.substr(start, i - start))});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            out.push_back({Kind::Number, std::string(s.substr(start, i - start))});
        } else if (c == '?') {
            ++i;
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Kind::Marker, std::string(s.substr(start, i - start))});
        } else if (wordChar(c)) {
            while (i < n && wordChar(s[i])) ++i;
            out.push_back({Kind::Word, std::string(s.substr(start, i - start))});
        } else {
            ++i;
            out.push_back({Kind::Punct, std::string(1, c)});
        }
    }
    return out;
}

bool is(const Token& t, std::string_view word) {
    if (t.kind != Kind::Word || t.text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != word[i]) return false;
    return true;
}

bool isPunct(const Token& t, char c) { return t.kind == Kind::Punct && t.text[0] == c; }

bool isHint(const Token& t) {
    static const char* hints[] = {"NOLOCK",   "READUNCOMMITTED", "UPDLOCK",        "ROWLOCK",      "HOLDLOCK",
                                  "READPAST", "PAGLOCK",         "TABLOCK",        "TABLOCKX",     "XLOCK",
                                  "NOWAIT",   "READCOMMITTED",   "REPEATABLEREAD", "SERIALIZABLE"};
    for (auto h : hints)
        if (is(t, h)) return true;
    return false;
}

} // namespace

std::string rewrite(std::string_view sql) {
    std::vector<Token> t = tokenize(sql);
    const std::size_t n = t.size();
    auto next = [&](std::size_t i) {
        ++i;
        while (i < n && (t[i].kind == Kind::Space || t[i].kind == Kind::Comment)) ++i;
        return i;
    };
    // "Set Language <name>": the session's language of SQL Server (month and
    // day names, date parsing). The embedded database has none to set: a
    // statement that does nothing.
    {
        const std::size_t a = next(static_cast<std::size_t>(-1)), b = a < n ? next(a) : n, c = b < n ? next(b) : n;
        if (c < n && is(t[a], "SET") && is(t[b], "LANGUAGE") &&
            (t[c].kind == Kind::Word || t[c].kind == Kind::Name || t[c].kind == Kind::Literal)) {
            std::size_t d = next(c);
            while (d < n && isPunct(t[d], ';')) d = next(d);
            if (d >= n) return "Select Null Where 0";
        }
    }
    auto prev = [&](std::size_t i) -> std::size_t {
        while (i > 0) {
            --i;
            if (t[i].kind != Kind::Space && t[i].kind != Kind::Comment) return i;
        }
        return n;
    };
    std::vector<bool> drop(n, false);
    std::map<std::size_t, std::string> before; // text inserted before token i (i == n: at the end)
    std::map<int, std::string> pendingLimit;   // paren depth -> limit text
    bool numberMarkers = false;
    int depth = 0;
    std::vector<std::string> numbered(n);
    {
        int k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (t[i].kind == Kind::Marker && t[i].text == "?") {
                numbered[i].assign(1, '?');
                numbered[i].append(std::to_string(++k));
            } else {
                numbered[i] = t[i].text;
            }
        }
    }

    auto closeLimit = [&](int d, std::size_t at) {
        auto it = pendingLimit.find(d);
        if (it == pendingLimit.end()) return;
        before[at] += " Limit " + it->second;
        pendingLimit.erase(it);
    };

    for (std::size_t i = 0; i < n; ++i) {
        if (drop[i]) continue;
        Token& tk = t[i];
        if (isPunct(tk, '(')) { ++depth; continue; }
        if (isPunct(tk, ')')) {
            closeLimit(depth, i);
            --depth;
            continue;
        }
        if (isPunct(tk, ';')) { closeLimit(depth, i); continue; }
        if (tk.kind == Kind::Word && (tk.text == "N" || tk.text == "n") && i + 1 < n && t[i + 1].kind == Kind::Literal) {
            drop[i] = true;
            continue;
        }
        if (tk.kind != Kind::Word) continue;

        if (is(tk, "@@IDENTITY") || is(tk, "SCOPE_IDENTITY")) {
            if (is(tk, "SCOPE_IDENTITY")) {
                std::size_t a = next(i), b = a < n ? next(a) : n;
                if (a < n && b < n && isPunct(t[a], '(') && isPunct(t[b], ')')) drop[a] = drop[b] = true;
            }
            tk.text = "last_insert_rowid()";
            continue;
        }
        // Table hints: With (NoLock[, ...]) or a bare (NoLock).
        if (is(tk, "WITH")) {
            std::size_t j = next(i);
            if (j < n && isPunct(t[j], '(')) {
                std::size_t k = next(j);
                bool hints = k < n && isHint(t[k]);
                while (hints && k < n) {
                    k = next(k);
                    if (k < n && isPunct(t[k], ')')) break;
                    if (k < n && isPunct(t[k], ',')) { k = next(k); hints = k < n && isHint(t[k]); continue; }
                    hints = false;
                }
                if (hints && k < n) {
                    for (std::size_t m = i; m <= k; ++m) drop[m] = true;
                    i = k;
                    continue;
                }
            }
            continue;
        }
        if (is(tk, "ISNULL") || is(tk, "LEFT") || is(tk, "RIGHT")) {
            std::size_t j = next(i);
            std::size_t p = prev(i);
            if (j < n && isPunct(t[j], '(') && !(p < n && isPunct(t[p], '.'))) {
                if (is(tk, "ISNULL")) tk.text = "ifnull";
                else tk.text = is(tk, "LEFT") ? "wcv_left" : "wcv_right";
            }
            continue;
        }
        if (is(tk, "SELECT")) {
            std::size_t j = next(i);
            if (j < n && (is(t[j], "DISTINCT") || is(t[j], "ALL"))) j = next(j);
            if (j < n && is(t[j], "TOP")) {
                std::size_t k = next(j);
                std::string limit;
                std::size_t last = n;
                if (k < n && (t[k].kind == Kind::Number || t[k].kind == Kind::Marker)) {
                    limit = numbered[k];
                    last = k;
                    if (t[k].kind == Kind::Marker) numberMarkers = true;
                } else if (k < n && isPunct(t[k], '(')) {
                    int d = 0;
                    std::size_t m = k;
                    for (; m < n; ++m) {
                        if (isPunct(t[m], '(')) ++d;
                        else if (isPunct(t[m], ')') && --d == 0) break;
                        if (m > k) {
                            if (t[m].kind == Kind::Marker) numberMarkers = true;
                            limit += numbered[m];
                        }
                    }
                    if (m < n) last = m;
                    limit = "(" + limit + ")";
                }
                if (last < n) {
                    for (std::size_t m = j; m <= last; ++m) drop[m] = true;
                    pendingLimit[depth] = limit;
                    // Markers in the count keep their place among the others.
                    i = last;
                    continue;
                }
            }
        }
    }

    // Markers are numbered by their place in the original text when a count
    // moved one of them to the end.
    if (numberMarkers) {
        for (std::size_t i = 0; i < n; ++i)
            if (t[i].kind == Kind::Marker) t[i].text = numbered[i];
    }
    closeLimit(depth, n);
    for (auto& [d, l] : pendingLimit) before[n] += " Limit " + l;

    std::string out;
    out.reserve(sql.size() + 16);
    for (std::size_t i = 0; i < n; ++i) {
        if (auto it = before.find(i); it != before.end()) out += it->second;
        if (!drop[i]) out += t[i].text;
    }
    if (auto it = before.find(n); it != before.end()) out += it->second;
    return out;
}

} // namespace wcv::db::sqlite
