// Errors, Currency and Date of the automation layer.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "wcorvelin/automation.hpp"

namespace wcv {

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

std::string_view errorText(int number) {
    // A number outside this table yields an empty text rather than an error, so an AutomationError
    // built from such a number alone carries an empty description.
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 91: return "Object variable or With block variable not set";
    case 94: return "Invalid use of Null";
    case 424: return "Object required";
    case 438: return "Object doesn't support this property or method";
    case 440: return "Automation error";
    case 449: return "Argument not optional";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 457: return "This key is already associated with an element of this collection";
    default: return "";
    }
}

// The base class is initialised before the members, so runtime_error copies the text first and
// only then is it moved into description_. Moving it into the base as well would leave
// description_ empty.
AutomationError::AutomationError(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

AutomationError::AutomationError(int number) : AutomationError(number, std::string(errorText(number))) {}

void raise(int number) { throw AutomationError(number); }
void raise(int number, std::string description) { throw AutomationError(number, std::move(description)); }

// Rethrows the held exception to sort it by type. The handlers run from special to general:
// AutomationError and bad_alloc both derive from std::exception, so with that handler first they
// would lose their own number and text. A null pointer is answered as an internal error. The outer
// try is needed because the function is noexcept and building a description allocates.
ErrorInfo errorOf(std::exception_ptr e) noexcept {
    try {
        try {
            if (e) std::rethrow_exception(e);
            return {err::InternalError, "Internal error"};
        } catch (const AutomationError& a) {
            return {a.number(), a.description()};
        } catch (const std::bad_alloc&) {
            return {err::OutOfMemory, std::string(errorText(err::OutOfMemory))};
        } catch (const std::exception& x) {
            return {err::InternalError, std::string("Internal error: ") + x.what()};
        } catch (...) {
            return {err::InternalError, "Internal error"};
        }
    } catch (...) {
        // Copying a description can itself run out of memory.
        return {err::OutOfMemory, {}};
    }
}

// ---------------------------------------------------------------------------
// Currency
// ---------------------------------------------------------------------------

namespace {
// Round a long double to the nearest integer, halves to even.
long double roundEvenLd(long double x) {
    // floor() keeps diff between 0 and 1 for negative values too, so one set of comparisons serves
    // both signs: -2.5 gives f = -3 and diff = 0.5, and since -3 is odd the result is -2.
    long double f = std::floor(x);
    long double diff = x - f;
    if (diff > 0.5L) return f + 1;
    if (diff < 0.5L) return f;
    return std::fmod(f, 2.0L) == 0 ? f : f + 1;
}
constexpr long double kMaxRaw = 9223372036854775807.0L;
} // namespace

Currency Currency::fromInt(std::int64_t units) {
    // The check comes before the multiplication because signed overflow is undefined. Both
    // quotients are cut toward zero, so whatever passes still fits after scaling: 922337203685477
    // is accepted and 922337203685478 raises Overflow.
    if (units > std::numeric_limits<std::int64_t>::max() / Scale || units < std::numeric_limits<std::int64_t>::min() / Scale)
        raise(err::Overflow);
    return fromRaw(units * Scale);
}

Currency Currency::fromDouble(double value) {
    // NaN and the infinities stop here. times() and both dividedBy() end in this function, so a
    // non-finite result of theirs is raised as Overflow as well.
    if (!std::isfinite(value)) raise(err::Overflow);
    // Scale through the shortest decimal text that reads back as the same double,
    // so that values such as 1.00005 (stored a hair below) round as written and
    // amounts with up to 15 significant digits keep every digit.
    char buf[64];
    // to_chars may choose exponent form, such as 1e+22, which is why parse() has to read
    // exponents. For 1.00005 the text has five decimals; parse() drops the last 5 as an exact half
    // and keeps the even 10000, which is 1.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec == std::errc()) {
        if (auto c = parse(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)))) return *c;
        raise(err::Overflow); // a finite double that does not parse is beyond the range
    }
    // Reached only when to_chars reports an error. The range is checked while the value is still a
    // long double, since converting one that does not fit to int64 is undefined.
    long double scaled = roundEvenLd(static_cast<long double>(value) * Scale);
    if (scaled > kMaxRaw || scaled < -kMaxRaw - 1) raise(err::Overflow);
    return fromRaw(static_cast<std::int64_t>(scaled));
}

