#include "frame/text_conv.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/call_state.hpp"

namespace wcv::frame {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string trimSpaces(std::string_view s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

} // namespace

double leadingNumber(std::string_view text) {
    // Blanks count nowhere: drop them first.
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!isBlank(c)) s.push_back(c);

    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base != 0) {
            double value = 0;
            for (i = 2; i < s.size(); ++i) {
                int d;
                char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
                if (c >= '0' && c <= '9') d = c - '0';
                else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else break;
                if (d >= base) break;
                value = value * base + d;
            }
            return value;
        }
    }

    std::string number;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) number.push_back(s[i++]);
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') { number.push_back(c); digits = true; }
        else if (c == '.' && !point) { number.push_back(c); point = true; }
        else break;
    }
    if (!digits) return 0.0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) exponent.push_back(s[j++]);
        std::size_t start = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') exponent.push_back(s[j++]);
        if (j > start) number += exponent;
    }
    double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) raise(err::Overflow);
    return value;
}

std::string wholeNumberText(double value) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    std::string out(buf);
    if (out == "-0") out = "0";
    return out;
}

Currency TextoParaMoeda(std::string_view texto) {
    try {
        const RegionalSettings& r = regional();
        bool negative = false;
        std::string_view rest = texto;
        if (!rest.empty() && r.gSinalNegativo.size() == 1 && rest[0] == r.gSinalNegativo[0]) {
            negative = true;
            rest.remove_prefix(1);
        }
        std::string kept;
        for (char c : trimSpaces(rest)) {
            std::string_view one(&c, 1);
            if (trimSpaces(one) == r.gSepMilhares) continue;
            if (one == r.gSepDecimal) kept.push_back('.');
            else kept.push_back(c);
        }
        Currency amount = Currency::fromDouble(leadingNumber(kept));
        return negative ? -amount : amount;
    } catch (...) {
        return Currency();
    }
}

std::int32_t HoraParaMinutos(std::string_view hora) {
    try {
        double hours = 0;
        // The hour part must convert as a whole: "8:" does not.
        if (auto h = conv::parseNumber(hora.substr(0, 2))) hours = conv::roundHalfEven(*h);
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
    if (trimSpaces(texto).empty()) return {};
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        if (de.size() == 1 && c == de[0]) out.append(para);
        else out.push_back(c);
    }
    return out;
}

} // namespace wcv::frame
