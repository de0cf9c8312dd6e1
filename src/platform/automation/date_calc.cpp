/*
 * Splits a date into a whole day number and the seconds since midnight, works on those integers
 * and joins them into a serial again, so fractions of a day never pile up rounding errors.
 * Additions end in fromDaySeconds, which carries seconds into days and checks the range;
 * month-based ones pass through addMonths first. Differences and week numbers compare day numbers,
 * week starts or total seconds. Nothing is kept between calls, so the order of calls does not
 * matter.
 */
#include "platform/automation/date_calc.hpp"

#include <array>
#include <cmath>

namespace wcv::datecalc {

namespace {

std::string lowerAscii(std::string_view s) {
    std::string o(s);
    for (auto& c : o)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return o;
}

// Whole days of a date (its date part) and its seconds since midnight.
long long dayNumber(Date d) {
    DateParts p = d.parts();
    return static_cast<long long>(Date::fromParts(p.year, p.month, p.day)->serial());
}
long long secondsOfDay(Date d) {
    DateParts p = d.parts();
    return p.hour * 3600LL + p.minute * 60LL + p.second;
}
long long totalSeconds(Date d) { return dayNumber(d) * 86400 + secondsOfDay(d); }

// Needs m in 1..12, as it indexes the table directly. 1900 has 28 days in February, 2000 has 29.
int daysInMonth(int y, int m) {
    static const int md[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return md[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::optional<Date> fromDaySeconds(long long days, long long secs) {
    // Floors towards the earlier day so that secs ends in 0..86399: -1 gives extra -1 and 86399
    // seconds of the day before.
    long long extra = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    days += extra;
    secs -= extra * 86400;
    if (days < static_cast<long long>(Date::MinSerial) || days > 2958465) return std::nullopt;
    // Before day zero the fraction still counts forward from midnight, so it is subtracted: day -1
    // at 06:00 is -1.25, not -0.75.
    double serial = days >= 0 ? static_cast<double>(days) + static_cast<double>(secs) / 86400.0
                              : static_cast<double>(days) - static_cast<double>(secs) / 86400.0;
    return Date(serial);
}

std::optional<Date> addMonths(Date d, long long months) {
    DateParts p = d.parts();
    // Counts months from year 0, so carrying into the year is one floored division: 31 January
    // 2023 plus 1 gives 24277, hence year 2023, month 2, and the day drops to 28.
    long long m0 = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
    long long y = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    int m = static_cast<int>(m0 - y * 12) + 1;
    if (y < 100 || y > 9999) return std::nullopt;
    int day = std::min(p.day, daysInMonth(static_cast<int>(y), m));
    // Compose with the four-digit year so that the two-digit rule never applies.
    auto base = Date::fromParts(static_cast<int>(y), m, day);
    if (!base) return std::nullopt;
    return fromDaySeconds(static_cast<long long>(base->serial()), secondsOfDay(d));
}

// weekStart adds 7 only once before its remainder, so it relies on a first day within 1..7.
int normaliseFirstDay(int firstDayOfWeek) { return firstDayOfWeek < 1 || firstDayOfWeek > 7 ? 1 : firstDayOfWeek; }

// Day number of the first day of the week that holds `day`.
long long weekStart(long long day, int firstDayOfWeek) {
    int wd = Date(static_cast<double>(day)).weekday();
    // With weeks starting on Monday (2), a Sunday (1) gives (1 - 2 + 7) % 7 = 6 and goes back six
    // days.
    return day - ((wd - firstDayOfWeek + 7) % 7);
}

long long firstWeekStart(int year, int firstDayOfWeek, int firstWeekOfYear) {
    long long jan1 = static_cast<long long>(Date::fromParts(year, 1, 1)->serial());
    long long ws = weekStart(jan1, firstDayOfWeek);
    if (firstWeekOfYear == 2) {
        // The week counts when at least four of its days lie in the new year.
        if (jan1 - ws > 3) ws += 7;
    } else if (firstWeekOfYear == 3) {
        if (ws != jan1) ws += 7;
    }
    return ws;
}

} // namespace

std::optional<Date> dateAdd(std::string_view interval, double number, Date d) {
    if (!std::isfinite(number)) return std::nullopt;
    double n = conv::roundHalfEven(number);
    // This bound keeps the cast and the later products, up to 3600 * k, well inside 64 bits.
    if (std::fabs(n) > 1e12) return std::nullopt;
    long long k = static_cast<long long>(n);
    std::string iv = lowerAscii(interval);
    if (iv == "yyyy") return addMonths(d, k * 12);
    if (iv == "q") return addMonths(d, k * 3);
    if (iv == "m") return addMonths(d, k);
    // Here "w" adds single days, whereas in dateDiff it counts spans of seven.
    if (iv == "y" || iv == "d" || iv == "w") return fromDaySeconds(dayNumber(d) + k, secondsOfDay(d));
    if (iv == "ww") return fromDaySeconds(dayNumber(d) + 7 * k, secondsOfDay(d));
    if (iv == "h") return fromDaySeconds(dayNumber(d), secondsOfDay(d) + 3600 * k);
    if (iv == "n") return fromDaySeconds(dayNumber(d), secondsOfDay(d) + 60 * k);
    if (iv == "s") return fromDaySeconds(dayNumber(d), secondsOfDay(d) + k);
    return std::nullopt;
}

std::optional<std::int64_t> dateDiff(std::string_view interval, Date d1, Date d2, int firstDayOfWeek,
                                     int /*firstWeekOfYear*/) {
    std::string iv = lowerAscii(interval);
    DateParts a = d1.parts(), b = d2.parts();
    // Rounds down for negative totals too; truncation would merge the units on both sides of day
    // zero. Boundaries are counted, so 10:59 to 11:00 is one hour.
    auto floorDiv = [](long long x, long long y) { return x >= 0 ? x / y : -((-x + y - 1) / y); };
    if (iv == "yyyy") return b.year - a.year;
    if (iv == "q") return (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
    if (iv == "m") return (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
    if (iv == "y" || iv == "d") return dayNumber(d2) - dayNumber(d1);
    // Truncates towards zero: 13 days give 1, and -13 give -1.
    if (iv == "w") return (dayNumber(d2) - dayNumber(d1)) / 7;
    if (iv == "ww") {
        int f = normaliseFirstDay(firstDayOfWeek);
        return (weekStart(dayNumber(d2), f) - weekStart(dayNumber(d1), f)) / 7;
    }
    if (iv == "h") return floorDiv(totalSeconds(d2), 3600) - floorDiv(totalSeconds(d1), 3600);
    if (iv == "n") return floorDiv(totalSeconds(d2), 60) - floorDiv(totalSeconds(d1), 60);
    if (iv == "s") return totalSeconds(d2) - totalSeconds(d1);
    return std::nullopt;
}

int weekOfYear(Date d, int firstDayOfWeek, int firstWeekOfYear) {
    int f = normaliseFirstDay(firstDayOfWeek);
    long long day = dayNumber(d);
    int year = d.parts().year;
    long long w1 = firstWeekStart(year, f, firstWeekOfYear);
    // Days before the first counted week continue the previous year's numbering. With Monday weeks
    // and rule 2, 1 January 2021 precedes 4 January, so it counts from 30 December 2019 and gets
    // week 53.
    if (day < w1 && year > 100) w1 = firstWeekStart(year - 1, f, firstWeekOfYear);
    return static_cast<int>((weekStart(day, f) - w1) / 7) + 1;
}

int quarter(Date d) { return (d.parts().month - 1) / 3 + 1; }

std::string weekdayName(int weekday, bool abbreviated) {
    static const std::array<const char*, 7> full = {"domingo",       "segunda-feira", "terça-feira", "quarta-feira",
                                                    "quinta-feira", "sexta-feira",   "sábado"};
    static const std::array<const char*, 7> shortNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    // Returns an empty string for a weekday out of range, before it can index the tables.
    if (weekday < 1 || weekday > 7) return {};
    return abbreviated ? shortNames[static_cast<std::size_t>(weekday - 1)] : full[static_cast<std::size_t>(weekday - 1)];
}

} // namespace wcv::datecalc
