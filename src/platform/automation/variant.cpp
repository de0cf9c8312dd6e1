// Variant and its conversions with the automation rules.
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "wcorvelin/automation.hpp"
#include "wcorvelin/dispatch.hpp"

namespace wcv {

// Converts automation values from one kind to another, and numbers, dates and amounts to and from
// text written in the regional style. The Variant methods switch on the kind held; most numeric
// targets pass through numericValue(), which gives a double or raises an automation error. Texts
// go on to the conv functions, whose parsers answer nullopt for text they cannot read, so that the
// caller chooses the error. Separators, patterns and day markers are read from regional() at each
// call. There is one such set per thread, so settings must be in place on the thread that
// converts.
RegionalSettings& regional() {
    thread_local RegionalSettings r;
    return r;
}

Variant Variant::fromInt64(std::int64_t i) {
    // A value outside the 32-bit range becomes a Double: 2147483647 stays a Long, 2147483648 does
    // not. Above 2^53 a Double cannot hold every integer exactly.
    if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(i));
    return Variant(static_cast<double>(i));
}

VarType Variant::type() const noexcept {
    // The numbers are positions in the type list of v_, so reordering that list or inserting a
    // type means renumbering these cases.
    switch (v_.index()) {
    case 0: return VarType::Empty;
    case 1: return VarType::Null;
    case 2: return VarType::Boolean;
    case 3: return VarType::Integer;
    case 4: return VarType::Long;
    case 5: return VarType::Byte;
    case 6: return VarType::Single;
    case 7: return VarType::Double;
    case 8: return VarType::Currency;
    case 9: return VarType::Date;
    case 10: return VarType::String;
    case 11: return VarType::Object;
    default: return VarType::Array;
    }
}

bool Variant::isNumeric() const noexcept {
    // Judges the kind, not whether a conversion would work: Date, Empty and a text such as "12"
    // answer false here although numericValue() converts them.
    switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Byte:
    case VarType::Boolean: return true;
    default: return false;
    }
}

namespace {

// Folds only A to Z; other bytes, such as those of accented letters, must match exactly.
bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Numeric value of a variant as a double, for the numeric conversions.
double numericValue(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raise(err::InvalidUseOfNull);
    // True counts as -1 in all numeric conversions, not as 1.
    case VarType::Boolean: return *v.get<bool>() ? -1 : 0;
    case VarType::Integer: return *v.get<std::int16_t>();
    case VarType::Long: return *v.get<std::int32_t>();
    case VarType::Byte: return *v.get<std::uint8_t>();
    case VarType::Single: return *v.get<float>();
    case VarType::Double: return *v.get<double>();
    case VarType::Currency: return v.get<Currency>()->toDouble();
    case VarType::Date: return v.get<Date>()->serial();
    case VarType::String: {
        const std::string& s = *v.get<std::string>();
        // The number reading comes first, so a text that reads both ways is a number here;
        // toDate() tries the two in the opposite order.
        if (auto d = conv::parseNumber(s)) {
            if (!std::isfinite(*d)) raise(err::Overflow); // "1E400"
            return *d;
        }
        // A text holding a date converts to its serial.
        if (auto dt = conv::parseDate(s)) return dt->serial();
        raise(err::TypeMismatch);
    }
    default: raise(err::TypeMismatch);
    }
}

// A number as a date-time: its whole part must be a day of the platform's range.
Date serialToDate(double d) {
    // Comparing whole parts lets any time on the last day through. The finite test matters because
    // toDate() hands over the result of parseNumber() unchecked, which is infinite for "1E400".
    if (!std::isfinite(d) || std::trunc(d) < Date::MinSerial || std::trunc(d) > std::trunc(Date::MaxSerial))
        raise(err::Overflow);
    return Date(d);
}

template <class I> I toIntegral(const Variant& v) {
    // Rounding comes before the range test, so 32767.4 fits an Integer as 32767 while 32767.5
    // rounds to 32768 and overflows. The test must precede the cast, because casting an
    // out-of-range double to an integer is undefined.
    double d = conv::roundHalfEven(numericValue(v));
    if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<I>::min()) ||
        d > static_cast<double>(std::numeric_limits<I>::max()))
        raise(err::Overflow);
    return static_cast<I>(d);
}

} // namespace