// Reads an optional sign, digits with at most one point and an optional exponent, with blanks or
// tabs around them. The value is built in integers alone, as a count of ten-thousandths. Anything
// left over, a text without digits and a value out of range all give nullopt; nothing is raised.
std::optional<Currency> Currency::parse(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    // Digits before and after the point, then an optional exponent.
    std::string digits;
    // Counts the digits collected before the point; -1 means no point so far. A second point ends
    // the digit loop and the text is then refused as not fully read. Both ".5" and "5." are
    // accepted, a lone "." is not.
    int pointPos = -1;
    bool any = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') { digits += c; any = true; }
        else if (c == '.' && pointPos < 0) pointPos = static_cast<int>(digits.size());
        else break;
    }
    if (!any) return std::nullopt;
    int exp10 = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) eneg = text[i++] == '-';
        int e = 0;
        bool edig = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            edig = true;
            // The exponent stops growing once it reaches five digits, which keeps the int
            // arithmetic below from overflowing and bounds the scaling loop. The remaining
            // exponent digits are still consumed, so the text counts as read to its end.
            if (e < 10000) e = e * 10 + (text[i] - '0');
        }
        if (!edig) return std::nullopt;
        exp10 = eneg ? -e : e;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != text.size()) return std::nullopt;
    if (pointPos < 0) pointPos = static_cast<int>(digits.size());
    // Decimal point moves by the exponent; we need 4 decimals.
    int intDigits = pointPos + exp10; // digits before the point
    // Build integer of scaled value = digits * 10^(4 - (len - intDigits))
    int fracDigits = static_cast<int>(digits.size()) - intDigits; // may be negative
    // The power of ten that turns the digits into ten-thousandths. "12.34" has two decimals, so
    // shift is 2 and 1234 becomes 123400; "1.5e3" has fracDigits -2, so shift is 6 and 15 becomes
    // 15000000. A negative shift means there are more than four decimals and digits must be
    // dropped.
    int shift = 4 - fracDigits;
    // value_scaled = digits * 10^shift
    unsigned __int128 acc = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1;
    std::size_t keep = digits.size();
    if (shift < 0) {
        // More places are dropped than there are digits, as in 6e-6 with one digit and a shift of
        // -2, so no digit is kept.
        if (-shift > static_cast<int>(digits.size())) keep = 0;
        else keep = digits.size() - static_cast<std::size_t>(-shift);
    }
    for (std::size_t k = 0; k < keep; ++k) {
        acc = acc * 10 + static_cast<unsigned>(digits[k] - '0');
        // A coarse stop that keeps acc far below the 128-bit range however long the text is. The
        // exact range test waits until after rounding, because rounding can still add one.
        if (acc > limit * 10) return std::nullopt;
    }
    if (shift > 0) {
        for (int k = 0; k < shift; ++k) {
            acc *= 10;
            if (acc > limit * 10) return std::nullopt;
        }
    } else if (shift < 0) {
        // Round the dropped digits halves to even.
        std::string_view dropped = std::string_view(digits).substr(keep);
        // Rounding needs only the first dropped digit and whether anything but zeros follows it:
        // 1.00015 keeps 10001 and drops an exact half, so the odd value rises to 10002, while
        // 1.000051 rises because a 1 follows the 5.
        int first = dropped.empty() ? 0 : dropped[0] - '0';
        bool restNonZero = dropped.size() > 1 && dropped.substr(1).find_first_not_of('0') != std::string_view::npos;
        // Zeros that are not in the text stand between the kept places and the first digit. For
        // 6e-6 the first dropped place is such a zero, not the 6; without this line the value
        // would round up to 0.0001 instead of 0.
        if (keep == 0 && static_cast<int>(digits.size()) < -shift) { first = 0; restNonZero = false; }
        if (first > 5 || (first == 5 && restNonZero) || (first == 5 && !restNonZero && (acc % 2) == 1)) acc += 1;
    }
    // The magnitude 2^63 is allowed for a negative value only, as int64 reaches one further below
    // zero than above.
    if (acc > limit || (acc == limit && !neg)) return std::nullopt;
    // The lowest value is named directly, because its magnitude does not fit in int64 and could
    // not be cast and then negated.
    std::int64_t raw = acc == limit ? std::numeric_limits<std::int64_t>::min()
                                    : static_cast<std::int64_t>(acc) * (neg ? -1 : 1);
    return fromRaw(raw);
}

