// The fiscal QR code of a document: the text the tax authority prescribes
// (fields "code:value" joined by "*", in a fixed order) built from the stored
// document, and its storage in the header's `QRCode` column the first time the
// document is printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::authority {

// The number of the program's certificate with the tax authority (field R).
inline constexpr std::string_view kNumeroCertificado = "9173";

// The QR-code text of one document of `tabela` (MovCliente, MovFornece or
// MovProcessos; the "Log_" copies are read for an annulled document, `estado`
// "A"). Empty when the year has no QR codes (ParamGeral_OutrosDados.
// QRCode_AnoIniQRCode) or when a cash-VAT receipt has no allocations.
// `codigoValidaAT` is accepted and not used: the ATCUD comes from the header.
// Writes nothing. Database failures are raised, and so is a value that holds
// one of the text's separators "*" or ":" (error 5, naming the field): such a
// value would break the code into other fields, so no code is made.
std::string GeraTextoQRCode(db::Connection& conn, std::string_view tipo, std::string_view numero,
                            std::string_view ano, std::string_view modulo, std::string_view codigoValidaAT,
                            std::int16_t consideraMB, std::int16_t consideraIBAN, std::string_view iban,
                            std::string_view estado, std::string_view tabela, std::int16_t guiaTransp);

// Makes sure the document's header holds its QR-code text: builds and stores
// it when none is stored (or only blanks) or `forca`; for an annulled document
// turns "E:N*" into "E:A*" and copies the text to the Log_ copy of the header.
// True when the document has a usable code or needs none (a year before the
// first QR-code year, an unclassified type, a module without QR codes); False
// when it needs one and has none: a series without its validation code, a
// missing header, an empty code, or any failure (its number and text go into
// gMsgErro of the call state). Never raises; neither opens, closes nor commits
// a connection. `conn` reads and writes the header, `conn2` reads the settings,
// type and series and is handed to the text builder.
bool ActualizaQRCodeDocumento(std::string_view tipo, std::string_view numero, std::string_view ano,
                              db::Connection& conn, db::Connection& conn2, bool forca);

} // namespace wcv::authority