bool Variant::toBool() const {
    switch (type()) {
    case VarType::Boolean: return *get<bool>();
    case VarType::String: {
        std::string t = trimBlanks(*get<std::string>());
        // Words are tried before numbers, in English and Portuguese whatever the regional
        // settings. Unlike numericValue(), a date text is not accepted here and raises
        // TypeMismatch.
        if (equalsNoCaseAscii(t, "true") || equalsNoCaseAscii(t, "verdadeiro")) return true;
        if (equalsNoCaseAscii(t, "false") || equalsNoCaseAscii(t, "falso")) return false;
        if (auto d = conv::parseNumber(t)) return *d != 0;
        raise(err::TypeMismatch);
    }
    case VarType::Object:
    case VarType::Array: raise(err::TypeMismatch);
    // Empty gives False, while Null raises InvalidUseOfNull inside numericValue().
    default: return numericValue(*this) != 0;
    }
}

std::int16_t Variant::toInt16() const {
    if (auto b = get<bool>()) return *b ? -1 : 0;
    return toIntegral<std::int16_t>(*this);
}
std::int32_t Variant::toInt32() const {
    if (auto b = get<bool>()) return *b ? -1 : 0;
    return toIntegral<std::int32_t>(*this);
}
std::uint8_t Variant::toByte() const {
    // True stands for -1, which is outside 0 to 255, so only False can be converted.
    if (auto b = get<bool>()) { if (*b) raise(err::Overflow); return 0; }
    return toIntegral<std::uint8_t>(*this);
}
float Variant::toSingle() const {
    double d = numericValue(*this);
    // Only finite values are range tested: an infinite or NaN Double passes through as the same
    // kind of float.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) raise(err::Overflow);
    return static_cast<float>(d);
}
double Variant::toDouble() const { return numericValue(*this); }

Currency Variant::toCurrency() const {
    switch (type()) {
    case VarType::Currency: return *get<Currency>();
    case VarType::Integer: return Currency::fromInt(*get<std::int16_t>());
    case VarType::Long: return Currency::fromInt(*get<std::int32_t>());
    case VarType::Byte: return Currency::fromInt(*get<std::uint8_t>());
    case VarType::Boolean: return Currency::fromInt(*get<bool>() ? -1 : 0);
    case VarType::String: {
        // Read the digits as written, not through a double, so that amounts
        // with more than 15 significant digits keep them all.
        if (auto text = conv::normaliseNumber(*get<std::string>())) {
            // A text accepted by normaliseNumber() is already known to be a number, so a failure
            // to parse it is reported as Overflow and not as TypeMismatch.
            if (auto c = Currency::parse(*text)) return *c;
            raise(err::Overflow);
        }
        // The text is no number but may still be a date, whose serial becomes the amount;
        // otherwise numericValue() raises TypeMismatch.
        return Currency::fromDouble(numericValue(*this));
    }
    default: return Currency::fromDouble(numericValue(*this));
    }
}

Date Variant::toDate() const {
    switch (type()) {
    case VarType::Date: return *get<Date>();
    case VarType::Null: raise(err::InvalidUseOfNull);
    case VarType::String: {
        const std::string& s = *get<std::string>();
        // The date reading must come first. With the default separators "12.05.2020" would
        // otherwise be taken as the grouped number 12052020.
        if (auto d = conv::parseDate(s)) return *d;
        if (auto n = conv::parseNumber(s)) return serialToDate(*n);
        raise(err::TypeMismatch);
    }
    case VarType::Object:
    case VarType::Array: raise(err::TypeMismatch);
    // Empty becomes serial 0 and True becomes serial -1, as in the other numeric conversions.
    default: return serialToDate(numericValue(*this));
    }
}

std::string Variant::toString() && {
    // A temporary gives up its text without a copy, and its own string is left in a moved-from
    // state. Other kinds go through the const overload.
    if (auto* s = std::get_if<std::string>(&v_)) return std::move(*s);
    return std::as_const(*this).toString();
}

