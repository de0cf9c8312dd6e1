// Reading the values of settings columns the way the pricing rules count them:
// a Null or blank value is 0, a text is read with the regional separators.
#pragma once

#include <cstdint>
#include <string>

#include "wcorvelin/automation.hpp"

namespace wcv::pricing::detail {

// 0 for Null, Empty or a text without a leading number; a text is read with
// the regional separators. Raises 6 when a number is out of range.
Currency amountOf(const Variant& v);
// A stored whole-number setting: 0 for Null, Empty, blank or unreadable.
std::int32_t settingOf(const Variant& v) noexcept;

} // namespace wcv::pricing::detail
