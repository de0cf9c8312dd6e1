#include "fiscal/signature_text.hpp"

#include <cstdlib>

namespace wcv::fiscal {

std::string TextoAssinatura(std::string_view data, std::string_view sysDate, std::string_view docNo,
                            std::string_view grossTotal, std::string_view previousHash) {
    std::string t;
    t.reserve(data.size() + sysDate.size() + docNo.size() + grossTotal.size() + previousHash.size() + 4);
    t.append(data).append(";").append(sysDate).append(";").append(docNo).append(";").append(grossTotal).append(";");
    t.append(previousHash);
    return t;
}

std::string GrossTotalText(Currency total) {
    // Cents, rounded half away from zero from the 4-decimal amount.
    std::int64_t raw = total.raw();
    bool negative = raw < 0;
    // Work on the magnitude as unsigned so that the smallest amount cannot overflow.
    std::uint64_t mag = negative ? static_cast<std::uint64_t>(-(raw + 1)) + 1 : static_cast<std::uint64_t>(raw);
    std::uint64_t cents = mag / 100 + (mag % 100 >= 50 ? 1 : 0);
    std::string digits = std::to_string(cents / 100);
    std::uint64_t frac = cents % 100;
    std::string out = digits + "." + (frac < 10 ? "0" : "") + std::to_string(frac);
    if (negative && cents != 0) {
        std::string sign = regional().gSinalNegativo;
        if (sign.empty()) sign = "-";
        out = sign + out;
    }
    return out;
}

std::string FormataSysDate(std::string_view sysDate) {
    if (auto d = conv::parseDate(sysDate)) return d->isoDateTime();
    return std::string(sysDate);
}

std::string FraseAssinado(std::string_view hash) {
    std::string out;
    for (std::size_t i : {0u, 10u, 20u, 30u})
        if (i < hash.size()) out += hash[i];
    out += "-";
    out += kFraseCertificado;
    return out;
}

std::string SufixoCopia(std::string_view classe, bool manual, std::string_view serie, std::string_view numero) {
    std::string out = " Cópia do documento original-";
    if (classe != "@@@") out += classe;
    out += manual ? "M " : "D ";
    out.append(serie).append("/").append(numero);
    return out;
}

std::string TextoRegisto(std::string_view tipo, std::string_view numero, std::string_view ano,
                         std::string_view versao, std::string_view contribuinte) {
    std::string t;
    t.append(tipo).append(";").append(numero).append(";").append(ano).append(";").append(versao).append(";");
    t.append(contribuinte);
    return t;
}

long long VersaoValor(std::string_view versao) {
    std::size_t i = versao.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    long long v = 0;
    for (; i < versao.size() && versao[i] >= '0' && versao[i] <= '9'; ++i) {
        if (v > 99999999999999999LL) break; // more digits than any version holds
        v = v * 10 + (versao[i] - '0');
    }
    return v;
}

} // namespace wcv::fiscal
