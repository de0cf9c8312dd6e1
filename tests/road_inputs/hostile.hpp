// Hostile texts for the public document methods, and what a test needs to
// judge a call given one: a fingerprint of every table of the company
// database (a refused call must leave each one as it was) and the text an
// XML element keeps of a value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame/entry_text.hpp"
#include "platform/db/db.hpp"
#include "platform/xml/dom.hpp"
#include "util/codepage.hpp"
#include "wcorvelin/model.hpp"

namespace wcv::road_inputs {

struct Hostile {
    const char* name;
    std::string text;
};

// One megabyte of text that is not one character repeated, so that a cut or
// a reordering shows.
inline std::string megabyte() {
    std::string s;
    for (std::size_t i = 0; s.size() <= (1u << 20); ++i) s += "linha " + std::to_string(i) + " ção; ";
    // Cut in front of a whole character.
    std::size_t n = 1u << 20;
    while ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// SQL and XML metacharacters, one megabyte, and texts that are not UTF-8.
inline const std::vector<Hostile>& hostileTexts() {
    static const std::vector<Hostile> all{
        {"single quote", "O'Brien ''"},
        {"double quote", "say \"hi\""},
        {"statement end", "x'; Delete From MovProduto; --"},
        {"comments", "a -- b /* c */ d"},
        {"always true", "' Or '1'='1"},
        {"like wildcards", "100% _x_ [a-z] [^0]"},
        {"three metacharacters", "'%_"}, // short enough for the narrowest columns (a unit)
        {"xml markup", "<Obs>&amp;</Obs> & < > &#0; &lt;"},
        {"cdata end", "]]> <![CDATA[ x ]]>"},
        {"xml quotes", "'\"&apos;&quot;"},
        {"megabyte", megabyte()},
        {"lone continuation bytes", "a\x80\xBF" "b"},
        {"overlong slash", "x\xC0\xAF" "y"},
        {"overlong quote", "\xE0\x80\xA7 Or 1=1"},
        {"truncated sequence", "euro \xE2\x82"},
        {"truncated in the middle", "a\xF0\x9F\x98" "b"},
        {"surrogate", "\xED\xA0\x80"},
        {"control characters", std::string("a\x01\x1F\x7F" "b")},
        {"NUL inside", std::string("a\0b", 3)},
        // Characters the installation's code page (Windows-1252) lacks, and
        // characters only that code page has in its upper half.
        {"greek and emoji", "Cliente \xCE\xA9mega \xF0\x9F\x98\x80"},
        {"combining mark", "Jose\xCC\x81"},
        {"1252 only", "\xE2\x82\xAC \xC5\x93 \xC5\xBD \xE2\x80\x9Cx\xE2\x80\x9D"},
    };
    return all;
}

// What an XML element keeps of a value: each character XML refuses (bytes
// that are not UTF-8 included) becomes a blank.
inline std::string xmlKept(const std::string& value) {
    if (xml::acceptsText(value)) return value;
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t len = xml::characterLength(value, i);
        const std::string ch = value.substr(i, len);
        out += xml::acceptsText(ch) ? ch : " ";
        i += len;
    }
    return out;
}

// A fingerprint of each table of the database: its rows, in storage order,
// with every value's bytes.
inline std::map<std::string, std::size_t> tables(db::Connection& conn) {
    std::vector<std::string> names;
    {
        db::Recordset rs = conn.openRecordset("Select name From sqlite_master Where type = 'table' Order By name");
        for (; !rs.eof(); rs.moveNext()) names.push_back(rs.field(0).value().toString());
    }
    std::map<std::string, std::size_t> out;
    for (const std::string& t : names) {
        if (!db::isPlainName(t)) continue;
        std::string rows;
        db::Recordset rs = conn.openRecordset("Select * From " + t);
        for (; !rs.eof(); rs.moveNext()) {
            for (int i = 0; i < rs.fieldCount(); ++i) {
                const db::Field f = rs.field(i);
                if (f.isNull()) {
                    rows += "\x01N";
                } else if (db::isBinaryType(f.type())) {
                    rows += f.bytes();
                } else {
                    try {
                        rows += f.value().toString();
                    } catch (...) {
                        rows += "\x01?";
                    }
                }
                rows += '\x02';
            }
            rows += '\x03';
        }
        out[t] = std::hash<std::string>{}(rows);
    }
    return out;
}

// Expects every table as `before` held it (but those `allowed` to change),
// naming those that changed.
inline void expectUnchanged(db::Connection& conn, const std::map<std::string, std::size_t>& before,
                            const std::vector<std::string>& allowed = {}) {
    const auto after = tables(conn);
    std::string changed;
    for (const auto& [name, print] : before) {
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
        auto it = after.find(name);
        if (it == after.end() || it->second != print) changed += name + " ";
    }
    EXPECT_EQ(changed, "") << "tables changed by a refused call";
}

// What a call given a hostile text must do: refuse it (in its error triple,
// leaving every table as it was), keep it (and read it back as the check
// says), or either of the two.
enum class Expect { Refused, Stored, Either };

// One text argument of a document call, given each hostile text: `put` sets
// it in the call's arguments, `expect` says what the call must do, a refusal
// carries `refusedCode` when given, and `stored` checks a kept value against
// the text given (the call's arguments and its answer at hand).
template <class Call>
struct TextCase {
    const char* argument;
    Expect expect;
    std::optional<std::int32_t> refusedCode;
    std::function<void(Call&, const std::string&)> put;
    std::function<void(const Call&, const cInvoice&, const std::string&)> stored;
    bool storesText = true; // the call stores the text (not only looks it up or ignores it)
};

// Whether the company database can hold the text as given: every character
// in the installation's code page.
// Whether the entry-text rule takes the text: every character within the
// installation's code page and one that XML can carry.
inline bool heldByDatabase(const std::string& text) { return frame::entryTextFault({"text", text}).empty(); }

// What a call must do with a hostile text: as the case says, unless the call
// stores the text and the database cannot hold it; such a text is refused
// where it enters, with the code of that rule, and nothing is written.
inline std::pair<Expect, std::optional<std::int32_t>> expectFor(Expect expect, std::optional<std::int32_t> code,
                                                                bool storesText, const std::string& text) {
    if (!storesText || expect == Expect::Refused || heldByDatabase(text)) return {expect, code};
    return {Expect::Refused, frame::kEntryTextRefusedCode};
}

// Judges one call: `refused`, `code` and `desc` are the call's error triple;
// `before` the tables before it; `refusedCode` the code every refusal must
// carry (when not given, any code but 0); `stored` checks what the call kept.
inline void judge(db::Connection& conn, Expect expect, bool refused, std::int32_t code, const std::string& desc,
                  const std::map<std::string, std::size_t>& before, std::optional<std::int32_t> refusedCode,
                  const std::function<void()>& stored) {
    if (refused) {
        EXPECT_NE(expect, Expect::Stored) << code << " " << desc;
        EXPECT_FALSE(desc.empty());
        if (refusedCode) {
            EXPECT_EQ(code, *refusedCode) << desc;
        } else {
            EXPECT_NE(code, 0) << desc;
        }
        expectUnchanged(conn, before);
    } else {
        EXPECT_NE(expect, Expect::Refused);
        if (stored) stored();
    }
}

} // namespace wcv::road_inputs
