// RSA signatures through OpenSSL 3 (EVP interfaces).
#include "platform/signing/signer.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/settings/settings.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::platform::signing {
namespace {

// Builds an RSA key from eight Base64 texts and uses it to sign and verify text, and makes new
// keys in the same text form. sign() and verify() share one path: keyFor() gives the parsed key,
// contextFor() gives this thread's context for it, and the SHA-1 digest of the message goes to
// that context. The kept key is shared by the threads under a mutex, while contexts are
// thread-local and matched by key pointer, so a replaced key also replaces each context at its
// next use. Unusable keys and failed signing raise through fail(), whereas a signature that does
// not match only gives false.
template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

// Empties this thread's OpenSSL error queue before raising, so that a later OpenSSL user on the
// thread does not take these entries for its own.
[[noreturn]] void fail(const std::string& what) {
    ERR_clear_error();
    raise(err::InvalidCall, "Document signature: " + what);
}

// Strict Base64 (RFC 4648 alphabet with padding); blanks and line ends are
// ignored. nullopt when the text is not Base64.
std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') clean += c;
    if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
    // The decoder writes three bytes for each four characters, padding included, so the buffer is
    // sized before padding is taken off.
    std::vector<unsigned char> out(clean.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts each "=" as a zero byte. A 128-byte signature is 172 characters with
    // one "=": 129 bytes are decoded and one is dropped.
    size_t pad = 0;
    if (clean.back() == '=') ++pad;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// Refuses an empty component by name, so a partly filled key is reported with the text that is at
// fault.
BnPtr component(std::string_view name, const std::string& text) {
    auto bytes = decodeBase64(text);
    if (!bytes || bytes->empty()) fail("the key component " + std::string(name) + " is missing or not Base64");
    BnPtr bn(BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), nullptr));
    if (!bn) fail("out of memory");
    return bn;
}

PkeyPtr makeKey(const KeyTexts& k) {
    // Tested first so that a key with nothing set gets its own message instead of a complaint
    // about the Modulus.
    if (k.empty()) fail("no signing key is configured in the installation settings");
    BnPtr n = component("Modulus", k.modulus), e = component("Exponent", k.exponent),
          d = component("D", k.d), p = component("P", k.p), q = component("Q", k.q),
          dp = component("DP", k.dp), dq = component("DQ", k.dq), qi = component("InverseQ", k.inverseQ);
    // The builder refers to the pushed numbers without copying them, so n to qi must live until
    // OSSL_PARAM_BLD_to_param has run.
    ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi.get()))
        fail("cannot assemble the key");
    ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    // EVP_PKEY_fromdata allocates the key into this pointer; nothing owns it until it is handed to
    // `key` below.
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) <= 0 || !raw)
        fail("the key components do not form an RSA key");
    PkeyPtr key(raw);
    // The components must belong together, or every signature would be wrong
    // without anyone noticing.
    PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_pairwise_check(check.get()) <= 0) fail("the key components do not belong together");
    return key;
}

} // namespace

// True only when all eight texts are empty; one filled text is enough for makeKey() to go on and
// check each component.
bool KeyTexts::empty() const {
    return modulus.empty() && exponent.empty() && p.empty() && q.empty() && dp.empty() && dq.empty() &&
           inverseQ.empty() && d.empty();
}

KeyTexts loadKey() {
    auto s = settings::Settings::current();
    // One refused text raises and ends the whole load, so the caller never gets a key with some
    // texts read and others refused.
    auto read = [&](std::string_view name) {
        auto v = s->secret(kSettingsSection, name);
        if (!v) fail(s->secretRefusal());
        return *v;
    };
    KeyTexts k;
    k.modulus = read("Modulus");
    k.exponent = read("Exponent");
    k.p = read("P");
    k.q = read("Q");
    k.dp = read("DP");
    k.dq = read("DQ");
    k.inverseQ = read("InverseQ");
    k.d = read("D");
    return k;
}

