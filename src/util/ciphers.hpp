// The protected forms of stored passwords and control values.
//
//  - General cipher (encryptNovo/decryptNovo): the block cipher of
//    util/blowfish.hpp under the installation key [keys] ChaveCifraGeral, hex
//    form. Control seals, layout checksums and the tax-authority passwords of
//    the company settings; shared with the desktop ERP.
//  - Keyless scrambler (scramble and its bit-text helpers): each character's
//    code in the ANSI code page is inverted and its two halves exchanged. The
//    certificate password of PDF signing is stored so.
//  - Password cipher (cifraTexto/decifraTexto): the installation's password
//    cipher (platform/signing/cssl.hpp) under [keys] ChaveCifraCSSL.
//
// The keys are secrets of the installation settings; they are never written
// to logs or messages. Every operation that needs a key fails (nullopt) when
// the key is not set or the settings file is readable by other users.
// A failure is always nullopt, never an empty or meaningless text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::util {

// Settings section and names of the keys.
inline constexpr std::string_view kKeysSection = "keys";
inline constexpr std::string_view kGeneralKeySetting = "ChaveCifraGeral";
inline constexpr std::string_view kPasswordKeySetting = "ChaveCifraCSSL";

// EDiv.Encrypt_Novo: the hex cipher text of `conteudo` (32 digits or more;
// two calls give different texts). nullopt when the key is not available.
std::optional<std::string> encryptNovo(std::string_view conteudo);
// Whether the key of encryptNovo is available.
bool generalKeyAvailable();
// EDiv.Decrypt_Novo: "" for a blank text (nothing deciphered); the plain text
// of a valid cipher text; nullopt for a wrong key, a damaged text or a missing
// key.
std::optional<std::string> decryptNovo(std::string_view conteudo);

// EDiv.Encrypt and EDiv.Decrypt (the same transformation, its own inverse).
// Keeps the number of characters; texts of any length.
std::string scramble(std::string_view frase);
// EDiv.DecToBin: eight binary digits, most significant first; 0 and negative
// numbers give "00000000"; a number above 255 keeps its first eight digits.
std::string decToBin(std::int16_t num);
// EDiv.InverteBin: every "1" becomes "0" and the reverse, then digits 5..8
// are put before digits 1..4.
std::string inverteBin(std::string_view bin);
// EDiv.BinToDec: each "1" counts 2^(position from the right); any other
// character counts 0. Raises overflow (6) beyond the 16-bit range.
std::int16_t binToDec(std::string_view binario);

// CifraTexto: the stored form of a password. Null is taken as an empty text.
// nullopt when the key is not available or the value cannot be made a text.
std::optional<std::string> cifraTexto(const Variant& valor);
// DecifraTexto: the plain password. Null and an empty text give "" (nothing
// stored): callers that check a login must refuse an empty stored password
// themselves. nullopt for a wrong key, a damaged text, a text written by the
// desktop ERP's own component, or a missing key.
std::optional<std::string> decifraTexto(const Variant& valor);

} // namespace wcv::util
