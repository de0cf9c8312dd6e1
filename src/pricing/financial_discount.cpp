// Prompt-payment and financial discounts of a document.
#include "pricing/financial_discount.hpp"

namespace wcv::pricing {

Currency quotaDescontoFinanceiro(Currency ValorIliq, Currency TotalDesconto, Currency taxa) {
    if (taxa <= Currency{}) return Currency{};
    return (ValorIliq - TotalDesconto).times(taxa.toDouble() / 100.0);
}

Currency descontoFinanceiroFixo(Currency Base, Currency Percentagem) {
    if (Percentagem <= Currency{}) return Currency{};
    return Base.times(Percentagem.toDouble() / 100.0);
}

} // namespace wcv::pricing
