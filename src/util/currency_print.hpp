// Conversion of printed amounts between the company's default currency and
// another currency, through the reference currency, with the rates of the
// currency table (Cambios.Valor by Cambios.Codigo).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "wcorvelin/automation.hpp"

namespace wcv {
namespace db {
class Connection;
}

// The rate of a currency code: 0 for a code without a row, a NULL rate or a
// failed read.
using CurrencyRateReader = std::function<double(const std::string& code)>;

// The company's default currency and the reference currency through which
// other currencies convert (the call state's gCambioDef and gCambioEuro; the
// caller hands them over, so the utilities need no call state).
struct CurrencyCodes {
    std::string gCambioDef;
    std::string gCambioEuro;
};

// Sentido "-": from the default currency (gCambioDef) to Moeda; "+": from
// Moeda back to the default currency. A blank Moeda becomes gCambioDef, in the
// caller's variable too. Codes compare without regard to case in both
// directions. The result is a Double, not rounded (the caller formats it), or
// Empty for any other Sentido and for a direct conversion to the reference
// currency (gCambioEuro) whose rate is 0. A missing rate counts as 0, never
// as 1. Never raises.
Variant ConverteMoeda(const CurrencyCodes& codes, const CurrencyRateReader& rate, const Variant& Valor, std::string& Moeda,
                      const std::string& Sentido);
// The same with the rates read on `conn` (the code bound as a parameter).
Variant ConverteMoeda(const CurrencyCodes& codes, db::Connection& conn, const Variant& Valor, std::string& Moeda, const std::string& Sentido);

} // namespace wcv