std::string Variant::toString() const& {
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: raise(err::InvalidUseOfNull);
    // These words stay English under any regional settings, and toBool() reads them back. Numbers,
    // amounts and dates below do follow the settings.
    case VarType::Boolean: return *get<bool>() ? "True" : "False";
    case VarType::Integer: return std::to_string(*get<std::int16_t>());
    case VarType::Long: return std::to_string(*get<std::int32_t>());
    case VarType::Byte: return std::to_string(*get<std::uint8_t>());
    case VarType::Single: return conv::formatSingle(*get<float>());
    case VarType::Double: return conv::formatDouble(*get<double>());
    case VarType::Currency: return conv::formatCurrency(*get<Currency>());
    case VarType::Date: return conv::formatDate(*get<Date>());
    case VarType::String: return *get<std::string>();
    default: raise(err::TypeMismatch);
    }
}

ObjectRef Variant::toObject() const {
    if (auto o = get<ObjectRef>()) return *o;
    raise(err::ObjectRequired);
}

const VariantArray& Variant::toArray() const {
    // The reference points into the shared array, so it is valid only while some holder keeps that
    // array alive.
    if (auto a = get<std::shared_ptr<VariantArray>>()) return **a;
    raise(err::TypeMismatch);
}

VariantArray& Variant::mutableArray() {
    // No copy is made before writing, so a change is seen through each Variant that holds the same
    // array pointer.
    if (auto a = std::get_if<std::shared_ptr<VariantArray>>(&v_)) return **a;
    raise(err::TypeMismatch);
}

bool Variant::operator==(const Variant& o) const {
    // Nothing is converted for the comparison: an Integer 1 and a Long 1 are different.
    if (v_.index() != o.v_.index()) return false;
    // Arrays are compared by their elements; comparing v_ directly would only tell whether both
    // hold the same array pointer.
    if (auto a = get<std::shared_ptr<VariantArray>>()) return **a == o.toArray();
    return v_ == o.v_;
}

// ---------------------------------------------------------------------------
// Text conversions
// ---------------------------------------------------------------------------

