#include "util/codepage.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/settings/settings.hpp"

namespace wcv::text {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves
// undefined (the platform maps them to the control characters U+0081 etc.).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::shared_ptr<const AnsiCodePage> make1252() {
    char32_t t[256];
    for (int b = 0; b < 256; ++b) t[b] = static_cast<char32_t>(b);
    for (int b = 0x80; b < 0xA0; ++b)
        if (kCp1252High[b - 0x80] != 0) t[b] = kCp1252High[b - 0x80];
    return std::make_shared<const AnsiCodePage>(1252, t);
}

// Names under which iconv knows a Windows code page number.
std::vector<std::string> iconvNames(int cp) {
    std::vector<std::string> names{"CP" + std::to_string(cp), "WINDOWS-" + std::to_string(cp)};
    if (cp >= 28591 && cp <= 28606) names.insert(names.begin(), "ISO-8859-" + std::to_string(cp - 28590));
    return names;
}

// Builds the table of a single-byte code page through iconv; nullptr when
// iconv does not know it or it is not single-byte.
std::shared_ptr<const AnsiCodePage> makeFromIconv(int cp) {
    for (const auto& name : iconvNames(cp)) {
        iconv_t cd = iconv_open("UTF-32LE", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        char32_t t[256];
        bool singleByte = true;
        for (int b = 0; b < 256 && singleByte; ++b) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char in = static_cast<char>(b);
            unsigned char out[16];
            char* ip = &in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 1, ol = sizeof out;
            size_t r = iconv(cd, &ip, &il, &op, &ol);
            size_t produced = sizeof out - ol;
            if (r == static_cast<size_t>(-1) && errno == EINVAL) {
                singleByte = false; // a lead byte of a multi-byte code page
            } else if (r == static_cast<size_t>(-1) || produced != 4) {
                t[b] = static_cast<char32_t>(b); // undefined byte
            } else {
                t[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
            }
        }
        iconv_close(cd);
        if (!singleByte) return nullptr;
        return std::make_shared<const AnsiCodePage>(cp, t);
    }
    return nullptr;
}

// Decodes one UTF-8 character at s[i]; advances i. Invalid sequences give
// U+FFFD and advance by one byte.
char32_t nextUtf8(std::string_view s, std::size_t& i) {
    auto c0 = static_cast<unsigned char>(s[i]);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    int len = (c0 >= 0xF0 && c0 < 0xF5) ? 4 : (c0 >= 0xE0) && c0 < 0xF0 ? 3 : (c0 >= 0xC2 && c0 < 0xE0) ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = c0 & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        auto ck = static_cast<unsigned char>(s[i + k]);
        if ((ck & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (ck & 0x3F);
    }
    // Over-long forms and surrogates are invalid.
    if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (len == 4 && (c < 0x10000 || c > 0x10FFFF))) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

} // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

AnsiCodePage::AnsiCodePage(int number, const char32_t (&table)[256]) : number_(number) {
    std::copy(std::begin(table), std::end(table), table_);
    for (int b = 0; b < 0x80; ++b) asciiSame_ = asciiSame_ && table_[b] == static_cast<char32_t>(b);
    reverse_.reserve(256);
    for (int b = 0; b < 256; ++b) reverse_.emplace_back(table_[b], static_cast<std::uint8_t>(b));
    // Stable: where two bytes share a character the lower byte wins.
    std::stable_sort(reverse_.begin(), reverse_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::shared_ptr<const AnsiCodePage> AnsiCodePage::get(int codePage) {
    static std::mutex mu;
    static std::map<int, std::shared_ptr<const AnsiCodePage>> cache;
    std::lock_guard lock(mu);
    auto it = cache.find(codePage);
    if (it != cache.end()) return it->second;
    auto cp = codePage == 1252 ? make1252() : makeFromIconv(codePage);
    cache[codePage] = cp;
    return cp;
}

std::shared_ptr<const AnsiCodePage> AnsiCodePage::current() {
    auto settings = settings::Settings::current();
    std::string v = settings->get("regional", "AnsiCodePage");
    int n = 1252;
    if (!v.empty()) {
        char* end = nullptr;
        long parsed = std::strtol(v.c_str(), &end, 10);
        if (end != v.c_str() && *end == '\0' && parsed > 0 && parsed < 100000) n = static_cast<int>(parsed);
    }
    auto cp = get(n);
    return cp ? cp : get(1252);
}

int AnsiCodePage::toByte(char32_t c) const {
    auto it = std::lower_bound(reverse_.begin(), reverse_.end(), c,
                               [](const auto& e, char32_t v) { return e.first < v; });
    if (it == reverse_.end() || it->first != c) return -1;
    return it->second;
}

std::string AnsiCodePage::toBytes(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    // The last character looked up: a text repeats the few it has beyond
    // ASCII (a seal's separator after every field).
    char32_t lastChar = 0;
    int lastByte = -1;
    bool looked = false;
    for (std::size_t i = 0; i < utf8.size();) {
        if (asciiSame_) { // the common case: a run of plain ASCII, copied whole
            std::size_t j = i;
            while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
            out.append(utf8.data() + i, j - i);
            i = j;
            if (i == utf8.size()) break;
        }
        char32_t c = nextUtf8(utf8, i);
        if (!looked || c != lastChar) {
            lastChar = c;
            lastByte = toByte(c);
            looked = true;
        }
        const int b = lastByte;
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::u32string AnsiCodePage::unheld(std::string_view utf8) const {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (asciiSame_ && static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        const char32_t c = nextUtf8(utf8, i);
        if ((c == 0xFFFD || toByte(c) < 0) && out.find(c) == std::u32string::npos) out += c;
    }
    return out;
}

std::vector<std::uint8_t> AnsiCodePage::toByteVector(std::string_view utf8) const {
    std::string s = toBytes(utf8);
    const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
    return std::vector<std::uint8_t>(b, b + s.size());
}

std::string AnsiCodePage::fromBytes(const std::uint8_t* data, std::size_t size) const {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size;) {
        if (asciiSame_) { // a run of plain ASCII, copied whole
            std::size_t j = i;
            while (j < size && data[j] < 0x80) ++j;
            out.append(reinterpret_cast<const char*>(data) + i, j - i);
            i = j;
            if (i == size) break;
        }
        appendUtf8(out, table_[data[i]]);
        ++i;
    }
    return out;
}

std::string AnsiCodePage::fromBytes(std::string_view bytes) const {
    return fromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string toAnsi(std::string_view utf8) { return AnsiCodePage::current()->toBytes(utf8); }
std::string fromAnsi(std::string_view bytes) { return AnsiCodePage::current()->fromBytes(bytes); }

} // namespace wcv::text
