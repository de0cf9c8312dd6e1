// Texts of the document signature: the signed text of a document, its gross
// total, the system date-time stamp, the certification phrases printed on the
// document and the text of the registration signature.
#pragma once

#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

// The program's certificate number at the tax authority.
inline constexpr std::string_view kCertificado = "9173";

// Certification phrases.
inline constexpr std::string_view kFraseCertificado = "Processado por Programa Certificado nº 9173/AT";
inline constexpr std::string_view kFraseAntes2011 = "Processado por Computador - Art.º 7 Dec. Lei 147/2003";

// The signed text: Data;SysDate;DocNo;GrossTotal;PreviousHash (nothing before
// the first field or after the last; an empty PreviousHash leaves the text
// ending with ";").
std::string TextoAssinatura(std::string_view data, std::string_view sysDate, std::string_view docNo,
                            std::string_view grossTotal, std::string_view previousHash);

// Gross total of the signed text: rounded half away from zero to 2 decimals,
// "." as decimal separator, no grouping, the regional negative sign in front
// of a negative amount (taken before rounding), "0.00" for zero.
std::string GrossTotalText(Currency total);

// A system date-time as the regional settings write it, formatted
// "yyyy-mm-ddTHH:mm:ss". A text that is no date comes back unchanged.
std::string FormataSysDate(std::string_view sysDate);

// The phrase of a signed document: characters 1, 11, 21 and 31 of the
// signature followed by "-Processado por Programa Certificado nº 9173/AT"
// (a shorter signature gives fewer characters).
std::string FraseAssinado(std::string_view hash);

// The suffix of a recovery copy: " Cópia do documento original-", the class
// ("@@@" read as empty), "M " or "D ", the source series, "/", the source number.
std::string SufixoCopia(std::string_view classe, bool manual, std::string_view serie, std::string_view numero);

// Text of the registration signature: Tipo;Numero;Ano;Versao;Contribuinte.
std::string TextoRegisto(std::string_view tipo, std::string_view numero, std::string_view ano,
                         std::string_view versao, std::string_view contribuinte);

// Numeric value of a 12-digit program version text (its leading digits; an
// empty or unreadable text counts as 0).
long long VersaoValor(std::string_view versao);

} // namespace wcv::fiscal
