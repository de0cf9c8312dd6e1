// The pure parts of the fiscal checks a document passes before it is numbered
// or printed: print-layout checksum text, printable document types, SAF-T
// class date rules, simplified-invoice limits, cash-accounting VAT settlement
// date, Multibanco payment reference and the refusal texts of the checks.
// The database-reading routines build on these.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

// --- Print-layout checksum ---------------------------------------------------

// The 13 sums over a layout's elements, in checksum order: lengths of FieldID,
// Command and FName; FSize, X, Y, X1, Y1, X2, Y2, Comprimento, Enabled, Decimais.
using LayoutSums = std::array<double, 13>;

// Checksum text: the layout code followed directly by the 13 sums, each
// written in the regional number form, read back with "." as the only decimal
// point and written again (so under a comma decimal separator only the integer
// part of a sum survives).
std::string LayoutChecksumText(std::string_view codigoDoc, const LayoutSums& sums);

// Whether a client-account document may be printed: False only for a
// document of module "FC" or "CL" without a SAF-T class (empty or "@@@"),
// written by version "000400000394" or later (text comparison), whose type is
// no receipt type.
bool DocumentoImprimivelRegra(std::string_view modulo, std::string_view classe, std::string_view versaoApp,
                              int recibo);

// --- Movement-type and SAF-T class rules --------------------------------------

// Refusal text of a client-side type that does not sign.
std::string TextoTipoSemAssinatura(std::string_view tipo);
// Refusal text of a signed type with unsigned documents in the year.
std::string TextoMovimentosSemAssinatura(std::string_view tipo, std::string_view ano);
// Refusal text of a client-side type without a SAF-T class.
std::string TextoSemClassificacaoSAFT();
// The date rule of a SAF-T class: the refusal text when a document of the
// class may not carry the date `data` ("yyyy-mm-dd", compared as text), else
// nullopt (also for a class without a rule).
std::optional<std::string> RegraDataClassificacaoSAFT(std::string_view classe, std::string_view data);

// --- Series validation --------------------------------------------------------

inline constexpr std::string_view kSerieNaoComunicada = "Não comunicou a série à AT.";
inline constexpr std::string_view kSerieNaoComunicadaAno = "Não comunicou a série à AT neste ano.";
inline constexpr std::string_view kSerieSemCodigo = "Série sem código de validação da AT.";
std::string TextoSerieAnulada();
std::string TextoSerieFinalizada();
std::string TextoSerieUsadaAntesAtualizacao();
// Text that cannot be counted: the series check could not be made.
std::string TextoSerieContagemFalhou();
// The refusal as stored for the caller: the text, a carriage return,
// "Tipo: ", the type, " do ano " and the year.
std::string MensagemSerieAT(std::string_view texto, std::string_view tipo, std::string_view ano);

// --- Simplified-invoice limits ------------------------------------------------

struct LimitesFaturaSimplificada {
    bool aplicaLimites = false;            // FS_AplicaLimites
    bool retalhista = false;               // Retalhista
    Currency limiteBensServicos;           // FS_LimiteBensServicos
    Currency limiteBens;                   // FS_LimiteBens
    bool limitesComIva = false;            // FS_LimitesComIVA (goods limit)
    bool limiteBensServicosComIva = false; // FS_LimiteBensServicosComIVA
    bool naoPermiteIvaIsento = false;      // FS_NaoPermirirFecharComIvaIsento = 1
};

inline constexpr std::string_view kTextoFSTaxaZero =
    "Não pode efetuar Fatura Simplificada com Taxa de IVA igual a zero";

// The limit test of a simplified invoice (class "FS"): the refusal text when
// the compared amount (the total, or the total less VAT when the chosen limit
// excludes VAT) is above the chosen limit, else nullopt. `temServicos`: one of
// the document's VAT codes is a rate of services; `sujeitoPassivo`: the
// client is a taxable person. The limit is written at `casasDec` decimals in
// the regional form.
std::optional<std::string> AvaliaLimiteFaturaSimplificada(const LimitesFaturaSimplificada& cfg, Currency totalDoc,
                                                          Currency ivaDoc, bool temServicos, bool sujeitoPassivo,
                                                          std::string_view nomeCliente,
                                                          std::string_view codigoCliente, int casasDec);

// Refusal text when the document's client does not exist.
std::string TextoClienteInexistente(std::string_view codigoCliente);

// --- Cash-accounting VAT -------------------------------------------------------

struct PeriodoIvaCaixa {
    std::string dataInicial; // "yyyy-mm-dd"
    std::string dataFinal;   // "yyyy-mm-dd", empty: open
    int numMesesLiquidacao = 0;
};

// `data` ("yyyy-mm-dd") plus whole calendar months: the same day that many
// months later, or the last day of that month when it is shorter. Raises
// an automation error 13 when `data` is no valid date.
std::string SomaMeses(std::string_view data, int meses);

// Settlement date of a cash-accounting VAT document dated `data`: from the
// period that contains the date (the one that starts latest when several
// do); empty when no period contains it or its months are not above 0.
std::string DataLiquidacaoIvaCaixaRegra(const std::vector<PeriodoIvaCaixa>& periodos, std::string_view data);

// --- Multibanco reference ------------------------------------------------------

struct ConfigSIBS {
    std::string entidade, subEntidade;
    std::optional<int> cortaAno;    // nullopt: not a number (the whole year)
    std::optional<int> cortaNumero; // nullopt: not a number (the whole number)
};

// Check-digit weights: w(i) = 10^(22-i) mod 97, i = 1..22.
extern const std::array<int, 22> kPesosMultibanco;

// The 8-character amount field: 6 integer digits and the first 2 decimals,
// cut, not rounded. nullopt when the amount does not fit (1,000,000 or more)
// or is negative.
std::optional<std::string> CampoValorMultibanco(Currency valor);

// The reference: SubEntidade, the identifier (the last CortaAno characters of
// the year and the last CortaNumero characters of the number) and two check
// digits over Entidade, SubEntidade, the identifier and the amount field.
// Empty without an entity; empty with the reason in `motivo` when the amount
// cannot be represented.
std::string ReferenciaMultibanco(const ConfigSIBS& cfg, std::string_view numero, std::string_view ano, Currency valor,
                                 std::string* motivo = nullptr);

} // namespace wcv::fiscal
