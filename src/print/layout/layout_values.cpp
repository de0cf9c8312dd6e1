#include "print/layout/layout_values.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wcv::print::layout {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool isBlank(std::string_view s) { return trim(s).empty(); }

std::string toUpper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string toLower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string texto(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    try {
        if (auto d = v.get<Date>()) {
            char buf[32];
            if (d->hour() == 0 && d->minute() == 0 && d->second() == 0)
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year(), d->month(), d->day());
            else
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d->year(), d->month(), d->day(),
                              d->hour(), d->minute(), d->second());
            return buf;
        }
        return v.toString();
    } catch (const std::exception&) {
        return {};
    }
}

std::int16_t i16(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toInt16();
    } catch (const std::exception&) {
        return 0;
    }
}

std::int32_t i32(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toInt32();
    } catch (const std::exception&) {
        return 0;
    }
}

float single(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toSingle();
    } catch (const std::exception&) {
        return 0;
    }
}

bool flag1(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return false;
    try {
        return v.toDouble() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

bool flagNot0(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return false;
    try {
        return v.toDouble() != 0;
    } catch (const std::exception&) {
        return false;
    }
}

double numeroDe(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    std::string num;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) num += t[i++];
    bool ponto = false, digito = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c))) { num += c; digito = true; }
        else if (c == '.' && !ponto) { num += c; ponto = true; }
        else if (c == ' ') continue;
        else break;
    }
    if (!digito) return 0;
    return std::strtod(num.c_str(), nullptr);
}

double numeroDe(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    if (v.isNumeric()) {
        try {
            return v.toDouble();
        } catch (const std::exception&) {
            return 0;
        }
    }
    return numeroDe(std::string_view(texto(v)));
}

Currency moeda(double v) {
    try {
        return Currency::fromDouble(v);
    } catch (const std::exception&) {
        return Currency{};
    }
}

Currency arredonda(Currency v, int casas) {
    if (casas < 0) casas = 0;
    if (casas > 4) casas = 4;
    std::int64_t passo = 1;
    for (int i = casas; i < 4; ++i) passo *= 10;
    const std::int64_t raw = v.raw();
    const std::int64_t a = raw < 0 ? -raw : raw;
    std::int64_t r = (a + passo / 2) / passo * passo;
    if (passo == 1) r = a;
    return Currency::fromRaw(raw < 0 ? -r : r);
}

std::int16_t mm(double v) {
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    if (r > 32767 || r < -32768) return 0;
    return static_cast<std::int16_t>(r);
}

std::string sqlTexto(std::string_view s) {
    std::string r = "'";
    for (char c : s) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

} // namespace wcv::print::layout
