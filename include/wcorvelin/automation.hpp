// Automation value types: the error, Currency, Date and Variant types that every
// public class, data object and business routine exchanges, with the conversion
// rules of automation hosts (True is -1, halves to even, error numbers 5, 6, 9,
// 13, 94 ...).
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <compare>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wcorvelin/version.h"

namespace wcv {

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// Well-known automation error numbers.
namespace err {
inline constexpr int InvalidCall = 5;         // invalid procedure call or argument
inline constexpr int Overflow = 6;            // overflow
inline constexpr int SubscriptOutOfRange = 9; // subscript out of range
inline constexpr int DivisionByZero = 11;     // division by zero
inline constexpr int TypeMismatch = 13;       // type mismatch
inline constexpr int ObjectRequired = 424;    // object required
inline constexpr int NotSupported = 438;      // object doesn't support this property or method
inline constexpr int DuplicateKey = 457;      // key already associated with an element
inline constexpr int InvalidUseOfNull = 94;   // invalid use of Null
inline constexpr int WrongArguments = 450;    // wrong number of arguments or invalid property assignment
inline constexpr int FileNotFound = 53;
inline constexpr int PathNotFound = 76;
inline constexpr int OutOfMemory = 7;            // out of memory
inline constexpr int InternalError = 51;         // internal error
inline constexpr int CannotCreateObject = 429;   // ActiveX component can't create object
inline constexpr int ArgumentNotOptional = 449;  // argument not optional
} // namespace err

// The standard description of an automation error number ("" when unknown).
std::string_view errorText(int number);

// An automation run-time error: a number and a description. This is what a
// public method's single handler turns into the error triple of its result.
class AutomationError : public std::runtime_error {
public:
    AutomationError(int number, std::string description);
    explicit AutomationError(int number); // standard description
    int number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }

private:
    int number_;
    std::string description_;
};

// The number and description of whatever was raised: an automation error its
// own, lack of memory 7, anything else 51 "Internal error: ...". The one
// mapping from a failure to an error number and text in the library.
struct ErrorInfo {
    int number = 0;
    std::string description;
};
ErrorInfo errorOf(std::exception_ptr e) noexcept;

[[noreturn]] void raise(int number);
[[noreturn]] void raise(int number, std::string description);

// ---------------------------------------------------------------------------
// Currency: signed 64-bit fixed point with 4 decimals
// ---------------------------------------------------------------------------

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() noexcept = default;
    // Whole units (raises 6 when out of range).
    static Currency fromInt(std::int64_t units);
    // Round to 4 decimals, halves to even (raises 6 when out of range or not finite).
    static Currency fromDouble(double value);
    static constexpr Currency fromRaw(std::int64_t scaled) noexcept { Currency c; c.v_ = scaled; return c; }
    // Invariant text: optional sign, digits, optional "." and decimals (more
    // than 4 decimals are rounded halves to even). nullopt when not a number
    // or out of range.
    static std::optional<Currency> parse(std::string_view text);

    constexpr std::int64_t raw() const noexcept { return v_; }
    double toDouble() const noexcept { return static_cast<double>(v_) / Scale; }
    // Invariant text with "." and no trailing zeros: "12.5", "-0.0001", "3".
    std::string toString() const;

    // Arithmetic raises 6 on overflow.
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency operator-() const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Fixed-point product of two amounts, rounded to 4 decimals halves to even.
    Currency operator*(Currency o) const;
    // An amount combined with a rate or a quotient: computed in double precision
    // and brought back to 4 decimals with ties to even.
    Currency times(double factor) const;
    // Quotient of two amounts in double precision, brought back to 4 decimals
    // (raises 11 on a zero divisor).
    Currency dividedBy(Currency divisor) const;
    Currency dividedBy(double divisor) const;

    constexpr auto operator<=>(const Currency&) const noexcept = default;
    constexpr bool operator==(const Currency&) const noexcept = default;
    bool isZero() const noexcept { return v_ == 0; }

private:
    std::int64_t v_ = 0;
};

// ---------------------------------------------------------------------------
// Date: days since 30 December 1899, time as the fraction of a day
// ---------------------------------------------------------------------------

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

