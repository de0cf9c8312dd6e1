#include "fiscal/fiscal_util.hpp"

namespace wcv::fiscal {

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
