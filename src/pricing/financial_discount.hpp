// Prompt-payment and financial discounts of a document.
#pragma once

#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::pricing {

// One line's share of a financial discount: (ValorIliq - TotalDesconto) x
// taxa / 100, brought back to 4 decimals; 0 when the rate is not above 0.
Currency quotaDescontoFinanceiro(Currency ValorIliq, Currency TotalDesconto, Currency taxa);

// The flat financial discount: Base x Percentagem / 100 brought back to 4
// decimals (before the client's rounding); 0 when the percentage is not above 0.
Currency descontoFinanceiroFixo(Currency Base, Currency Percentagem);

// The prompt-payment percentage a client-account header records: for a
// positive Valor, the client's DescontoPP when CliFor is "C" and the movement
// type's AfectaCli is exactly "D+", the supplier's when CliFor is "F" and its
// AfectaFor is exactly "C+" (CliFor without regard to letter case); else 0.
// A read that fails is passed over.
Currency ObtemDescontoPP(db::Connection& conn, std::string_view CliFor, std::string_view Terceiro, Currency Valor,
                         std::string_view TipoMov);

// The financial discount of a sales document being closed, from its lines in
// MovProduto (type, number and year as stored, client Terceiro, written by the
// acting user and selected for closing):
//  - when TabDescontosFinanceirosPatamares has rows, by the client's and the
//    items' classification (every matching row adds its share);
//  - else when TabDescontosFinanceiros has rows, by client and item;
//  - else the client's flat DescontoFinanceiroPERC of Base.
// Valor is rounded by the client's discount-total pair; Percentagem is the
// flat percentage, 0 for the table methods. A failure (a read that fails, a
// Null amount on a line) is raised to the caller with Percentagem and Valor
// set to 0, never returned as a partial discount.
// The rows of both tables of financial discounts, in one statement: the
// tiers' count (Patamares), then the client-and-item table's (Descontos).
inline constexpr const char* kContagemDescontosFinanceiros =
    "Select (Select Count(*) From TabDescontosFinanceirosPatamares With (NoLock)) As Patamares, (Select Count(*) "
    "From TabDescontosFinanceiros With (NoLock)) As Descontos";

void CalculaDescontoFinanceiro(db::Connection& conn, std::string_view Terceiro, std::string_view Tipo,
                               std::string_view Numero, std::string_view Ano, Currency& Percentagem, Currency& Valor,
                               Currency Base);

} // namespace wcv::pricing
