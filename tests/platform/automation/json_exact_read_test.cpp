// The direct reader of request texts against the JSON library's parser: on a
// table of awkward texts and on generated documents (fixed seed), every text
// the direct reader takes gives the very tree the library's parser gives
// (node kinds, member order, repeated keys, numbers kept as their text), every
// text the library refuses is left to it, and parseExact() answers as the
// library's parser does, refusals and the nesting limit included.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/automation/json.hpp"

using namespace wcv;
using wcv::json::Json;

namespace {

// Whether a and b are the same tree: the same kind at every node (an integer
// is not an unsigned one, a binary keeps its subtype), the same members in
// the same order.
bool sameTree(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Json::value_t::discarded: return true;
    case Json::value_t::array: {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i])) return false;
        return true;
    }
    case Json::value_t::object: {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameTree(i.value(), j.value())) return false;
        return true;
    }
    case Json::value_t::binary: return a.get_binary() == b.get_binary();
    default: return a == b;
    }
}

// Whether `exact`, a value of parseExact(), is what the library's own parse
// makes of the same text: a number kept as its text stands for the double the
// library reads from it.
bool asTheLibraryReads(const Json& exact, const Json& library) {
    if (exact.is_binary()) {
        if (!exact.get_binary().has_subtype() || exact.get_binary().subtype() != json::NumberTextSubtype) return false;
        const std::string text(exact.get_binary().begin(), exact.get_binary().end());
        return library.is_number_float() && std::strtod(text.c_str(), nullptr) == library.get<double>();
    }
    if (exact.type() != library.type()) return false;
    if (exact.is_array()) {
        if (exact.size() != library.size()) return false;
        for (std::size_t i = 0; i < exact.size(); ++i)
            if (!asTheLibraryReads(exact[i], library[i])) return false;
        return true;
    }
    if (exact.is_object()) {
        if (exact.size() != library.size()) return false;
        for (auto i = exact.begin(), j = library.begin(); i != exact.end(); ++i, ++j)
            if (i.key() != j.key() || !asTheLibraryReads(i.value(), j.value())) return false;
        return true;
    }
    return exact == library;
}

enum class Direct { Takes, Leaves, Either };

std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return text.size() > 200 ? out + "..." : out;
}

// Reads `text` both ways and checks that they agree.
void expectReadAlike(const std::string& text, Direct expected) {
    SCOPED_TRACE(shown(text));
    std::optional<Json> reference;
    bool tooDeep = false;
    try {
        reference = json::parseExactByLibrary(text);
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), err::InvalidCall);
        tooDeep = true;
    }
    const bool libraryAccepts = Json::accept(text);
    const std::optional<Json> direct = json::parseExactDirect(text);

    if (direct) {
        ASSERT_FALSE(tooDeep);
        ASSERT_FALSE(reference->is_discarded());
        EXPECT_TRUE(sameTree(*direct, *reference)) << direct->dump() << "\nversus\n" << reference->dump();
        ASSERT_TRUE(libraryAccepts);
        EXPECT_TRUE(asTheLibraryReads(*direct, Json::parse(text)));
    }
    if (!libraryAccepts) {
        EXPECT_FALSE(direct.has_value());
    }
    // What the library accepts, the direct reader takes, unless the text begins
    // with a byte order mark, holds a NUL byte (the end of the text for the
    // library) or nests too deeply.
    const bool unusual = (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) ||
                         text.find('\0') != std::string::npos || tooDeep;
    if (libraryAccepts && !unusual) {
        EXPECT_TRUE(direct.has_value());
    }
    if (expected == Direct::Takes) {
        EXPECT_TRUE(direct.has_value());
    }
    if (expected == Direct::Leaves) {
        EXPECT_FALSE(direct.has_value());
    }

    // parseExact() as a whole answers as the library's parser does.
    if (tooDeep) {
        EXPECT_THROW(json::parseExact(text), AutomationError);
    } else {
        EXPECT_TRUE(sameTree(json::parseExact(text), *reference));
    }
}

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

// Random well-formed JSON texts of every kind of token, with whitespace
// between tokens, repeated keys and numbers at and beyond the integer limits.
class RandomJson {
public:
    explicit RandomJson(unsigned seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        space(out);
        value(out, 0);
        space(out);
        return out;
    }

