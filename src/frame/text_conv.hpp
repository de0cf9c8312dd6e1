// Small text conversions shared by the record helpers, the numbering and the
// settings readers: the leading-number reading of a text, money texts written
// with the regional separators, times of day as minutes and single-character
// replacement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::frame {

// The leading-number reading (conv::leadingNumber), under the name the
// frame's callers use.
inline double leadingNumber(std::string_view text) { return conv::leadingNumber(text); }

// Plain decimal digits of a whole number held in a double (no exponent, no
// grouping, "-" when negative).
std::string wholeNumberText(double value);

// An amount written with the regional negative sign, thousands and decimal
// separators (gSinalNegativo, gSepMilhares, gSepDecimal); 0 for a text with no
// number. An amount beyond the Currency range raises overflow (error 6).
Currency TextoParaMoeda(std::string_view texto);

// Minutes since midnight of "hhmm" or "hh:mm"; parts that cannot be read count
// as 0. Never raises.
std::int32_t HoraParaMinutos(std::string_view hora);

// Every character equal to `de` (exactly one character) replaced by `para`;
// empty text for a blank text. Never raises.
std::string SubstituiCaracter(std::string_view texto, std::string_view de, std::string_view para);

} // namespace wcv::frame
