// JSON bridge of the automation layer: automation values to and from JSON, and
// calls of published methods by name with JSON arguments (what the C entry
// point and the command-line host run).
//
// Values to JSON:
//   Empty, Null, Nothing -> null;  Boolean -> true/false;  Integer, Long, Byte,
//   Single, Double -> number;  Currency -> number written with its exact decimal
//   digits (see dump());  Date -> "yyyy-mm-ddThh:mm:ss";  String -> string;
//   array -> array;  object -> object of its published properties in published
//   order;  collection -> array of its elements, or, for a collection that
//   carries its own error triple, an object of its properties (without Count)
//   followed by "Items", the array of its elements.
//
// JSON to values, for an argument or property of a declared kind: the value is
// read generically and converted with the automation rules (errors 13, 6, 94);
// a JSON string given for a number is read the JSON way first ("12.5" is twelve
// and a half whatever the regional settings), else as a regional text;
// a Currency takes the digits as written (a JSON string "12.3456", or a JSON
// number read by parseExact(); a number parsed elsewhere keeps 15 significant
// digits); a Date takes
// "yyyy-mm-dd[Thh:mm[:ss]]" or a regional date text or a serial number; an
// object of class X is made from the registry and each JSON member is written
// into the property of that name; a collection is filled from a JSON array
// (or from "Items" of a JSON object) through its ClassInfo::append.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wcorvelin/automation.hpp"
#include "wcorvelin/dispatch.hpp"

namespace wcv::json {

using Json = nlohmann::ordered_json;

// A Currency amount travels inside a Json value as a binary value of this
// subtype holding its exact decimal text; dump() writes it as a bare number.
// Binary values never come from parsed text, so a host cannot forge one.
inline constexpr std::uint8_t DecimalSubtype = 0x43;
// A fractional number read by parseExact() travels the same way with its text
// as written, so that a Currency argument can take every digit of it.
inline constexpr std::uint8_t NumberTextSubtype = 0x4E;

// Parses JSON text keeping the digits of fractional numbers as written (see
// NumberTextSubtype). A discarded value when the text is not valid JSON;
// raises 5 when it nests deeper than MaxDepth allows.
Json parseExact(std::string_view text);

// Where a text stops being JSON, for the message that refuses it: "at byte N
// (line L, column C: what the parser met)"; empty for a valid text.
std::string whereInvalid(std::string_view text);

// The two readers behind parseExact(), each on its own. The direct reader
// takes a well-formed text in one pass over it and gives nullopt for any text
// it does not take whole (invalid, nested too deeply, beginning with a byte
// order mark, or with a fraction while the C locale writes another decimal
// point); parseExact() then hands the text to the JSON library's parser
// (parseExactByLibrary), which gives the same value for every text the direct
// reader takes.
std::optional<Json> parseExactDirect(std::string_view text);
Json parseExactByLibrary(std::string_view text);

// A request of the usual shape, read without making its JSON value:
// {"call": "Class.Method", "args": [...]} with these two members once each
// (in either order), the call a string without escapes and every argument a
// scalar: a string without escapes (its text as written), or a number, true,
// false or null (the value parseExact() makes of it).
struct FlatArgument {
    bool isString = false;
    std::string_view text; // a string's text, within the request
    Json value;            // any other scalar
};
struct FlatRequest {
    std::string_view call; // within the request
    std::vector<FlatArgument> args;
};
// Reads `text` into `out` when it is a request of that shape; false (with
// `out` left partly filled) for any other text, which is then read whole by
// parseExact().
bool readFlatRequest(std::string_view text, FlatRequest& out);

// Deepest nesting of objects and arrays either way (a cyclic object graph
// raises error 5 instead of exhausting the stack).
inline constexpr int MaxDepth = 64;

Json toJson(const Variant& value);
Json objectToJson(const AutoObject& object);

// Text of a Json value (indent < 0: compact); decimal binaries become bare
// numbers, invalid UTF-8 in strings is replaced rather than refused.
std::string dump(const Json& value, int indent = -1);

// A value of `kind` (objects of `objectClass`) built from JSON.
Variant fromJson(const Json& value, ValueKind kind, std::string_view objectClass = {});
Variant fromJson(const Json& value, const ParamInfo& param);
Variant fromJson(const Json& value, const PropertyInfo& property);
// A new object of a registered class filled from a JSON object (or a
// collection from a JSON array).
ObjectRef objectFromJson(const Json& value, std::string_view className);

// Calls className.methodName on a new object of that class with the JSON
// arguments in order. Answers {"result": value, "byRef": {name: value, ...}}
// (every by-reference argument as the method left it, except one named
// Password, which is never echoed) or {"error": {"number": n, "description": t}}.
// Never throws.
Json call(std::string_view className, std::string_view methodName, const Json& args);

// The C entry point's work: request {"call": "Class.Method", "args": [...]}
// in, the answer of call() as text out. Never throws.
std::string callText(std::string_view requestJson);
// callText() with every request read whole into its JSON value first (what
// callText() does with a request that readFlatRequest() does not take).
std::string callTextThroughValue(std::string_view requestJson);

// Compact JSON text written straight from values: value(v) writes what
// dump(toJson(v)) would, without building the Json value first.
class Writer {
public:
    explicit Writer(std::string& out);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void value(const Variant& v);
    // "name": (the name escaped as any JSON string).
    void key(std::string_view name);

private:
    void write(const Variant& v);
    void object(const AutoObject& obj);
    void writeItems(const std::vector<ObjectRef>& items);
    void scalar(const Json& j);
    void text(std::string_view s);
    // before (unless '\0'), s as a JSON string, after (unless '\0').
    void quoted(std::string_view s, char before, char after);
    template <class Integer> void integer(Integer n);
    void put(char c);
    void put(std::string_view s);
    void flush();
    nlohmann::detail::serializer<Json>& serializer();
    std::string& out_;
    // What value() and key() write is gathered here and appended to out_ when
    // they return (or before the serializer writes to out_ itself).
    char buf_[512];
    std::size_t n_ = 0;
    // Made when first needed (fractional numbers, texts with invalid UTF-8).
    std::optional<nlohmann::detail::serializer<Json>> ser_;
};

// {"error": {"number": n, "description": t}}
Json errorJson(int number, std::string_view description);

// The automation name of a kind ("String", "Currency", "Object", ...).
std::string kindName(ValueKind kind);

} // namespace wcv::json
