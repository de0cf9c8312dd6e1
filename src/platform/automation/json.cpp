// Automation values to and from JSON.
#include "platform/automation/json.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/xml/dom.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::json {

namespace {

// Nesting that parseExact() reads: deeper than any value can be used
// (MaxDepth), and shallow enough that nothing copying or walking the value
// recursively can exhaust the stack.
constexpr std::size_t ReadDepthLimit = static_cast<std::size_t>(MaxDepth) + 8;

// Nesting guard shared by both directions on this thread.
thread_local int tDepth = 0;
struct DepthGuard {
    DepthGuard() {
        if (++tDepth > MaxDepth) {
            --tDepth;
            raise(err::InvalidCall, "The value is nested too deeply (or the object graph is cyclic)");
        }
    }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

Json decimalJson(const Currency& c) {
    std::string text = c.toString();
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), DecimalSubtype);
}

bool isDecimal(const Json& j) {
    return j.is_binary() && j.get_binary().has_subtype() &&
           (j.get_binary().subtype() == DecimalSubtype || j.get_binary().subtype() == NumberTextSubtype);
}

std::string decimalText(const Json& j) {
    const auto& b = j.get_binary();
    return std::string(b.begin(), b.end());
}

// Builds the value of parseExact() from the parser's events.
class ExactBuilder : public Json::json_sax_t {
public:
    explicit ExactBuilder(Json& root) : root_(root) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t, const string_t& text) override {
        return put(Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), NumberTextSubtype));
    }
    bool string(string_t& v) override { return put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return put(Json(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& k) override {
        slot_ = &(*stack_.back())[k];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Places a value: the root, the next element of the open array, or the
    // member whose key was just read. Pointers to open containers stay valid
    // because a container only grows while it is the innermost one.
    Json* place(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool put(Json v) {
        place(std::move(v));
        return true;
    }
    bool open(Json container) {
        // Deeper than any value can be used: stop before anything copies or
        // walks it recursively.
        if (stack_.size() >= ReadDepthLimit) {
            tooDeep_ = true;
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> stack_;
    Json* slot_ = nullptr;

public:
    bool tooDeep_ = false;
};

// A Single as the double its shortest text names (0.1f -> 0.1, not 0.100000001).
double singleAsDouble(float f) {
    if (!std::isfinite(f)) return static_cast<double>(f);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}


// A JSON value read without a declared kind.
Variant generic(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return Variant(Null);
    case Json::value_t::boolean: return Variant(j.get<bool>());
    case Json::value_t::number_integer: return Variant::fromInt64(j.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return Variant(static_cast<std::int32_t>(u));
        return Variant(static_cast<double>(u));
    }
    case Json::value_t::number_float: return Variant(j.get<double>());
    case Json::value_t::string: return Variant(j.get<std::string>());
    case Json::value_t::binary:
        if (isDecimal(j)) {
            const std::string text = decimalText(j);
            if (j.get_binary().subtype() == NumberTextSubtype) return Variant(std::strtod(text.c_str(), nullptr));
            if (auto c = Currency::parse(text)) return Variant(*c);
        }
        raise(err::TypeMismatch);
    case Json::value_t::array: {
        DepthGuard g;
        VariantArray a;
        a.reserve(j.size());
        for (const auto& e : j) a.push_back(generic(e));
        return Variant(std::move(a));
    }
    case Json::value_t::object:
        raise(err::TypeMismatch, "Type mismatch: a JSON object can only be given where an object of a known class is expected");
    }
    raise(err::TypeMismatch);
}

Variant currencyFromJson(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null: return Variant(Currency{});
    case Json::value_t::number_integer: return Variant(Currency::fromInt(j.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) raise(err::Overflow);
        return Variant(Currency::fromInt(static_cast<std::int64_t>(u)));
    }
    case Json::value_t::number_float: return Variant(Currency::fromDouble(j.get<double>()));
    case Json::value_t::binary:
        if (isDecimal(j)) {
            // Every digit as written; beyond the range is an overflow.
            if (auto c = Currency::parse(decimalText(j))) return Variant(*c);
            raise(err::Overflow);
        }
        raise(err::TypeMismatch);
    case Json::value_t::string: {
        // Invariant digits first ("1234.5678"), then the regional reading.
        const std::string& s = j.get_ref<const std::string&>();
        if (auto c = Currency::parse(s)) return Variant(*c);
        return Variant(Variant(s).toCurrency());
    }
    default: return coerce(generic(j), ValueKind::Currency);
    }
}

// A JSON string holding a number written the JSON way ("-12.5", "1e3"): its
// value, read with "." whatever the regional settings. nullopt for any other
// text (regional forms such as "1.234,5" are then read under the regional
// settings by the automation conversion).
std::optional<double> invariantNumber(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    if (!std::isfinite(v)) raise(err::Overflow);
    return v;
}

Variant dateFromJson(const Json& j) {
    if (j.is_null()) return Variant(Date());
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (auto d = Date::parseIso(s)) return Variant(*d);
        if (auto d = conv::parseDate(s)) return Variant(*d);
        raise(err::TypeMismatch, "Type mismatch: \"" + s.substr(0, 40) + "\" is not a date");
    }
    return coerce(generic(j), ValueKind::Date);
}

} // namespace

std::string kindName(ValueKind k) {
    switch (k) {
    case ValueKind::Variant: return "Variant";
    case ValueKind::Boolean: return "Boolean";
    case ValueKind::Integer: return "Integer";
    case ValueKind::Long: return "Long";
    case ValueKind::Single: return "Single";
    case ValueKind::Double: return "Double";
    case ValueKind::Currency: return "Currency";
    case ValueKind::Date: return "Date";
    case ValueKind::String: return "String";
    case ValueKind::Object: return "Object";
    }
    return "Variant";
}

Json errorJson(int number, std::string_view description) {
    Json e = Json::object();
    e["number"] = number;
    e["description"] = std::string(description);
    Json out = Json::object();
    out["error"] = std::move(e);
    return out;
}

// ---------------------------------------------------------------------------
// Values to JSON
// ---------------------------------------------------------------------------

Json toJson(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return nullptr;
    case VarType::Boolean: return *v.get<bool>();
    case VarType::Integer: return *v.get<std::int16_t>();
    case VarType::Long: return *v.get<std::int32_t>();
    case VarType::Byte: return *v.get<std::uint8_t>();
    case VarType::Single: return singleAsDouble(*v.get<float>());
    case VarType::Double: return *v.get<double>();
    case VarType::Currency: return decimalJson(*v.get<Currency>());
    case VarType::Date: return v.get<Date>()->isoDateTime();
    case VarType::String: return *v.get<std::string>();
    case VarType::Object: {
        const ObjectRef& o = *v.get<ObjectRef>();
        if (!o) return nullptr;
        return objectToJson(*o);
    }
    case VarType::Array: {
        DepthGuard g;
        Json a = Json::array();
        for (const auto& e : v.toArray()) a.push_back(toJson(e));
        return a;
    }
    }
    return nullptr;
}

