// Number and text routines of the shared module that the print layouts, the
// client list and the file exports use.
#pragma once

#include <cstdint>
#include <string>

#include "wcorvelin/automation.hpp"

namespace wcv {

// A number for printing: rounded half away from zero to `Decimais` decimals
// (0 to 10; other values print no decimals), a leading "-" when negative, the
// regional decimal separator and, with `Milhares`, the regional thousands
// separator every three digits. A blank regional decimal separator is set to
// "." in the call state. Every size of number prints as itself. `Valor` is
// in-out for the callers that pass a variable; it is not changed.
std::string FormataNumero(Variant& Valor, std::int32_t Decimais, bool Milhares);
std::string FormataNumero(const Variant& Valor, std::int32_t Decimais, bool Milhares);

// Every occurrence of `Procura`, compared without regard to case, replaced by
// `Substituto`; other characters keep their case. A blank text gives "".
std::string SubstituiTexto(const std::string& Texto, const std::string& Procura, const std::string& Substituto);

// The column references (".name") of a selection text, each qualified with
// `Prefixo`, joined by ","; reading stops at ORDER, BY, GROUP or INNER.
std::string QualificaCamposSQL(const std::string& Prefixo, const std::string& TextoSQL);

// Accented letters replaced by their plain letters and, unless MantemSimbolos,
// the symbols that do not belong in a file name by "_". Same length.
std::string RemoveAcentos(const std::string& Texto, bool MantemSimbolos);

// Every apostrophe turned into an acute accent, in place; returns the text.
std::string EscapaPlicas(std::string& Texto);

} // namespace wcv
