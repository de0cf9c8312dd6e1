#include "stock/line_services.hpp"

#include "pricing/average_cost.hpp"
#include "pricing/last_price.hpp"
#include "taxes/impostos.hpp"

namespace wcv::stock {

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
    s.CalculaImposto = [](db::Connection& c, const std::string& cliFor, const std::string& terceiro,
                          const std::string& produto, const std::string& tabela, std::int32_t numRegisto,
                          const std::string& identifica, const std::string& tipo, const std::string& numero,
                          const std::string& ano) {
        taxes::Impostos().CalculaImposto(c, cliFor, terceiro, produto, tabela, numRegisto, identifica, tipo, numero,
                                         ano);
    };
    s.TerceiroTemImpostos = [](db::Connection& c, const std::string& cliFor, const std::string& terceiro) {
        return taxes::Impostos().TerceiroTemImpostos(c, cliFor, terceiro);
    };
    return s;
}

ServicosLinha& servicosLinha() {
    static ServicosLinha s = servicosLinhaDeOrigem();
    return s;
}

} // namespace wcv::stock
