// Status change of a document registered with the tax authority, and the
// document classes the authority registers.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::authority {

// The invoice classes and the working-document classes, each item
// "XX:XX - Label;" joined with nothing between them.
std::string ListaTiposFaturacao();
std::string ListaTiposConferencia();

// Whether `classe` is exactly the class code of an item of `lista` (a text
// made as the lists above; a plain "RC;" item counts too). An empty class is
// in no list.
bool ClasseNaLista(std::string_view classe, std::string_view lista);

// Reports the state of document Tipo, Numero, Ano (its stored state, or
// NovoEstado with DataEstado when NovoEstado is not "") to the tax authority.
// Every read and write runs on `Conn`. An accepted change is stored on the
// header of a client-side document (and its Log_ copy); an answered request
// (its user token masked) and its answer are logged in WebsAT_Log outside any
// open transaction. A request answered 9, 10 or 11 is repeated once.
//
// A change that is refused, gets no answer or is not sent leaves the header's
// record of the registration (Saft_Envio, Saft_DataEnvio, Saft_RetornoAT_Cod,
// Saft_RetornoAT_Desc) as it was; only a refusal is logged.
//
// True when the request was sent and not accepted, when no answer came back,
// or when the component could not be used; False when accepted or when
// nothing was to be sent (communication switched off, no settings row, a
// document that is not found or whose class the authority does not register).
// MsgRetorno receives the answer's message whenever an answer came back.
// Never raises.
bool ComunicaEstadoDocumentoAT(db::Connection& Conn, std::string_view Tipo, std::string_view Numero,
                               std::string_view Ano, std::string& MsgRetorno, std::string_view NovoEstado,
                               std::string_view DataEstado);

} // namespace wcv::authority
