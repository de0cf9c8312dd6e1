// Net prices from VAT-inclusive prices, inherent tax and currency conversion:
// the arithmetic once the settings rows are read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pricing/partner_rounding.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::pricing {

// Price without VAT: Valor / (1 + taxa / 100), brought back to 4 decimals and
// rounded half away from zero to Casas.
Currency precoSemIva(Currency Valor, Currency taxa, std::int32_t Casas);

// Inherent tax: Valor x taxa / 100 brought back to 4 decimals, then rounded by
// the VAT rounding pair of the partner (or of the cash settings).
Currency taxaInerente(Currency Valor, Currency taxa, RoundingPair par);

// What a conversion needs from the settings, read only when needed.
struct CambioSettings {
    std::string cambioDef;  // the company's default currency
    std::string cambioEuro; // the reference currency of the rates
    // FormulaCalcCambioB: false for formula A (0, blank, no row).
    std::function<bool()> formulaB;
    // The rate of a currency: 1 when the code has no row in Cambios; nullopt
    // when the rate is blank or cannot be read.
    std::function<std::optional<Currency>(const std::string& codigo)> taxa;
};

// Error number raised when a conversion cannot be made.
inline constexpr int ErroCambio = err::InvalidCall;

// Converts Valor between the default currency and Moeda: Sentido "-" from
// the default currency into Moeda, "+" from Moeda into the default currency;
// any other Sentido gives 0. A blank Moeda becomes the default currency (also
// in the caller's variable) and an amount in the default currency comes back
// unchanged. Currency codes are compared without regard to letter case, the
// same way in both directions. A rate of 0, blank or unreadable raises
// ErroCambio naming the currency: a conversion is never silently 0.
Currency converteCambio(Currency Valor, std::string& Moeda, std::string_view Sentido, const CambioSettings& s);

} // namespace wcv::pricing
