// The store's texts that the embedded database's own functions read as well
// (registerFunctions, also in the loadable extension): character counts of
// UTF-8 text and the store's date-time texts.
#include <cctype>

#include "platform/db/backend.hpp"

namespace wcv::db::detail {

std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t utf8Offset(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

std::string dateToStoreText(Date d) {
    // "yyyy-mm-dd", with " HH:mm:ss" unless midnight: the ISO texts, written
    // digit by digit (every date a statement binds passes here).
    const DateParts p = d.parts();
    if (p.hour == 0 && p.minute == 0 && p.second == 0) return d.isoDate();
    std::string s = d.isoDateTime();
    s[s.size() - 9] = ' '; // the "T" before "HH:mm:ss"
    return s;
}

std::optional<Date> dateFromStoreText(std::string_view t) {
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    auto num = [&](std::size_t pos, std::size_t len, int& out) {
        if (pos + len > t.size()) return false;
        int v = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
            v = v * 10 + (t[i] - '0');
        }
        out = v;
        return true;
    };
    DateParts p;
    if (t.size() < 10 || !num(0, 4, p.year) || t[4] != '-' || !num(5, 2, p.month) || t[7] != '-' ||
        !num(8, 2, p.day))
        return std::nullopt;
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31) return std::nullopt;
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !num(11, 2, p.hour) || t.size() < 16 || t[13] != ':' ||
            !num(14, 2, p.minute))
            return std::nullopt;
        if (t.size() > 16) {
            if (t[16] != ':' || !num(17, 2, p.second)) return std::nullopt;
            if (t.size() > 19) {
                if (t[19] != '.') return std::nullopt;
                for (std::size_t i = 20; i < t.size(); ++i)
                    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
                // Fractions of a second: rounded to the nearest second.
                if (t.size() > 20 && t[20] >= '5') p.second += 1;
            }
        }
        if (p.hour > 23 || p.minute > 59 || p.second > 60) return std::nullopt;
    }
    auto day = Date::fromParts(p.year, p.month, p.day);
    if (!day || day->day() != p.day) return std::nullopt;
    double serial = day->serial();
    double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    return Date(serial >= 0 ? serial + frac : serial - frac);
}

} // namespace wcv::db::detail
