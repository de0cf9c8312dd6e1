// Small helpers of the fiscal rules.
#pragma once

#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

inline constexpr std::string_view kCrLf = "\r\n";

} // namespace wcv::fiscal