std::string Currency::toString() const {
    std::int64_t v = v_;
    bool neg = v < 0;
    // The magnitude is taken in unsigned arithmetic, where negating the lowest int64 is well
    // defined; -v would overflow there.
    unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    unsigned long long ip = a / Scale, fp = a % Scale;
    std::string s = std::to_string(ip);
    if (fp) {
        char buf[8];
        // The fraction is padded to four places before trailing zeros are cut, so a raw 5 gives
        // "0.0005" and a raw 12500 gives "1.25". A whole amount is written without a point.
        std::snprintf(buf, sizeof buf, "%04llu", fp);
        std::string f(buf);
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return neg ? "-" + s : s;
}

Currency Currency::operator+(Currency o) const {
    std::int64_t r;
    if (__builtin_add_overflow(v_, o.v_, &r)) raise(err::Overflow);
    return fromRaw(r);
}
Currency Currency::operator-(Currency o) const {
    std::int64_t r;
    if (__builtin_sub_overflow(v_, o.v_, &r)) raise(err::Overflow);
    return fromRaw(r);
}
Currency Currency::operator-() const {
    // The lowest value has no positive counterpart in int64.
    if (v_ == std::numeric_limits<std::int64_t>::min()) raise(err::Overflow);
    return fromRaw(-v_);
}
Currency Currency::operator*(Currency o) const {
    // The product of two scaled values carries the scale twice and can exceed 64 bits, so it is
    // formed in 128 bits and divided by Scale once.
    __int128 p = static_cast<__int128>(v_) * o.v_;
    __int128 q = p / Scale, r = p % Scale;
    // Halves to even on the remainder.
    __int128 ar = r < 0 ? -r : r;
    // Division cuts toward zero, so rounding moves away from zero. The direction comes from p
    // because q may be 0 and have no sign. 1.5 times 0.0001 has the raw product 15000: q is 1, the
    // remainder is exactly half, and the odd q becomes 2.
    if (ar * 2 > Scale || (ar * 2 == Scale && (q % 2 != 0))) q += (p < 0 ? -1 : 1);
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min()) raise(err::Overflow);
    return fromRaw(static_cast<std::int64_t>(q));
}
Currency Currency::times(double factor) const { return fromDouble(toDouble() * factor); }
Currency Currency::dividedBy(Currency divisor) const {
    if (divisor.v_ == 0) raise(err::DivisionByZero);
    // Both raw values carry the same scale, so it cancels in the quotient; fromDouble() applies it
    // again and rounds to four decimals. 1 divided by 3 gives 0.3333.
    return fromDouble(static_cast<double>(v_) / static_cast<double>(divisor.v_));
}
Currency Currency::dividedBy(double divisor) const {
    if (divisor == 0) raise(err::DivisionByZero);
    return fromDouble(toDouble() / divisor);
}

// ---------------------------------------------------------------------------
// Date
// ---------------------------------------------------------------------------

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    // Division rounded down, so that yoe stays within 0 to 399 for negative years too.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the shifted year is 1969: era 4 and doe 135080 give 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
// The inverse of daysFromCivil(): it goes from day to 400-year era, year of the era, day of the
// March-based year and month. The two must use the same offset, or dates would not survive the
// round trip.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February return to the calendar year from which daysFromCivil() took one away.
    y = static_cast<int>(yy + (m <= 2));
}
// Serial 0 on the 1970 scale, which is -25569. It is subtracted when a serial is made and added
// back in parts().
const long long kEpoch = daysFromCivil(1899, 12, 30);

// The platform's range is a matter of whole days: 100-01-01 .. 9999-12-31.
bool inDateRange(long long days) {
    return days >= static_cast<long long>(Date::MinSerial) && days <= static_cast<long long>(Date::MaxSerial);
}

