// Document numbering: the next number of a document type for a document date,
// and the raising of the type's last number (TabTipoMov.UltNumero).
//
// Numbers are 8-digit texts, zero-filled on the left. Three rules:
//  - plain: UltNumero plus 1;
//  - monthly (IncrementaMes 1, unsigned types): month (2 digits) followed by a
//    6-digit sequence of the documents of that month;
//  - year (signed types and copies of original documents, when the company's
//    D8632_NaoAltNumerador is 1): the highest number of the year among the
//    type's documents, plus 1.
// The reads use With (NoLock), so a reading connection sees the UltNumero that
// the caller's writing connection has raised inside its open transaction.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::frame {

// Movement table of a type's module ("FC"/"CL" MovCliente, "FF"/"FO"
// MovFornece, "ST" MovProduto, "BA" MovBanco, "CA" MovCaixa); empty for others.
std::string movementTableOf(std::string_view modulo);

// The next number of type `Tipo` for a document dated `Data` ("yyyy-mm-dd"):
// 8 digits, or the empty text when the type does not exist. Raises
// AutomationError when the number cannot be worked out: a failing statement,
// a NULL in the type's row, numbers used up (after 99999999, or after the
// month's 999999th document), or the year rule for a type whose module has no
// movement table (no number of the year could be found free).
std::string ProximoNumeroDocumento(db::Connection& connection, std::string_view Tipo, std::string_view Data);

// Stores `UltNumero` as the last number of type `Tipo` when it is higher (in
// text order) than the stored one; never moves it back. Failures are ignored.
void ActualizaUltNumero(db::Connection& connection, std::string_view Tipo, std::string_view UltNumero);

} // namespace wcv::frame
