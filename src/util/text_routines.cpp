/*
 * Turns numbers and texts into the forms that printed output, selection statements and file names
 * need. The routines do not depend on each other's results; the state they share with the rest of
 * the program is the regional settings, which number formatting reads and may fill in. Searching,
 * qualifying and accent removal first turn UTF-8 into char32_t, so that an index stands for a
 * character and not for a byte inside one, and turn the result back at the end.
 */
#include "util/text_routines.hpp"


#include "util/number_digits.hpp"
#include "util/text_chars.hpp"

namespace wcv {

std::string FormataNumero(const Variant& Valor, std::int32_t Decimais, bool Milhares) {
    RegionalSettings& reg = regional();
    if (text::trim(reg.gSepDecimal).empty()) reg.gSepDecimal = ".";
    // Decimals outside 0..10 print none (and no separator).
    int decimals = Decimais < 0 || Decimais > 10 ? 0 : Decimais;
    // A Currency goes in as its own type, so its digits are not taken through a double.
    util::DecimalDigits d = Valor.type() == VarType::Currency ? util::decimalDigits(*Valor.get<Currency>())
                                                               : util::decimalDigits(Valor.toDouble());
    util::roundHalfAway(d, decimals);
    std::string integer = d.integer;
    if (Milhares) {
        std::string grouped;
        int count = 0;
        for (std::size_t i = integer.size(); i-- > 0;) {
            grouped.insert(grouped.begin(), integer[i]);
            // The test on i keeps a separator from the front: 123456 becomes 123.456, not
            // .123.456, when the separator is a point.
            if (++count == 3 && i > 0) {
                grouped.insert(0, reg.gSepMilhares);
                count = 0;
            }
        }
        integer = grouped;
    }
    // Judged on the rounded digits, so -0.004 at two decimals prints as zero without a minus sign.
    bool zero = d.integer.find_first_not_of('0') == std::string::npos &&
                d.fraction.find_first_not_of('0') == std::string::npos;
    std::string out = (d.negative && !zero ? "-" : "") + integer;
    if (decimals > 0) out += reg.gSepDecimal + d.fraction;
    return out;
}

// The cast picks the const overload; without it this function would call itself without end.
std::string FormataNumero(Variant& Valor, std::int32_t Decimais, bool Milhares) {
    return FormataNumero(static_cast<const Variant&>(Valor), Decimais, Milhares);
}

std::string SubstituiTexto(const std::string& Texto, const std::string& Procura, const std::string& Substituto) {
    if (text::trim(Texto).empty()) return {};
    std::u32string t = text::toChars(Texto), tu = text::upper(t), p = text::upper(text::toChars(Procura));
    // An empty search text would match everywhere and advance i by zero, so the loop would not
    // end.
    if (p.empty()) return Texto;
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
        // Matches are sought in the upper-case copy while output comes from t, so both must keep
        // the same positions. Matches do not overlap: AA replaced by b in aaa gives ba.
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
        // A point drops what was read before it, so the old qualifier is lost: with prefix T,
        // "a.Nome, a.Data FROM" gives T.Nome,T.Data.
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
        // The point is among the symbols, so Ação/1.pdf becomes Acao_1_pdf; an extension has to be
        // added after this call.
        if (!MantemSimbolos && kSymbols.find(original) != std::u32string_view::npos) c = U'_';
    }
    return text::fromChars(t);
}

std::string EscapaPlicas(std::string& Texto) {
    Texto = text::replaceAll(Texto, "'", "\xC2\xB4");
    return Texto;
}

} // namespace wcv
