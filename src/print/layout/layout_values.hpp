// Reading layout and data values as the layout printing takes them: a value
// that is Null or does not convert keeps its empty default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::print::layout {

bool iequals(std::string_view a, std::string_view b);
bool isBlank(std::string_view s);
std::string trim(std::string_view s);
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);
// Text of a value; "" for Null or a value that cannot be a text. Dates as
// yyyy-mm-dd (with the time when it has one).
std::string texto(const Variant& v);
std::int16_t i16(const Variant& v);
std::int32_t i32(const Variant& v);
float single(const Variant& v);
// Only 1 is true.
bool flag1(const Variant& v);
// Any value other than 0 is true.
bool flagNot0(const Variant& v);
// The numeric value of a text read as a numeric literal: blanks skipped,
// optional sign, digits and "." as decimal point, up to the first other
// character; 0 when there is none.
double numeroDe(std::string_view text);
// The same for a value: numbers as they are, texts through numeroDe.
double numeroDe(const Variant& v);
// A value taken to 4 decimals (halves to even); 0 when out of range.
Currency moeda(double v);
// Rounds half away from zero to `casas` decimals (0 to 4).
Currency arredonda(Currency v, int casas);
// Rounds a millimetre value to a whole number, halves to the even one.
std::int16_t mm(double v);
// A text quoted as an SQL literal ('' for every ').
std::string sqlTexto(std::string_view s);

} // namespace wcv::print::layout
