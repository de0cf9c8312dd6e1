#include "fiscal/fiscal_util.hpp"

#include <cstdlib>

namespace wcv::fiscal {

double LeadingNumber(std::string_view t) {
    std::string num;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    };
    skip();
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) num += t[i++];
    bool digits = false, point = false;
    for (;; ++i) {
        skip();
        if (i >= t.size()) break;
        char c = t[i];
        if (c >= '0' && c <= '9') { num += c; digits = true; }
        else if (c == '.' && !point) { num += c; point = true; }
        else break;
    }
    if (!digits) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        std::string expo = "e";
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) expo += t[j++];
        bool expDigits = false;
        for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j) { expo += t[j]; expDigits = true; }
        if (expDigits) num += expo;
    }
    return std::strtod(num.c_str(), nullptr);
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string FormataValorRegional(Currency value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    const RegionalSettings& r = regional();
    std::string group = r.gSepMilhares.empty() ? std::string(",") : r.gSepMilhares;
    std::string dec = r.gSepDecimal.empty() ? std::string(".") : r.gSepDecimal;
    std::string neg = r.gSinalNegativo.empty() ? std::string("-") : r.gSinalNegativo;
    int groupSize = 3;
    if (!r.gAgrupamento.empty() && r.gAgrupamento[0] >= '1' && r.gAgrupamento[0] <= '9')
        groupSize = r.gAgrupamento[0] - '0';

    std::int64_t raw = value.raw();
    bool negative = raw < 0;
    std::uint64_t mag = negative ? static_cast<std::uint64_t>(-(raw + 1)) + 1 : static_cast<std::uint64_t>(raw);
    std::uint64_t unit = 1;
    for (int i = decimals; i < 4; ++i) unit *= 10;
    std::uint64_t scaled = mag / unit + (mag % unit * 2 >= unit ? 1 : 0); // half away from zero
    std::uint64_t pow = 1;
    for (int i = 0; i < decimals; ++i) pow *= 10;
    std::string whole = std::to_string(scaled / pow);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % static_cast<std::size_t>(groupSize) == 0) grouped += group;
        grouped += whole[i];
    }
    std::string out = grouped;
    if (decimals > 0) {
        std::string frac = std::to_string(scaled % pow);
        out += dec + std::string(static_cast<std::size_t>(decimals) - frac.size(), '0') + frac;
    }
    if (negative && scaled != 0) out = neg + out;
    return out;
}

} // namespace wcv::fiscal
