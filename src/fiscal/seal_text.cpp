#include "fiscal/seal_text.hpp"

#include <cmath>

namespace wcv::fiscal {
namespace seal {

std::string text(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return v.toString();
}

std::string amount(Currency c) { return c.toString(); }

std::string amount(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return "0";
    if (auto s = v.get<std::string>()) {
        // A text column read as an amount: the number it holds, 0 when none.
        auto n = conv::parseNumber(*s);
        if (!n) return "0";
        return Currency::fromDouble(*n).toString();
    }
    return v.toCurrency().toString();
}

std::string whole(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return "0";
    double n = 0;
    if (auto s = v.get<std::string>()) {
        // The leading number of the text: sign, digits, "." and decimals.
        std::string_view t = *s;
        std::size_t i = t.find_first_not_of(" \t");
        if (i == std::string_view::npos) return "0";
        std::string num;
        if (t[i] == '-' || t[i] == '+') num += t[i++];
        bool dot = false;
        for (; i < t.size(); ++i) {
            char c = t[i];
            if (c >= '0' && c <= '9') num += c;
            else if (c == '.' && !dot) { dot = true; num += c; }
            else if (c == ' ') continue;
            else break;
        }
        char* end = nullptr;
        n = std::strtod(num.c_str(), &end);
        if (end == num.c_str()) n = 0;
    } else {
        n = v.toDouble();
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
