// Record helpers of the business routines: single values, counts, the next
// numeric code, missing postal codes, the server clock and new identifiers.
// They work on an open connection of the caller (inside its transaction when
// one is open) and never open, close or commit it.
//
// Table and column names are composed by the calling code; they must be plain
// names (letters, digits, "_") and a helper answers a name that is not with its
// failure value. Condition and join texts are fixed texts of the calling code;
// every value that comes from the host travels in a parameter list, bound in
// order to the "?" markers of that text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::frame {

// Raises error 5 unless `name` is a plain table or column name (letters,
// digits and "_"), so that composed statement text only ever holds names.
void requirePlain(std::string_view name);


// Value-to-text conversion of a database value under the regional settings (a
// number with the regional decimal separator and no grouping, a date-time as
// the regional short date with the time when not midnight, a text as it is, a
// bit as "1" or "0"). Raises 94 for Null.
std::string valueToText(const Variant& value);

// Column `Campo` of the first row of `Tabela` whose `CampoChave` equals
// `ValorChave` (bound as text), followed by the fixed text `Extra` and its own
// parameters. With key column and key value both empty: the first row of the
// table, without condition (Extra unused). Empty text for no row, NULL or any
// failure.
std::string ObtemCampo(db::Connection& connection, std::string_view Tabela, std::string_view Campo,
                       std::string_view CampoChave, std::string_view ValorChave, std::string_view Extra = {},
                       const db::Params& extraParams = {});

// Number of rows of `Tabela` (its record column, column `Campo`, or "*") under
// `Condicao` ("and ..." or empty); `Juncao` is join text placed after the
// table; `Distinto` counts distinct values. 0 on any failure.
std::int32_t ContaRegistos(db::Connection& connection, std::string_view Tabela, std::string_view Campo = {},
                           std::string_view Condicao = {}, std::string_view Juncao = {}, bool Distinto = false,
                           const db::Params& params = {});

// Whether table `Tabela` has a column `Coluna` (names compared without regard
// to case). False on any failure.
bool ExisteColuna(db::Connection& connection, std::string_view Tabela, std::string_view Coluna);

// True when the recordset holds no row (positioned at both its start and end).
bool RecordsetVazio(const db::Recordset& recordset);

// Column `Campo` of the first row of the caller's query, of its own type; when
// there is no row, a NULL or any failure: 0 (16-bit) when ZeroPorDefeito, else
// the empty text.
Variant LeCampoSQL(std::string_view Consulta, std::string_view Campo, db::Connection& connection,
                   bool ZeroPorDefeito, const db::Params& params = {});

// One more than a text of decimal digits, as long as it, or one digit longer
// when all are 9 ("0041" gives "0042", "99" gives "100").
std::string NumeroSeguinte(std::string digits);

// The next numeric code of column `Campo` of `Tabela`: the highest of the codes
// that are made only of digits (rows narrowed by `Condicao`), plus 1, as plain
// digits ("1" when there is none). Raises AutomationError when the codes
// cannot be read, so that no record is ever created under a made-up code.
// A short text column is searched through its index on `Campo`; with
// `PorIndice` false the rows that `Condicao` leaves are read in one statement
// instead (a condition that an index of its own narrows to a few rows).
std::string ProximoCodigoNumerico(db::Connection& connection, std::string_view Tabela, std::string_view Campo,
                                  std::string_view Condicao = {}, const db::Params& params = {},
                                  bool PorIndice = true);

// Adds the postal code to TabPostal when no row holds it, stamped with the
// acting user and the server's clock. Failures are ignored.
void GaranteCodigoPostal(db::Connection& connection, std::string_view Codigo, std::string_view Descricao);

// The database server's current date and time. Errors reach the caller.
Date DataHoraServidor(db::Connection& connection);

// A new GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::string NovoGUID();

} // namespace wcv::frame
