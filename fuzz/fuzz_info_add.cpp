// libFuzzer target: the additional-data text of drafts and orders
// (Docs::InfoAdd_Parse) read from any bytes. It must never fail, and what it
// reads, written again with InfoAdd_Build, must read back to the same values
// after one more round (a value holding a character XML refuses is written
// with a blank in its place, so only the second round is exact).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wcorvelin/docs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const wcv::InfoAddValues first = wcv::Docs::InfoAdd_Parse(xml);
    const wcv::InfoAddValues second = wcv::Docs::InfoAdd_Parse(wcv::Docs::InfoAdd_Build(first));
    const wcv::InfoAddValues third = wcv::Docs::InfoAdd_Parse(wcv::Docs::InfoAdd_Build(second));
    if (!(second == third)) std::abort();
    return 0;
}
