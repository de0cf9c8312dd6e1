// Decimal digits of binary floating-point numbers, as the shortest text that
// reads back as the same value: what the printed and displayed number texts
// round and write, so that a value entered as 2.345 rounds as written.
#pragma once

#include <string>

#include "wcorvelin/automation.hpp"

namespace wcv::util {

struct DecimalDigits {
    bool negative = false;
    std::string integer;  // without leading zeros ("0" for zero)
    std::string fraction; // every fraction digit, possibly empty
};

DecimalDigits decimalDigits(double value);
DecimalDigits decimalDigits(float value);
DecimalDigits decimalDigits(Currency value);

// Rounds to `decimals` fraction digits (padded with zeros), half away from zero.
void roundHalfAway(DecimalDigits& d, int decimals);

} // namespace wcv::util