// Takes the day already rounded down and the time as a fraction from 0 up to 1. Day -1 at 06:00
// becomes -1.25, not -0.75; parts() relies on this form when it splits a serial.
double composeSerial(long long days, double timeFraction) {
    // Negative serials keep the time as a positive fraction away from zero.
    return days >= 0 ? static_cast<double>(days) + timeFraction : static_cast<double>(days) - timeFraction;
}
} // namespace

int expandTwoDigitYear(int year) {
    // This makes 29 mean 2029 and 30 mean 1930. Negative years and those from 100 on pass
    // unchanged.
    if (year >= 0 && year <= 29) return 2000 + year;
    if (year >= 30 && year <= 99) return 1900 + year;
    return year;
}

// Months and days outside their usual range roll over instead of being refused: month 14 is
// February of the next year, month 0 is December of the year before, and 30 February 2023 is 2
// March. Callers wanting a strict check must make it first, as parseIso() does.
std::optional<Date> Date::fromParts(int year, int month, int day) {
    long long y = expandTwoDigitYear(year);
    long long m0 = static_cast<long long>(month) - 1;
    // Rounds down for negative months. Month 0 gives m0 = -1 and takes one year away; plain
    // division would take none.
    y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    long long mm = ((m0 % 12) + 12) % 12 + 1;
    if (y < 100 || y > 9999) return std::nullopt;
    // The day is added to the first of the month as an offset, which is what lets day 0 mean the
    // last day of the month before.
    long long days = daysFromCivil(y, static_cast<unsigned>(mm), 1) - kEpoch + (static_cast<long long>(day) - 1);
    if (!inDateRange(days)) return std::nullopt;
    return Date(static_cast<double>(days));
}

std::optional<Date> Date::fromTime(int hour, int minute, int second) {
    // Seconds roll into minutes, hours and days; a negative total is a time on
    // an earlier day (-1 hour is 23:00 of the day before the zero date).
    long long total = static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
    // Rounded down, so the remainder is never negative: -3600 seconds gives day -1 and a remainder
    // of 82800, which is 23:00.
    long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long long rem = total - days * 86400;
    if (!inDateRange(days)) return std::nullopt;
    return Date(composeSerial(days, static_cast<double>(rem) / 86400.0));
}

std::optional<Date> Date::fromParts(const DateParts& p) {
    auto d = fromParts(p.year, p.month, p.day);
    if (!d) return std::nullopt;
    long long secs = static_cast<long long>(p.hour) * 3600 + p.minute * 60LL + p.second;
    long long days = static_cast<long long>(d->serial());
    long long extra = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    days += extra;
    secs -= extra * 86400;
    // The range is tested again because hours can carry the date past its end: 24:00 on 9999-12-31
    // would be the day after the last one.
    if (!inDateRange(days)) return std::nullopt;
    return Date(composeSerial(days, static_cast<double>(secs) / 86400.0));
}

