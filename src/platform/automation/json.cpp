// Automation values to and from JSON.
#include "platform/automation/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "wcorvelin/collection.hpp"

namespace wcv::json {

namespace {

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
        if (stack_.size() >= static_cast<std::size_t>(MaxDepth) + 8) {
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

Json parseExact(std::string_view text) {
    Json root;
    ExactBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        if (builder.tooDeep_) raise(err::InvalidCall, "The request is nested too deeply");
        return Json(Json::value_t::discarded);
    }
    return root;
}

Writer::Writer(std::string& out)
    : out_(out), ser_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace) {}

void Writer::scalar(const Json& j) { ser_.dump(j, false, false, 0); }

namespace {
// A text the serializer would write as it stands between quotes: printable
// ASCII without a quote or a backslash.
bool writtenAsItIs(std::string_view s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}
} // namespace

void Writer::text(std::string_view s) {
    if (writtenAsItIs(s)) {
        out_ += '"';
        out_.append(s);
        out_ += '"';
        return;
    }
    scalar(Json(std::string(s)));
}

void Writer::key(std::string_view name) {
    text(name);
    out_ += ':';
}

void Writer::value(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: out_ += "null"; return;
    case VarType::Boolean: out_ += *v.get<bool>() ? "true" : "false"; return;
    case VarType::Integer: scalar(Json(*v.get<std::int16_t>())); return;
    case VarType::Long: scalar(Json(*v.get<std::int32_t>())); return;
    case VarType::Byte: scalar(Json(*v.get<std::uint8_t>())); return;
    case VarType::Single: scalar(Json(singleAsDouble(*v.get<float>()))); return;
    case VarType::Double: scalar(Json(*v.get<double>())); return;
    case VarType::Currency: out_ += v.get<Currency>()->toString(); return;
    case VarType::Date: text(v.get<Date>()->isoDateTime()); return;
    case VarType::String: text(*v.get<std::string>()); return;
    case VarType::Object: {
        const ObjectRef& o = *v.get<ObjectRef>();
        if (!o) out_ += "null";
        else object(*o);
        return;
    }
    case VarType::Array: {
        DepthGuard g;
        out_ += '[';
        bool first = true;
        for (const auto& e : v.toArray()) {
            if (!first) out_ += ',';
            first = false;
            value(e);
        }
        out_ += ']';
        return;
    }
    }
    out_ += "null";
}

namespace {
// Whether every member of a class that objectToJson() writes has a name of
// its own (a later member of the same name would take the earlier one's
// place there), worked out once per class and thread.
bool namesAreDistinct(const ClassInfo& ci) {
    thread_local std::unordered_map<const ClassInfo*, bool> known;
    if (auto it = known.find(&ci); it != known.end()) return it->second;
    std::unordered_set<std::string_view> seen;
    bool distinct = true;
    for (const auto& p : ci.properties) {
        if (!p.get || (ci.isCollection() && equalsNoCase(p.name, "Count"))) continue;
        if (!seen.insert(p.name).second) distinct = false;
    }
    if (ci.isCollection() && seen.count("Items")) distinct = false;
    known.emplace(&ci, distinct);
    return distinct;
}
} // namespace

void Writer::object(const AutoObject& obj) {
    const ClassInfo& ci = obj.classInfo();
    if (!namesAreDistinct(ci)) {
        dumpTo(out_, ser_, objectToJson(obj), -1, 0);
        return;
    }
    DepthGuard g;
    std::vector<ObjectRef> items;
    if (ci.isCollection()) {
        items = ci.elements(obj);
        if (!ci.findProperty("int_Error")) {
            writeItems(items);
            return;
        }
    }
    out_ += '{';
    bool first = true;
    for (const auto& p : ci.properties) {
        if (!p.get) continue;
        if (ci.isCollection() && equalsNoCase(p.name, "Count")) continue;
        if (!first) out_ += ',';
        first = false;
        key(p.name);
        value(p.get(obj));
    }
    if (ci.isCollection()) {
        if (!first) out_ += ',';
        key("Items");
        writeItems(items);
    }
    out_ += '}';
}

void Writer::writeItems(const std::vector<ObjectRef>& items) {
    // The elements are one level below their collection, as objectToJson()
    // counts them.
    out_ += '[';
    bool first = true;
    for (const auto& e : items) {
        if (!first) out_ += ',';
        first = false;
        if (e) object(*e);
        else out_ += "null";
    }
    out_ += ']';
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
