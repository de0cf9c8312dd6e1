#include "util/ciphers.hpp"
#include "util/text_chars.hpp"

#include <memory>

#include "platform/settings/settings.hpp"
#include "platform/signing/cssl.hpp"
#include "util/blowfish.hpp"
#include "util/codepage.hpp"

namespace wcv::util {
namespace {

std::optional<std::string> installationKey(std::string_view name) {
    auto key = settings::Settings::current()->secret(kKeysSection, name);
    if (!key || key->empty()) return std::nullopt;
    return key;
}

std::optional<std::string> variantText(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return std::string();
    try {
        return v.toString();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

namespace {

// The key schedule enciphers 521 blocks, and the general key is the same for
// every document and control record. Each thread keeps the cipher it last
// keyed (a new instance given only that key, exactly as a fresh one) and uses
// it again while the key and its ANSI bytes are the same; enciphering and
// deciphering leave the keyed arrays as they are.
CrypBlowfish& keyedCipher(const std::string& key) {
    thread_local std::unique_ptr<CrypBlowfish> cipher;
    thread_local std::string ansi;
    std::string bytes = text::toAnsi(key);
    if (!cipher || cipher->key() != key || ansi != bytes) {
        cipher = std::make_unique<CrypBlowfish>();
        cipher->setKey(key);
        ansi = std::move(bytes);
    }
    return *cipher;
}

} // namespace

std::optional<std::string> encryptNovo(std::string_view conteudo) {
    auto key = installationKey(kGeneralKeySetting);
    if (!key) return std::nullopt;
    return keyedCipher(*key).encryptString(conteudo, *key, true);
}

bool generalKeyAvailable() { return installationKey(kGeneralKeySetting).has_value(); }

std::optional<std::string> decryptNovo(std::string_view conteudo) {
    if (text::isBlank(conteudo)) return std::string();
    auto key = installationKey(kGeneralKeySetting);
    if (!key) return std::nullopt;
    return keyedCipher(*key).decryptString(conteudo, *key, true);
}

std::string decToBin(std::int16_t num) {
    std::string digits;
    for (int n = num; n > 0; n /= 2) digits.insert(digits.begin(), static_cast<char>('0' + n % 2));
    if (digits.size() >= 8) return digits.substr(0, 8);
    return std::string(8 - digits.size(), '0') + digits;
}

std::string inverteBin(std::string_view bin) {
    std::string inv;
    inv.reserve(bin.size());
    for (char c : bin) inv += c == '1' ? '0' : c == '0' ? '1' : c;
    if (inv.size() < 4) return inv;
    // Digits 5 to 8 (as many as there are), then digits 1 to 4.
    return inv.substr(4, 4) + inv.substr(0, 4);
}

std::int16_t binToDec(std::string_view binario) {
    std::int64_t sum = 0;
    const std::size_t n = binario.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (binario[i] != '1') continue;
        std::size_t power = n - 1 - i;
        if (power >= 15) raise(6);
        sum += std::int64_t{1} << power;
        if (sum > 32767) raise(6);
    }
    return static_cast<std::int16_t>(sum);
}

std::string scramble(std::string_view frase) {
    auto cp = text::AnsiCodePage::current();
    std::string bytes = cp->toBytes(frase);
    for (char& ch : bytes) {
        auto c = static_cast<std::uint8_t>(ch);
        std::uint8_t d = static_cast<std::uint8_t>(255 - c);
        ch = static_cast<char>(static_cast<std::uint8_t>((d << 4) | (d >> 4)));
    }
    return cp->fromBytes(bytes);
}

std::optional<std::string> cifraTexto(const Variant& valor) {
    auto text = variantText(valor);
    if (!text) return std::nullopt;
    auto key = installationKey(kPasswordKeySetting);
    if (!key) return std::nullopt;
    return platform::signing::Cssl::encrypt(*text, *key);
}

std::optional<std::string> decifraTexto(const Variant& valor) {
    auto text = variantText(valor);
    if (!text) return std::nullopt;
    if (text->empty()) return std::string();
    auto key = installationKey(kPasswordKeySetting);
    if (!key) return std::nullopt;
    return platform::signing::Cssl::decrypt(*text, *key);
}

} // namespace wcv::util
