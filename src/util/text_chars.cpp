#include "util/text_chars.hpp"
#include "util/codepage.hpp"

#include <cmath>

#include "wcorvelin/automation.hpp"

namespace wcv::text {

std::u32string toChars(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            // A byte that starts no valid sequence stands for itself (Latin-1).
            out += static_cast<char32_t>(c);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (n & 0x3F);
        }
        // An overlong form, a surrogate or a value past Unicode is not a
        // character either: read as its first byte, so that no byte sequence
        // turns into a character it does not encode (an overlong "/" or "'").
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < minimum[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            out += static_cast<char32_t>(c);
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string fromChar(char32_t c) {
    std::string out;
    appendUtf8(out, c);
    return out;
}
std::vector<std::string> splitAll(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    if (sep.empty()) {
        out.push_back(s);
        return out;
    }
    std::size_t pos = 0;
    for (;;) {
        std::size_t f = s.find(sep, pos);
        if (f == std::string::npos) break;
        out.push_back(s.substr(pos, f - pos));
        pos = f + sep.size();
    }
    out.push_back(s.substr(pos));
    return out;
}

std::string fromChars(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) out += fromChar(c);
    return out;
}

std::size_t length(std::string_view s) { return toChars(s).size(); }

std::string mid(std::string_view s, std::size_t start, std::size_t count) {
    std::u32string c = toChars(s);
    if (start < 1 || start > c.size()) return {};
    return fromChars(std::u32string_view(c).substr(start - 1, count));
}

std::string left(std::string_view s, std::size_t count) { return mid(s, 1, count); }

std::string right(std::string_view s, std::size_t count) {
    std::u32string c = toChars(s);
    if (count >= c.size()) return std::string(s);
    return fromChars(std::u32string_view(c).substr(c.size() - count));
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

bool isBlank(std::string_view s) noexcept { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string trimLeft(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return std::string(s.substr(b));
}

char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    return c;
}

std::u32string upper(std::u32string_view s) {
    std::u32string out(s);
    for (auto& c : out) c = upper(c);
    return out;
}

std::string upper(std::string_view s) { return fromChars(upper(toChars(s))); }

std::string lower(std::string_view s) {
    std::u32string c = toChars(s);
    for (auto& x : c) {
        if (x >= 'A' && x <= 'Z') x += 32;
        else if (x >= 0xC0 && x <= 0xDE && x != 0xD7) x += 32;
    }
    return fromChars(c);
}

std::string replaceAll(std::string_view s, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(s);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t f = s.find(what, pos);
        if (f == std::string_view::npos) break;
        out.append(s.substr(pos, f - pos));
        out.append(with);
        pos = f + what.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::optional<std::int16_t> partNumber(std::string_view s) {
    double v;
    try {
        v = conv::roundHalfEven(conv::leadingNumber(s));
    } catch (const AutomationError&) {
        return std::nullopt; // beyond the double range
    }
    if (!std::isfinite(v) || v < -32768.0 || v > 32767.0) return std::nullopt;
    return static_cast<std::int16_t>(v);
}

} // namespace wcv::text
