// The control seal of a client or supplier document and its verification.
//
// The control seal lists, in a fixed order, the values of the document's
// header, its transport data and every one of its lines; it is stored
// enciphered (general cipher) in `Hash_Varno` of the header row. Documents
// saved by program versions below "000400000345" carry instead the header
// seal: the RSA signature of a ";"-joined text of their header row.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::fiscal {

// The plain text of a document's control seal as the stored rows give it now
// (empty when the document gets no seal: year before 2011, a type of no
// client or supplier module, or an older version). `ano` enters the seal as
// given. `usaLog` reads the Log_ copies. Database errors are raised.
std::string TextoSeloControlo(db::Connection& conn, std::string& tipo, std::string& numero, std::string_view ano,
                              bool usaLog);

// Builds the control seal of a document and returns it enciphered; with
// `grava` stores it in `Hash_Varno` (of the Log_ copy with `usaLog`). An older
// document is handed to GeraSeloControloCabecalho and gives "". A failing read,
// a failing store or a seal that cannot be enciphered is raised, so that the
// caller rolls its transaction back.
std::string GeraSeloControloDocumento(bool grava, db::Connection& conn, std::string& tipo, std::string& numero,
                                      std::string_view ano, bool usaLog);

// The text signed by the header seal of an older client document (54 values
// each followed by ";"). `tipo`, `numero` and `ano` receive the stored key of
// the row read. Reads carry on past their own failures.
std::string TextoSeloCabecalho(db::Connection& conn, std::string& tipo, std::string& numero, std::string& ano);

// The header seal of an older client document: the signature of its header
// text, "" for other modules or when the signature cannot be made. With
// `grava` -1 a non-empty seal is stored (in the Log_ copy and the main row for
// an annulled document); an empty one never overwrites a stored seal.
std::string GeraSeloControloCabecalho(int grava, db::Connection& conn, std::string& tipo, std::string& numero,
                                      std::string& ano, int usaLog);

// Whether the stored seal still belongs to the document as stored now.
// `mostraMsg` -1 would warn an interactive user; the service passes 0.
// Errors are raised to the caller, which counts them as a failed check.
bool ValidaSeloControlo(db::Connection& conn, std::string& tipo, std::string& numero, std::string& ano,
                        int mostraMsg = 0);

// Warning text of a seal that does not match.
std::string TextoAnomaliaDocumento(std::string_view tipo, std::string_view numero, std::string_view ano);

} // namespace wcv::fiscal
