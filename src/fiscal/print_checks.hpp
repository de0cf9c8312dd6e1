// The checks run before a document is printed through a print layout: the
// company's opening year, the layout checksum, the printable type, the
// signature, the authority's code of transport documents, the control seal,
// the VAT exemption reasons, copies not issued by the ERP and the fiscal QR
// code (stored in the document when it is missing).
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::fiscal {

// The outcome of the checks: whether the document may be printed, and for a
// refusal the check (1 to 9, in the order they run) and its message (empty for
// the refusals that have none: the printable-type rule and the control seal).
struct ResultadoImpressao {
    bool permitida = true;
    int verificacao = 0;
    std::string titulo;
    std::string mensagem;
    // For a refusal, the value that failed (which column held what, or the
    // error that stopped the check), for the activity log.
    std::string valor;
    // A warning that did not stop the print (transport document without the
    // authority's code, when the company lets it print).
    std::string aviso;
};

// Runs the nine checks in order; the first that refuses ends the run. A blank
// key passes without any check. Every read that fails refuses (a document is
// never printed unchecked). Never raises; writes nothing but the missing QR
// code of the last check.
ResultadoImpressao VerificaImpressao(db::Connection& conn, std::string_view tipo, std::string_view numero,
                                     std::string_view ano, std::string_view codigoLayout);

// The refusal in one line for the activity log and the caller's error text:
// the document, the check (number and name), its message and the value that
// failed.
std::string DescreveRecusa(const ResultadoImpressao& r, std::string_view tipo, std::string_view numero,
                           std::string_view ano);

// Whether the document may be printed. With `mostraMsg` the refusal's message
// (and the transport warning) goes to the activity log, for whoever watches
// the service: the service shows no window. Never raises.
bool ValidaImpressao(db::Connection& conn, bool mostraMsg, std::string_view tipo, std::string_view numero,
                     std::string_view ano, std::string_view codigoLayout);

} // namespace wcv::fiscal