namespace conv {

namespace {
std::string decimalSep() {
    const auto& r = regional();
    // The fallback keeps the separator from being empty. An empty one would match at every
    // position in normaliseNumber().
    return r.gSepDecimal.empty() ? std::string(",") : r.gSepDecimal;
}
std::string thousandSep() {
    const auto& r = regional();
    return r.gSepMilhares.empty() ? std::string(".") : r.gSepMilhares;
}

// Replaces the regional decimal separator by "." in a mantissa written with
// fixed or exponent notation.
std::string localiseDecimal(std::string s) {
    auto p = s.find('.');
    // One replacement is enough, since the formatted numbers passed in hold at most one point and
    // no grouping.
    if (p != std::string::npos) s.replace(p, 1, decimalSep());
    return s;
}

std::string formatSignificant(double value, int digits) {
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (value == 0) return "0";
    // Not reachable through the automation conversions, but never undefined.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // Printing in exponent form first rounds the value to `digits` significant digits, and the
    // exponent is then read from that text. Taking it from the unrounded value would be wrong near
    // a power of ten: 999999999999999.9 at 15 digits rounds to 1.00000000000000E+15 and is written
    // "1E+15".
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, value);
    // Mantissa and exponent of the rounded value.
    std::string s(buf);
    auto epos = s.find('E');
    int exp10 = std::atoi(s.c_str() + epos + 1);
    // At 15 digits, exponents from -15 to 14 are written in fixed notation and the others with an
    // exponent. The lower limit also bounds the fixed text to 29 decimals, which fits in buf.
    if (exp10 >= digits || exp10 < -digits) {
        std::string mant = s.substr(0, epos);
        if (mant.find('.') != std::string::npos) {
            while (mant.back() == '0') mant.pop_back();
            if (mant.back() == '.') mant.pop_back();
        }
        char eb[16];
        // The exponent has a sign and at least two digits, as in "1E-20" or "1E+100".
        std::snprintf(eb, sizeof eb, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        return localiseDecimal(mant) + eb;
    }
    // Leaves `digits` significant digits in total: 123.456 has exponent 2, so it gets 12 decimals,
    // prints as 123.456000000000 and is trimmed to 123.456.
    int decimals = digits - 1 - exp10;
    if (decimals < 0) decimals = 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string f(buf);
    // Zeros are dropped only after a decimal point; without this test 100 would become 1.
    if (f.find('.') != std::string::npos) {
        while (f.back() == '0') f.pop_back();
        if (f.back() == '.') f.pop_back();
    }
    if (f == "-0") f = "0";
    return localiseDecimal(f);
}
} // namespace

double roundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    // floor() goes downwards for negative values too, so diff is never negative. For -2.5, f is -3
    // and diff 0.5; -3 is odd, so the result is -2. In the same way 2.5 gives 2 and 3.5 gives 4.
    double f = std::floor(value);
    double diff = value - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// Rewrites a regional number text in plain form, with "." as decimal point, "e" for the exponent
// and no grouping, for parseNumber() and Currency::parse() to read. With the default separators
// "1.234,5" becomes "1234.5". Gives nullopt when any part of the text does not belong to a number.
std::optional<std::string> normaliseNumber(std::string_view text) {
    std::string t = trimBlanks(text);
    if (t.empty()) return std::nullopt;
    // Hexadecimal and octal literals.
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        long long v = 0;
        for (std::size_t i = 2; i < t.size(); ++i) {
            char c = t[i];
            int d = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
            if (d >= base) return std::nullopt;
            v = v * base + d;
            // Testing after each digit keeps v far from overflowing however long the text is. The
            // result is never negative: "&HFFFF" gives 65535.
            if (v > 0xFFFFFFFFLL) return std::nullopt;
        }
        return std::to_string(v);
    }
    const std::string dec = decimalSep(), thou = thousandSep();
    std::string norm;
    std::size_t i = 0;
    // A leading "+" is dropped, and blanks between the sign and the digits are allowed: "- 5"
    // becomes "-5".
    if (t[i] == '-' || t[i] == '+') {
        if (t[i] == '-') norm += '-';
        ++i;
        while (i < t.size() && t[i] == ' ') ++i;
    }
    bool digits = false, point = false, expo = false;
    while (i < t.size()) {
        char c = t[i];
        if (c >= '0' && c <= '9') { norm += c; digits = true; ++i; continue; }
        if (!expo && !point && t.compare(i, dec.size(), dec) == 0) { norm += '.'; point = true; i += dec.size(); continue; }
        // A "." also serves as decimal point when the settings use it for nothing else: with ","
        // for decimals and a blank for grouping, "12.5" is twelve and a half.
        if (!expo && !point && dec != "." && c == '.' && thou != ".") { norm += '.'; point = true; ++i; continue; }
        // Grouping separators (a blank among them) only between digits of the whole part.
        if (!expo && !point && digits && !thou.empty() && t.compare(i, thou.size(), thou) == 0 &&
            i + thou.size() < t.size() && t[i + thou.size()] >= '0' && t[i + thou.size()] <= '9') {
            // The separator is dropped without counting the digits around it, so under the default
            // settings both "1.234" and "12.5" lose their point and become 1234 and 125.
            i += thou.size();
            continue;
        }
        // "D" is accepted as an exponent letter and written as "e", which strtod() understands. At
        // least one digit must follow, so "1E" is refused here, whereas leadingNumber() reads it
        // as 1.
        if (!expo && digits && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
            expo = true;
            norm += 'e';
            ++i;
            if (i < t.size() && (t[i] == '-' || t[i] == '+')) norm += t[i++];
            if (i >= t.size() || t[i] < '0' || t[i] > '9') return std::nullopt;
            continue;
        }
        // A final percent sign is dropped without scaling the value: "50%" gives 50.
        if (c == '%' && i + 1 == t.size()) { ++i; continue; }
        return std::nullopt;
    }
    // Refuses a lone sign or separator, while ",5" passes as ".5".
    if (!digits) return std::nullopt;
    return norm;
}

std::optional<double> parseNumber(std::string_view text) {
    auto norm = normaliseNumber(text);
    if (!norm) return std::nullopt;
    char* end = nullptr;
    // strtod() expects the decimal point of the C locale, so that must be "." for fractions to be
    // read whole. A number too large comes back infinite, not as nullopt, and callers that need a
    // finite value must test for it.
    double v = std::strtod(norm->c_str(), &end);
    if (!end || *end != '\0') return std::nullopt;
    return v;
}

