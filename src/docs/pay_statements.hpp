// Statements of a payment that more than one place needs to see as they are
// (the payment itself and the tests that compare them with the forms they
// replace).
#pragma once

namespace wcv::docs {

// The open amounts a payment leaves, in one statement: the paid document's
// (its key, then its new open amount) and the receipt's (its key), settled
// to 0. Bound: paid Tipo, Numero, Ano, new amount; paid Tipo, Numero, Ano;
// receipt Tipo, Numero, Ano.
inline constexpr const char* kSaldosDoPagamento =
    "Update MovCliente Set SaldoDoc = Case When Tipo = ? And Numero = ? And Ano = ? Then ? Else 0 End "
    "Where (Tipo = ? And Numero = ? And Ano = ?) Or (Tipo = ? And Numero = ? And Ano = ?)";

} // namespace wcv::docs
