// Character-level text work for the utility routines. Texts are UTF-8; the
// routines that count, cut or compare characters work on code points so that a
// letter such as "ç" counts as one character and is never split.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace wcv::text {

std::u32string toChars(std::string_view utf8);
std::string fromChars(std::u32string_view chars);
std::string fromChar(char32_t c);
// Number of characters.
std::size_t length(std::string_view utf8);
// Characters from 1-based position `start`, at most `count` (npos: to the end);
// empty when start lies beyond the end.
std::string mid(std::string_view utf8, std::size_t start, std::size_t count = std::u32string::npos);
std::string left(std::string_view utf8, std::size_t count);
std::string right(std::string_view utf8, std::size_t count);
// Leading and trailing spaces removed (only U+0020, as the platform's trim).
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
// True for the empty text and a text of spaces (U+0020) alone.
bool isBlank(std::string_view s) noexcept;
// Upper case of ASCII and Latin-1 letters.
char32_t upper(char32_t c);
std::u32string upper(std::u32string_view s);
std::string upper(std::string_view utf8);
std::string lower(std::string_view utf8);
// Parts of `s` between every occurrence of `sep`, empty parts kept (the whole
// text as one part when `sep` is empty).
std::vector<std::string> splitAll(const std::string& s, const std::string& sep);
// Every occurrence of `what` replaced by `with` (exact, left to right, no overlap).
std::string replaceAll(std::string_view s, std::string_view what, std::string_view with);

// Number of a part: the leading-number reading rounded to a whole number
// (halves to even); nullopt beyond the 16-bit range.
std::optional<std::int16_t> partNumber(std::string_view s);

} // namespace wcv::text
