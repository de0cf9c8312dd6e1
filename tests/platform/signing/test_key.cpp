/*
 * Generates 1024-bit RSA keys and writes each in the forms the signing tests need: Base64
 * components, a PEM public key and a settings text built from those same components. One key is
 * kept for the whole process, while a call for another key generates a new one.
 */
#include "platform/signing/test_key.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>
#include <vector>

namespace wcv::testing {
namespace {

std::string bnBase64(EVP_PKEY* key, const char* name) {
    // Starts null so that OpenSSL allocates the number, which is then freed here.
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn)) throw std::runtime_error("key parameter missing");
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    BN_free(bn);
    // Base64 takes 4 characters for each 3 bytes begun, plus the NUL that EVP_EncodeBlock adds:
    // 128 bytes give 130 / 3 * 4 + 1 = 173, cut to 172 below.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

TestKey generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
    if (!key) throw std::runtime_error("RSA key generation failed");
    TestKey k;
    k.texts.modulus = bnBase64(key, OSSL_PKEY_PARAM_RSA_N);
    k.texts.exponent = bnBase64(key, OSSL_PKEY_PARAM_RSA_E);
    k.texts.p = bnBase64(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    k.texts.q = bnBase64(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    k.texts.dp = bnBase64(key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
    k.texts.dq = bnBase64(key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
    k.texts.inverseQ = bnBase64(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    k.texts.d = bnBase64(key, OSSL_PKEY_PARAM_RSA_D);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before BIO_free.
    long len = BIO_get_mem_data(bio, &data);
    k.publicPem.assign(data, static_cast<size_t>(len));
    BIO_free(bio);
    EVP_PKEY_free(key);
    k.settingsText = "[signing]\nModulus=" + k.texts.modulus + "\nExponent=" + k.texts.exponent +
                     "\nP=" + k.texts.p + "\nQ=" + k.texts.q + "\nDP=" + k.texts.dp + "\nDQ=" + k.texts.dq +
                     "\nInverseQ=" + k.texts.inverseQ + "\nD=" + k.texts.d + "\n";
    return k;
}

} // namespace

TestKey anotherTestKey() { return generate(); }

const TestKey& testKey() {
    static const TestKey key = generate();
    return key;
}

} // namespace wcv::testing