    // A call request: "call" and "args" (in either order, now and then one of
    // them twice or another member beside them), the call's name a string
    // and the arguments mostly scalars.
    std::string request() {
        std::string out;
        space(out);
        out += '{';
        const auto member = [&](bool call) {
            space(out);
            out += call ? "\"call\"" : "\"args\"";
            space(out);
            out += ':';
            space(out);
            if (call) {
                if (pick(0, 3)) out += "\"Class.Method\"";
                else string(out);
            } else {
                out += '[';
                const int n = pick(0, 5);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    space(out);
                    value(out, pick(0, 5) ? 5 : 4);
                    space(out);
                }
                out += ']';
            }
            space(out);
        };
        const bool callFirst = pick(0, 1);
        member(callFirst);
        out += ',';
        member(!callFirst);
        if (pick(0, 9) == 0) {
            out += ',';
            if (pick(0, 1)) member(pick(0, 1));
            else out += "\"id\":1";
        }
        out += '}';
        space(out);
        return out;
    }

    // `text` changed in one to three places: bytes deleted, inserted or
    // replaced (mostly bytes that matter to a reader), or cut short.
    std::string mutated(std::string text) {
        static const std::string bytes = std::string("\"\\,:[]{}u0-e.E+ \t\n") + std::string("\x00\x1F\x7F\x80\xBF\xC0\xC2\xE0\xED\xF0\xF4\xFF", 12);
        const int changes = pick(1, 3);
        for (int c = 0; c < changes && !text.empty(); ++c) {
            const auto at = static_cast<std::size_t>(pick(0, static_cast<int>(text.size()) - 1));
            const char byte = bytes[static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size()) - 1))];
            switch (pick(0, 3)) {
            case 0: text.erase(at, 1); break;
            case 1: text.insert(at, 1, byte); break;
            case 2: text[at] = byte; break;
            default: text.resize(at); break;
            }
        }
        return text;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void space(std::string& out) {
        static constexpr char ws[] = {' ', '\t', '\r', '\n'};
        const int n = pick(0, 4) == 0 ? pick(1, 3) : 0;
        for (int i = 0; i < n; ++i) out += ws[pick(0, 3)];
    }

    void value(std::string& out, int depth) {
        const int kind = depth >= 5 ? pick(0, 4) : pick(0, 7);
        switch (kind) {
        case 0: string(out); break;
        case 1: number(out); break;
        case 2: number(out); break;
        case 3: out += pick(0, 1) ? "true" : "false"; break;
        case 4: out += "null"; break;
        case 5:
        case 6: container(out, depth, true); break;
        default: container(out, depth, false); break;
        }
    }

    // An array, or an object with keys from a small set (so that some
    // repeat) or made at random.
    void container(std::string& out, int depth, bool object) {
        static const char* const keys[] = {"call", "args", "a", "", "Id", "\\u0041", "A", "\\\"k"};
        out += object ? '{' : '[';
        space(out);
        const int n = pick(0, 6);
        for (int i = 0; i < n; ++i) {
            if (i) {
                out += ',';
                space(out);
            }
            if (object) {
                if (pick(0, 1)) {
                    out += '"';
                    out += keys[pick(0, 7)];
                    out += '"';
                } else {
                    string(out);
                }
                space(out);
                out += ':';
                space(out);
            }
            value(out, depth + 1);
            space(out);
        }
        out += object ? '}' : ']';
    }

    void string(std::string& out) {
        static const char* const escapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
        static const char* const characters[] = {"\xC3\xA1", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x7F", "\xC2\x80",
                                                 "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"};
        out += '"';
        const int n = pick(0, 9) == 0 ? pick(100, 400) : pick(0, 24);
        for (int i = 0; i < n; ++i) {
            switch (pick(0, 9)) {
            case 0: out += escapes[pick(0, 7)]; break;
            case 1: {
                // A character of the basic plane escaped, or a pair of surrogates.
                char buf[16];
                if (pick(0, 2) == 0) {
                    std::snprintf(buf, sizeof buf, "\\u%04X\\u%04x", pick(0xD800, 0xDBFF), pick(0xDC00, 0xDFFF));
                } else {
                    int cp = pick(0, 0xFFFF);
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x1000;
                    std::snprintf(buf, sizeof buf, pick(0, 1) ? "\\u%04x" : "\\u%04X", cp);
                }
                out += buf;
                break;
            }
            case 2: out += characters[pick(0, 7)]; break;
            default: {
                auto c = static_cast<char>(pick(0x20, 0x7E));
                if (c == '"' || c == '\\') c = 'q'; // only as escapes
                out += c;
            }
            }
        }
        out += '"';
    }

    void number(std::string& out) {
        static const char* const edges[] = {"0",
                                            "-0",
                                            "9223372036854775807",
                                            "-9223372036854775808",
                                            "9223372036854775808",
                                            "-9223372036854775809",
                                            "18446744073709551615",
                                            "18446744073709551616",
                                            "99999999999999999999",
                                            "100000000000000000000",
                                            "-0.0",
                                            "1.0",
                                            "1e308",
                                            "1e-400",
                                            "922337203685477.5807",
                                            "2.5E+1"};
        switch (pick(0, 4)) {
        case 0: out += edges[pick(0, 15)]; return;
        case 1: out += std::to_string(pick(-100000, 100000)); return;
        default: break;
        }
        if (pick(0, 1)) out += '-';
        out += std::to_string(pick(0, 9));
        if (out.back() != '0' && pick(0, 1)) out += std::to_string(pick(0, 99999));
        if (pick(0, 1)) {
            out += '.';
            out += std::to_string(pick(0, 999));
        }
        if (pick(0, 2) == 0) {
            out += pick(0, 1) ? 'e' : 'E';
            const int sign = pick(0, 2);
            if (sign == 1) out += '+';
            if (sign == 2) out += '-';
            out += std::to_string(pick(0, 30));
        }
    }

    std::mt19937 rng_;
};

} // namespace

