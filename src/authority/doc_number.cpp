#include "authority/doc_number.hpp"

namespace wcv::authority {

std::string ObtemNumDocAT(std::string_view classe, std::string_view tipo, std::string_view numero,
                          std::string_view data) {
    std::string_view ano = data.substr(0, 4);
    std::string out;
    if (ano < "2022" || classe.empty() || classe == "@@@") {
        out.append(tipo).append(" ").append(ano).append("/").append(numero);
    } else {
        out.append(classe).append(" ").append(tipo).append(ano).append("/").append(numero);
    }
    return out;
}

std::string TextoATCUD(std::string_view codigoValidaAT, std::string_view numero) {
    // A code stored in a fixed-width column comes padded with blanks, which
    // are no part of it.
    auto first = codigoValidaAT.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    codigoValidaAT = codigoValidaAT.substr(first, codigoValidaAT.find_last_not_of(' ') - first + 1);
    std::string out(codigoValidaAT);
    out.append("-").append(numero);
    return out;
}

} // namespace wcv::authority
