// Document signing key and RSA signatures.
//
// The installation holds one RSA private key as eight Base64 texts (big-endian
// unsigned integers) in the [signing] section of the settings file: Modulus,
// Exponent, P, Q, DP, DQ, InverseQ and D. They are secrets: read only from a
// settings file that no other user can read, never logged.
//
// A signature is RSA over SHA-1 with PKCS#1 v1.5 padding of the text's bytes as
// given (no terminator), returned as Base64: deterministic, so the same text and
// key always give the same signature (verify() tells it with the public key).
// A 1024-bit key gives 128 bytes, 172 Base64 characters.
#pragma once

#include <string>
#include <string_view>

namespace wcv::platform::signing {

// The eight key texts, in the order the signing call takes them.
struct KeyTexts {
    std::string modulus, exponent, p, q, dp, dq, inverseQ, d;
    bool empty() const;
};

// Settings section and key names of the key texts.
inline constexpr std::string_view kSettingsSection = "signing";

// Reads the key texts from the installation settings (empty texts when not
// set). Raises an automation error when the settings file may be read by
// other users, so its secrets are refused.
KeyTexts loadKey();

// Signs `message` with `key`. Raises an automation error (number 5, with the
// reason) when the key is missing or not a usable RSA key, or signing fails;
// it never returns a blank signature.
std::string sign(std::string_view message, const KeyTexts& key);

// loadKey() then sign().
std::string signWithInstallationKey(std::string_view message);

// True when `signature` is the signature sign() gives `message` with `key`:
// the same Base64 text, told by the public key's verification (a fraction of
// the cost of signing again). Raises as sign() does when the key is missing
// or not usable.
bool verify(std::string_view message, std::string_view signature, const KeyTexts& key);

// loadKey() then verify().
bool verifyWithInstallationKey(std::string_view message, std::string_view signature);

// True when a signature text is blank (empty or spaces only): "no signature".
bool isBlank(std::string_view signature);

// A new 1024-bit RSA key as its eight texts, for throwaway keys (the demo's,
// the benchmarks'). Raises an automation error when none can be made.
KeyTexts newKey();

// The [signing] section of a settings file that holds `key`.
std::string settingsSection(const KeyTexts& key);

} // namespace wcv::platform::signing
