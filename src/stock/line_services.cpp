#include "stock/line_services.hpp"

#include "pricing/average_cost.hpp"
#include "pricing/last_price.hpp"

namespace wcv::stock {
namespace {

[[noreturn]] void indisponivel(const char* rotina) {
    throw AutomationError(445, std::string("A rotina ") + rotina + " não está disponível nesta instalação.");
}

} // namespace

ServicosLinha servicosLinhaDeOrigem() {
    ServicosLinha s;
    s.CalculaPrecoMedioCusto = [](db::Connection& c, const std::string& produto, const std::string& afecta,
                                  Currency preco, Currency quant, const std::string& data, std::int32_t numRegisto,
                                  Currency valor, const std::string& armazem, const std::string& condicao,
                                  std::int16_t porDataRegisto) {
        return pricing::CalculaPrecoMedioCusto(c, produto, afecta, preco, quant, data, numRegisto, valor, armazem,
                                               condicao, porDataRegisto);
    };
    s.ObtemPreco = [](db::Connection& c, const std::string& produto, const std::string& origem,
                      const std::string& tipo, const std::string& data, const std::string& filtro) {
        std::string o = origem;
        return pricing::ObtemPreco(c, produto, o, tipo, data, filtro);
    };
    s.UltimoPrecoEntradaArmazem = [](db::Connection& c, const std::string& produto, const std::string& armazem,
                                     const std::string& data, std::int16_t compra, std::int16_t custo,
                                     std::int16_t medio, std::int16_t preco) {
        return pricing::UltimoPrecoEntradaArmazem(c, produto, armazem, data, compra, custo, medio, preco);
    };
    // The other-tax engine is wired here when it comes in; until then a call
    // says plainly that it is missing, and the writer fails the line of a
    // client or supplier document rather than store it without its taxes.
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