Json objectToJson(const AutoObject& obj) {
    DepthGuard g;
    const ClassInfo& ci = obj.classInfo();
    Json items = Json::array();
    if (ci.isCollection()) {
        for (const auto& e : ci.elements(obj)) items.push_back(e ? objectToJson(*e) : Json(nullptr));
        if (!ci.findProperty("int_Error")) return items;
    }
    Json out = Json::object();
    for (const auto& p : ci.properties) {
        if (!p.get) continue;
        if (ci.isCollection() && equalsNoCase(p.name, "Count")) continue;
        out[p.name] = toJson(p.get(obj));
    }
    if (ci.isCollection()) out["Items"] = std::move(items);
    return out;
}

namespace {
// Keys and scalar values go through one serializer for the whole text (the
// library's own escaping, invalid UTF-8 replaced), writing straight into it.
using Serializer = nlohmann::detail::serializer<Json>;

void dumpTo(std::string& out, Serializer& ser, const Json& j, int indent, int level) {
    auto newline = [&](int lvl) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(indent * lvl), ' ');
    };
    switch (j.type()) {
    case Json::value_t::binary:
        if (isDecimal(j)) {
            out += decimalText(j);
            return;
        }
        out += j.dump();
        return;
    case Json::value_t::array: {
        if (j.empty()) { out += "[]"; return; }
        out += '[';
        bool first = true;
        for (const auto& e : j) {
            if (!first) out += ',';
            first = false;
            newline(level + 1);
            dumpTo(out, ser, e, indent, level + 1);
        }
        newline(level);
        out += ']';
        return;
    }
    case Json::value_t::object: {
        if (j.empty()) { out += "{}"; return; }
        out += '{';
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(level + 1);
            ser.dump(Json(it.key()), false, false, 0);
            out += indent < 0 ? ":" : ": ";
            dumpTo(out, ser, it.value(), indent, level + 1);
        }
        newline(level);
        out += '}';
        return;
    }
    default: ser.dump(j, false, false, 0);
    }
}
} // namespace

