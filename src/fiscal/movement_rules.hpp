// The fiscal checks of a movement type before a document is numbered, and the
// values the header writer computes for it: signing set-up of the type, SAF-T
// class dates, series validation, simplified-invoice limits, cash-accounting
// VAT settlement date and Multibanco reference. They only read.
//
// A refusal of ValidaControloHashTipoMov, ValidaClassificacaoSAFT and
// ValidaSerieAT leaves its text in the call state's gMsgErro (MostraMsg 0, as
// every caller in the service passes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

// Refuses a client-side type that does not sign, and a signing type that has
// unsigned documents in the year `ano`. Callers pass the document's year; a
// blank `ano` becomes the current year of the host clock (written back).
bool ValidaControloHashTipoMov(db::Connection& conn, std::string_view tipo, std::string& ano, int mostraMsg = 0);

// Unsigned documents of a type and year (a control of 0 or none), in one
// statement of two index seeks, each of one row at most: a row when there is
// any. Bound: Tipo, Ano, Tipo, Ano.
inline constexpr const char* kDocumentosPorAssinar =
    "Select Tipo From (Select Top 1 Tipo From MovCliente With (NoLock) Where Tipo = ? And Ano = ? And HashControl "
    "= 0) As Zero Union All Select Tipo From (Select Top 1 Tipo From MovCliente With (NoLock) Where Tipo = ? And "
    "Ano = ? And HashControl Is Null) As Nenhum";

// Refuses a client-side type without a SAF-T class and a class that is not
// valid on `data` ("yyyy-mm-dd"). Database errors are raised.
bool ValidaClassificacaoSAFT(db::Connection& conn, std::string_view tipo, std::string_view data, int mostraMsg = 0);

// A movement type and its series of a year (bound: the year, then the type's
// code; no row when the type is missing), with every column that the series
// check, the ATCUD and the QR code read of them: one statement text for the
// three, so that within a call the series row is read once and the call's
// memo answers the later reads. `CodigoSerie` is the series' validation
// code as stored (Null without a series row); `CodigoValidaAT` the same,
// "" for Null.
inline constexpr std::string_view kTipoESerieDoAno =
    "Select T.Modulo, T.TipoMovClassifica, Cast(T.GuiaTransp As nvarchar(10)) As GuiaTransp, S.SerieComunicada, "
    "S.CodigoValidaAT As CodigoSerie, S.Anulada, S.Finalizada, "
    "Cast(IsNull(S.CodigoValidaAT, '') As nvarchar(1000)) As CodigoValidaAT, "
    "IsNull(S.Considera_MB, 0) As Considera_MB, IsNull(S.Considera_IBAN, 0) As Considera_IBAN, "
    "IsNull(S.IBAN, '') As IBAN From TabTipoMov T With (NoLock) Left Outer Join TabTipoMovSeriesAT S "
    "With (NoLock) On S.Tipo = T.Codigo And S.Ano = ? Where T.Codigo = ?";

// Checks that the type's series of the year of `data` was communicated to the
// tax authority, has its validation code, is neither annulled nor finalized,
// and (from 2022) was not used with numbers of the older form. A failing read
// of the series row is raised.
bool ValidaSerieAT(db::Connection& conn, std::string_view tipo, std::string_view data, int mostraMsg = 0);

// Limits of a simplified invoice (class "FS"). `sujeitoPassivo` comes back as
// the client's own flag for an ordinary client. The refusal text goes to
// `msgErro` (MostraMsg 0).
bool ValidaLimitesFaturaSimplificada(db::Connection& conn, std::string_view tipo, std::string_view cliente,
                                     Currency& totalDoc, Currency& ivaDoc, std::string_view tabIva1,
                                     std::string_view tabIva2, std::string_view tabIva3, std::string_view tabIva4,
                                     std::int16_t& sujeitoPassivo, int mostraMsg, std::string& msgErro);

// Settlement date of a cash-accounting VAT document ("yyyy-mm-dd"), or "".
// A failing read, or an invalid `data` once a period applies, is raised.
std::string DataLiquidacaoIvaCaixa(db::Connection& conn, std::string_view tipo, std::string_view data);

// The document's Multibanco reference, or "" (no entity, unreadable settings,
// or an amount the reference cannot hold: then `motivo` says why).
std::string GeraReferenciaMultibanco(db::Connection& conn, std::string_view numero, std::string_view ano,
                                     Currency valor, std::string* motivo = nullptr);

} // namespace wcv::fiscal
