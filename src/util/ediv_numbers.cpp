// Number texts and rounding of the utility object.
#include <cstdlib>
#include <limits>

#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv {

namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Magnitude arithmetic on the scaled value, checked against the 64-bit range.
using Wide = __int128;

bool fits(Wide v) {
    return v <= static_cast<Wide>(std::numeric_limits<std::int64_t>::max()) &&
           v >= static_cast<Wide>(std::numeric_limits<std::int64_t>::min());
}

// Number of decimals that a scaled amount really has (0 to 4).
int decimalsOf(std::int64_t raw) {
    std::int64_t f = raw % Currency::Scale;
    if (f == 0) return 0;
    int n = 4;
    while (f % 10 == 0) {
        f /= 10;
        --n;
    }
    return n;
}

Wide roundHalfAway(Wide mag, Wide unit) {
    Wide q = mag / unit, r = mag % unit;
    if (r * 2 >= unit) ++q;
    return q * unit;
}
Wide cut(Wide mag, Wide unit) { return mag / unit * unit; }
Wide raiseUp(Wide mag, Wide unit) {
    Wide q = mag / unit;
    if (mag % unit != 0) ++q;
    return q * unit;
}

} // namespace

std::string EDiv::CurToSQL(Currency curValue) {
    // The invariant text already has "." as decimal point and no grouping.
    return curValue.toString();
}

std::string EDiv::Zerar(std::string& Texto, std::int16_t Nchar, std::string& Caracter, bool blnZerarEsquerda) {
    try {
        if (Caracter.empty()) Caracter = "0";
        if (Nchar < 0) return {};
        std::string t = text::trim(Texto);
        std::size_t n = text::length(t);
        const std::size_t width = static_cast<std::size_t>(Nchar);
        if (n > width) {
            Texto = text::left(Texto, width);
            t = text::trim(Texto);
            n = text::length(t);
        }
        if (n == width) return Texto;
        std::string fill;
        std::string one = text::left(Caracter, 1);
        for (std::size_t i = n; i < width; ++i) fill += one;
        return blnZerarEsquerda ? fill + t : t + fill;
    } catch (...) {
        return {};
    }
}

std::string EDiv::Zerar(const std::string& Texto, std::int16_t Nchar, const std::string& Caracter,
                        bool blnZerarEsquerda) {
    std::string t = Texto, c = Caracter;
    return Zerar(t, Nchar, c, blnZerarEsquerda);
}

Currency EDiv::ArredondaVal(Currency curVal, std::int32_t lngCasasDec, std::int32_t lngTipo) {
    if (lngTipo == 0) return curVal;
    const std::int64_t raw = curVal.raw();
    int decs = lngCasasDec < 0 ? 0 : lngCasasDec > 4 ? 4 : lngCasasDec;
    decs = std::min(decs, decimalsOf(raw));
    const bool neg = raw < 0;
    Wide mag = neg ? -static_cast<Wide>(raw) : static_cast<Wide>(raw);
    const Wide unit = kPow10[4 - decs];
    const Wide whole = Currency::Scale;
    auto tens = [&](int k) { return static_cast<Wide>(kPow10[k]) * whole; };
    Wide r = mag;
    int mode = lngTipo < 0 ? 1 : lngTipo;
    switch (mode) {
    case 1: r = roundHalfAway(mag, unit); break;
    case 2:
    case 3:
    case 4: {
        // Judged on the last digits of the integer part only.
        Wide ip = roundHalfAway(mag, unit) / whole;
        Wide step = kPow10[mode - 1];
        Wide q = ip / step, rem = ip % step;
        if (rem * 2 >= step) ++q;
        r = q * step * whole;
        break;
    }
    case 5: r = cut(mag, unit); break;
    case 6:
    case 7:
    case 8: r = cut(cut(mag, unit), tens(mode - 5)); break;
    case 9: r = raiseUp(mag, unit); break;
    case 10:
    case 11:
    case 12: r = raiseUp(raiseUp(mag, unit), tens(mode - 9)); break;
    case 13: r = roundHalfAway(mag, whole); break;
    case 14: r = cut(mag, whole); break;
    case 15: r = raiseUp(mag, whole); break;
    default: r = cut(mag, unit); break;
    }
    Wide signedR = neg ? -r : r;
    if (!fits(signedR)) return curVal; // the step fails and is skipped
    return Currency::fromRaw(static_cast<std::int64_t>(signedR));
}