class Date {
public:
    constexpr Date() noexcept = default; // the zero date-time, 1899-12-30 00:00:00
    constexpr explicit Date(double serial) noexcept : serial_(serial) {}

    // Platform date range: 100-01-01 to 9999-12-31.
    static constexpr double MinSerial = -657434.0;
    static constexpr double MaxSerial = 2958465.99999;

    // Date composition with roll-over of months and days, and the two-digit
    // year rule for years 0..99 (0-29 -> 2000-2029, 30-99 -> 1930-1999).
    // nullopt when the result lies outside the platform's range.
    static std::optional<Date> fromParts(int year, int month, int day);
    // Time composition with roll-over (seconds into minutes into hours into days).
    static std::optional<Date> fromTime(int hour, int minute, int second);
    static std::optional<Date> fromParts(const DateParts& p);
    // Host clock, local time.
    static Date now();
    static Date today();

    constexpr double serial() const noexcept { return serial_; }
    // Broken into parts, rounded to the nearest second.
    DateParts parts() const;
    int year() const { return parts().year; }
    int month() const { return parts().month; }
    int day() const { return parts().day; }
    int hour() const { return parts().hour; }
    int minute() const { return parts().minute; }
    int second() const { return parts().second; }
    // 1 = Sunday ... 7 = Saturday
    int weekday() const;
    Date datePart() const;
    Date timePart() const;

    // "yyyy-mm-dd" and "hh:mm:ss" (invariant forms used by statements).
    std::string isoDate() const;
    std::string isoTime() const;
    std::string isoDateTime() const; // "yyyy-mm-ddThh:mm:ss"
    // Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss]" or "yyyy-mm-ddThh:mm[:ss]".
    static std::optional<Date> parseIso(std::string_view text);

    constexpr auto operator<=>(const Date&) const noexcept = default;
    constexpr bool operator==(const Date&) const noexcept = default;

private:
    double serial_ = 0.0;
};

// Two-digit-year rule of the platform: 0..29 -> 2000..2029, 30..99 -> 1930..1999.
int expandTwoDigitYear(int year);

// ---------------------------------------------------------------------------
// Regional settings: the ten values that govern number and date texts for
// display and input. One instance per thread, like the rest of the call state.
// ---------------------------------------------------------------------------

struct RegionalSettings {
    std::string gSepDecimal;    // decimal separator
    std::string gSepMilhares;   // thousands separator
    std::string gSinalNegativo; // negative sign
    std::string gAgrupamento;   // digit grouping; first character = group size
    std::string gFormatoData;   // short-date pattern (e.g. "dd-MM-yyyy")
    std::string gSepData;       // date separator
    std::string gFormatoHora;   // time pattern (e.g. "HH:mm:ss")
    std::string gSepHora;       // time separator
    std::string gSufixoAM;      // morning marker
    std::string gSufixoPM;      // afternoon marker
};

// The calling thread's regional settings (empty on the thread's first use;
// the conversions fall back to "." / "," / "dd-MM-yyyy" / "HH:mm:ss" for
// empty fields).
RegionalSettings& regional();

// ---------------------------------------------------------------------------
// Variant
// ---------------------------------------------------------------------------

class AutoObject;
using ObjectRef = std::shared_ptr<AutoObject>;
class Variant;
using VariantArray = std::vector<Variant>;

// Type codes as automation hosts number them (VarType).
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Byte = 17,
    Array = 0x200C, // array of variants
};

struct NullValue {
    constexpr bool operator==(const NullValue&) const noexcept = default;
};
inline constexpr NullValue Null{};

class Variant {
public:
    Variant() noexcept = default; // Empty
    Variant(NullValue) noexcept : v_(NullValue{}) {}
    Variant(bool b) noexcept : v_(b) {}
    Variant(std::int16_t i) noexcept : v_(i) {}
    Variant(std::int32_t i) noexcept : v_(i) {}
    Variant(std::uint8_t i) noexcept : v_(i) {}
    Variant(float f) noexcept : v_(f) {}
    Variant(double d) noexcept : v_(d) {}
    Variant(Currency c) noexcept : v_(c) {}
    Variant(Date d) noexcept : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(ObjectRef o) : v_(std::move(o)) {}
    Variant(VariantArray a) : v_(std::make_shared<VariantArray>(std::move(a))) {}
    // Wider integers become Long when they fit, else Double.
    static Variant fromInt64(std::int64_t i);

