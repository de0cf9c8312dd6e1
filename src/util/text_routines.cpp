#include "util/text_routines.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/text_chars.hpp"

namespace wcv {

namespace {

// The decimal digits of a number: sign, integer digits and fraction digits,
// taken from the shortest text that reads back as the same double, so that a
// value written as 2.345 rounds as written.
struct DecimalDigits {
    bool negative = false;
    std::string integer;  // no leading zeros ("0" for zero)
    std::string fraction; // all fraction digits
};

DecimalDigits digitsOf(double v) {
    DecimalDigits d;
    d.negative = std::signbit(v) && v != 0;
    double a = std::fabs(v);
    char buf[64];
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, a);
        if (std::strtod(buf, nullptr) == a) break;
    }
    // Mantissa digits and exponent.
    std::string s(buf);
    std::size_t e = s.find('e');
    int exp10 = std::atoi(s.c_str() + e + 1);
    std::string mant;
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9') mant += s[i];
    // mant = d0 d1 d2 ... with the point after d0, moved by exp10.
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
    return d;
}

DecimalDigits digitsOf(Currency c) {
    DecimalDigits d;
    std::string s = c.toString();
    if (!s.empty() && s[0] == '-') {
        d.negative = true;
        s.erase(0, 1);
    }
    std::size_t p = s.find('.');
    d.integer = s.substr(0, p);
    if (p != std::string::npos) d.fraction = s.substr(p + 1);
    return d;
}

// Rounds to `decimals` fraction digits, half away from zero.
void roundDigits(DecimalDigits& d, int decimals) {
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

} // namespace

std::string FormataNumero(const Variant& Valor, std::int32_t Decimais, bool Milhares) {
    RegionalSettings& reg = regional();
    if (text::trim(reg.gSepDecimal).empty()) reg.gSepDecimal = ".";
    // Decimals outside 0..10 print none (and no separator).
    int decimals = Decimais < 0 || Decimais > 10 ? 0 : Decimais;
    DecimalDigits d = Valor.type() == VarType::Currency ? digitsOf(*Valor.get<Currency>()) : digitsOf(Valor.toDouble());
    roundDigits(d, decimals);
    std::string integer = d.integer;
    if (Milhares) {
        std::string grouped;
        int count = 0;
        for (std::size_t i = integer.size(); i-- > 0;) {
            grouped.insert(grouped.begin(), integer[i]);
            if (++count == 3 && i > 0) {
                grouped.insert(0, reg.gSepMilhares);
                count = 0;
            }
        }
        integer = grouped;
    }
    bool zero = d.integer.find_first_not_of('0') == std::string::npos &&
                d.fraction.find_first_not_of('0') == std::string::npos;
    std::string out = (d.negative && !zero ? "-" : "") + integer;
    if (decimals > 0) out += reg.gSepDecimal + d.fraction;
    return out;
}

std::string FormataNumero(Variant& Valor, std::int32_t Decimais, bool Milhares) {
    return FormataNumero(static_cast<const Variant&>(Valor), Decimais, Milhares);
}

std::string SubstituiTexto(const std::string& Texto, const std::string& Procura, const std::string& Substituto) {
    if (text::trim(Texto).empty()) return {};
    std::u32string t = text::toChars(Texto), tu = text::upper(t), p = text::upper(text::toChars(Procura));
    if (p.empty()) return Texto;
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
        if (tu.compare(i, p.size(), p) == 0) {
            out += Substituto;
            i += p.size();
        } else {
            out += text::fromChar(t[i]);
            ++i;
        }
    }
    return out;
}

std::string QualificaCamposSQL(const std::string& Prefixo, const std::string& TextoSQL) {
    if (Prefixo.empty()) return {};
    std::u32string s = text::toChars(TextoSQL);
    auto stopsAt = [&](std::size_t i, std::size_t n, std::u32string_view word) {
        std::u32string part = text::upper(std::u32string_view(s).substr(i, n));
        std::size_t b = part.find_first_not_of(U' ');
        if (b == std::u32string::npos) return word.empty();
        std::size_t e = part.find_last_not_of(U' ');
        return std::u32string_view(part).substr(b, e - b + 1) == word;
    };
    std::u32string token, pending;
    std::string result;
    const std::u32string_view ends = U"<=>(), ";
    for (std::size_t i = 0; i < s.size(); ++i) {
        token += s[i];
        if (stopsAt(i, 5, U"ORDER") || stopsAt(i, 2, U"BY") || stopsAt(i, 5, U"GROUP") || stopsAt(i, 5, U"INNER")) break;
        if (s[i] == U'.') {
            token = U".";
            pending = U".";
        }
        if (!pending.empty()) {
            if (ends.find(token.back()) == std::u32string_view::npos) {
                pending = token;
            } else {
                result += Prefixo + text::fromChars(pending) + ",";
                token.clear();
                pending.clear();
            }
        }
    }
    if (text::trim(result).empty()) return {};
    result.pop_back();
    return result;
}

std::string RemoveAcentos(const std::string& Texto, bool MantemSimbolos) {
    struct Map {
        char32_t to;
        std::u32string_view from;
    };
    static const Map kLetters[] = {
        {U'A', U"ÃÁÀÂÄ"}, {U'a', U"ãáàâä"}, {U'E', U"ÈÉÊË"}, {U'e', U"èéêë"}, {U'I', U"ÌÍÎÏ"},
        {U'i', U"ìíîï"},  {U'O', U"ÓÒÔÕÖ"}, {U'o', U"óòôõö"}, {U'U', U"ÙÚÛÜ"}, {U'u', U"ùúûü"},
        {U'N', U"Ñ"},     {U'n', U"ñ"},     {U'C', U"Ç"},     {U'c', U"ç"},
    };
    static const std::u32string_view kSymbols = U"!\"#$%&()*+,-./:;<=>?@[\\]^`{|}~£§¨ª«´º»€";
    std::u32string t = text::toChars(Texto);
    for (auto& c : t) {
        char32_t original = c;
        for (const auto& m : kLetters)
            if (m.from.find(original) != std::u32string_view::npos) c = m.to;
        if (!MantemSimbolos && kSymbols.find(original) != std::u32string_view::npos) c = U'_';
    }
    return text::fromChars(t);
}

std::string EscapaPlicas(std::string& Texto) {
    Texto = text::replaceAll(Texto, "'", "\xC2\xB4");
    return Texto;
}

} // namespace wcv