namespace {

// Bytes that stand for themselves inside a JSON string: printable ASCII and
// DEL, except the quote and the backslash.
constexpr bool plainInString(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }
constexpr auto PlainInString = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = plainInString(static_cast<unsigned char>(c));
    return table;
}();

constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t HighBits = 0x8080808080808080ULL;

// The high bit of each of the eight bytes of `block` that is zero. Only
// bytes above a zero byte can be marked wrongly (by its borrow), so the
// lowest mark is always right.
constexpr std::uint64_t zeroBytesIn(std::uint64_t block) { return (block - EveryByte) & ~block & HighBits; }

// The high bit of each byte of `block` that is not plainInString() (a quote, a
// backslash, a control character or a byte above 0x7F); the lowest mark is
// always right, as above.
constexpr std::uint64_t needingCare(std::uint64_t block) {
    return zeroBytesIn(block ^ (EveryByte * '"')) | zeroBytesIn(block ^ (EveryByte * '\\')) |
           ((block - EveryByte * 0x20) & ~block & HighBits) | (block & HighBits);
}

// Skips the bytes plainInString() accepts, eight at a time where it can.
const char* skipPlain(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t block;
        std::memcpy(&block, p, sizeof block);
        if (const std::uint64_t marks = needingCare(block)) {
            // The first byte in memory is the lowest of the block.
            if constexpr (std::endian::native == std::endian::little)
                return p + (std::countr_zero(marks) >> 3);
            else
                break;
        }
        p += 8;
    }
    while (p < end && PlainInString[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// Length of the well-formed UTF-8 sequence at p, a byte above 0x7F (0 when
// there is none): no overlong forms, no surrogates, nothing above U+10FFFF,
// as the JSON library's reader and serializer take it.
std::size_t utf8SequenceAt(const char* p, const char* end) {
    const std::size_t n = xml::characterLength(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
    return n > 1 ? n : 0;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        const char b[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 2);
    } else if (cp < 0x10000) {
        const char b[] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 4);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The elements and members of the containers being read, innermost last, kept
// between texts: each container is then made at its final size at once.
struct ReadStacks {
    std::vector<Json> values;
    std::vector<std::string> keys;
    void clear() {
        // A huge text leaves no huge stacks behind.
        constexpr std::size_t kept = 1024;
        if (values.capacity() > kept) std::vector<Json>().swap(values);
        if (keys.capacity() > kept) std::vector<std::string>().swap(keys);
        values.clear();
        keys.clear();
    }
};
thread_local ReadStacks tReadStacks;

// The direct reader of parseExactDirect(): a recursive descent over the text
// making the value parseExactByLibrary() makes (same member order, a repeated
// key's later value in its first place, the same number kinds, fractions and
// out-of-range integers as their text). Any text it does not take whole is
// left to the library's parser, so that every refusal is the library's.
class DirectReader {
public:
    explicit DirectReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<Json> read() {
        struct Clear {
            ~Clear() { tReadStacks.clear(); }
        } clearAfter;
        tReadStacks.clear();
        // A byte order mark: the library's parser skips it.
        if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) return std::nullopt;
        skipSpace();
        if (!value()) return std::nullopt;
        skipSpace();
        if (p_ != end_) return std::nullopt;
        return std::optional<Json>(std::move(tReadStacks.values.back()));
    }

    // The request of the usual shape (see readFlatRequest).
    bool flat(FlatRequest& out) {
        struct Clear {
            ~Clear() { tReadStacks.clear(); }
        } clearAfter;
        tReadStacks.clear();
        skipSpace();
        if (!at('{')) return false;
        ++p_;
        bool haveCall = false, haveArgs = false;
        for (;;) {
            skipSpace();
            if (!at('"')) return false;
            ++p_;
            std::string_view key;
            if (string(key) != Read::Plain) return false;
            skipSpace();
            if (!at(':')) return false;
            ++p_;
            skipSpace();
            if (key == "call" && !haveCall) {
                if (!at('"')) return false;
                ++p_;
                if (string(out.call) != Read::Plain) return false;
                haveCall = true;
            } else if (key == "args" && !haveArgs) {
                if (!at('[') || !flatArguments(out.args)) return false;
                haveArgs = true;
            } else {
                return false; // another member, or one given twice
            }
            skipSpace();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at('}')) {
                ++p_;
                break;
            }
            return false;
        }
        skipSpace();
        return p_ == end_ && haveCall && haveArgs;
    }

private:
    // The array of scalars at p_ (its opening bracket).
    bool flatArguments(std::vector<FlatArgument>& args) {
        ++p_;
        skipSpace();
        if (at(']')) {
            ++p_;
            return true;
        }
        auto& values = tReadStacks.values;
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ == '[' || *p_ == '{') return false;
            FlatArgument& a = args.emplace_back();
            if (*p_ == '"') {
                ++p_;
                if (string(a.text) != Read::Plain) return false;
                a.isString = true;
            } else {
                if (!value()) return false;
                a.value = std::move(values.back());
                values.pop_back();
            }
            skipSpace();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at(']')) {
                ++p_;
                return true;
            }
            return false;
        }
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool at(char c) const { return p_ < end_ && *p_ == c; }

    // Reads the value at p_ onto the stack of values (made there in place).
    bool value() {
        if (p_ == end_) return false;
        auto& values = tReadStacks.values;
        switch (*p_) {
        case '"': {
            ++p_;
            std::string_view plain;
            switch (string(plain)) {
            case Read::Plain: values.emplace_back(plain); return true;
            case Read::Decoded: values.emplace_back(std::move(decoded_)); return true;
            default: return false;
            }
        }
        case '{': return object();
        case '[': return array();
        case 't': return literal("true") && (values.emplace_back(true), true);
        case 'f': return literal("false") && (values.emplace_back(false), true);
        case 'n': return literal("null") && (values.emplace_back(nullptr), true);
        default: return number();
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    bool array() {
        ++p_;
        if (++depth_ > ReadDepthLimit) return false;
        auto& values = tReadStacks.values;
        const std::size_t base = values.size();
        skipSpace();
        if (at(']')) {
            ++p_;
        } else {
            for (;;) {
                skipSpace();
                if (!value()) return false;
                skipSpace();
                if (at(',')) { ++p_; continue; }
                if (at(']')) { ++p_; break; }
                return false;
            }
        }
        Json::array_t a(std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(base)),
                        std::make_move_iterator(values.end()));
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(base), values.end());
        values.emplace_back(std::move(a));
        --depth_;
        return true;
    }

    bool object() {
        ++p_;
        if (++depth_ > ReadDepthLimit) return false;
        auto& values = tReadStacks.values;
        auto& keys = tReadStacks.keys;
        const std::size_t base = values.size();
        const std::size_t keyBase = keys.size();
        skipSpace();
        if (at('}')) {
            ++p_;
        } else {
            for (;;) {
                skipSpace();
                if (!at('"')) return false;
                ++p_;
                std::string_view plain;
                switch (string(plain)) {
                case Read::Plain: keys.emplace_back(plain); break;
                case Read::Decoded: keys.push_back(std::move(decoded_)); break;
                default: return false;
                }
                skipSpace();
                if (!at(':')) return false;
                ++p_;
                skipSpace();
                if (!value()) return false;
                skipSpace();
                if (at(',')) { ++p_; continue; }
                if (at('}')) { ++p_; break; }
                return false;
            }
        }
        Json::object_t members;
        members.reserve(values.size() - base);
        for (std::size_t i = base, k = keyBase; i < values.size(); ++i, ++k) {
            // As the library's parser builds an ordered object: a repeated key
            // keeps its first place and takes the later value.
            auto it = members.begin();
            while (it != members.end() && it->first != keys[k]) ++it;
            if (it != members.end()) it->second = std::move(values[i]);
            else members.emplace_back(std::move(keys[k]), std::move(values[i]));
        }
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(base), values.end());
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(keyBase), keys.end());
        values.emplace_back(std::move(members));
        --depth_;
        return true;
    }

    enum class Read { Invalid, Plain, Decoded };

    // From q past the characters that stand for themselves (well-formed
    // UTF-8 included) to the closing quote or a backslash; nullptr when the
    // text ends first or holds a control character or invalid UTF-8.
    const char* runEnd(const char* q) const {
        for (;;) {
            q = skipPlain(q, end_);
            if (q == end_) return nullptr;
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"' || c == '\\') return q;
            if (c < 0x80) return nullptr; // a control character
            const std::size_t n = utf8SequenceAt(q, end_);
            if (n == 0) return nullptr;
            q += n;
        }
    }

    // The string whose opening quote was read: Plain, its text as written in
    // `plain` (it holds no escape), or Decoded, its text in decoded_.
    Read string(std::string_view& plain) {
        const char* q = runEnd(p_);
        if (!q) return Read::Invalid;
        if (*q == '"') {
            plain = std::string_view(p_, static_cast<std::size_t>(q - p_));
            p_ = q + 1;
            return Read::Plain;
        }
        decoded_.assign(p_, static_cast<std::size_t>(q - p_));
        p_ = q;
        for (;;) {
            if (!escape(decoded_)) return Read::Invalid;
            q = runEnd(p_);
            if (!q) return Read::Invalid;
            decoded_.append(p_, static_cast<std::size_t>(q - p_));
            p_ = q;
            if (*q == '"') {
                ++p_;
                return Read::Decoded;
            }
        }
    }

    // Four hex digits at p_ (-1 when they are not).
    int hex4() {
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p_[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return -1;
            v = v * 16 + d;
        }
        p_ += 4;
        return v;
    }

    // The escape at p_ (a backslash), its character appended to out.
    bool escape(std::string& out) {
        if (end_ - p_ < 2) return false;
        const char e = p_[1];
        p_ += 2;
        switch (e) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        int cp = hex4();
        if (cp < 0) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate takes the low one escaped right after it.
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, static_cast<std::uint32_t>(cp));
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number() {
        auto& values = tReadStacks.values;
        const char* const start = p_;
        const char* q = p_;
        const bool negative = *q == '-';
        if (negative) ++q;
        if (q == end_ || !isDigit(*q)) return false;
        const char* const digits = q;
        if (*q == '0') ++q;
        else
            while (q < end_ && isDigit(*q)) ++q;
        const char* const digitsEnd = q;
        bool fraction = false;
        bool whole = true;
        if (q < end_ && *q == '.') {
            fraction = true;
            whole = false;
            ++q;
            if (q == end_ || !isDigit(*q)) return false;
            while (q < end_ && isDigit(*q)) ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            whole = false;
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            if (q == end_ || !isDigit(*q)) return false;
            while (q < end_ && isDigit(*q)) ++q;
        }
        p_ = q;
        if (whole) {
            // An integer within the range of its kind (unsigned 64 bits, or
            // signed when negative); beyond it, its text as a fraction's.
            std::uint64_t v = 0;
            bool inRange = digitsEnd - digits <= 20;
            for (const char* d = digits; inRange && d < digitsEnd; ++d) {
                const auto digit = static_cast<std::uint64_t>(*d - '0');
                if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) inRange = false;
                else v = v * 10 + digit;
            }
            if (inRange && !negative) {
                values.emplace_back(static_cast<std::uint64_t>(v));
                return true;
            }
            constexpr std::uint64_t lowest = std::uint64_t{1} << 63;
            if (inRange && v <= lowest) {
                values.emplace_back(v == lowest ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v));
                return true;
            }
        }
        // The library's parser writes the C locale's decimal point into the
        // text it hands over: leave such a text to it.
        if (fraction) {
            const std::lconv* loc = std::localeconv();
            if (loc->decimal_point != nullptr && *loc->decimal_point != '.') return false;
        }
        std::string text(start, q);
        // Refused as the library's parser refuses it: a number beyond the
        // range of a double.
        if (!std::isfinite(std::strtod(text.c_str(), nullptr))) return false;
        values.push_back(Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), NumberTextSubtype));
        return true;
    }

    const char* p_;
    const char* const end_;
    std::size_t depth_ = 0;
    std::string decoded_; // the text of the last string read with an escape
};

} // namespace

