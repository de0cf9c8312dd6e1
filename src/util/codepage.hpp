// Texts <-> bytes in the installation's single-byte ANSI code page.
//
// Texts inside the library are UTF-8. The desktop ERP turns texts into bytes
// (and back) in the Windows ANSI code page of the installation, one byte per
// character; the ciphers, the scrambler and the transfer of long text fields to
// files must do the same to stay compatible with what it stores.
//
// The code page is the setting [regional] AnsiCodePage (a number such as 1252,
// 1250, 28591); Windows-1252 when the setting is missing. Windows-1252 is built
// in; other single-byte code pages come from iconv.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::text {

class AnsiCodePage {
public:
    // The code page named by the installation settings (re-read on each call;
    // the tables of each code page are built once). An unusable setting falls
    // back to Windows-1252.
    static std::shared_ptr<const AnsiCodePage> current();
    // A given code page; nullptr when it is not a single-byte code page known here.
    static std::shared_ptr<const AnsiCodePage> get(int codePage);

    int number() const { return number_; }

    // UTF-8 text -> one byte per character. A character the code page lacks
    // becomes '?', as the platform's conversion does; invalid UTF-8 bytes
    // become '?' as well.
    std::string toBytes(std::string_view utf8) const;
    std::vector<std::uint8_t> toByteVector(std::string_view utf8) const;
    // Bytes -> UTF-8 text. Every byte maps to one character (a byte the code
    // page leaves undefined maps to the control character of the same value),
    // so fromBytes(toBytes(x)) = x for texts within the code page and
    // toBytes(fromBytes(b)) = b for any bytes.
    std::string fromBytes(std::string_view bytes) const;
    std::string fromBytes(const std::uint8_t* data, std::size_t size) const;

    // The characters of a UTF-8 text that the code page lacks, each once, in
    // the order met; empty when the code page holds the whole text. Bytes
    // that are not valid UTF-8 count as U+FFFD, which no single-byte code
    // page holds.
    std::u32string unheld(std::string_view utf8) const;

    char32_t toUnicode(std::uint8_t b) const { return table_[b]; }
    // The byte of a character, or -1 when the code page has none.
    int toByte(char32_t c) const;

    AnsiCodePage(int number, const char32_t (&table)[256]);

private:
    int number_;
    char32_t table_[256];
    bool asciiSame_ = true; // bytes 0..127 are ASCII
    std::vector<std::pair<char32_t, std::uint8_t>> reverse_; // sorted by character
};

// Shorthands over AnsiCodePage::current().
std::string toAnsi(std::string_view utf8);
std::string fromAnsi(std::string_view bytes);

// Appends the UTF-8 encoding of one character.
void appendUtf8(std::string& out, char32_t c);

} // namespace wcv::text
