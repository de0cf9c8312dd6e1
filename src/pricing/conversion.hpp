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

namespace wcv::db {
class Connection;
}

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

// The price without VAT of a VAT-inclusive price, rounded half away from
// zero to Casas decimals (below 0: the company's price decimals). An item
// marked as a medicine (Medic "1") whose Medic_RetiraIvaCompras is 1 uses its
// own purchase VAT rate; otherwise the VAT code's rate when its Incluido is 1.
// A VAT code without a row gives the price back as it is; a VAT code that
// does not include VAT, or a read that fails, gives the price only rounded.
Currency RetiraIvaPreco(db::Connection& conn, std::string_view CodigoIva, Currency Valor, std::string_view Produto,
                        std::int32_t Casas);

// The inherent tax of a VAT code on a base, rounded by the VAT pair of the
// client ("C", Clientes.DecIva/ArreIva of Terceiro), of the supplier ("F",
// Fornece) or of cash movements ("CX", ParamGeral.CaiDecIvaGeral and
// CaiArreIvaGeral); letter case ignored. 0 when the code has no row, no
// inherent-tax rate or cannot be read; a partner that cannot be read rounds
// by (0, 0).
Currency CalculaTaxaInerente(db::Connection& conn, std::string_view CodigoIva, Currency Valor, std::string_view CliFor,
                             std::string_view Terceiro);

// Within a document call, the inherent-tax rates of a header's four VAT
// codes that the call has not read yet, read in one statement when there are
// two codes or more (one code is read by CalculaTaxaInerente on its own) and
// kept for CalculaTaxaInerente: the same rates as one read per code. A
// failing read keeps nothing (each code is then read on its own).
void LeTaxasInerentes(db::Connection& conn, const std::string (&CodigosIva)[4]);

// converteCambio with the currencies of the call state and the rates of
// Cambios and the formula of ParamGeral read on conn. Raises ErroCambio when
// a needed rate is 0, blank or cannot be read.
Currency ConverteCambio(db::Connection& conn, Currency Valor, std::string& Moeda, std::string_view Sentido);

} // namespace wcv::pricing