std::optional<Json> parseExactDirect(std::string_view text) { return DirectReader(text).read(); }

bool readFlatRequest(std::string_view text, FlatRequest& out) { return DirectReader(text).flat(out); }

Json parseExactByLibrary(std::string_view text) {
    Json root;
    ExactBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        if (builder.tooDeep_) raise(err::InvalidCall, "The request is nested too deeply");
        return Json(Json::value_t::discarded);
    }
    return root;
}

namespace {
// Reads a text only to find where it stops being JSON.
class ErrorFinder : public Json::json_sax_t {
public:
    std::string where;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
        std::string text = e.what();
        constexpr std::string_view lead = "parse error at ";
        if (const auto at = text.find(lead); at != std::string::npos) text.erase(0, at + lead.size());
        where = "at byte " + std::to_string(position) + " (" + text + ")";
        return false;
    }
};
} // namespace

std::string whereInvalid(std::string_view text) {
    ErrorFinder finder;
    if (Json::sax_parse(text.begin(), text.end(), &finder) || finder.where.empty()) return {};
    return finder.where;
}

Json parseExact(std::string_view text) {
    if (auto v = parseExactDirect(text)) return std::move(*v);
    return parseExactByLibrary(text);
}

Writer::Writer(std::string& out) : out_(out) {}

