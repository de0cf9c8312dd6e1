/*
 * Converts between texts and numbers, keeping nothing between calls. The money reading takes its
 * sign and separators from regional(), so those settings must be loaded before it runs, while the
 * time reading turns a failure into 0.
 */
#include "util/text_chars.hpp"
#include "frame/text_conv.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/call_state.hpp"

namespace wcv::frame {
namespace {

} // namespace

std::string wholeNumberText(double value) {
    // The longest finite double has 309 digits, so it fits with its sign and terminator.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    std::string out(buf);
    // A value such as -0.4 is printed as "-0".
    if (out == "-0") out = "0";
    return out;
}

Currency TextoParaMoeda(std::string_view texto) {
    const RegionalSettings& r = regional();
    bool negative = false;
    std::string_view rest = texto;
    if (!rest.empty() && r.gSinalNegativo.size() == 1 && rest[0] == r.gSinalNegativo[0]) {
        negative = true;
        rest.remove_prefix(1);
    }
    // With "." for thousands and "," for decimals, "1.234,56" becomes "1234.56", the form
    // leadingNumber is given.
    std::string kept;
    for (char c : text::trim(rest)) {
        std::string_view one(&c, 1);
        if (text::trim(one) == r.gSepMilhares) continue;
        if (one == r.gSepDecimal) kept.push_back('.');
        else kept.push_back(c);
    }
    // An amount beyond the Currency range raises overflow (6) rather than
    // silently becoming 0.
    Currency amount = Currency::fromDouble(leadingNumber(kept));
    return negative ? -amount : amount;
}

std::int32_t HoraParaMinutos(std::string_view hora) {
    try {
        double hours = 0;
        // The hour part must convert as a whole: "8:" does not.
        if (auto h = conv::parseNumber(hora.substr(0, 2))) hours = conv::roundHalfEven(*h);
        // Taking the minutes from the end serves both forms: "0830" and "08:30" each give 8 * 60 +
        // 30 = 510.
        std::string_view last = hora.size() > 2 ? hora.substr(hora.size() - 2) : hora;
        double minutes = leadingNumber(last);
        double total = conv::roundHalfEven(hours * 60 + minutes);
        if (total < INT32_MIN || total > INT32_MAX) return 0;
        return static_cast<std::int32_t>(total);
    } catch (...) {
        return 0;
    }
}

std::string SubstituiCaracter(std::string_view texto, std::string_view de, std::string_view para) {
    if (text::trim(texto).empty()) return {};
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        // A `de` of any other length matches nothing, and the text comes back unchanged.
        if (de.size() == 1 && c == de[0]) out.append(para);
        else out.push_back(c);
    }
    return out;
}

} // namespace wcv::frame
