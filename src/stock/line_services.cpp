#include "stock/line_services.hpp"

namespace wcv::stock {
namespace {

[[noreturn]] void indisponivel(const char* rotina) {
    throw AutomationError(445, std::string("A rotina ") + rotina + " não está disponível nesta instalação.");
}

} // namespace

ServicosLinha servicosLinhaDeOrigem() {
    ServicosLinha s;
    // Wired to the pricing area's cost routines and the other-tax engine as
    // they come in; until then a call says plainly that the routine is missing
    // (the writer then refuses the line rather than store it incomplete).
    s.CalculaPrecoMedioCusto = [](db::Connection&, const std::string&, const std::string&, Currency, Currency,
                                  const std::string&, std::int32_t, Currency, const std::string&, const std::string&,
                                  std::int16_t) -> Currency { indisponivel("CalculaPrecoMedioCusto"); };
    s.ObtemPreco = [](db::Connection&, const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) -> Currency { indisponivel("ObtemPreco"); };
    s.UltimoPrecoEntradaArmazem = [](db::Connection&, const std::string&, const std::string&, const std::string&,
                                     std::int16_t, std::int16_t, std::int16_t, std::int16_t) -> Currency {
        indisponivel("UltimoPrecoEntradaArmazem");
    };
    s.CalculaImposto = [](db::Connection&, const std::string&, const std::string&, const std::string&,
                          const std::string&, std::int32_t, const std::string&, const std::string&,
                          const std::string&, const std::string&) { indisponivel("Impostos.CalculaImposto"); };
    return s;
}

ServicosLinha& servicosLinha() {
    static ServicosLinha s = servicosLinhaDeOrigem();
    return s;
}

} // namespace wcv::stock