nlohmann::detail::serializer<Json>& Writer::serializer() {
    if (!ser_) ser_.emplace(nlohmann::detail::output_adapter<char, std::string>(out_), ' ', Json::error_handler_t::replace);
    return *ser_;
}

void Writer::flush() {
    out_.append(buf_, n_);
    n_ = 0;
}

void Writer::put(char c) {
    if (n_ == sizeof buf_) flush();
    buf_[n_++] = c;
}

void Writer::put(std::string_view s) {
    if (s.empty()) return;
    if (n_ + s.size() > sizeof buf_) {
        flush();
        if (s.size() > sizeof buf_) {
            out_.append(s);
            return;
        }
    }
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
}

void Writer::scalar(const Json& j) {
    // The serializer writes into the text itself.
    flush();
    serializer().dump(j, false, false, 0);
}

template <class Integer>
void Writer::integer(Integer n) {
    // The digits the serializer writes for an integer.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    put(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}

void Writer::value(const Variant& v) {
    try {
        write(v);
    } catch (...) {
        flush();
        throw;
    }
    flush();
}

void Writer::key(std::string_view name) {
    quoted(name, 0, ':');
    flush();
}

void Writer::text(std::string_view s) { quoted(s, 0, 0); }

void Writer::quoted(std::string_view s, char before, char after) {
    // What the serializer writes, without going through it: runs of
    // characters that stand for themselves (well-formed UTF-8 included) copied
    // at once, the serializer's escapes for the others. A text with invalid
    // UTF-8 goes to the serializer whole, which replaces what is invalid.
    static constexpr char hex[] = "0123456789abcdef";
    // The common case, a short text of characters that all stand for
    // themselves (names, codes), copied and checked in one pass; kept only
    // when nothing in it needs care.
    if (s.size() <= 64 && n_ + s.size() + 4 <= sizeof buf_ && skipPlain(s.data(), s.data() + s.size()) == s.data() + s.size()) {
        char* const d = buf_ + n_;
        std::size_t k = 0;
        if (before) d[k++] = before;
        d[k++] = '"';
        std::memcpy(d + k, s.data(), s.size());
        k += s.size();
        d[k++] = '"';
        if (after) d[k++] = after;
        n_ += k;
        return;
    }
    const std::size_t textStart = out_.size() + n_; // where the text begins in the written text
    if (before) put(before);
    put('"');
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        const char* const q = skipPlain(p, end);
        put(std::string_view(p, static_cast<std::size_t>(q - p)));
        p = q;
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceAt(p, end);
            if (length == 0) {
                flush();
                out_.resize(textStart);
                if (before) out_ += before;
                scalar(Json(std::string(s)));
                if (after) out_ += after;
                return;
            }
            put(std::string_view(p, length));
            p += length;
            continue;
        }
        char escape[6] = {'\\', 0, 0, 0, 0, 0};
        std::size_t length = 2;
        switch (c) {
        case '"': escape[1] = '"'; break;
        case '\\': escape[1] = '\\'; break;
        case '\b': escape[1] = 'b'; break;
        case '\t': escape[1] = 't'; break;
        case '\n': escape[1] = 'n'; break;
        case '\f': escape[1] = 'f'; break;
        case '\r': escape[1] = 'r'; break;
        default: // another control character, as backslash u 00xx
            escape[1] = 'u';
            escape[2] = '0';
            escape[3] = '0';
            escape[4] = hex[c >> 4];
            escape[5] = hex[c & 0xF];
            length = 6;
        }
        put(std::string_view(escape, length));
        ++p;
    }
    put('"');
    if (after) put(after);
}

