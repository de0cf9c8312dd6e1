// The document signature: the chain of signatures per movement type and year
// (client, supplier and working documents), its verification, the sequence
// check and the registration signature.
//
// The routines run on the caller's connections and inside its transaction:
// the previous signature of the chain is read through the caller's writing
// connection, so that documents signed earlier in the same transaction count.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

// The switch of the control seal: always on.
bool AssinaturaActiva();

// Signs a client ("C", MovCliente) or supplier ("F", MovFornece) document.
// True: signed, or needs no signature; the outputs go into the header row.
// False: refused, with the reason in `notaCertificacao`. `sysDate` comes in
// as the regional settings write it and goes out as "yyyy-mm-ddTHH:mm:ss".
// `valorIRS`: Empty or Null count as 0. Database errors, a Null movement-type
// flag, a `cliFor` other than "C"/"F" and a signing failure are raised.
bool AssinaDocumento(db::Connection& conn, std::string& hash, int& hashControl, std::string& notaCertificacao,
                     db::Connection& connQuery, std::string_view tipo, std::string_view numero, std::string_view data,
                     std::string& sysDate, Currency total, std::string_view cliFor, bool validaSequencia,
                     std::string_view serieRecuperado, std::string_view numeroRecuperado,
                     const Variant& valorIRS = Variant());

// Signs a working document (MovProcessos); every working document is signed.
bool AssinaDocumentoProcessos(std::string& hash, int& hashControl, std::string& notaCertificacao,
                              db::Connection& conn, std::string_view tipo, std::string_view numero,
                              std::string_view data, std::string& sysDate, Currency total, bool validaSequencia,
                              const Variant& valorIRS = Variant());

// True when a new document of `tipo` may take `numero` and `data`: no document
// of the type in the year has a later date or a higher number.
bool ValidaSequencia(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view data);

// The statement of the sequence check on `tabela` (the document's header
// table; `coluna` Data, or DataPrint for receipts): the latest date after the
// document's (Ultima) and the highest number above its number (Maior) of its
// type and year, and with `comAnterior` the previous document's signature in
// the chain (Anterior: the Hash of the highest number below its number, read
// with the locks of a committed read, so that the caller's own uncommitted
// documents count). Bound: Tipo, Ano, date, Tipo, Ano, Numero [, Tipo, Ano,
// Numero].
std::string TextoSequencia(std::string_view tabela, std::string_view coluna, bool comAnterior);

// Whether the stored signature of a client or supplier document still fits
// its stored data: the signed text is rebuilt and the stored signature
// verified against it with the installation key. Never raises.
bool ValidaAssinatura(db::Connection& conn, std::string_view hash, int hashControl, std::string_view tipo,
                      std::string_view numero, std::string_view data, std::string& dataSys, Currency total,
                      std::string_view cliFor, const Variant& valorIRS = Variant(),
                      const Variant& versaoApp = Variant());

// Registration signature of a document: the signature of
// Tipo;Numero;Ano;Versao;ContribuinteEmpresa, stored in `Registo` of the
// document's own header table when `grava`. A blank `versao` is read from
// Actualiza and written back. Raises when the signature cannot be made or
// cannot be stored, so that the caller rolls the document back.
std::string AssinaRegisto(bool grava, db::Connection& conn, std::string_view tipo, std::string_view numero,
                          std::string_view ano, std::string& versao);

// Texts of the refusals.
std::string TextoRecuperacaoSemReferencias();
std::string TextoSequenciaDocumento(std::string_view tipo, std::string_view numero, std::string_view data);
std::string TextoSequenciaProcesso(std::string_view tipo);
std::string TextoAssinaturaVazia();

} // namespace wcv::fiscal
