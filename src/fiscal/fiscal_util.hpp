// Small helpers of the fiscal rules.
#pragma once

#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

inline constexpr std::string_view kCrLf = "\r\n";

// True when the text is empty or only spaces.
bool IsBlank(std::string_view text);

} // namespace wcv::fiscal
