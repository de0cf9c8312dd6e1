// Value conversions shared by the back ends: declared types, values read from
// the store, values assigned to fields and parameters, date-time texts.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/db/backend.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::db {

DbError::DbError(int number, std::string description, int nativeError, std::string sqlState, bool fromEngine)
    : AutomationError(number, std::move(description)), native_(nativeError), state_(std::move(sqlState)),
      engine_(fromEngine) {}

bool isTextType(DataType t) noexcept {
    switch (t) {
    case DataType::Char: case DataType::WChar: case DataType::VarChar: case DataType::VarWChar:
    case DataType::LongVarChar: case DataType::LongVarWChar: case DataType::Guid:
        return true;
    default:
        return false;
    }
}

bool isLongType(DataType t) noexcept {
    return t == DataType::LongVarChar || t == DataType::LongVarWChar || t == DataType::LongVarBinary;
}

bool isBinaryType(DataType t) noexcept {
    return t == DataType::Binary || t == DataType::VarBinary || t == DataType::LongVarBinary;
}

namespace detail {

void fail(int number, std::string description, int nativeError, std::string sqlState) {
    throw DbError(number, std::move(description), nativeError, std::move(sqlState));
}

void failFromEngine(int number, std::string engineText, int nativeError, std::string sqlState) {
    throw DbError(number, std::move(engineText), nativeError, std::move(sqlState), true);
}

bool sameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0) return true; // the usual case: written alike
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (x < 0x80 && y < 0x80) {
            if (lowerAscii(static_cast<char>(x)) != lowerAscii(static_cast<char>(y))) return false;
            continue;
        }
        return equalsNoCase(a, b); // non-ASCII letters: the shared folding rule
    }
    return true;
}

bool Columns::uniqueNames() const {
    int known = unique_.load(std::memory_order_relaxed);
    if (known < 0) {
        known = 1;
        for (std::size_t i = 0; i < size() && known; ++i)
            for (std::size_t j = i + 1; j < size(); ++j)
                if (sameName((*this)[i].name, (*this)[j].name)) {
                    known = 0;
                    break;
                }
        unique_.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

const NameTable* Columns::nameTable() const {
    std::call_once(once_, [this] {
        auto table = std::make_unique<NameTable>();
        table->reserve(size());
        for (int i = 0; i < static_cast<int>(size()); ++i) {
            std::string key = (*this)[static_cast<std::size_t>(i)].name;
            for (char& c : key) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    table.reset();
                    break;
                }
                c = lowerAscii(c);
            }
            if (!table) break;
            table->emplace(std::move(key), i); // the first of a name stays
        }
        names_ = std::move(table);
        built_.store(true, std::memory_order_release);
    });
    return names_.get();
}

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

} // namespace

DataType typeFromDeclared(std::string_view declared, std::int64_t* size) {
    std::string d = lowerAscii(declared);
    // Strip blanks and split "name(args)".
    std::string name, args;
    auto paren = d.find('(');
    name = d.substr(0, paren);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (paren != std::string::npos) {
        auto close = d.find(')', paren);
        args = d.substr(paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1);
    }
    std::int64_t n = 0;
    bool isMax = args.find("max") != std::string::npos;
    if (!args.empty() && !isMax) std::from_chars(args.data(), args.data() + args.size(), n);
    if (size) *size = 0;
    auto setSize = [&](std::int64_t v) { if (size) *size = v; };

    if (name == "money" || name == "smallmoney") { setSize(8); return DataType::Currency; }
    if (name == "datetime" || name == "smalldatetime" || name == "datetime2" || name == "date" ||
        name == "timestamp without time zone")
        { setSize(16); return DataType::DBTimeStamp; }
    if (name == "bit" || name == "boolean") { setSize(2); return DataType::Boolean; }
    if (name == "int" || name == "integer") { setSize(4); return DataType::Integer; }
    if (name == "smallint") { setSize(2); return DataType::SmallInt; }
    if (name == "tinyint") { setSize(1); return DataType::UnsignedTinyInt; }
    if (name == "bigint") { setSize(8); return DataType::BigInt; }
    if (name == "float" || name == "double" || name == "double precision") { setSize(8); return DataType::Double; }
    if (name == "real") { setSize(4); return DataType::Single; }
    if (name == "decimal" || name == "numeric") { setSize(19); return DataType::Numeric; }
    if (name == "uniqueidentifier") { setSize(38); return DataType::Guid; }
    // Long columns report the sizes the OLE DB provider gives them.
    if (name == "text") { setSize(2147483647); return DataType::LongVarChar; }
    if (name == "ntext" || name == "clob") { setSize(1073741823); return DataType::LongVarWChar; }
    if (name == "image" || name == "blob") { setSize(2147483647); return DataType::LongVarBinary; }
    if (name == "varchar" || name == "char varying") {
        if (isMax) { setSize(2147483647); return DataType::LongVarChar; }
        setSize(n);
        return DataType::VarChar;
    }
    if (name == "nvarchar") {
        if (isMax) { setSize(1073741823); return DataType::LongVarWChar; }
        setSize(n);
        return DataType::VarWChar;
    }
    if (name == "char") { setSize(n ? n : 1); return DataType::Char; }
    if (name == "nchar") { setSize(n ? n : 1); return DataType::WChar; }
    if (name == "varbinary") {
        if (isMax) { setSize(2147483647); return DataType::LongVarBinary; }
        setSize(n);
        return DataType::VarBinary;
    }
    if (name == "binary") { setSize(n ? n : 1); return DataType::Binary; }
    if (startsWith(name, "date")) { setSize(16); return DataType::DBTimeStamp; }
    return DataType::Empty;
}

