// The two identifiers the tax authority prescribes for a fiscal document: the
// tax-authority document number (NumDocAT) and the ATCUD.
#pragma once

#include <string>
#include <string_view>

namespace wcv::authority {

// Tax-authority document number. The year is the first four characters of
// `data` (a date "yyyy-mm-dd" or a bare year). Before 2022, or without a class
// (empty or "@@@"): "Tipo Ano/Numero"; otherwise "Classe TipoAno/Numero".
// `numero` is used exactly as given (zero-filled, not trimmed).
std::string ObtemNumDocAT(std::string_view classe, std::string_view tipo, std::string_view numero,
                          std::string_view data);

// ATCUD from the series validation code: "code-Numero", the code without the
// blanks around it; empty when the code is empty or blank (the series has
// none).
std::string TextoATCUD(std::string_view codigoValidaAT, std::string_view numero);

} // namespace wcv::authority
