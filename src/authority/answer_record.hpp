// What the tax-authority communications keep of an exchange: the answer on the
// document header (Saft_Envio, Saft_DataEnvio, Saft_RetornoAT_Cod,
// Saft_RetornoAT_Desc) and the request and answer in WebsAT_Log.
//
// WebsAT_Log rows record exchanges that happened and cannot be undone, so they
// are written outside any open transaction (db::executeOutsideTransaction):
// they stand whether the caller's transaction is committed or rolled back,
// and on the embedded database they never wait for its single write lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::authority {

// The texts as the communications store them: in a stored message every "'"
// becomes "´"; in the request and answer texts of WebsAT_Log it becomes '"'.
std::string TextoMensagemAT(std::string_view texto);
std::string TextoLogAT(std::string_view texto);

// "yyyy-mm-dd HH:mm:ss" of a date-time value ("" for Null, Empty or a value
// that is not a date); a text is given back as it is.
std::string DataHoraTexto(const Variant& v);
// "yyyy-mm-dd" of a date value, a text given back as it is.
std::string DataTexto(const Variant& v);

// The answer text of a WebsAT_Log row for an exchange that brought back no
// answer that could be read: the failure, and what came back, when anything did.
std::string TextoSemRespostaAT(bool enviado, std::int32_t numero, std::string_view descricao,
                               std::string_view recebido);

// One WebsAT_Log row (DataSys the server's clock, else the host's). Never
// raises; a failure to write it is reported on the standard error stream.
void RegistaLogAT(db::Connection& conn, std::string_view Tipo, std::string_view Numero, std::string_view Ano,
                  std::string_view Enviado, std::string_view Recebido);

// Writes the answer on the header row of Tipo, Numero, Ano of `tabela`
// (MovCliente, Log_MovCliente or MovProcessos). A missing row is no failure.
// nullopt when written, else the error text (never raises).
std::optional<std::string> GravaRespostaAT(db::Connection& conn, std::string_view tabela, std::string_view Tipo,
                                           std::string_view Numero, std::string_view Ano, bool aceite,
                                           std::int32_t codigo, std::string_view mensagem,
                                           std::string_view dataEnvio);

// The answer on the header and, for client-side documents, on its Log_ copy;
// a store that fails is recorded in WebsAT_Log.
void GuardaRespostaAT(db::Connection& conn, bool ladoCliente, std::string_view Tipo, std::string_view Numero,
                      std::string_view Ano, bool aceite, std::int32_t codigo, std::string_view mensagem,
                      std::string_view dataEnvio);

// A column of the current row as text ("" for Null or a failed read) and as a
// whole number (`omissao` for Null or a failed read).
std::string CampoTexto(const db::Recordset& rs, std::string_view campo);
std::int32_t CampoInteiro(const db::Recordset& rs, std::string_view campo, std::int32_t omissao);

// The server's clock as "yyyy-mm-dd HH:mm:ss"; "" when it cannot be read.
std::string DataEnvioAT(db::Connection& conn);

} // namespace wcv::authority