Date Date::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, hence the two corrections. The result has whole
    // seconds in local time.
    return *fromParts(DateParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

Date Date::today() { return now().datePart(); }

DateParts Date::parts() const {
    double s = serial_;
    // A value outside the platform's range (only reachable through the raw
    // constructor) reads as the zero date-time instead of overflowing.
    if (!std::isfinite(s) || s < MinSerial - 1 || s > MaxSerial + 1) return DateParts{};
    // Cutting toward zero and taking the fraction without its sign undoes composeSerial(): -1.25
    // splits into day -1 and 0.25, which is 06:00.
    double ip = std::trunc(s);
    double frac = std::fabs(s - ip);
    long long days = static_cast<long long>(ip);
    // Most times have no exact binary fraction of a day, so the nearest second is taken; cutting
    // off could show a second too few. A fraction within half a second of 1 rounds to 86400 and is
    // carried below.
    long long secs = static_cast<long long>(std::llround(frac * 86400.0));
    if (secs >= 86400) {
        secs -= 86400;
        days += 1; // midnight of the next day in time order, for negative serials too
    }
    DateParts p;
    civilFromDays(days + kEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>((secs / 60) % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

int Date::weekday() const {
    // Of the day that parts() shows (a time rounded up to midnight counts on the next day).
    DateParts p = parts();
    long long days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)); // 1970-01-01 = 0, a Thursday
    // Adding 7 lifts the negative remainders of days before 1970, and 4 places Thursday on a scale
    // where Sunday is 0. The result runs from 1 for Sunday to 7 for Saturday.
    long long w = ((days % 7) + 7 + 4) % 7; // 0 = Sunday
    return static_cast<int>(w) + 1;
}

Date Date::datePart() const {
    DateParts p = parts();
    return *fromParts(p.year, p.month, p.day);
}

Date Date::timePart() const {
    DateParts p = parts();
    // The time is put on day 0, so the result is never negative: -1.25 gives 0.25.
    return Date(static_cast<double>(p.hour * 3600 + p.minute * 60 + p.second) / 86400.0);
}

namespace {
// The ISO forms, written digit by digit (every stored date passes here):
// "yyyy-mm-dd", "HH:mm:ss" and the two joined by "T". A year beyond four
// digits (a day past the platform's range) is written whole, as printf
// writes it.
bool fourDigitYear(const DateParts& p) { return p.year >= 0 && p.year <= 9999; }
std::string wideIsoDate(const DateParts& p) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", p.year, p.month, p.day);
    return b;
}
void putDigits(char* at, int value, int width) {
    // Fills from the right with leading zeros and writes no terminator. Digits beyond width are
    // lost and a negative value would not give digits, so isoDate() and isoDateTime() check the
    // year with fourDigitYear() first.
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}
void putIsoDate(char* at, const DateParts& p) {
    putDigits(at, p.year, 4);
    at[4] = '-';
    putDigits(at + 5, p.month, 2);
    at[7] = '-';
    putDigits(at + 8, p.day, 2);
}
void putIsoTime(char* at, const DateParts& p) {
    putDigits(at, p.hour, 2);
    at[2] = ':';
    putDigits(at + 3, p.minute, 2);
    at[5] = ':';
    putDigits(at + 6, p.second, 2);
}
} // namespace

std::string Date::isoDate() const {
    const DateParts p = parts();
    if (!fourDigitYear(p)) return wideIsoDate(p);
    // Exactly the ten characters of the form, with no room for a terminator; the string is
    // therefore built with an explicit length.
    char b[10];
    putIsoDate(b, p);
    return std::string(b, sizeof b);
}
std::string Date::isoTime() const {
    char b[8];
    putIsoTime(b, parts());
    return std::string(b, sizeof b);
}
std::string Date::isoDateTime() const {
    const DateParts p = parts();
    if (!fourDigitYear(p)) return wideIsoDate(p) + "T" + isoTime();
    char b[19];
    putIsoDate(b, p);
    b[10] = 'T';
    putIsoTime(b + 11, p);
    return std::string(b, sizeof b);
}

// Strict, unlike fromParts(): each field has a fixed place and width, and nothing rolls over. The
// time may be left out or stop at the minutes. A zone suffix such as "Z" is refused because the
// text must end where the last field ends.
std::optional<Date> Date::parseIso(std::string_view t) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    auto num = [&](std::size_t pos, std::size_t len, int& out) {
        // The length is tested before any character is read, so num() can be called on a text that
        // is too short.
        if (pos + len > t.size()) return false;
        out = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    // The order matters: the size test stands before t[4] and t[7] are read. The time part below
    // does the same before t[13].
    if (!num(0, 4, y) || t.size() < 10 || t[4] != '-' || !num(5, 2, mo) || t[7] != '-' || !num(8, 2, d)) return std::nullopt;
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !num(11, 2, h) || t.size() < 16 || t[13] != ':' || !num(14, 2, mi))
            return std::nullopt;
        std::size_t end = 16;
        if (t.size() > 16) {
            if (t[16] != ':' || !num(17, 2, s)) return std::nullopt;
            end = 19;
            // Fractions of a second are accepted and dropped.
            if (t.size() > 19 && t[19] == '.') {
                end = 20;
                while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
            }
        }
        if (end != t.size()) return std::nullopt;
    }
    // Years below 100 are refused because fromParts() would take 0029 for 2029.
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || y < 100) return std::nullopt;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Without this test 2023-02-29 would roll over to 1 March in fromParts() instead of being
    // refused.
    if (d > mdays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
    return fromParts(DateParts{y, mo, d, h, mi, s});
}

} // namespace wcv
