#include "fiscal/seal_text.hpp"

#include "frame/record_helpers.hpp"
#include "util/ediv.hpp"

namespace wcv::fiscal {
namespace seal {

std::string amount(Currency c) { return gEDiv().CurToSQL(c); }

std::string amount(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return "0";
    if (auto s = v.get<std::string>()) {
        // A text column read as an amount: the number it holds, 0 when none.
        auto n = conv::parseNumber(*s);
        if (!n) return "0";
        return amount(Currency::fromDouble(*n));
    }
    return amount(v.toCurrency());
}

std::string whole(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return "0";
    double n = 0;
    try {
        if (auto s = v.get<std::string>()) n = conv::leadingNumber(*s);
        else n = v.toDouble();
    } catch (const AutomationError&) {
        return "0"; // beyond any number: does not fit
    }
    double r = conv::roundHalfEven(n);
    if (!(r >= -32768.0 && r <= 32767.0)) return "0";
    return std::to_string(static_cast<int>(r));
}

std::string regionalAmount(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return "0";
    return conv::formatCurrency(v.toCurrency());
}

std::string stamp(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    if (auto s = v.get<std::string>(); s && s->empty()) return {};
    return v.toDate().isoDateTime();
}

} // namespace seal

SealWriter& SealWriter::field(std::string_view value) {
    text_ += "[";
    text_ += value;
    text_ += "]§";
    return *this;
}

SealWriter& SealWriter::count(std::int64_t n) { return field(std::to_string(n)); }

SealWriter& SealWriter::endPart() {
    text_ += kSealPartEnd;
    return *this;
}

HeaderSealWriter& HeaderSealWriter::value(std::string_view v) {
    text_ += v;
    text_ += ";";
    return *this;
}

} // namespace wcv::fiscal
