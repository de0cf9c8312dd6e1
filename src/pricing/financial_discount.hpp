// Prompt-payment and financial discounts of a document.
#pragma once

#include "wcorvelin/automation.hpp"

namespace wcv::pricing {

// One line's share of a financial discount: (ValorIliq - TotalDesconto) x
// taxa / 100, brought back to 4 decimals; 0 when the rate is not above 0.
Currency quotaDescontoFinanceiro(Currency ValorIliq, Currency TotalDesconto, Currency taxa);

// The flat financial discount: Base x Percentagem / 100 brought back to 4
// decimals (before the client's rounding); 0 when the percentage is not above 0.
Currency descontoFinanceiroFixo(Currency Base, Currency Percentagem);

} // namespace wcv::pricing