// Reads as much of the start of the text as forms a number and ignores the rest: "12abc" gives 12
// and "abc" gives 0. Regional settings play no part: "." is the decimal point and a comma ends the
// number. Since blanks are removed first, "1 234,5" gives 1234.
double leadingNumber(std::string_view text) {
    // The characters that count, blanks, tabs and line feeds left out.
    std::string t;
    t.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') t += c;
    std::size_t i = 0;
    if (t.size() >= 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        const int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        // Summing in a double leaves no upper limit such as normaliseNumber() has. The first unfit
        // character ends the number, so "&H1G" gives 1 and "&H" alone gives 0.
        double v = 0;
        for (i = 2; i < t.size(); ++i) {
            char c = t[i];
            int d = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
            if (d >= base) break;
            v = v * base + d;
        }
        return v;
    }
    std::string num;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) num += t[i++];
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') { num += c; digits = true; }
        else if (c == '.' && !point) { num += c; point = true; }
        else break;
    }
    if (!digits) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        std::size_t j = i + 1;
        std::string ex = "e";
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) ex += t[j++];
        bool expDigits = false;
        for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j) { ex += t[j]; expDigits = true; }
        if (expDigits) num += ex; // "1E" alone is just 1
    }
    double v = std::strtod(num.c_str(), nullptr);
    // Too large a number is the one input that raises an error here; text without a number gives
    // 0.
    if (!std::isfinite(v)) raise(err::Overflow);
    return v;
}

std::string formatDouble(double value) { return formatSignificant(value, 15); }
// Seven digits hide the noise of widening a float: 0.1 held as Single is about 0.10000000149 as a
// double and still prints as 0.1 with the regional separator.
std::string formatSingle(float value) { return formatSignificant(static_cast<double>(value), 7); }
std::string formatCurrency(Currency value) { return localiseDecimal(value.toString()); }

namespace {
// Order of day, month and year in the regional short-date pattern.
struct DateOrder { char first, second, third; };
DateOrder regionalOrder() {
    std::string f = regional().gFormatoData;
    if (f.empty()) f = "dd-MM-yyyy";
    DateOrder o{'d', 'm', 'y'};
    char seen[3];
    int n = 0;
    for (char c : f) {
        char l = static_cast<char>(c | 0x20);
        if (l != 'd' && l != 'm' && l != 'y') continue;
        // A run of the same letter counts as one field, so "MM/dd/yyyy" yields m, d, y.
        if (n > 0 && seen[n - 1] == l) continue;
        if (n < 3) seen[n++] = l;
    }
    // A pattern with fewer than three fields leaves the order day, month, year.
    if (n == 3) o = DateOrder{seen[0], seen[1], seen[2]};
    return o;
}
std::string dateSep() {
    const auto& r = regional();
    std::string s = trimBlanks(r.gSepData);
    return s.empty() ? std::string("-") : s;
}
std::string timeSep() {
    const auto& r = regional();
    std::string s = trimBlanks(r.gSepHora);
    return s.empty() ? std::string(":") : s;
}

bool allDigits(std::string_view s) {
    // Refusing empty text matters to the callers, which pass accepted parts to std::stoi(), and
    // that throws when there are no digits.
    if (s.empty()) return false;
    for (char c : s) if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string> splitAny(std::string_view s, std::string_view seps) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        // Each character of seps separates by itself, and empty parts are kept. A doubled
        // separator thus yields an empty part, which the callers refuse.
        if (seps.find(c) != std::string_view::npos) { out.push_back(cur); cur.clear(); }
        else cur += c;
    }
    out.push_back(cur);
    return out;
}

