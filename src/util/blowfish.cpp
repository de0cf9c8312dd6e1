#include "util/blowfish.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "util/blowfish_tables.hpp"
#include "util/codepage.hpp"

namespace wcv::util {
namespace {

std::uint32_t readWord(const CrypBlowfish::Bytes& a, std::size_t o) {
    return (std::uint32_t(a[o]) << 24) | (std::uint32_t(a[o + 1]) << 16) | (std::uint32_t(a[o + 2]) << 8) |
           std::uint32_t(a[o + 3]);
}

void writeWord(CrypBlowfish::Bytes& a, std::size_t o, std::uint32_t w) {
    a[o] = std::uint8_t(w >> 24);
    a[o + 1] = std::uint8_t(w >> 16);
    a[o + 2] = std::uint8_t(w >> 8);
    a[o + 3] = std::uint8_t(w);
}

void writeWordLsbFirst(CrypBlowfish::Bytes& a, std::size_t o, std::uint32_t w) {
    a[o] = std::uint8_t(w);
    a[o + 1] = std::uint8_t(w >> 8);
    a[o + 2] = std::uint8_t(w >> 16);
    a[o + 3] = std::uint8_t(w >> 24);
}

std::uint32_t randomHeaderWord() {
    // The two header words only make equal texts encipher differently; their
    // values are never read back.
    thread_local std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(0, 2147483647u)(gen);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool readFile(const std::string& path, CrypBlowfish::Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool writeFile(const std::string& path, const CrypBlowfish::Bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    f.close();
    return !f.fail();
}

bool filePresent(const std::string& path) {
    std::error_code ec;
    (void)std::filesystem::file_size(path, ec);
    return !ec;
}

} // namespace

CrypBlowfish::CrypBlowfish() {
    std::memcpy(p_, detail::kPiP, sizeof p_);
    for (int k = 0; k < 1024; ++k) s_[k % 4][k / 4] = detail::kPiW[k];
}

std::uint32_t CrypBlowfish::roundF(std::uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void CrypBlowfish::encipherBlock(std::uint32_t& l, std::uint32_t& r) const {
    std::uint32_t L = l, R = r;
    for (int k = 0; k < 8; ++k) {
        L ^= p_[2 * k];
        R ^= roundF(L);
        R ^= p_[2 * k + 1];
        L ^= roundF(R);
    }
    l = R ^ p_[17];
    r = L ^ p_[16];
}

void CrypBlowfish::decipherBlock(std::uint32_t& l, std::uint32_t& r) const {
    std::uint32_t L = r ^ p_[16];
    std::uint32_t R = l ^ p_[17];
    for (int i = 14; i >= 0; i -= 2) {
        L ^= roundF(R);
        R ^= p_[i + 1];
        R ^= roundF(L);
        L ^= p_[i];
    }
    l = L;
    r = R;
}

void CrypBlowfish::setKey(std::string_view key) {
    if (key.empty() || key == key_) return;
    key_ = std::string(key);
    const std::string k = text::toAnsi(key);
    if (k.empty()) return;
    std::size_t q = 0;
    for (int i = 0; i < 18; ++i) {
        std::uint32_t w = 0;
        for (int j = 0; j < 4; ++j) {
            // The shift keeps the lowest byte instead of clearing it: this is
            // how the stored texts were keyed, so it must stay.
            w = (w << 8) | (w & 0xFF);
            w |= static_cast<std::uint8_t>(k[q]);
            if (++q == k.size()) q = 0;
        }
        p_[i] ^= w;
    }
    std::uint32_t l = 0, r = 0;
    for (int j = 0; j < 18; j += 2) {
        encipherBlock(l, r);
        p_[j] = l;
        p_[j + 1] = r;
    }
    for (auto& box : s_) {
        for (int e = 0; e < 256; e += 2) {
            encipherBlock(l, r);
            box[e] = l;
            box[e + 1] = r;
        }
    }
}

void CrypBlowfish::reportProgress(std::size_t offset, std::size_t total, double& threshold, int& last) {
    if (static_cast<double>(offset) < threshold) return;
    int percent = static_cast<int>(offset * 100 / total);
    last = percent;
    if (progress_) progress_(percent);
    threshold = std::nearbyint((percent + 1) / 100.0 * static_cast<double>(total) + 1);
}

void CrypBlowfish::encryptByte(Bytes& data, std::string_view key) {
    setKey(key);
    const std::size_t n = data.size();
    std::size_t t = n + 12;
    if (t % 8 != 0) t += 8 - t % 8;
    data.resize(t, 0);
    std::memmove(data.data() + 12, data.data(), n);
    std::fill(data.begin() + 12 + static_cast<std::ptrdiff_t>(n), data.end(), 0);
    writeWordLsbFirst(data, 8, static_cast<std::uint32_t>(n));
    writeWordLsbFirst(data, 0, randomHeaderWord());
    writeWordLsbFirst(data, 4, randomHeaderWord());

    std::uint32_t cl = 0, cr = 0;
    double threshold = 0;
    int last = -1;
    for (std::size_t o = 0; o < t; o += 8) {
        std::uint32_t l = readWord(data, o) ^ cl;
        std::uint32_t r = readWord(data, o + 4) ^ cr;
        encipherBlock(l, r);
        writeWord(data, o, l);
        writeWord(data, o + 4, r);
        cl = l;
        cr = r;
        reportProgress(o, t, threshold, last);
    }
    if (last != 100 && progress_) progress_(100);
}

bool CrypBlowfish::decryptByte(Bytes& data, std::string_view key) {
    setKey(key);
    const std::size_t total = data.size();
    // A frame has at least the 12 header bytes and whole blocks only.
    if (total < 16 || total % 8 != 0) return false;

    std::uint32_t cl = 0, cr = 0;
    double threshold = 0;
    int last = -1;
    for (std::size_t o = 0; o < total; o += 8) {
        const std::uint32_t cipherL = readWord(data, o), cipherR = readWord(data, o + 4);
        std::uint32_t l = cipherL, r = cipherR;
        decipherBlock(l, r);
        writeWord(data, o, l ^ cl);
        writeWord(data, o + 4, r ^ cr);
        cl = cipherL;
        cr = cipherR;
        reportProgress(o, total, threshold, last);
    }
    const auto n = static_cast<std::int32_t>(std::uint32_t(data[8]) | (std::uint32_t(data[9]) << 8) |
                                             (std::uint32_t(data[10]) << 16) | (std::uint32_t(data[11]) << 24));
    // The header and 0 to 7 padding bytes around the data; the padding is
    // written as zeros. Checking both turns a wrong key or a damaged text into
    // a failure instead of meaningless text.
    if (n < 0) return false;
    const std::size_t slack = total - static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) > total || slack < 12 || slack > 19) return false;
    for (std::size_t i = 12 + static_cast<std::size_t>(n); i < total; ++i)
        if (data[i] != 0) return false;

    std::memmove(data.data(), data.data() + 12, static_cast<std::size_t>(n));
    data.resize(static_cast<std::size_t>(n));
    if (last != 100 && progress_) progress_(100);
    return true;
}

std::string CrypBlowfish::toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return out;
}

std::optional<CrypBlowfish::Bytes> CrypBlowfish::fromHex(std::string_view text) {
    const char* ws = " \t\r\n";
    auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return Bytes{};
    text = text.substr(b, text.find_last_not_of(ws) - b + 1);
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string CrypBlowfish::encryptString(std::string_view text, std::string_view key, bool outputInHex) {
    auto cp = text::AnsiCodePage::current();
    Bytes data = cp->toByteVector(text);
    encryptByte(data, key);
    if (outputInHex) return toHex(data);
    return cp->fromBytes(data.data(), data.size());
}

std::optional<std::string> CrypBlowfish::decryptString(std::string_view text, std::string_view key,
                                                       bool isTextInHex) {
    auto cp = text::AnsiCodePage::current();
    Bytes data;
    if (isTextInHex) {
        auto parsed = fromHex(text);
        if (!parsed) return std::nullopt;
        data = std::move(*parsed);
    } else {
        data = cp->toByteVector(text);
    }
    if (!decryptByte(data, key)) return std::nullopt;
    return cp->fromBytes(data.data(), data.size());
}

bool CrypBlowfish::encryptFile(const std::string& inFile, const std::string& outFile, bool overwrite,
                               std::string_view key) {
    if (!filePresent(inFile) || (!overwrite && filePresent(outFile))) return false;
    Bytes data;
    if (!readFile(inFile, data)) return false;
    encryptByte(data, key);
    std::error_code ec;
    std::filesystem::remove(outFile, ec);
    return writeFile(outFile, data);
}

bool CrypBlowfish::decryptFile(const std::string& inFile, const std::string& outFile, bool overwrite,
                               std::string_view key) {
    if (!filePresent(inFile) || (!overwrite && filePresent(outFile))) return false;
    Bytes data;
    if (!readFile(inFile, data)) return false;
    if (!decryptByte(data, key)) return false;
    std::error_code ec;
    std::filesystem::remove(outFile, ec);
    return writeFile(outFile, data);
}

} // namespace wcv::util
