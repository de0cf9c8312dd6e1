// Number texts and rounding of the utility object.
#include <cmath>
#include <limits>

#include "util/rounding.hpp"
#include "util/ediv.hpp"
#include "util/number_digits.hpp"
#include "util/text_chars.hpp"

namespace wcv {

namespace {

// Magnitudes of scaled amounts, wide enough for the steps beyond the range.
using Wide = __int128;

bool fits(Wide v) {
    return v <= static_cast<Wide>(std::numeric_limits<std::int64_t>::max()) &&
           v >= static_cast<Wide>(std::numeric_limits<std::int64_t>::min());
}

// The integer part of an amount moved to a multiple of `step` whole units:
// 0 to the nearest (half up), -1 down, +1 up (only when not on a multiple).
Currency toMultiple(Currency v, std::int64_t step, int direction) {
    const bool neg = v.raw() < 0;
    Wide mag = neg ? -static_cast<Wide>(v.raw()) : static_cast<Wide>(v.raw());
    const Wide whole = Currency::Scale;
    Wide ip = mag / whole;
    Wide q = ip / step, rem = ip % step;
    if (direction == 0 && rem * 2 >= step) ++q;
    if (direction > 0 && (rem != 0 || mag % whole != 0)) ++q;
    Wide r = q * step * whole;
    if (neg) r = -r;
    if (!fits(r)) raise(err::Overflow);
    return Currency::fromRaw(static_cast<std::int64_t>(r));
}

// Display text of a rounded magnitude: grouped integer digits, decimals.
std::string displayText(bool negative, const std::string& integerDigits, const std::string& fractionDigits, int decs,
                        int group, const std::string& SMil, const std::string& SDec, const std::string& SNegative) {
    std::string decimals;
    if (decs > 0) {
        std::string f = fractionDigits;
        f.resize(static_cast<std::size_t>(decs), '0');
        decimals = SDec + f;
    }
    std::string integer;
    if (group > 0 && !SMil.empty()) {
        int count = 0;
        for (std::size_t i = integerDigits.size(); i-- > 0;) {
            integer.insert(0, 1, integerDigits[i]);
            if (++count == group && i > 0) {
                integer.insert(0, SMil);
                count = 0;
            }
        }
    } else {
        integer = integerDigits;
    }
    return (negative ? SNegative : std::string()) + integer + decimals;
}

// Completes the separator arguments of the display numbers in place and
// gives the regional group size.
int completeSeparators(std::string& SMil, std::string& SDec, std::string& SNegative) {
    const RegionalSettings& reg = regional();
    if (SDec.empty()) SDec = reg.gSepDecimal;
    if (SMil.empty()) SMil = reg.gSepMilhares;
    if (SDec.empty()) SDec = ".";
    if (SMil.empty()) SMil = ",";
    if (SNegative.empty()) SNegative = reg.gSinalNegativo;
    if (SMil == "SSM") SMil.clear();
    if (!reg.gAgrupamento.empty() && reg.gAgrupamento[0] >= '0' && reg.gAgrupamento[0] <= '9')
        return reg.gAgrupamento[0] - '0';
    return 0;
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
    using util::Arredonda;
    namespace m = util::mode;
    // Rounding at the decimals asked is the rounding of amounts (a value with no
    // more decimals than asked is handled at its own decimals); the modes of
    // whole tens, hundreds and thousands move the integer part on from there.
    const std::int32_t decs = lngCasasDec < 0 ? 0 : lngCasasDec;
    try {
        switch (lngTipo) {
        case 0: return curVal;
        case 1: return Arredonda(curVal, decs, m::HalfAwayFromZero);
        case 2: return toMultiple(Arredonda(curVal, decs, m::HalfAwayFromZero), 10, 0);
        case 3: return toMultiple(Arredonda(curVal, decs, m::HalfAwayFromZero), 100, 0);
        case 4: return toMultiple(Arredonda(curVal, decs, m::HalfAwayFromZero), 1000, 0);
        case 5: return Arredonda(curVal, decs, m::Cut);
        case 6: return toMultiple(Arredonda(curVal, decs, m::Cut), 10, -1);
        case 7: return toMultiple(Arredonda(curVal, decs, m::Cut), 100, -1);
        case 8: return toMultiple(Arredonda(curVal, decs, m::Cut), 1000, -1);
        case 9: return Arredonda(curVal, decs, m::Up);
        case 10: return toMultiple(Arredonda(curVal, decs, m::Up), 10, 1);
        case 11: return toMultiple(Arredonda(curVal, decs, m::Up), 100, 1);
        case 12: return toMultiple(Arredonda(curVal, decs, m::Up), 1000, 1);
        case 13: return Arredonda(curVal, 0, m::HalfAwayFromZero);
        case 14: return Arredonda(curVal, 0, m::Cut);
        case 15: return Arredonda(curVal, 0, m::Up);
        default: return lngTipo < 0 ? Arredonda(curVal, decs, m::HalfAwayFromZero) : Arredonda(curVal, decs, m::Cut);
        }
    } catch (const AutomationError&) {
        return curVal; // the step fails and is skipped
    }
}

std::string EDiv::FDNum(Currency Numero, std::int16_t NumDec, std::string& SMil, std::string& SDec,
                        std::string& SNegative) {
    // The sign comes from the value before rounding; the magnitude is used.
    const bool negative = Numero.raw() < 0;
    const int decs = NumDec > 4 ? 4 : NumDec < 0 ? 0 : NumDec;
    const int group = completeSeparators(SMil, SDec, SNegative);
    util::DecimalDigits d = util::decimalDigits(Numero);
    if (fits(-static_cast<Wide>(Numero.raw()))) {
        Currency mag = Currency::fromRaw(negative ? -Numero.raw() : Numero.raw());
        d = util::decimalDigits(ArredondaVal(mag, decs, 1));
    } else {
        util::roundHalfAway(d, decs); // the lowest amount has no positive twin
    }
    return displayText(negative, d.integer, d.fraction, decs, group, SMil, SDec, SNegative);
}

std::string EDiv::FDNumSingle(float Numero, std::int16_t NumDec, std::string& SMil, std::string& SDec,
                              std::string& SNegative) {
    const bool negative = Numero < 0;
    const float mag = std::fabs(Numero);
    const int decs = NumDec < 0 ? 0 : NumDec;
    const int group = completeSeparators(SMil, SDec, SNegative);
    // Decimal digits from the single-precision rounding, the integer part from
    // the rounding of the value widened to double precision.
    const float forDecimals = util::ArredondaSng(mag, decs, util::mode::HalfAwayFromZero);
    const double forInteger = util::ArredondaDbl(static_cast<double>(mag), decs, util::mode::HalfAwayFromZero);
    const std::string integer = util::decimalDigits(std::trunc(forInteger)).integer;
    const std::string fraction = util::decimalDigits(forDecimals).fraction;
    return displayText(negative, integer, fraction, decs, group, SMil, SDec, SNegative);
}

std::string EDiv::FDNumSingle(float Numero, std::int16_t NumDec) {
    std::string mil, dec, negative;
    return FDNumSingle(Numero, NumDec, mil, dec, negative);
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