// ---- values read from the store ------------------------------------------

Variant readInt(std::int64_t v, DataType type) {
    switch (type) {
    case DataType::Currency:
        if (v > INT64_MAX / Currency::Scale || v < INT64_MIN / Currency::Scale) return Variant(static_cast<double>(v));
        return Variant(Currency::fromRaw(v * Currency::Scale));
    case DataType::Boolean:
        return Variant(v != 0);
    case DataType::SmallInt:
        if (v >= INT16_MIN && v <= INT16_MAX) return Variant(static_cast<std::int16_t>(v));
        return Variant::fromInt64(v);
    case DataType::UnsignedTinyInt:
    case DataType::TinyInt:
        if (v >= 0 && v <= 255) return Variant(static_cast<std::uint8_t>(v));
        return Variant::fromInt64(v);
    case DataType::Single:
        return Variant(static_cast<float>(v));
    case DataType::Double:
    case DataType::Numeric:
    case DataType::Decimal:
        return Variant(static_cast<double>(v));
    case DataType::DBTimeStamp:
    case DataType::Date:
        return Variant(Date(static_cast<double>(v)));
    default:
        if (isTextType(type)) return Variant(std::to_string(v));
        return Variant::fromInt64(v);
    }
}

Variant readReal(double v, DataType type) {
    switch (type) {
    case DataType::Currency: {
        // Stored money is nearly always a whole number of ten-thousandths:
        // take it directly; anything else rounds as Currency rounds doubles.
        // (Below 2^53 only: beyond it every double is a whole number and the
        // product has lost the last digits; the decimal text keeps them.)
        double scaled = v * Currency::Scale;
        if (std::fabs(scaled) < 9.0e15) {
            double whole = std::nearbyint(scaled);
            if (std::fabs(scaled - whole) < 1e-6) return Variant(Currency::fromRaw(static_cast<std::int64_t>(whole)));
        }
        try {
            return Variant(Currency::fromDouble(v));
        } catch (const AutomationError&) {
            return Variant(v);
        }
    }
    case DataType::Boolean:
        return Variant(v != 0);
    case DataType::Single:
        return Variant(static_cast<float>(v));
    case DataType::DBTimeStamp:
    case DataType::Date:
        return Variant(Date(v));
    case DataType::Integer:
    case DataType::SmallInt:
    case DataType::BigInt:
    case DataType::TinyInt:
    case DataType::UnsignedTinyInt:
        if (v == std::floor(v) && std::fabs(v) < 9.2e18) return readInt(static_cast<std::int64_t>(v), type);
        return Variant(v);
    default:
        if (isTextType(type)) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", v);
            return Variant(std::string(buf));
        }
        return Variant(v);
    }
}

