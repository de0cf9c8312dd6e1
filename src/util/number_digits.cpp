#include "util/number_digits.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wcv::util {

namespace {

// Digits from a "%.Ne" text: mantissa digits with the point moved by the exponent.
DecimalDigits fromScientific(const char* text, bool negative) {
    DecimalDigits d;
    d.negative = negative;
    std::string s(text);
    std::size_t e = s.find('e');
    int exp10 = std::atoi(s.c_str() + e + 1);
    std::string mant;
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9') mant += s[i];
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    int pointAt = 1 + exp10;
    if (pointAt <= 0) {
        d.integer = "0";
        d.fraction = std::string(static_cast<std::size_t>(-pointAt), '0') + mant;
    } else if (pointAt >= static_cast<int>(mant.size())) {
        d.integer = mant + std::string(static_cast<std::size_t>(pointAt) - mant.size(), '0');
    } else {
        d.integer = mant.substr(0, static_cast<std::size_t>(pointAt));
        d.fraction = mant.substr(static_cast<std::size_t>(pointAt));
    }
    std::size_t nz = d.integer.find_first_not_of('0');
    d.integer = nz == std::string::npos ? "0" : d.integer.substr(nz);
    if (d.fraction.find_first_not_of('0') == std::string::npos) d.fraction.clear();
    return d;
}

} // namespace

DecimalDigits decimalDigits(double value) {
    if (!std::isfinite(value) || value == 0) return DecimalDigits{false, "0", ""};
    double a = std::fabs(value);
    char buf[64];
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, a);
        if (std::strtod(buf, nullptr) == a) break;
    }
    return fromScientific(buf, value < 0);
}

DecimalDigits decimalDigits(float value) {
    if (!std::isfinite(value) || value == 0) return DecimalDigits{false, "0", ""};
    float a = std::fabs(value);
    char buf[64];
    for (int prec = 7; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, static_cast<double>(a));
        if (std::strtof(buf, nullptr) == a) break;
    }
    return fromScientific(buf, value < 0);
}

DecimalDigits decimalDigits(Currency value) {
    DecimalDigits d;
    std::string s = value.toString();
    if (!s.empty() && s[0] == '-') {
        d.negative = true;
        s.erase(0, 1);
    }
    std::size_t p = s.find('.');
    d.integer = s.substr(0, p);
    if (p != std::string::npos) d.fraction = s.substr(p + 1);
    return d;
}

void roundHalfAway(DecimalDigits& d, int decimals) {
    if (decimals < 0) decimals = 0;
    std::size_t keep = static_cast<std::size_t>(decimals);
    bool up = d.fraction.size() > keep && d.fraction[keep] >= '5';
    d.fraction.resize(keep, '0');
    if (!up) return;
    std::string all = d.integer + d.fraction;
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<std::size_t>(i)] == '9') all[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) all.insert(all.begin(), '1');
    else ++all[static_cast<std::size_t>(i)];
    d.integer = all.substr(0, all.size() - keep);
    d.fraction = all.substr(all.size() - keep);
}

} // namespace wcv::util