TEST(JsonExactRead, AwkwardTextsReadAsTheLibraryReadsThem) {
    // The library writes the C locale's decimal point into the text of a fraction.
    ASSERT_EQ(*std::localeconv()->decimal_point, '.');
    using D = Direct;
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<std::pair<std::string, Direct>> cases = {
        // Requests as hosts send them.
        {R"({"call":"Iva.getTaxByCodigo","args":["sqlite:/folder","","","BENCH","01"]})", D::Takes},
        {R"({"call":"TestCalc.AddUp","args":[922337203685477.5806, 0.0001]})", D::Takes},
        {" \t\r\n{ \"call\" : \"A.B\" ,\n\t\"args\" : [ 1 , [ ] , { } , \"x\" ] } \r\n", D::Takes},
        // Escapes, surrogates and raw UTF-8.
        {R"(["\" \\ \/ \b \f \n \r \t"])", D::Takes},
        {R"(["\u0041\u00e1\u00E1\u20AC\uFFFF\u0000\u001f\u007F"])", D::Takes},
        {R"(["\ud83d\ude00", "\uD834\uDD1E", "a\uDBFF\uDFFFb"])", D::Takes},
        {"[\"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF \x7F\"]",
         D::Takes},
        {"[\"" + std::string(300, 'x') + "\\n" + std::string(17, 'y') + "\xE2\x82\xAC\"]", D::Takes},
        {R"(["\ud800"])", D::Leaves},
        {R"(["\ud800\u0041"])", D::Leaves},
        {R"(["\ud800\n"])", D::Leaves},
        {R"(["\ud800)", D::Leaves},
        {R"(["\udc00"])", D::Leaves},
        {R"(["\udfff\ud800"])", D::Leaves},
        {R"(["\u12"])", D::Leaves},
        {R"(["\u12G4"])", D::Leaves},
        {R"(["\x"])", D::Leaves},
        {R"(["\'"])", D::Leaves},
        {"[\"a\x01z\"]", D::Leaves},
        {"[\"a\nz\"]", D::Leaves},
        {"[\"a\tz\"]", D::Leaves},
        {std::string("[\"a\0z\"]", 7), D::Leaves},
        {R"(["abc)", D::Leaves},
        {R"(["abc\)", D::Leaves},
        // Invalid UTF-8.
        {"[\"\x80\"]", D::Leaves},
        {"[\"\xBF\"]", D::Leaves},
        {"[\"\xC0\xAF\"]", D::Leaves},
        {"[\"\xC1\xBF\"]", D::Leaves},
        {"[\"\xC2\"]", D::Leaves},
        {"[\"\xC2\x41\"]", D::Leaves},
        {"[\"\xE0\x80\xAF\"]", D::Leaves},
        {"[\"\xE0\x9F\xBF\"]", D::Leaves},
        {"[\"\xED\xA0\x80\"]", D::Leaves},
        {"[\"\xED\xBF\xBF\"]", D::Leaves},
        {"[\"\xE2\x82\"]", D::Leaves},
        {"[\"\xF0\x8F\xBF\xBF\"]", D::Leaves},
        {"[\"\xF0\x9F\x98\"]", D::Leaves},
        {"[\"\xF4\x90\x80\x80\"]", D::Leaves},
        {"[\"\xF5\x80\x80\x80\"]", D::Leaves},
        {"[\"\xFF\xFE\"]", D::Leaves},
        {"\xFF\xFE", D::Leaves},
        {"[\xC3\xA1]", D::Leaves},
        // Numbers: integer kinds, their limits and beyond, fractions kept as written.
        {"[0,-0,1,-1,42,-42]", D::Takes},
        {"[9223372036854775807,-9223372036854775808,9223372036854775808,18446744073709551615]", D::Takes},
        {"[18446744073709551616,-9223372036854775809,123456789012345678901234567890,-99999999999999999999]", D::Takes},
        {"[1.0,1,-0.0,0.5,1e3,1E+3,1e-3,-2.5e-1,0e0,0E-0,10.25e+02]", D::Takes},
        {"[1e308,-1.7976931348623157e308,1e-400,4.9e-324]", D::Takes},
        {"[1e309]", D::Leaves},
        {"[-1e309]", D::Leaves},
        {"[1" + std::string(400, '0') + "]", D::Leaves},
        {"[1" + std::string(300, '0') + "]", D::Takes},
        {"01", D::Leaves},
        {"-01", D::Leaves},
        {"-", D::Leaves},
        {"1.", D::Leaves},
        {".5", D::Leaves},
        {"1e", D::Leaves},
        {"1e+", D::Leaves},
        {"1.5e", D::Leaves},
        {"+1", D::Leaves},
        {"--1", D::Leaves},
        {"0x10", D::Leaves},
        {"NaN", D::Leaves},
        {"Infinity", D::Leaves},
        {"[1.2.3]", D::Leaves},
        // Literals and scalars standing alone.
        {"true", D::Takes},
        {"false", D::Takes},
        {"null", D::Takes},
        {" 5 ", D::Takes},
        {"\"x\"", D::Takes},
        {"tru", D::Leaves},
        {"True", D::Leaves},
        {"nul", D::Leaves},
        {"falsey", D::Leaves},
        // Repeated keys: the later value in the first place.
        {R"({"a":1,"b":2,"a":3})", D::Takes},
        {R"({"a":[1],"b":{},"a":{"x":1,"x":[2]},"c":null,"a":"last"})", D::Takes},
        {R"({"":1,"\u0041":2,"A":3})", D::Takes},
        // Structure.
        {"[]", D::Takes},
        {"{}", D::Takes},
        {"[[],{},[[{}]]]", D::Takes},
        {"", D::Leaves},
        {"   ", D::Leaves},
        {"[1,]", D::Leaves},
        {"[,1]", D::Leaves},
        {"[1 2]", D::Leaves},
        {"{\"a\"}", D::Leaves},
        {"{\"a\":}", D::Leaves},
        {"{a:1}", D::Leaves},
        {"{\"a\":1,}", D::Leaves},
        {"{\"a\" 1}", D::Leaves},
        {"['a']", D::Leaves},
        {"[1]]", D::Leaves},
        {"{}}", D::Leaves},
        {"{} x", D::Leaves},
        {"1 2", D::Leaves},
        {R"({"a":1}garbage)", D::Leaves},
        {"[1] // note", D::Leaves},
        {"[1", D::Leaves},
        {"{\"a\":1", D::Leaves},
        // A NUL byte ends the text for the library.
        {std::string("{}\0x", 4), D::Leaves},
        {std::string("\0", 1), D::Leaves},
        // A byte order mark.
        {bom + R"({"call":"A.B"})", D::Leaves},
        {bom, D::Leaves},
        {"\xEF\xBB{}", D::Leaves},
        {" " + bom + "{}", D::Leaves},
        // Nesting at the limit and beyond it.
        {nested(json::MaxDepth + 8, "[", "1", "]"), D::Takes},
        {nested(json::MaxDepth + 8, "{\"a\":", "1", "}"), D::Takes},
        {nested(json::MaxDepth + 9, "[", "1", "]"), D::Leaves},
        {nested(json::MaxDepth + 9, "{\"a\":", "1", "}"), D::Leaves},
        {std::string(80, '['), D::Leaves},
        {"[1," + std::string(10000, '['), D::Leaves},
        {"[1,]" + std::string(80, '['), D::Leaves},
    };
    for (const auto& [text, expected] : cases) expectReadAlike(text, expected);

    // Each byte that needs care at every place of the blocks a string is
    // scanned in, after bytes just beside the ones that need care.
    const char* const careful[] = {"\\n", "\\\"", "\\u00e1", "\xC3\xA1", "\xF0\x9F\x98\x80", "\x01", "\x1F", "\x80", "\xFF", "\""};
    const char* const beside[] = {"a", " ", "!", "#", "[", "]", "\x7F", "\x21\x23\x5B\x5D\x20\x7F"};
    for (const char* before : beside) {
        for (const char* c : careful) {
            for (int at = 0; at < 20; ++at) {
                std::string body;
                while (static_cast<int>(body.size()) < at) body += before;
                body.resize(static_cast<std::size_t>(at));
                expectReadAlike("[\"" + body + c + std::string(static_cast<std::size_t>(at % 9), 'z') + "\"]", Direct::Either);
            }
        }
    }
}