Variant readText(std::string_view v, DataType type) {
    switch (type) {
    case DataType::Currency:
        if (auto c = Currency::parse(v)) return Variant(*c);
        break;
    case DataType::DBTimeStamp:
    case DataType::Date:
        if (auto d = dateFromStoreText(v)) return Variant(*d);
        break;
    case DataType::Numeric:
    case DataType::Decimal:
    case DataType::Double:
    case DataType::Single: {
        std::string s(v);
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        if (end && *end == '\0' && !s.empty()) return readReal(d, type);
        break;
    }
    case DataType::Integer:
    case DataType::SmallInt:
    case DataType::BigInt:
    case DataType::Boolean:
    case DataType::TinyInt:
    case DataType::UnsignedTinyInt: {
        std::int64_t i = 0;
        auto r = std::from_chars(v.data(), v.data() + v.size(), i);
        if (r.ec == std::errc() && r.ptr == v.data() + v.size()) return readInt(i, type);
        break;
    }
    default:
        break;
    }
    return Variant(std::string(v));
}

// ---- values assigned to fields and parameters -----------------------------

namespace {

Bytes bytesOf(const Variant& v) {
    if (v.isArray()) {
        Bytes out;
        for (const auto& e : v.toArray()) out += static_cast<char>(e.toByte());
        return out;
    }
    return v.toString();
}

} // namespace

Variant convertForType(const Variant& v, DataType type, std::int64_t size, bool cut) {
    if (v.isNull() || v.isEmpty()) return Variant(Null);
    try {
        switch (type) {
        case DataType::Empty:
            return v;
        case DataType::Currency:
            return Variant(v.toCurrency());
        case DataType::Date:
        case DataType::DBTimeStamp:
            if (const auto* s = v.get<std::string>()) {
                if (auto d = dateFromStoreText(*s)) return Variant(*d);
            }
            return Variant(v.toDate());
        case DataType::Boolean:
            return Variant(v.toBool());
        case DataType::Integer:
            return Variant(v.toInt32());
        case DataType::SmallInt:
            return Variant(v.toInt16());
        case DataType::TinyInt:
        case DataType::UnsignedTinyInt:
            return Variant(v.toByte());
        case DataType::BigInt: {
            double d = conv::roundHalfEven(v.toDouble());
            if (std::fabs(d) >= 9.2e18) raise(err::Overflow);
            return Variant::fromInt64(static_cast<std::int64_t>(d));
        }
        case DataType::Single:
            return Variant(v.toSingle());
        case DataType::Double:
        case DataType::Numeric:
        case DataType::Decimal:
            return Variant(v.toDouble());
        default:
            break;
        }
        if (isBinaryType(type)) {
            Bytes b = bytesOf(v);
            if (size > 0 && !isLongType(type) && static_cast<std::int64_t>(b.size()) > size) {
                if (!cut) fail(MultipleStep, "Multiple-step operation generated errors: the value is longer than its column");
                b.resize(static_cast<std::size_t>(size));
            }
            return Variant(std::move(b));
        }
        // Texts. Dates and fractional numbers take invariant forms that the
        // server reads the same under any language: "yyyy-mm-ddThh:mm:ss",
        // "." as decimal point.
        std::string s;
        if (const auto* str = v.get<std::string>()) {
            s = *str;
        } else if (const auto* d = v.get<Date>()) {
            s = d->isoDateTime();
        } else if (const auto* c = v.get<Currency>()) {
            s = c->toString();
        } else if (v.type() == VarType::Double || v.type() == VarType::Single) {
            char buf[40];
            std::snprintf(buf, sizeof buf, v.type() == VarType::Double ? "%.15g" : "%.7g", v.toDouble());
            s = buf;
        } else {
            s = v.toString();
        }
        // A text of no more bytes than the size fits (a character takes a
        // byte at least): its characters are counted only beyond.
        if (size > 0 && static_cast<std::int64_t>(s.size()) > size && !isLongType(type) &&
            static_cast<std::int64_t>(utf8Length(s)) > size) {
            if (!cut) fail(MultipleStep, "Multiple-step operation generated errors: the text is longer than its column");
            s.resize(utf8Offset(s, static_cast<std::size_t>(size)));
        }
        return Variant(std::move(s));
    } catch (const DbError&) {
        throw;
    } catch (const AutomationError& e) {
        fail(MultipleStep, "Multiple-step operation generated errors: " + e.description());
    }
}

} // namespace detail
} // namespace wcv::db
