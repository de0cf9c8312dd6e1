// Password cipher of the installation: the stand-in for the maker's
// `CSSL.Encrypt` / `CSSL.Decrypt`.
//
// Stored portal passwords, mail passwords and certificate passwords go through
// it. Its only contract is that decrypt(encrypt(x, key), key) = x. It is built
// on AES-256-GCM: the key text and a random salt give the cipher key through
// HKDF-SHA-256, every text gets a fresh nonce, and the authentication tag makes
// a wrong key or a damaged text a failure instead of meaningless output.
//
// Cipher text: "v1:" followed by base64 of salt(16) | nonce(12) | cipher bytes
// | tag(16). The plain text is taken as the bytes given (UTF-8 inside the
// library). Texts written by the desktop ERP's own component are in another
// form and cannot be read here: decrypt refuses them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wcv::platform::signing {

class Cssl {
public:
    // The cipher text of `value` under `key`; nullopt when `key` is empty or
    // the cipher library fails.
    static std::optional<std::string> encrypt(std::string_view value, std::string_view key);
    // The plain text; nullopt for an empty key, a text not in this form, a
    // wrong key or a damaged text.
    static std::optional<std::string> decrypt(std::string_view cipherText, std::string_view key);

    static constexpr std::string_view kPrefix = "v1:";
};

} // namespace wcv::platform::signing