void Writer::write(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: put("null"); return;
    case VarType::Boolean: put(*v.get<bool>() ? "true" : "false"); return;
    case VarType::Integer: integer(*v.get<std::int16_t>()); return;
    case VarType::Long: integer(*v.get<std::int32_t>()); return;
    case VarType::Byte: integer(unsigned{*v.get<std::uint8_t>()}); return;
    case VarType::Single: scalar(Json(singleAsDouble(*v.get<float>()))); return;
    case VarType::Double: scalar(Json(*v.get<double>())); return;
    case VarType::Currency: put(v.get<Currency>()->toString()); return;
    case VarType::Date: text(v.get<Date>()->isoDateTime()); return;
    case VarType::String: text(*v.get<std::string>()); return;
    case VarType::Object: {
        const ObjectRef& o = *v.get<ObjectRef>();
        if (!o) put("null");
        else object(*o);
        return;
    }
    case VarType::Array: {
        DepthGuard g;
        put('[');
        bool first = true;
        for (const auto& e : v.toArray()) {
            if (!first) put(',');
            first = false;
            write(e);
        }
        put(']');
        return;
    }
    }
    put("null");
}

namespace {
// How the members of a class are written, worked out once per class and
// thread: whether every member that objectToJson() writes has a name of its
// own (a later member of the same name would take the earlier one's place
// there), and the text that opens each member: its mark ('{' for the first,
// ',' for the others) and its name as a JSON string with its colon.
struct MemberHeads {
    bool distinct = true;
    std::vector<std::string> heads; // by property; empty for one not written
    std::string items;              // before the elements of a collection
    bool any = false;               // whether anything opens the object
    bool triple = false;            // a collection with an error triple of its own
};

const MemberHeads& memberHeadsOf(const ClassInfo& ci) {
    thread_local std::unordered_map<const ClassInfo*, MemberHeads> known;
    if (auto it = known.find(&ci); it != known.end()) return it->second;
    MemberHeads m;
    std::unordered_set<std::string_view> seen;
    const auto head = [&](std::string_view name) {
        std::string text(1, m.any ? ',' : '{');
        Writer w(text);
        w.key(name);
        m.any = true;
        return text;
    };
    m.heads.resize(ci.properties.size());
    for (std::size_t i = 0; i < ci.properties.size(); ++i) {
        const auto& p = ci.properties[i];
        if (!p.get || (ci.isCollection() && equalsNoCase(p.name, "Count"))) continue;
        if (!seen.insert(p.name).second) m.distinct = false;
        m.heads[i] = head(p.name);
    }
    if (ci.isCollection()) {
        if (seen.count("Items")) m.distinct = false;
        m.triple = ci.findProperty("int_Error") != nullptr;
        m.items = head("Items");
    }
    return known.emplace(&ci, std::move(m)).first->second;
}
} // namespace

