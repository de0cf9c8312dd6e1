// The block cipher of the stored cipher texts and its frame.
//
// The desktop ERP stores control seals, layout checksums, tax-authority
// passwords and posting control records enciphered with this cipher, and the
// library must read and write exactly the same texts. The block function is the
// published Blowfish function (64-bit blocks, 16 rounds), but the initial boxes
// are dealt out word by word (word k of the pi digits goes to box k mod 4) and
// the key bytes are packed into words differently, so a stock Blowfish
// implementation cannot read these texts.
//
// Frame (before enciphering), n data bytes:
//   0..3 random word, 4..7 random word (both LSB first, never checked),
//   8..11 n (LSB first), 12.. the data, then 0-7 zero bytes to a multiple of 8.
// The frame is enciphered in CBC mode with a zero IV; each block is two words
// read most significant byte first. The stored form is upper-case hex.
//
// Texts become bytes in the installation's ANSI code page (util/codepage.hpp),
// the key as well as the data.
//
// Unlike the desktop ERP's own routine, deciphering reports failure (wrong key,
// damaged or truncated text, bad hex) instead of handing back meaningless text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::util {

class CrypBlowfish {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A new instance: empty key, initial arrays.
    CrypBlowfish();

    // Sets the key (the `Key` property): runs the key schedule over the current
    // arrays, unless `key` equals the current key, which changes nothing. An
    // instance that had another key before ends with other arrays than a new
    // instance given only this key. The text is taken in the ANSI code page.
    void setKey(std::string_view key);
    const std::string& key() const { return key_; }

    // Enciphers `data` in place into the enciphered frame of its content. A
    // non-empty `key` is set first; an empty one keeps the current arrays.
    void encryptByte(Bytes& data, std::string_view key = {});
    // Deciphers a frame in place; true and `data` cut to the data bytes on
    // success. False when the length is not a positive multiple of 8, the
    // stored length does not fit the frame, or the padding is not zero (a wrong
    // key or a damaged text): `data` then holds the blocks deciphered so far
    // and must not be used.
    bool decryptByte(Bytes& data, std::string_view key = {});

    // The cipher text of `text`: the hex form when `outputInHex`, else one
    // character per cipher byte (through the code page).
    std::string encryptString(std::string_view text, std::string_view key, bool outputInHex);
    // The plain text of a cipher text (hex in either case when `isTextInHex`;
    // surrounding blanks are ignored). nullopt on any failure, an empty text
    // included.
    std::optional<std::string> decryptString(std::string_view text, std::string_view key, bool isTextInHex);

    // Whole files. False when InFile is missing, OutFile exists and `overwrite`
    // is false, deciphering fails (OutFile is then left alone) or any file step
    // fails.
    bool encryptFile(const std::string& inFile, const std::string& outFile, bool overwrite, std::string_view key);
    bool decryptFile(const std::string& inFile, const std::string& outFile, bool overwrite, std::string_view key);

    // Progress in percent of encryptByte/decryptByte; a complete run ends with 100.
    void onProgress(std::function<void(int)> handler) { progress_ = std::move(handler); }

    // The block function and its inverse over the current arrays.
    void encipherBlock(std::uint32_t& l, std::uint32_t& r) const;
    void decipherBlock(std::uint32_t& l, std::uint32_t& r) const;

    const std::uint32_t* pArray() const { return p_; }
    const std::uint32_t* box(int b) const { return s_[b]; }

    // Hex form: two upper-case digits per byte. fromHex accepts either case,
    // ignores surrounding blanks and refuses anything else.
    static std::string toHex(const Bytes& bytes);
    static std::optional<Bytes> fromHex(std::string_view text);

private:
    std::uint32_t roundF(std::uint32_t x) const;
    void reportProgress(std::size_t offset, std::size_t total, double& threshold, int& last);

    std::string key_;
    std::uint32_t p_[18];
    std::uint32_t s_[4][256];
    std::function<void(int)> progress_;
};

} // namespace wcv::util