bool daysInMonthOk(int y, int m, int d) {
    static const int md[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it is used as an index into md.
    if (m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= md[m - 1] + (m == 2 && leap ? 1 : 0);
}

// A time text: h[:mm[:ss]] with optional AM/PM marker. Returns seconds.
std::optional<long long> parseTimeText(std::string_view text) {
    std::string t = trimBlanks(text);
    if (t.empty()) return std::nullopt;
    bool pm = false, am = false;
    auto endsWithNoCase = [&](std::string_view suffix) {
        // A regional marker may be empty, and an empty suffix would match every text.
        if (suffix.empty() || t.size() < suffix.size()) return false;
        return equalsNoCaseAscii(std::string_view(t).substr(t.size() - suffix.size()), suffix);
    };
    // The longer marker is tried before the single letter, so that "PM" is removed whole. The
    // first match ends the search, as t has then been shortened.
    for (std::string_view m : {std::string_view(regional().gSufixoPM), std::string_view("PM"), std::string_view("P")}) {
        if (endsWithNoCase(m)) { pm = true; t = trimBlanks(std::string_view(t).substr(0, t.size() - m.size())); break; }
    }
    if (!pm)
        for (std::string_view m : {std::string_view(regional().gSufixoAM), std::string_view("AM"), std::string_view("A")}) {
            if (endsWithNoCase(m)) { am = true; t = trimBlanks(std::string_view(t).substr(0, t.size() - m.size())); break; }
        }
    std::string seps = ":" + timeSep();
    auto parts = splitAny(t, seps);
    // A bare number such as "15" is not a time, but with a marker the hour alone is enough: "3
    // PM".
    if (parts.size() < 2 && !(am || pm)) return std::nullopt;
    if (parts.size() > 3) return std::nullopt;
    int v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string p = trimBlanks(parts[i]);
        // Seconds may carry a fraction.
        if (i == 2) { auto dot = p.find_first_of(".,"); if (dot != std::string::npos) p = p.substr(0, dot); }
        if (!allDigits(p) || p.size() > 2) return std::nullopt;
        v[i] = std::stoi(p);
    }
    if (am || pm) {
        // With a marker the hour runs from 1 to 12, so "13:00 PM" is refused. 12 AM becomes hour
        // 0, and 12 PM goes through 0 back to 12.
        if (v[0] < 1 || v[0] > 12) return std::nullopt;
        if (v[0] == 12) v[0] = 0;
        if (pm) v[0] += 12;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
    return static_cast<long long>(v[0]) * 3600 + v[1] * 60 + v[2];
}

std::optional<Date> parseDateOnly(std::string_view text) {
    std::string t = trimBlanks(text);
    // Digits alone are left to the number parsers, so "20240305" is not taken as a date.
    if (t.empty() || allDigits(t)) return std::nullopt;
    std::string seps = dateSep() + "/-.";
    auto parts = splitAny(t, seps);
    if (parts.size() != 3) return std::nullopt;
    for (auto& p : parts) { p = trimBlanks(p); if (!allDigits(p) || p.size() > 4) return std::nullopt; }
    int y, m, d;
    // Four digits in front mean year, month, day under any settings: "2024-03-05" is 5 March.
    // Otherwise the regional pattern decides, and "03/05/2024" is 3 May with day first but 5 March
    // with month first.
    if (parts[0].size() == 4) {
        // Year first: yyyy-mm-dd
        y = std::stoi(parts[0]); m = std::stoi(parts[1]); d = std::stoi(parts[2]);
        if (parts[1].size() > 2 || parts[2].size() > 2) return std::nullopt;
    } else {
        DateOrder o = regionalOrder();
        int vals[3] = {std::stoi(parts[0]), std::stoi(parts[1]), std::stoi(parts[2])};
        std::size_t lens[3] = {parts[0].size(), parts[1].size(), parts[2].size()};
        char ord[3] = {o.first, o.second, o.third};
        // A field that the pattern does not name keeps -1, or a year length of 0, and is refused
        // by the checks below.
        y = m = d = -1;
        std::size_t ylen = 0;
        for (int i = 0; i < 3; ++i) {
            if (ord[i] == 'y') { y = vals[i]; ylen = lens[i]; }
            else if (ord[i] == 'm') { m = vals[i]; if (lens[i] > 2) return std::nullopt; }
            else { d = vals[i]; if (lens[i] > 2) return std::nullopt; }
        }
        if (ylen != 2 && ylen != 4) return std::nullopt;
        if (ylen == 2) y = expandTwoDigitYear(y);
    }
    // An impossible day is refused rather than carried into the next month: 31-02-2024 gives
    // nullopt.
    if (y < 100 || y > 9999 || !daysInMonthOk(y, m, d)) return std::nullopt;
    return Date::fromParts(y, m, d);
}
} // namespace

std::optional<Date> parseDate(std::string_view text) {
    std::string t = trimBlanks(text);
    if (t.empty() || allDigits(t)) return std::nullopt;
    if (auto d = parseDateOnly(t)) return d;
    // Date followed by a blank (or "T") and a time.
    auto sp = t.find_first_of(" T");
    if (sp != std::string::npos) {
        if (auto d = parseDateOnly(t.substr(0, sp))) {
            if (auto secs = parseTimeText(t.substr(sp + 1))) return Date(d->serial() + static_cast<double>(*secs) / 86400.0);
            // A valid date followed by an unreadable time refuses the whole text instead of
            // dropping the time.
            return std::nullopt;
        }
    }
    // Reached also by times that contain a blank: in "3 PM" the part before the blank is no date,
    // so the whole is read as 15:00, which is serial 0.625.
    if (auto secs = parseTimeText(t)) return Date(static_cast<double>(*secs) / 86400.0);
    return std::nullopt;
}

bool isDate(std::string_view text) { return parseDate(text).has_value(); }

namespace {
// Writes `value` with at least `width` digits.
void appendNumber(std::string& out, int value, std::size_t width) {
    char buf[16];
    // Widths above 2 still pad to two digits, so "MMMM" writes 03 for March and not a name.
    std::snprintf(buf, sizeof buf, width >= 2 ? "%02d" : "%d", value);
    out += buf;
}

// The time of day in the regional time pattern: H/HH 24-hour, h/hh 12-hour,
// m/mm, s/ss, t (first letter of the marker) and tt (the marker); text in
// single quotes and every other character are copied as they stand.
std::string formatTimeOfDay(const DateParts& p) {
    const RegionalSettings& r = regional();
    std::string f = r.gFormatoHora;
    if (f.empty()) f = "HH" + timeSep() + "mm" + timeSep() + "ss";
    std::string out;
    std::size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '\'') {
            std::size_t e = f.find('\'', i + 1);
            // An unclosed quote copies the rest of the pattern as it stands.
            if (e == std::string::npos) e = f.size();
            out.append(f, i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        std::size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        switch (c) {
        case 'H': appendNumber(out, p.hour, n); break;
        // Hours 0 and 12 both show as 12 on the 12-hour clock, and 15 shows as 3.
        case 'h': appendNumber(out, p.hour % 12 == 0 ? 12 : p.hour % 12, n); break;
        case 'm':
        case 'M': appendNumber(out, p.minute, n); break;
        case 's':
        case 'S': appendNumber(out, p.second, n); break;
        case 't':
        case 'T': {
            std::string mk = p.hour < 12 ? r.gSufixoAM : r.gSufixoPM;
            if (mk.empty()) mk = p.hour < 12 ? "AM" : "PM";
            out += n >= 2 ? mk : mk.substr(0, 1);
            break;
        }
        default: out.append(n, c);
        }
        i += n;
    }
    // A pattern that ends in a marker left empty would leave a trailing blank.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
} // namespace

std::string formatDate(Date value) {
    DateParts p = value.parts();
    std::string out;
    // Judged on the parts, so that a time rounded up to midnight shows its day.
    bool hasDate = !(p.year == 1899 && p.month == 12 && p.day == 30);
    // Midnight on an ordinary day shows the date alone. On 30 December 1899, the day of serial 0,
    // only the time is written, so serial 0 itself still gives a text, midnight, and not an empty
    // one.
    bool hasTime = p.hour || p.minute || p.second;
    if (hasDate) {
        std::string f = regional().gFormatoData;
        if (f.empty()) f = "dd-MM-yyyy";
        const std::string& rsep = regional().gSepData;
        std::size_t i = 0;
        while (i < f.size()) {
            char c = f[i];
            std::size_t n = 1;
            while (i + n < f.size() && f[i + n] == c) ++n;
            char l = static_cast<char>(c | 0x20);
            if (l == 'd') appendNumber(out, p.day, n);
            else if (l == 'm') appendNumber(out, p.month, n);
            else if (l == 'y') {
                // One or two y's give the last two digits of the year, three or more give four:
                // 2024 is "24" or "2024".
                if (n <= 2) appendNumber(out, p.year % 100, 2);
                else { char buf[16]; std::snprintf(buf, sizeof buf, "%04d", p.year); out += buf; }
            } else if (c == '/' && !rsep.empty()) out += rsep;
            else out.append(n, c);
            i += n;
        }
    }
    if (hasTime || !hasDate) {
        if (!out.empty()) out += ' ';
        out += formatTimeOfDay(p);
    }
    return out;
}

} // namespace conv
} // namespace wcv
