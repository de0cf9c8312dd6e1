// The last number the library handed out of a series of its own drawing (the
// automatic item codes, the order numbers), kept so that a number is never
// handed out again once the record that took it is deleted, whatever the
// activity log still holds.
//
// The marks live in a table of the library's own, WcvNumerosEmitidos (one row
// per series: Serie, Ultimo), which the desktop ERP does not know and so
// ignores; no table of the ERP gains a column. The embedded database has it
// from its schema (one made by an earlier build gains it when opened); on SQL
// Server it is created at the first need.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::frame {

inline constexpr std::string_view kSerieCodigosProdutos = "Produtos.Codigo";
inline constexpr std::string_view kSerieNumerosEncomendas = "CliMovEnc.NumEnc";

// Makes sure the table of marks exists (on SQL Server: created when missing,
// once per database and process). Call it outside a transaction, so that a
// rollback of the caller's work never takes the table with it. A SQL Server
// login that may not create it leaves that database without marks (the
// reads answer none, the writes do nothing): numbering then goes above the
// stored rows alone.
void GaranteNumerosEmitidos(db::Connection& connection);

// The last number handed out of `serie`, "" when none was. Numbers of a
// series are texts of digits of one width, so text order is number order.
std::string UltimoNumeroEmitido(db::Connection& connection, std::string_view serie);

// Records `numero` as handed out of `serie` when it is higher than the mark
// (never moves it back). Runs in the caller's transaction: a drawing that is
// rolled back leaves the mark as it was.
void RegistaNumeroEmitido(db::Connection& connection, std::string_view serie, const std::string& numero);

// Whether this connection's database has the table of marks (always on the
// embedded database; on SQL Server once GaranteNumerosEmitidos had it).
bool HaNumerosEmitidos(const db::Connection& connection);

// One more than the last number handed out of `serie`, as a plain number
// text without leading zeros; "" when none was.
std::string SeguinteAoEmitido(db::Connection& connection, std::string_view serie);

} // namespace wcv::frame
