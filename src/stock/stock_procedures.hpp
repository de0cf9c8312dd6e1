// Our own forms of the company database's balance procedures (the
// SaldoProduto family), for the embedded database only: several balances
// read in one statement where the procedures would take one call each. On
// SQL Server the ERP's procedures answer every balance, called as they are
// (stock/balances.hpp); these forms are never sent there. They live beside
// the procedures' stand-ins (stock_procedures.cpp), which they mirror: both
// add up the balances that the embedded database keeps of the movement lines
// (MovProdutoSaldos, schema/041_stock_balances.sql), the lines of annulled
// documents left out.
#pragma once

#include <string>
#include <vector>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

// Whether balances are read through our own forms: on the embedded database,
// unless the procedure road is chosen for it (setProcedureRoad).
bool usesOwnBalanceForms(const db::Connection& conn);

// For tests and benchmarks: the embedded database takes SQL Server's road,
// each balance asked of its procedure (its stand-in answers), so that the
// statements and round trips of that road can be counted and its answers
// compared with those of the forms. Process-wide; off by default.
void setProcedureRoad(bool on) noexcept;

// The select of SaldoProduto_ProArmLoc, for every location that a line of one
// of the items holds in the warehouse (the values the lines hold, lines of
// annulled documents included; a Null warehouse is no warehouse), with the
// item's balance there: columns Codigo, Localizacao and the balance, read by
// db::amountOfUnits(rs, "Existencia") (platform/db/units.hpp). Its markers: `itemMarks` ("?, ?, ...",
// one per item), then the warehouse.
std::string saldosPorLocalizacaoSql(const std::string& itemMarks);

// The balances over every warehouse that SaldoProduto answers with a
// location (and SaldoProduto_Pro without one), for each item with the
// locations asked of it: one row per item and location found among its
// lines, Codigo, Localizacao and the balance, in one statement.
struct LocalizacoesDoProduto {
    std::string codigo;
    bool todas = false;                  // every location (a blank or "%" asked)
    std::vector<std::string> localizacoes; // else these
};
struct SaldoLocalizado {
    std::string codigo, localizacao;
    Currency saldo;
};
std::vector<SaldoLocalizado> saldosTodosArmazens(db::Connection& conn,
                                                 const std::vector<LocalizacoesDoProduto>& pedidos);

} // namespace wcv::stock
