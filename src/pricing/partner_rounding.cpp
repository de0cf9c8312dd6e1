// Rounding by the trading partner, cascaded discounts and margin.
#include "pricing/partner_rounding.hpp"

#include "pricing/rounding.hpp"

namespace wcv::pricing {

namespace {
struct PairColumns {
    const char* decimals;
    const char* mode;
};
constexpr PairColumns kPairColumns[] = {
    {"decvalor", "arrevalor"},         {"decdesc", "arredesc"},
    {"deciva", "arreiva"},             {"decmerlin", "arremerlin"},
    {"decdesclin", "arredesclin"},     {"decivalin", "arreivalin"},
    {"decmergeral", "arremergeral"},   {"decdescgeral", "arredescgeral"},
    {"decivageral", "arreivageral"},   {"dectotalgeral", "arretotalgeral"},
};
} // namespace

const char* decimalsColumn(std::int32_t tipoValor) noexcept {
    return tipoValor >= 1 && tipoValor <= 10 ? kPairColumns[tipoValor - 1].decimals : nullptr;
}
const char* modeColumn(std::int32_t tipoValor) noexcept {
    return tipoValor >= 1 && tipoValor <= 10 ? kPairColumns[tipoValor - 1].mode : nullptr;
}

Currency arredondaPorPar(Currency Valor, std::int32_t Casas, std::int32_t casaDec, RoundingPair par) {
    if (Valor.isZero()) return Valor;
    if (Casas < 0) Casas = casaDec;
    if (Casas < par.casas) return Arredonda(Valor, Casas, mode::HalfAwayFromZero);
    return Arredonda(Valor, par.casas, par.tipo);
}

Currency descontoCascata(Currency& Valor, Currency Desc1, Currency Desc2, Currency Desc3, std::int32_t Casas,
                         std::int32_t casaDec) {
    // Each step that fails (an overflow on absurd amounts) is passed over and
    // leaves its part at 0, as the callers expect a discount in every case.
    Currency v = Valor, d1, d2, d3, total;
    try { v = Arredonda(Valor, casaDec, mode::HalfAwayFromZero); Valor = v; } catch (const AutomationError&) {}
    try { d1 = v.times(Desc1.toDouble() / 100.0); } catch (const AutomationError&) {}
    try { d2 = (v - d1).times(Desc2.toDouble() / 100.0); } catch (const AutomationError&) {}
    try { d3 = (v - (d1 + d2)).times(Desc3.toDouble() / 100.0); } catch (const AutomationError&) {}
    try { total = Arredonda(d1 + d2 + d3, Casas, mode::HalfAwayFromZero); } catch (const AutomationError&) {}
    return total;
}

Currency CalculaMargem(const Currency& PrecoVenda, const Currency& Quantidade, const Currency& PrecoCusto,
                       const Currency& Extra) {
    const Currency custo = PrecoCusto * Quantidade;
    const Currency venda = PrecoVenda * Quantidade;
    if (custo.isZero()) return Currency{};
    return (Currency::fromInt(100) * (venda + (Extra - custo))).dividedBy(custo);
}

} // namespace wcv::pricing
