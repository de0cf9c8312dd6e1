// Registration of invoices, receipts and working documents with the tax
// authority in real time: the values of the registration, its tax entries
// (VAT per header slot, per line group with the documents the lines come from
// or refer to, stamp duty, exemption, other taxes not subject to VAT, the
// allocations of cash-VAT receipts), the send with one repetition, and the
// answer kept on the document header (Saft_Envio columns, also on the Log_
// copy of a client-account document) and in WebsAT_Log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::authority {

// Return codes the registration records itself, beside the authority's and the
// component's (see platform/taxauthority/component.hpp).
namespace erroRegisto {
inline constexpr std::int32_t SemResposta = -2010;   // the component brought back no answer and named no failure
inline constexpr std::int32_t NaoConstruido = -2011; // the registration could not be built; nothing was sent
} // namespace erroRegisto

// The sense ("C" or "D") of the tax entries of a document class.
std::string ObtemSentidoClassificacao(std::string_view Classificacao);

// The grouping key of a tax entry: the parts joined without separators, the
// rate written with two decimals and the regional separators.
std::string ChaveLinhaImposto(std::string_view TaxType, std::string_view TaxCountryRegion, std::string_view TaxCode,
                              std::string_view MotivoIse, std::string_view Sentido, Currency Taxa,
                              std::string_view DataImposto, std::string_view Referencia);

// Registers document Tipo, Numero, Ano with the tax authority. `Modulo` is the
// module of its movement type: "FC" invoicing, "CL" client account (receipts),
// anything else a working document (MovProcessos). The header and the answer
// record go through ConnTrans (inside the caller's transaction when it has
// one); the tax-entry reads through Conn; the WebsAT_Log row stands whatever
// the caller's transaction does.
//
// True when the registration failed: the document was not found, the authority
// refused it, no answer came back, or it could not be built (the reason is then
// recorded on the header and in WebsAT_Log, nothing is sent). False when it
// was accepted or nothing was to be sent (a class the authority does not
// register, a self-billed document without the customer's credentials).
// After an accepted invoice every working document its lines came from is
// reported as invoiced ("F"). Never raises.
bool ComunicaFaturaAT(db::Connection& ConnTrans, db::Connection& Conn, const std::string& Tipo,
                      const std::string& Numero, const std::string& Ano, const std::string& SubUtilizador,
                      const std::string& Password, std::int16_t TempoLimite, const std::string& Estabelecimento,
                      const std::string& Modulo, const std::string& NIFEmpresa);

} // namespace wcv::authority