    VarType type() const noexcept;
    bool isEmpty() const noexcept { return v_.index() == 0; }
    bool isNull() const noexcept { return v_.index() == 1; }
    bool isObject() const noexcept { return type() == VarType::Object; }
    bool isString() const noexcept { return type() == VarType::String; }
    bool isArray() const noexcept { return type() == VarType::Array; }
    bool isNumeric() const noexcept; // Integer, Long, Single, Double, Currency, Byte, Boolean

    // Conversions with the automation rules (CBool, CInt, CLng, CSng, CDbl,
    // CCur, CDate, CStr). Raise 94 for Null, 13 for a type mismatch and 6 for
    // overflow; integer conversions round halves to even. Texts are read as
    // numbers and dates under the thread's regional settings.
    bool toBool() const;
    std::int16_t toInt16() const;
    std::int32_t toInt32() const;
    std::uint8_t toByte() const;
    float toSingle() const;
    double toDouble() const;
    Currency toCurrency() const;
    Date toDate() const;
    std::string toString() const&;
    // A value about to go hands its text over instead of a copy.
    std::string toString() &&;
    ObjectRef toObject() const; // raises 424 when not an object (Nothing is a null ObjectRef)
    const VariantArray& toArray() const; // raises 13 when not an array
    VariantArray& mutableArray();        // raises 13 when not an array

    // Direct access without conversion (nullptr when another type).
    template <class T> const T* get() const noexcept { return std::get_if<T>(&v_); }

    bool operator==(const Variant& o) const;

private:
    std::variant<std::monostate, NullValue, bool, std::int16_t, std::int32_t, std::uint8_t, float, double, Currency,
                 Date, std::string, ObjectRef, std::shared_ptr<VariantArray>>
        v_;
};

// Text conversions under the thread's regional settings, shared by Variant
// and the utility routines.
namespace conv {
// Reads a number written with the regional decimal and thousands separators
// (or "." as decimal point), optional sign, optional exponent, optional
// surrounding blanks, "&H"/"&O" prefixes. nullopt when the text is not a number.
std::optional<double> parseNumber(std::string_view text);
// The same reading, giving the number as invariant text ("-1234.5", "1.5e3",
// hexadecimal and octal as decimal digits) so that exact types such as
// Currency can take every digit. nullopt when the text is not a number.
std::optional<std::string> normaliseNumber(std::string_view text);
// Date reading of the platform: regional order date with 1-2 digit day/month and
// 2/4-digit year, "yyyy-mm-dd", either followed by a blank and a time, or a time
// alone. Impossible dates, digits-only texts and empty text are refused.
std::optional<Date> parseDate(std::string_view text);
bool isDate(std::string_view text);
// Number to text as the platform writes it: up to 15 significant digits for a
// Double, 7 for a Single, the regional decimal separator, no grouping, "E+nn"
// exponent outside the fixed range.
std::string formatDouble(double value);
std::string formatSingle(float value);
std::string formatCurrency(Currency value);
// Date-time to text: regional short date, then " " and the time when it is
// not midnight; a time alone for dates on the zero day.
std::string formatDate(Date value);
// Leading-number reading (what the platform's Val does): blanks, tabs and line
// feeds are skipped wherever they stand; an optional sign, digits, at most one
// "." as decimal point (whatever the regional settings) and an optional
// exponent ("E" or "D", optional sign, digits) are taken, and reading stops at
// the first other character; no digits at the start read as 0; "&H" and "&O"
// read hexadecimal and octal digits. Raises 6 when the number is beyond a double.
double leadingNumber(std::string_view text);
// Rounds halves to even to a whole number (used by CInt/CLng).
double roundHalfEven(double value);
} // namespace conv

} // namespace wcv

#pragma GCC visibility pop
