// The stock of an item in one warehouse up to a date, as an expression that
// the server computes inside a row of a caller's statement (a correlated sum
// over the movement lines), so that a list of items costs one statement.
//
// The sign rule is that of the stock balances (stock/balances.hpp): entries
// ("E+") and negative exits ("S-") add the quantity, exits ("S+") and
// negative entries ("E-") take it off, any other AfectaStk does not count.
// Every line of the item in the warehouse dated on or before the day counts,
// whatever its document, movement type or state.
//
// On SQL Server the expression adds up the item's movement lines. The
// embedded database keeps the balances of the lines itself (the table
// MovProdutoSaldos, schema/041_stock_balances.sql): there the expression
// takes the item's balance in the warehouse from it and the lines dated
// after the day off it, so that its cost does not grow with the item's
// history.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

// Whether the database keeps the stock balances itself (the embedded
// database; not SQL Server, whose tables are the ERP's).
bool balancesKept(const db::Connection& conn);

// The expression, a quantity (0 without lines), for the item whose code is
// the caller's column `codeColumn` (a plain or qualified column name of the
// caller's statement, e.g. "Produtos.Codigo"), in the form for a database
// that keeps its balances (`kept`, balancesKept) or not. It holds "?"
// markers, bound in order to the values of existenciaParams of the same form.
std::string existenciaExpr(std::string_view codeColumn, bool kept);

// The values of the markers: the warehouse, and the first day that no
// longer counts (the day after `ateDia`, as "yyyy-mm-dd"), so that every line
// of `ateDia` counts whatever time of day it carries; for the sum of lines
// once for the lines that add, once for those that take off; for the kept
// balances the warehouse, the warehouse and the day for the test of lines to
// come, then the lines from that day on that add and those that take off.
db::Params existenciaParams(std::string_view armazem, Date ateDia, bool kept);

} // namespace wcv::stock
