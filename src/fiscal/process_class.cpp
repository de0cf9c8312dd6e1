#include "fiscal/process_class.hpp"

#include <initializer_list>

namespace wcv::fiscal {
namespace {

struct Rule {
    std::initializer_list<std::string_view> exact;
    std::initializer_list<std::string_view> prefixes;
    std::string_view classe;
};

// Consulted in order: the plain codes, then the same codes with a leading "W".
const Rule kRules[] = {
    {{"ENCO", "ENCOM", "ENCOSPL"}, {"ENCOMOV", "ENCOMAW", "ENCOMBK"}, "NE"},
    {{"FOBRA"}, {}, "FO"},
    {{"CALAUT", "CALEOM", "RECELAV"}, {}, "OU"},
    {{"ORCACAL", "ORCAOBR", "ORCOBR", "CONPRO", "CALORC", "CALPRP"}, {}, "OR"},
};

std::string_view classify(std::string_view tipo) {
    for (const Rule& r : kRules) {
        for (auto e : r.exact)
            if (tipo == e) return r.classe;
        for (auto p : r.prefixes)
            if (tipo.substr(0, p.size()) == p) return r.classe;
    }
    return {};
}

} // namespace

std::string ClassificaTipoProcesso(std::string_view tipo) {
    std::string_view c = classify(tipo);
    if (c.empty() && !tipo.empty() && tipo.front() == 'W') c = classify(tipo.substr(1));
    return std::string(c);
}

} // namespace wcv::fiscal