namespace {

// Compares the texts, not the numbers: the same key with different line breaks counts as another
// key and is simply made again.
bool sameTexts(const KeyTexts& a, const KeyTexts& b) {
    return a.modulus == b.modulus && a.exponent == b.exponent && a.p == b.p && a.q == b.q && a.dp == b.dp &&
           a.dq == b.dq && a.inverseQ == b.inverseQ && a.d == b.d;
}

void wipe(KeyTexts& k) {
    for (std::string* s : {&k.modulus, &k.exponent, &k.p, &k.q, &k.dp, &k.dq, &k.inverseQ, &k.d}) {
        // The characters are overwritten before clear(), which sets the size to 0 and would leave
        // nothing to overwrite. A field added to KeyTexts must be added to this list too.
        if (!s->empty()) OPENSSL_cleanse(s->data(), s->size());
        s->clear();
    }
}

// Making a key checks that its components belong together, a pairwise check
// that costs milliseconds, twice for every paid document. The key last made
// is kept with the texts it was made from and is used again while the texts
// are the same, so a key changed in the settings is made and checked anew
// at its first signature. OpenSSL keys may be shared between threads for
// signing; the lock guards only the exchange of the kept key.
std::shared_ptr<EVP_PKEY> keyFor(const KeyTexts& keyTexts) {
    static std::mutex lock;
    static KeyTexts keptTexts;
    static std::shared_ptr<EVP_PKEY> kept;
    {
        // The lock is released before makeKey() runs, so the slow check holds up no other thread.
        // Two threads may therefore make the same key at once; the later one is kept and both stay
        // valid.
        std::lock_guard<std::mutex> g(lock);
        if (kept && sameTexts(keptTexts, keyTexts)) return kept;
    }
    std::shared_ptr<EVP_PKEY> made(makeKey(keyTexts).release(), EVP_PKEY_free);
    std::lock_guard<std::mutex> g(lock);
    // Wiped before the assignment, which may move to a new buffer and leave the old secret in the
    // freed one.
    wipe(keptTexts);
    keptTexts = keyTexts;
    kept = made;
    return made;
}

} // namespace

namespace {

// SHA-1, fetched from the provider once.
const EVP_MD* sha1() {
    // Initialised once for all threads by the language's rule for local statics; a null result is
    // kept as well, so later calls fail in the same way.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (!md) fail("SHA-1 is not available");
    return md;
}

// A context ready for `key` (PKCS #1 v1.5 over SHA-1), to sign or to verify,
// made once per thread, key and use: starting afresh fetches the algorithms
// again, which costs about as much as the signature itself.
struct KeptContext {
    // Holding the key keeps its address from being reused, which makes the pointer comparison in
    // contextFor() reliable.
    std::shared_ptr<EVP_PKEY> key;
    PkeyCtxPtr ctx;
};
enum class Use { Sign, Verify };
// A context is started for one operation and must not be used by two threads at once, hence one
// per thread and use.
KeptContext& keptContext(Use use) {
    thread_local KeptContext signing, verifying;
    return use == Use::Sign ? signing : verifying;
}

// The pointer returned belongs to the thread's slot and is valid until that slot is reset or
// filled for another key.
EVP_PKEY_CTX* contextFor(const std::shared_ptr<EVP_PKEY>& key, Use use) {
    KeptContext& kept = keptContext(use);
    if (kept.key == key && kept.ctx) return kept.ctx.get();
    // Emptied first, and filled only after every step below has succeeded, so a failure leaves no
    // half-prepared context behind.
    kept = KeptContext{};
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // The operation must be started before padding and digest are set, since those settings apply
    // to the started operation.
    if (!ctx || (use == Use::Sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_verify_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), sha1()) <= 0)
        fail(use == Use::Sign ? "cannot start the signature" : "cannot start the verification");
    kept.key = key;
    kept.ctx = std::move(ctx);
    return kept.ctx.get();
}

} // namespace

std::string sign(std::string_view message, const KeyTexts& keyTexts) {
    std::shared_ptr<EVP_PKEY> key = keyFor(keyTexts);
    EVP_PKEY_CTX* ctx = contextFor(key, Use::Sign);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(message.data(), message.size(), digest, &digestLen, sha1(), nullptr) <= 0)
        fail("cannot digest the text");
    // The first call, without a buffer, gives the room needed; the second writes the signature and
    // sets the length really used.
    size_t len = 0;
    // A context that failed is not kept for the next signature.
    if (EVP_PKEY_sign(ctx, nullptr, &len, digest, digestLen) <= 0) {
        keptContext(Use::Sign) = KeptContext{};
        fail("cannot size the signature");
    }
    std::vector<unsigned char> sig(len);
    if (EVP_PKEY_sign(ctx, sig.data(), &len, digest, digestLen) <= 0 || len == 0) {
        keptContext(Use::Sign) = KeptContext{};
        fail("signing failed");
    }
    sig.resize(len);
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 128 bytes give (130 / 3) *
    // 4 + 1 = 173, cut to 172 afterwards.
    std::string out((len + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), sig.data(), static_cast<int>(len));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The settings are read at each call, so a changed key takes effect at the next signature;
