// The time of day of a document on its movement lines (MovProduto.Hora).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

// "HH:mm:ss" (24-hour clock) of a date-time, with the regional time separator.
std::string HoraDe(const Date& when);

// Writes `Hora` onto the line `NumRegisto` (above 0) or onto every line of the
// document `Tipo`/`Numero`/`Ano`, on `conn2`. A blank `Hora` is first taken
// from the DataSys of the document's header (`CliFor` "C": MovCliente, "F":
// MovFornece) or, with an empty `CliFor`, of the line itself, read on `conn`,
// and written back; it comes back empty when no time is found, and then
// nothing is written. Nothing is reported; an error ends the routine.
void ActualizaHoraMovProduto(db::Connection& conn, db::Connection& conn2, const std::string& CliFor,
                             std::int32_t NumRegisto, const std::string& Tipo, const std::string& Numero,
                             const std::string& Ano, std::string& Hora);

} // namespace wcv::stock
