#include "fiscal/signature_text.hpp"

#include "util/ediv.hpp"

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
    // The display number with "," grouping and "." decimals, then every ","
    // taken out: the form the desktop ERP signs and verifies.
    std::string mil = ",", dec = ".", neg;
    std::string t = gEDiv().FDNum(total, 2, mil, dec, neg);
    auto b = t.find_first_not_of(' ');
    auto e = t.find_last_not_of(' ');
    t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    std::string out;
    for (char c : t)
        if (c != ',') out += c;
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
