// Initial arrays of the block cipher (see blowfish_tables.cpp).
#pragma once

#include <cstdint>

namespace wcv::util::detail {

// P-array start values P0..P17.
extern const std::uint32_t kPiP[18];
// The 1,024 words that follow, in their published order; the cipher deals them
// to its four boxes in turn (word k -> box k mod 4, entry k div 4).
extern const std::uint32_t kPiW[1024];

} // namespace wcv::util::detail
