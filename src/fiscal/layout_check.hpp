// Print-layout checksum (stored enciphered in PDocumentos.Imagem) and the
// printable-document rule, for the checks run before a document is printed.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::fiscal {

// The checksum text of a layout computed from its PCampos rows ("" when the
// layout has no elements).
std::string ChecksumLayout(db::Connection& conn, std::string_view codigoLayout);

// `soVerifica` true: whether the stored checksum (deciphered) equals the
// computed one. False: stores the enciphered checksum and answers true.
// A blank layout code answers true without reading. Errors are raised.
bool ValidaLayoutImpressao(db::Connection& conn, std::string_view codigoLayout, bool soVerifica);

// Whether a client-account document may be printed at all. A Null in one of
// the values read is raised (the caller refuses the print).
bool DocumentoImprimivel(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view ano);

} // namespace wcv::fiscal
