// Transport documents and the tax authority: the default transport data of a
// document, the postal-code form the authority takes, the communication of a
// transport document, and the real-time dispatcher that every closed document
// goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::authority {

// "dddd-ddd": the fifth character becomes "-", other digits stay, any other
// character becomes "0", cut or padded with "0" to eight characters. Seven or
// more digits without a separator are read as four and three digits
// ("1234567" gives "1234-567").
std::string NormalizaCodigoPostal(std::string_view Texto);

// Writes the default DadosTransporte row of a client ("C", MovCliente) or
// supplier ("F", MovFornece) document that has none: load and unload
// addresses from the warehouse and the client or supplier by the direction
// of the document's class, the start from the document's date and time
// (AcertaHora), then renews the control seal (GeraSelo). The document is read
// on Conn, the warehouse read and the row written on ConnTrans. True when
// written or when there was nothing to write; Empty after a failure (nothing
// raised, the connections untouched).
Variant CriaDadosTransportePadrao(db::Connection& Conn, db::Connection& ConnTrans, std::string_view CliFor,
                                  std::string_view Tipo, std::string_view Numero, std::string_view Ano,
                                  bool AcertaHora, bool GeraSelo);

// Communicates a closed transport document (classes GR, GT, GA, GC, GD) when
// the company reports them in real time, and stores the answer on its header
// (AT_Enviou, AT_RetError, AT_RetMsg, AtDocCodeID) and in DocTranspATRet.
// Tratado becomes True once the document's class is a transport class. True
// when a communication was attempted and not accepted; MsgRetorno then holds
// the authority's message. Never raises.
bool ComunicaDocumentoTransporteAT(db::Connection& Conn, db::Connection& ConnTrans, std::string_view Tipo,
                                   std::string_view Numero, std::string_view Ano, bool& Tratado,
                                   std::string& MsgRetorno);

// The real-time hand-over of a newly numbered document: first offered to the
// transport communication; when that does not deal with it, registered with
// the company's credentials through ComunicaFaturaAT (invoice_registration.hpp),
// called directly. False unless the transport communication dealt with the
// document (then its result). Never raises; the caller's transaction
// goes on whatever the outcome.
bool ComunicaDocumentoAT(db::Connection& Conn, db::Connection& ConnTrans, std::string_view Tipo,
                         std::string_view Numero, std::string_view Ano, std::string& MsgRetorno);

} // namespace wcv::authority
