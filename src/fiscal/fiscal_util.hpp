// Small helpers of the fiscal rules.
#pragma once

#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

inline constexpr std::string_view kCrLf = "\r\n";

// True when the text is empty or only spaces.
bool IsBlank(std::string_view text);

// An amount as display text: rounded half away from zero to `decimals` (0..4),
// the integer digits grouped by the regional group size and separator, the
// regional decimal separator and negative sign.
std::string FormataValorRegional(Currency value, int decimals);

} // namespace wcv::fiscal
