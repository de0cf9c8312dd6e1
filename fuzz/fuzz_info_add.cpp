// libFuzzer target: the additional-data text of drafts and orders
// (Docs::InfoAdd_Parse) read from any bytes. It must never fail, and what it
// reads, written with InfoAdd_Build, read and written again, must give the
// same text (a character XML refuses is written as a blank, and values that
// leave the first three blank as the empty text, so only the second round is
// exact).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wcorvelin/docs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const std::string written = wcv::Docs::InfoAdd_Build(wcv::Docs::InfoAdd_Parse(xml));
    if (wcv::Docs::InfoAdd_Build(wcv::Docs::InfoAdd_Parse(written)) != written) std::abort();
    return 0;
}