// keyFor() avoids making an unchanged one again.
std::string signWithInstallationKey(std::string_view message) { return sign(message, loadKey()); }


bool verify(std::string_view message, std::string_view signature, const KeyTexts& keyTexts) {
    // The key comes before any look at the signature, so an unusable key raises even when the
    // signature is empty.
    std::shared_ptr<EVP_PKEY> key = keyFor(keyTexts);
    EVP_PKEY_CTX* ctx = contextFor(key, Use::Verify);
    // Only the text sign() gives: Base64 without blanks or line ends, in its
    // one spelling (decoded and encoded again, the same text).
    if (signature.empty() || signature.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    const auto bytes = decodeBase64(signature);
    if (!bytes || bytes->empty()) return false;
    // Several texts can decode to the same bytes, because the bits left over before the padding
    // are ignored: "QQ==" and "QR==" both give the byte 0x41, but only "QQ==" is encoded back to
    // itself.
    std::string again((bytes->size() + 2) / 3 * 4 + 1, '\0');
    again.resize(static_cast<size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(again.data()), bytes->data(), static_cast<int>(bytes->size()))));
    if (again != signature) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(message.data(), message.size(), digest, &digestLen, sha1(), nullptr) <= 0)
        fail("cannot digest the text");
    const int r = EVP_PKEY_verify(ctx, bytes->data(), bytes->size(), digest, digestLen);
    // A mismatch can leave entries in the error queue although it is an ordinary answer here.
    if (r != 1) ERR_clear_error();
    // Only a negative result, an error rather than a mismatch, drops the context; after a plain
    // mismatch it is used again.
    if (r < 0) keptContext(Use::Verify) = KeptContext{};
    return r == 1;
}

bool verifyWithInstallationKey(std::string_view message, std::string_view signature) {
    return verify(message, signature, loadKey());
}

// Only the space counts as blank: a text holding a tab or a line end is not blank.
bool isBlank(std::string_view signature) { return signature.find_first_not_of(' ') == std::string_view::npos; }

namespace {

// One parameter of `key` as Base64 of its big-endian bytes.
std::string parameterText(EVP_PKEY* key, const char* name) {
    // A null pointer makes OpenSSL allocate the number, which BnPtr then frees.
    BIGNUM* raw = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &raw)) fail("the new key lacks a component");
    BnPtr bn(raw);
    // BN_num_bytes counts no leading zero bytes, so the text is the shortest form: 65537 is the
    // bytes 1, 0, 1 and gives "AQAB".
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(bn.get())));
    BN_bn2bin(bn.get(), bytes.data());
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

KeyTexts newKey() {
    // The cast is needed: the size is a variadic argument that OpenSSL reads as size_t, and a
    // plain int would be undefined behaviour.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)));
    if (!key) fail("no RSA key could be made");
    KeyTexts k;
    k.modulus = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_N);
    k.exponent = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_E);
    k.p = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
    k.q = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
    k.dp = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1);
    k.dq = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2);
    k.inverseQ = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    k.d = parameterText(key.get(), OSSL_PKEY_PARAM_RSA_D);
    return k;
}

// The names written here must stay the same as those loadKey() reads, or a key saved this way
// would not be found again.
std::string settingsSection(const KeyTexts& k) {
    return "[" + std::string(kSettingsSection) + "]\nModulus=" + k.modulus + "\nExponent=" + k.exponent +
           "\nP=" + k.p + "\nQ=" + k.q + "\nDP=" + k.dp + "\nDQ=" + k.dq + "\nInverseQ=" + k.inverseQ +
           "\nD=" + k.d + "\n";
}

} // namespace wcv::platform::signing
