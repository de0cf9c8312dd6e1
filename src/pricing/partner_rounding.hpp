// Rounding by the trading partner's own settings, cascaded discounts and the
// margin of a sale.
#pragma once

#include <cstdint>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::pricing {

// A stored rounding pair: number of decimals and rounding mode of Arredonda.
// A pair that is missing, blank or unreadable counts as (0, 0): whole units,
// cut toward zero.
struct RoundingPair {
    std::int32_t casas = 0;
    std::int32_t tipo = 0;
    constexpr bool operator==(const RoundingPair&) const noexcept = default;
};

// Kinds of amount (TipoValor) and the partner's pair of columns of each.
namespace tipovalor {
inline constexpr std::int32_t Valores = 1;        // decvalor / arrevalor
inline constexpr std::int32_t Descontos = 2;      // decdesc / arredesc
inline constexpr std::int32_t Iva = 3;            // deciva / arreiva
inline constexpr std::int32_t MercadoriaLinha = 4;// decmerlin / arremerlin
inline constexpr std::int32_t DescontoLinha = 5;  // decdesclin / arredesclin
inline constexpr std::int32_t IvaLinha = 6;       // decivalin / arreivalin
inline constexpr std::int32_t MercadoriaTotal = 7;// decmergeral / arremergeral
inline constexpr std::int32_t DescontoTotal = 8;  // decdescgeral / arredescgeral
inline constexpr std::int32_t IvaTotal = 9;       // decivageral / arreivageral
inline constexpr std::int32_t TotalGeral = 10;    // dectotalgeral / arretotalgeral
} // namespace tipovalor

// Column names of the pair of a kind of amount (nullptr outside 1..10).
const char* decimalsColumn(std::int32_t tipoValor) noexcept;
const char* modeColumn(std::int32_t tipoValor) noexcept;

// The partner rule once the pair is known: a Casas below 0 means the company's
// value decimals; when the partner asks for more decimals than allowed, the
// allowed decimals win and the rounding is half away from zero whatever the
// partner's mode; otherwise the partner's pair applies.
Currency arredondaPorPar(Currency Valor, std::int32_t Casas, std::int32_t casaDec, RoundingPair par);

// Total discount of three percentages applied one after the other. Valor is
// first rounded half away from zero to the company's value decimals (casaDec)
// and written back; each partial discount is percentage / 100 times its base,
// brought back to 4 decimals; the sum is rounded half away from zero to Casas.
Currency descontoCascata(Currency& Valor, Currency Desc1, Currency Desc2, Currency Desc3, std::int32_t Casas,
                         std::int32_t casaDec);

// Margin in percent of the cost: 100 x (sale + (Extra - cost)) / cost, with
// sale = PrecoVenda x Quantidade and cost = PrecoCusto x Quantidade; 0 when the
// cost is 0. Raises 6 on overflow.
Currency CalculaMargem(const Currency& PrecoVenda, const Currency& Quantidade, const Currency& PrecoCusto,
                       const Currency& Extra);

} // namespace wcv::pricing
