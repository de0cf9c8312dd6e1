#include "pricing/reading.hpp"
#include "util/text_chars.hpp"

#include "frame/text_conv.hpp"

namespace wcv::pricing::detail {

Currency amountOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return Currency{};
    if (v.isString()) return frame::TextoParaMoeda(*v.get<std::string>());
    return v.toCurrency();
}

std::int32_t settingOf(const Variant& v) noexcept {
    try {
        if (v.isNull() || v.isEmpty()) return 0;
        if (v.isString() && text::isBlank(*v.get<std::string>())) return 0;
        return v.toInt32();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace wcv::pricing::detail
