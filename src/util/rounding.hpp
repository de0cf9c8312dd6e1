// Rounding of amounts by the modes the ERP stores in its rounding settings.
//
// The mode numbers are those of the stored settings (company parameters,
// client and supplier tables, cash settings), so they must not change:
//   1  to the nearest multiple of 10^-Casas, an exact half away from zero
//   2  cut: the magnitude loses the digits after Casas decimals
//   3  up: the magnitude goes to the next multiple of 10^-Casas
//   4  no rounding at all
//   any other value (0 included): cut, as mode 2
// A value that already shows no more than Casas decimals comes back
// unchanged in every mode. A negative Casas (a stored setting below 0) counts
// as 0 decimals.
#pragma once

#include <cstdint>

#include "wcorvelin/automation.hpp"

namespace wcv::util {

// Rounding modes as stored in the settings.
namespace mode {
inline constexpr std::int32_t HalfAwayFromZero = 1;
inline constexpr std::int32_t Cut = 2;
inline constexpr std::int32_t Up = 3;
inline constexpr std::int32_t None = 4;
} // namespace mode

// Number of decimal digits an amount shows once trailing zeros are dropped
// (0 for a whole value, at most 4).
int decimalsShown(Currency valor) noexcept;

// Rounds a 4-decimal amount to Casas decimals by mode Tipo. Exact on the
// fixed-point value. Raises 6 (overflow) only when rounding away from zero
// would leave the range of Currency.
Currency Arredonda(Currency Valor, std::int32_t Casas, std::int32_t Tipo);

// The same rule over floating-point values for the printing and display side.
// The decimals a value shows are counted on its shortest decimal text (15
// significant digits for a double, 7 for a single) and the rounding is done
// on that text, so 2.675 rounds like the written 2.675 (to 2.68) although the
// nearest double lies a hair below it. Any number of decimals may be asked.
// Never raises: a value that cannot be rounded (not finite) gives 0.
double ArredondaDbl(double Valor, std::int32_t Casas, std::int32_t Tipo) noexcept;
float ArredondaSng(float Valor, std::int32_t Casas, std::int32_t Tipo) noexcept;

} // namespace wcv::util
