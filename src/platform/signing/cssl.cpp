/*
 * Turns a text and a key text into a printable, authenticated token and back, using AES-256-GCM
 * under a key that HKDF-SHA256 derives from the key text and a random salt. The token is kPrefix
 * followed by the base64 of one blob: salt, nonce, ciphertext, tag. encrypt() fills that blob in
 * place; decrypt() checks the prefix, cuts the decoded blob at the same offsets and derives the
 * key again from the stored salt. Failures come back as nullopt.
 */
#include "platform/signing/cssl.hpp"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

namespace wcv::platform::signing {
namespace {

// The token does not record these lengths, so changing one makes existing tokens undecryptable.
constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kNonceLen = 12;
constexpr std::size_t kTagLen = 16;
// Enters the key derivation: any change here yields other keys for the same key text and salt.
constexpr std::string_view kInfo = "wcorvelin password cipher v1";

using Bytes = std::vector<unsigned char>;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// The array reference keeps the size in the type, so `sizeof out` is 32, the key length AES-256
// takes.
bool deriveKey(std::string_view keyText, const unsigned char* salt, unsigned char (&out)[32]) {
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0) return false;
    if (EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0) return false;
    if (EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt, kSaltLen) <= 0) return false;
    if (EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), reinterpret_cast<const unsigned char*>(keyText.data()),
                                   static_cast<int>(keyText.size())) <= 0)
        return false;
    if (EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(kInfo.data()),
                                    static_cast<int>(kInfo.size())) <= 0)
        return false;
    size_t len = sizeof out;
    return EVP_PKEY_derive(ctx.get(), out, &len) > 0 && len == sizeof out;
}

std::string base64(const Bytes& in) {
    // The extra byte takes the NUL that EVP_EncodeBlock appends; the resize drops it. 49 bytes
    // need 4 * 17 = 68 characters, so 69 are allocated.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), in.data(), static_cast<int>(in.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<Bytes> unbase64(std::string_view in) {
    if (in.empty() || in.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock skips blanks around its input; this check refuses them first.
    for (char c : in)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
              c == '='))
            return std::nullopt;
    Bytes out(in.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes: 68 characters ending in "==" give 51,
    // less 2 is 49.
    std::size_t pad = 0;
    if (in.back() == '=') ++pad;
    if (in.size() > 1 && in[in.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

} // namespace

std::optional<std::string> Cssl::encrypt(std::string_view value, std::string_view key) {
    if (key.empty()) return std::nullopt;
    Bytes blob(kSaltLen + kNonceLen + value.size() + kTagLen);
    unsigned char* salt = blob.data();
    unsigned char* nonce = salt + kSaltLen;
    unsigned char* body = nonce + kNonceLen;
    unsigned char* tag = body + value.size();
    // One draw fills salt and nonce, which lie side by side, so equal values encrypt to different
    // tokens.
    if (RAND_bytes(salt, kSaltLen + kNonceLen) != 1) return std::nullopt;
    unsigned char k[32];
    if (!deriveKey(key, salt, k)) return std::nullopt;

    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The null output passes kPrefix as associated data: the tag covers it without encrypting it.
    // The tag exists only after the final step.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kPrefix.data()),
                                static_cast<int>(kPrefix.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(value.data()),
                                static_cast<int>(value.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), body + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, tag) == 1;
    OPENSSL_cleanse(k, sizeof k);
    if (!ok) return std::nullopt;
    return std::string(kPrefix) + base64(blob);
}

std::optional<std::string> Cssl::decrypt(std::string_view cipherText, std::string_view key) {
    if (key.empty() || cipherText.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    auto blob = unbase64(cipherText.substr(kPrefix.size()));
    // Exactly 44 bytes is valid and stands for an empty value; fewer would make bodyLen wrap
    // around.
    if (!blob || blob->size() < kSaltLen + kNonceLen + kTagLen) return std::nullopt;
    const std::size_t bodyLen = blob->size() - kSaltLen - kNonceLen - kTagLen;
    unsigned char* salt = blob->data();
    unsigned char* nonce = salt + kSaltLen;
    unsigned char* body = nonce + kNonceLen;
    unsigned char* tag = body + bodyLen;
    unsigned char k[32];
    if (!deriveKey(key, salt, k)) return std::nullopt;

    std::string plain(bodyLen, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The tag must be set before the final step, which compares it; until that succeeds, `plain`
    // is unverified. A wrong key or altered blob fails there.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kPrefix.data()),
                                static_cast<int>(kPrefix.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(bodyLen)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    OPENSSL_cleanse(k, sizeof k);
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

} // namespace wcv::platform::signing