TEST(JsonExactRead, GeneratedDocumentsReadAsTheLibraryReadsThem) {
    ASSERT_EQ(*std::localeconv()->decimal_point, '.');
    RandomJson random(20261218);
    for (int i = 0; i < 3000; ++i) {
        const std::string doc = random.document();
        expectReadAlike(doc, Direct::Takes);
        expectReadAlike(random.mutated(doc), Direct::Either);
        if (::testing::Test::HasFailure()) break; // one document shown is enough
    }
}

// A request read flat (without making its JSON value) holds what the
// library's parser reads in it; and every request of that shape is read
// flat.
void expectFlatAsTheLibraryReads(const std::string& text) {
    SCOPED_TRACE(shown(text));
    json::FlatRequest flat;
    const bool taken = json::readFlatRequest(text, flat);
    Json reference;
    try {
        reference = json::parseExactByLibrary(text);
    } catch (const AutomationError&) {
        reference = Json(Json::value_t::discarded);
    }
    // The shape, seen in the library's reading: an object of exactly "call",
    // a string, and "args", an array of scalars; no escape anywhere in the
    // text and no byte order mark.
    bool shape = !reference.is_discarded() && reference.is_object() && reference.size() == 2 &&
                 reference.contains("call") && reference["call"].is_string() && reference.contains("args") &&
                 reference["args"].is_array() && text.find('\\') == std::string::npos &&
                 static_cast<unsigned char>(text[0]) != 0xEF && text.find('\0') == std::string::npos;
    if (shape)
        for (const Json& a : reference["args"])
            if (a.is_array() || a.is_object()) shape = false;
    // A member given twice is one member to the library: not the shape.
    const auto count = [&](std::string_view key) {
        std::size_t n = 0;
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
        return n;
    };
    if (count("\"call\"") != 1 || count("\"args\"") != 1) shape = false;
    EXPECT_EQ(taken, shape) << (reference.is_discarded() ? std::string("(not JSON)") : reference.dump());
    if (!taken || !shape) return;
    EXPECT_EQ(flat.call, reference["call"].get<std::string>());
    const Json& args = reference["args"];
    ASSERT_EQ(flat.args.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (flat.args[i].isString) {
            ASSERT_TRUE(args[i].is_string());
            EXPECT_EQ(flat.args[i].text, args[i].get<std::string>());
        } else {
            EXPECT_TRUE(sameTree(flat.args[i].value, args[i])) << flat.args[i].value.dump() << " versus " << args[i].dump();
        }
    }
}

TEST(JsonExactRead, GeneratedRequestsReadFlatAsTheLibraryReadsThem) {
    ASSERT_EQ(*std::localeconv()->decimal_point, '.');
    RandomJson random(20261219);
    int flat = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string request = random.request();
        json::FlatRequest f;
        if (json::readFlatRequest(request, f)) ++flat;
        expectFlatAsTheLibraryReads(request);
        expectFlatAsTheLibraryReads(random.mutated(request));
        if (::testing::Test::HasFailure()) break; // one request shown is enough
    }
    // The generated requests reach the flat reading, not only its refusals.
    EXPECT_GT(flat, 500);
}
