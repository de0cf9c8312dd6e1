// The texts of the control seal and of the header seal of older documents.
//
// Control seal: a sequence of fields "[value]§", the header part first and
// then one part per line row, each part closed by "#§§§§§#". Values are
// written as they are (nothing escaped).
//
// Header seal: values each followed by ";" (the last one too).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::fiscal {

inline constexpr std::string_view kSealPartEnd = "#§§§§§#";

// Value forms shared by both seals.
namespace seal {
// A 4-decimal amount, "." as decimal separator, no grouping, no trailing
// zeros ("12.5", "-3", "0"); Null or Empty gives "0".
std::string amount(const Variant& v);
std::string amount(Currency c);
// The whole 16-bit number a text begins with (nearest whole number); 0 when
// it begins with no number, is Null, or the number does not fit.
std::string whole(const Variant& v);
// A 4-decimal amount in plain regional text (regional decimal separator, no
// grouping, no trailing zeros); Null gives "0".
std::string regionalAmount(const Variant& v);
// A date-time as "yyyy-mm-ddTHH:mm:ss"; Null or Empty gives "".
std::string stamp(const Variant& v);
} // namespace seal

// Builds the plain text of a control seal.
class SealWriter {
public:
    SealWriter& field(std::string_view value);
    SealWriter& count(std::int64_t n);
    SealWriter& endPart();
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// Builds the text of a header seal.
class HeaderSealWriter {
public:
    HeaderSealWriter& value(std::string_view v);
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

} // namespace wcv::fiscal