std::string EDiv::FDNum(Currency Numero, std::int16_t NumDec, std::string& SMil, std::string& SDec,
                        std::string& SNegative) {
    const RegionalSettings& reg = regional();
    // 1. The sign comes from the value before rounding.
    const bool negative = Numero.raw() < 0;
    Wide mag = negative ? -static_cast<Wide>(Numero.raw()) : static_cast<Wide>(Numero.raw());
    // 2. Decimals between 0 and 4.
    int decs = NumDec > 4 ? 4 : NumDec < 0 ? 0 : NumDec;
    // 3. Separators, completed in the caller's variables.
    if (SDec.empty()) SDec = reg.gSepDecimal;
    if (SMil.empty()) SMil = reg.gSepMilhares;
    if (SDec.empty()) SDec = ".";
    if (SMil.empty()) SMil = ",";
    if (SNegative.empty()) SNegative = reg.gSinalNegativo;
    if (SMil == "SSM") SMil.clear();
    // 4. Group size from the regional grouping.
    int group = 0;
    if (!reg.gAgrupamento.empty() && reg.gAgrupamento[0] >= '0' && reg.gAgrupamento[0] <= '9')
        group = reg.gAgrupamento[0] - '0';
    // 5. Rounded half away from zero (the magnitude always fits after negation
    // except for the lowest amount, which keeps its own digits).
    if (fits(mag)) mag = ArredondaVal(Currency::fromRaw(static_cast<std::int64_t>(mag)), decs, 1).raw();
    else mag = roundHalfAway(mag, kPow10[4 - decs]);
    // 6. Decimal part.
    std::string decimals;
    if (decs > 0) {
        std::string frac = std::to_string(static_cast<long long>(mag % Currency::Scale));
        frac = std::string(4 - frac.size(), '0') + frac;
        decimals = SDec + frac.substr(0, static_cast<std::size_t>(decs));
    }
    // 7. Integer part with its groups.
    Wide ip = mag / Currency::Scale;
    std::string digits;
    if (ip == 0) digits = "0";
    while (ip > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(ip % 10)));
        ip /= 10;
    }
    std::string integer;
    if (group > 0 && !SMil.empty()) {
        int count = 0;
        for (std::size_t i = digits.size(); i-- > 0;) {
            integer.insert(0, 1, digits[i]);
            if (++count == group && i > 0) {
                integer.insert(0, SMil);
                count = 0;
            }
        }
    } else {
        integer = digits;
    }
    // 8. Sign in front.
    return (negative ? SNegative : std::string()) + integer + decimals;
}

std::string EDiv::FDNum(Currency Numero, std::int16_t NumDec) {
    std::string mil, dec, negative;
    return FDNum(Numero, NumDec, mil, dec, negative);
}

std::int16_t EDiv::ContaCHR(const std::string& strString, const std::string& strCHR) {
    std::u32string what = text::toChars(strCHR);
    if (what.size() != 1) return 0;
    char32_t c = text::upper(what[0]);
    int n = 0;
    for (char32_t x : text::toChars(strString))
        if (text::upper(x) == c && n < std::numeric_limits<std::int16_t>::max()) ++n;
    return static_cast<std::int16_t>(n);
}

std::string EDiv::ByteArrayToHex(const std::vector<std::uint8_t>& ByteArray) {
    if (ByteArray.empty()) raise(err::SubscriptOutOfRange);
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(ByteArray.size() * 2);
    for (std::uint8_t b : ByteArray) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

} // namespace wcv
