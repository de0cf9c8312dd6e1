// Amounts in Portuguese words for printed documents.
#include <array>

#include "util/ediv.hpp"
#include "util/number_digits.hpp"
#include "util/text_chars.hpp"

namespace wcv {

namespace {

// The first entry is blank because a zero digit is not spoken; these tables are indexed directly
// by digit.
const std::array<const char*, 10> kUnits = {"", "Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
const std::array<const char*, 10> kTens = {"",         "Dez",     "Vinte",    "Trinta",  "Quarenta",
                                           "Cinquenta", "Sessenta", "Setenta", "Oitenta", "Noventa"};
// Indexed by the units digit that follows a 1 in the tens place: 0 is "Dez" and 6 is "Dezasseis".
const std::array<const char*, 10> kTeens = {"Dez",      "Onze",      "Doze",      "Treze",   "Catorze",
                                            "Quinze",   "Dezasseis", "Dezassete", "Dezoito", "Dezanove"};
const std::array<const char*, 10> kHundreds = {"",           "Cento",      "Duzentos",   "Trezentos",
                                               "Quatrocentos", "Quinhentos", "Seiscentos", "Setecentos",
                                               "Oitocentos", "Novecentos"};

// Each text carries its own leading space, so wordsOf appends it straight after a number word. The
// zero entry is a whole phrase, number included.
struct Words {
    std::string unitSing, unitPlur, centSing, centPlur, zero;
};

std::string blankThen(const std::optional<std::string>& v) { return " " + (v ? text::trim(*v) : std::string()); }

// The words of an amount below one thousand million, laid out in twelve
// positions: millions (1-3), thousands (4-6), units (7-9), the decimal
// separator (10) and the cents (11-12). Blank positions hold ' '.
std::string wordsOf(const std::string& L, const Words& w, std::int64_t cents) {
    // Positions count from 1, as in the layout described above.
    auto at = [&](int pos) { return L[static_cast<std::size_t>(pos - 1)]; };
    auto allBlank = [&](int from, int to) {
        for (int p = from; p <= to; ++p)
            if (at(p) != ' ') return false;
        return true;
    };
    auto allZero = [&](int from, int to) {
        for (int p = from; p <= to; ++p)
            if (at(p) != '0') return false;
        return true;
    };
    auto group = [&](int from, int n) { return L.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n)); };
    const std::string centsText = group(11, 2);
    const std::int64_t integerPart = cents / 100;

    std::string R;
    // A one-shot switch: setting it to 1 suppresses the next joining piece, and join puts it back
    // to 0. A branch that sets it must therefore call join afterwards.
    int F = 0;
    // The joining piece after a digit position (run while F is 0).
    auto join = [&](int pos) {
        if (F == 0) {
            if (pos == 3) R += " Milhões ";
            else if (pos == 6) {
                // Whole millions need "De" before the currency: 2000000 gives "Dois Milhões De
                // Euros". If the thousands are zero but units follow, nothing is added here.
                if (allZero(4, 9)) R += "De";
                else if (group(4, 3) != "000") R += " Mil ";
            } else if (pos == 12) R += centsText == "01" ? w.centSing : w.centPlur;
            else if (pos != 9) R += " e ";
        }
        F = 0;
    };
    for (int pos = 1; pos <= 12; ++pos) {
        if (pos == 10) {
            // An amount below one unit but above zero writes no unit word, so 0.05 gives just
            // "Cinco Centimos".
            if (integerPart == 1) R += w.unitSing;
            else if (integerPart > 1) R += w.unitPlur;
            else if (cents == 0) R += w.zero;
            // The amount must exceed 100 cents, or 0.50 would start with a stray " e ".
            if (centsText != "00" && cents > 100) R += " e ";
            continue;
        }
        char c = at(pos);
        // Blanks are the left padding of a short amount. They are skipped, unlike zeros, which
        // still take part in the joining rules.
        if (c == ' ') continue;
        int d = c - '0';
        if (pos == 1 || pos == 4 || pos == 7) {
            std::string rest = group(pos + 1, 2);
            if (d == 1 && rest == "00") {
                // Exactly one hundred is "Cem", otherwise "Cento". With thousands or millions
                // before it the units group takes "e", so 1100 gives "Mil e Cem Euros".
                R += (pos == 7 && !allBlank(1, 6)) ? "e Cem" : "Cem";
                F = 1;
            } else if (d == 1) {
                R += "Cento";
            } else if (d >= 2) {
                R += kHundreds[static_cast<std::size_t>(d)];
                // Nothing follows the hundreds within the group, so the " e " is left out.
                if (rest == "00") F = 1;
            } else {
                F = 1;
            }
            join(pos);
        } else if (pos == 2 || pos == 5 || pos == 8 || pos == 11) {
            int u = at(pos + 1) - '0';
            if (d == 1) {
                R += kTeens[static_cast<std::size_t>(u)];
                // Moving on here makes join act for the units position, which is what adds " Mil "
                // after "Doze" in 12000.
                ++pos; // the units position goes with it
                join(pos);
                continue;
            }
            if (d >= 2) {
                R += kTens[static_cast<std::size_t>(d)];
                if (u == 0) F = 1;
            } else {
                // A zero in the tens adds no second " e ": 105 reads "Cento e Cinco".
                F = 1;
            }
            join(pos);
        } else {
            // The singular applies only when no digit stands before this one; 21 million still
            // takes "Um" and the plural " Milhões ".
            if (d == 1 && pos == 3 && allBlank(1, 2)) {
                R += "Um Milhão ";
                F = 1;
            } else if (d == 1 && pos == 6 && (group(4, 3) == "001" || allBlank(1, 5))) {
                R += "Mil ";
                F = 1;
            } else if (d >= 1) {
                R += kUnits[static_cast<std::size_t>(d)];
            } else if (pos == 12 && centsText == "00") {
                F = 1;
            }
            join(pos);
        }
    }
    return R;
}

} // namespace