void Writer::object(const AutoObject& obj) {
    const ClassInfo& ci = obj.classInfo();
    const MemberHeads& m = memberHeadsOf(ci);
    if (!m.distinct) {
        flush();
        dumpTo(out_, serializer(), objectToJson(obj), -1, 0);
        return;
    }
    DepthGuard g;
    std::vector<ObjectRef> items;
    if (ci.isCollection()) {
        items = ci.elements(obj);
        if (!m.triple) {
            writeItems(items);
            return;
        }
    }
    for (std::size_t i = 0; i < ci.properties.size(); ++i) {
        if (m.heads[i].empty()) continue;
        put(m.heads[i]);
        const PropertyInfo& p = ci.properties[i];
        if (p.text) text(p.text(obj));
        else write(p.get(obj));
    }
    if (ci.isCollection()) {
        put(m.items);
        writeItems(items);
    }
    if (!m.any) put('{');
    put('}');
}

void Writer::writeItems(const std::vector<ObjectRef>& items) {
    // The elements are one level below their collection, as objectToJson()
    // counts them.
    put('[');
    bool first = true;
    for (const auto& e : items) {
        if (!first) put(',');
        first = false;
        if (e) object(*e);
        else put("null");
    }
    put(']');
}

std::string dump(const Json& value, int indent) {
    std::string out;
    Serializer ser(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace);
    dumpTo(out, ser, value, indent, 0);
    return out;
}

// ---------------------------------------------------------------------------
// JSON to values
// ---------------------------------------------------------------------------

Variant fromJson(const Json& j, ValueKind kind, std::string_view objectClass) {
    switch (kind) {
    case ValueKind::Variant: return generic(j);
    case ValueKind::Currency: return currencyFromJson(j);
    case ValueKind::Date: return dateFromJson(j);
    case ValueKind::Object:
        if (j.is_null()) return Variant(ObjectRef{});
        if (!j.is_object() && !j.is_array())
            raise(err::TypeMismatch, "Type mismatch: an object" +
                                         (objectClass.empty() ? std::string() : " of class " + std::string(objectClass)) +
                                         " was expected");
        if (objectClass.empty()) raise(err::TypeMismatch, "Type mismatch: the class of the object is not declared");
        return Variant(objectFromJson(j, objectClass));
    default:
        // null stands for a value not given: the kind's empty value.
        if (j.is_null()) return coerce(Variant(), kind);
        if (j.is_object())
            raise(err::TypeMismatch, "Type mismatch: a " + kindName(kind) + " was expected, not an object");
        if (kind == ValueKind::String && j.is_string()) return Variant(j.get_ref<const std::string&>());
        if (j.is_string() && kind != ValueKind::String && kind != ValueKind::Boolean) {
            if (auto v = invariantNumber(j.get_ref<const std::string&>())) return coerce(Variant(*v), kind);
        }
        return coerce(generic(j), kind);
    }
}

Variant fromJson(const Json& j, const ParamInfo& p) { return fromJson(j, p.kind, p.objectClass); }
Variant fromJson(const Json& j, const PropertyInfo& p) { return fromJson(j, p.kind, p.objectClass); }

ObjectRef objectFromJson(const Json& j, std::string_view className) {
    DepthGuard g;
    const ClassInfo* ci = ClassRegistry::instance().find(className);
    if (!ci) raise(429, "Unknown class: " + std::string(className));
    if (!ci->create) raise(429, "Class " + ci->name + " cannot be created by a host");
    const bool collection = ci->isCollection() && ci->append;
    const Json* elements = nullptr;
    if (j.is_array()) {
        if (!collection) raise(err::TypeMismatch, "Type mismatch: " + ci->name + " is not a collection");
        elements = &j;
    } else if (!j.is_object()) {
        raise(err::TypeMismatch, "Type mismatch: an object of class " + ci->name + " was expected");
    } else if (collection) {
        if (auto it = j.find("Items"); it != j.end()) {
            if (!it->is_array()) raise(err::TypeMismatch, "Type mismatch: Items of " + ci->name + " must be an array");
            elements = &*it;
        }
    }

    ObjectRef obj = ci->create();
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (collection && it.key() == "Items") continue;
            const PropertyInfo* p = ci->findProperty(it.key());
            if (!p) raise(err::NotSupported, "Class " + ci->name + " has no property " + it.key());
            if (!p->put) continue; // computed members (as a serialised object carries them) are read-only
            Variant v;
            try {
                v = fromJson(it.value(), *p);
            } catch (const AutomationError& e) {
                raise(e.number(), ci->name + "." + p->name + ": " + e.description());
            }
            p->put(*obj, v);
        }
    }
    if (elements) {
        for (const auto& e : *elements) {
            if (e.is_null()) raise(err::TypeMismatch, "Type mismatch: an element of " + ci->name + " is null");
            ObjectRef el = fromJson(e, ValueKind::Object, ci->elementClass).toObject();
            ci->append(*obj, std::move(el));
        }
    }
    return obj;
}

} // namespace wcv::json