// Writes sign, number and currency words: 123.45 with no currency code gives "Cento e Vinte e Três
// Euros e Quarenta e Cinco Centimos". Rounding comes first so that the size check and the words
// see the same amount. Any exception outside the currency lookup gives empty text.
std::string EDiv::Extenso(const Variant& Var0, const std::string& Cambio, const CurrencyWordsReader& readWords) {
    try {
        // 1. Sign and magnitude, rounded to whole cents (half a cent goes up).
        util::DecimalDigits amount = Var0.type() == VarType::Currency ? util::decimalDigits(*Var0.get<Currency>())
                                                                      : util::decimalDigits(Var0.toDouble());
        util::roundHalfAway(amount, 2);
        const bool negative = amount.negative;
        const std::string prefix = negative ? "Menos " : "";

        // 2. Currency words.
        Words w;
        if (Cambio.empty()) {
            // Built-in euro words; the singular says "Euro".
            w = {" Euro", " Euros", " Centimo", " Centimos", " Zero Euros"};
        } else {
            try {
                // An empty reader counts as no row found and leads to the escudo words. A reader
                // that raises is caught just below, so the number itself is still written.
                std::optional<CurrencyWords> row = readWords ? readWords(Cambio) : std::nullopt;
                if (row) {
                    w.unitSing = blankThen(row->unidsing);
                    w.unitPlur = blankThen(row->unidplur);
                    w.centSing = blankThen(row->decsing);
                    w.centPlur = blankThen(row->decplur);
                    w.zero = " Zero " + (row->unidplur ? text::trim(*row->unidplur) : std::string());
                } else {
                    w = {" Escudo", " Escudos", " Centavo", " Centavos", " Zero Escudos"};
                }
            } catch (...) {
                w = Words{}; // the words are written without currency words
            }
        }

        // Amounts of a thousand million and more do not fit the words'
        // layout: they are written in figures followed by the unit words, so
        // the text never names another amount.
        if (amount.integer.size() > 9) {
            const RegionalSettings& reg = regional();
            const std::string thousands = reg.gSepMilhares.empty() ? "." : reg.gSepMilhares;
            const std::string decimal = reg.gSepDecimal.empty() ? "," : reg.gSepDecimal;
            std::string figures;
            for (std::size_t i = 0; i < amount.integer.size(); ++i) {
                if (i > 0 && (amount.integer.size() - i) % 3 == 0) figures += thousands;
                figures += amount.integer[i];
            }
            return prefix + figures + decimal + amount.fraction + w.unitPlur;
        }
        // At most nine integer digits get here, so the product fits easily in 64 bits. The
        // fraction must have two digits, because "5" would count as five cents, not fifty.
        const std::int64_t cents = std::stoll(amount.integer) * 100 + std::stoll(amount.fraction);

        // 3. The twelve-position layout.
        std::string digits = std::to_string(cents / 100);
        std::string c2 = std::to_string(cents % 100);
        if (c2.size() < 2) c2.insert(0, "0");
        std::string layout = digits + "." + c2;
        // Padding on the left puts the separator at position 10, where wordsOf expects it. Nine
        // digits, a point and two cents make twelve at most, so the subtraction cannot wrap; the
        // size limit above must stay in step with this.
        layout.insert(0, 12 - layout.size(), ' ');
        return prefix + wordsOf(layout, w, cents);
    } catch (...) {
        return {};
    }
}

} // namespace wcv
