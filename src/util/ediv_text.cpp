// Text helpers of the utility object: splitting, key-value lists, file names,
// sorting and command-line arguments.
#include <algorithm>

#include "util/ediv.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv {

// Splits texts, looks up keys in lists, replaces characters in names, sorts arrays and cuts up a
// command line. The members hold no state between calls: results go into the caller's containers
// or come back as new text. The two splitters differ on purpose-relevant points: this one trims
// the separator and the parts and keeps empty parts, while FastStripString trims neither and
// merges empty parts away. Both sort members share one bubble routine and differ in the comparison
// they hand it.
bool EDiv::StripString(const std::string& SString, const std::string& sChar, std::vector<std::string>& ARR) {
    // Trimming means that a separator made of spaces becomes empty, so the whole text is then
    // returned as one part.
    const std::string sep = text::trim(sChar);
    ARR.clear();
    // An empty separator splits nothing: the whole text is the one part.
    if (sep.empty() || SString.find(sep) == std::string::npos) {
        ARR.push_back(text::trim(SString));
        return true;
    }
    std::size_t start = 0, pos = 0;
    while (pos < SString.size()) {
        if (SString.compare(pos, sep.size(), sep) == 0) {
            ARR.push_back(text::trim(std::string_view(SString).substr(start, pos - start)));
            pos += sep.size();
            start = pos;
        } else {
            ++pos;
        }
    }
    // The rest after the last separator is added even when empty: "a; b;" split at ";" gives "a",
    // "b" and "".
    ARR.push_back(text::trim(std::string_view(SString).substr(std::min(start, SString.size()))));
    return true;
}

bool EDiv::FastStripString(const std::string& StringToStrip, const std::string& Character,
                           std::vector<std::string>& aReturn) {
    // The output starts as one empty element and stays so for blank input, which returns false;
    // callers can read element 0 either way.
    aReturn.assign(1, std::string());
    if (text::trim(StringToStrip).empty()) return false;
    std::size_t pos = 0;
    while (pos < StringToStrip.size()) {
        std::size_t f = Character.empty() ? std::string::npos : StringToStrip.find(Character, pos);
        // A new element is opened only once the last one holds text, so an empty part is
        // overwritten by the next: "a,,b" gives "a" and "b".
        if (!aReturn.back().empty()) aReturn.emplace_back();
        if (f == std::string::npos) {
            aReturn.back() = StringToStrip.substr(pos);
            break;
        }
        aReturn.back() = StringToStrip.substr(pos, f - pos);
        pos = f + Character.size();
    }
    return true;
}

// Walks "key:value;" pairs and returns the first match, ignoring case. Each pair is cut at its
// first colon, so "T:10:30;" gives "10:30" for "t". No match gives empty text.
std::string EDiv::eselChave(const std::string& Chave, const std::string& Lista, bool /*ResumeNxt*/) {
    if (Lista.empty()) return {};
    std::size_t start = 0;
    for (;;) {
        std::size_t end = Lista.find(';', start);
        if (end == std::string::npos) break; // text after the last ";" is ignored
        std::string pair = Lista.substr(start, end - start);
        std::size_t colon = pair.find(':');
        // A pair without a colon gets an empty key and is all value, so an empty Chave finds it.
        std::string key = colon == std::string::npos ? std::string() : pair.substr(0, colon);
        std::string value = colon == std::string::npos ? pair : pair.substr(colon + 1);
        if (text::upper(key) == text::upper(Chave)) return value;
        start = end + 1;
    }
    return {};
}

std::string EDiv::CheckFileName(const std::string& FileName) {
    std::string out = FileName;
    // Characters are replaced one for one, so the length stays the same and spaces at the ends are
    // not trimmed.
    for (char& c : out) {
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': c = ' '; break;
        default: break;
        }
    }
    return out;
}

Variant EDiv::IsNulo(const Variant& Value1, const Variant& Value2) { return Value1.isNull() ? Value2 : Value1; }

std::string EDiv::StripVBCRLFString(const std::string& xString) {
    std::string out = xString;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return text::trim(out);
}

namespace {

// Order of two values by their kind: numbers numerically, texts by code point,
// a number before a text it cannot be read as.
int compareValues(const Variant& a, const Variant& b) {
    auto num = [](const Variant& v) -> std::optional<double> {
        if (v.isNumeric() || v.type() == VarType::Date) return v.toDouble();
        if (v.isEmpty()) return 0.0;
        if (v.isString()) return conv::parseNumber(*v.get<std::string>());
        return std::nullopt;
    };
    // Two texts are compared as texts even if both look numeric, so "10" comes before "9", while
    // the number 10 comes after the text "9".
    if (a.isString() && b.isString()) {
        const std::string &x = *a.get<std::string>(), &y = *b.get<std::string>();
        std::u32string cx = text::toChars(x), cy = text::toChars(y);
        return cx < cy ? -1 : cx > cy ? 1 : 0;
    }
    auto x = num(a), y = num(b);
    if (x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
    if (x) return -1;
    if (y) return 1;
    raise(err::TypeMismatch);
}

template <class T, class Cmp> void bubble(std::vector<T>& a, std::int32_t ordType, Cmp cmp) {
    if (a.size() < 2) return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < a.size(); ++i) {
            int c = cmp(a[i], a[i + 1]);
            // Equal neighbours must not be swapped, or the loop would never see a pass without
            // swaps. An ordType of 1 sorts ascending, any other value descending.
            if ((ordType == 1 && c > 0) || (ordType != 1 && c < 0)) {
                std::swap(a[i], a[i + 1]);
                swapped = true;
            }
        }
    }
}

} // namespace

void EDiv::SortArray(VariantArray& aArray, std::int32_t ordType) { bubble(aArray, ordType, compareValues); }

void EDiv::SortStringArray(std::vector<std::string>& aArray, std::int32_t ordType) {
    bubble(aArray, ordType, [](const std::string& x, const std::string& y) {
        std::u32string cx = text::toChars(x), cy = text::toChars(y);
        return cx < cy ? -1 : cx > cy ? 1 : 0;
    });
}

// Arguments start at index 1 and slot 0 stays empty. For "a b", Argv holds "", "a", "b" and Argc
// is 2.
void EDiv::GetArg(const std::string& MCommand, std::vector<std::string>& Argv, std::int16_t& Argc) {
    std::u32string c = text::toChars(MCommand);
    std::size_t spaces = static_cast<std::size_t>(std::count(c.begin(), c.end(), U' '));
    if (spaces == 0) {
        Argv.assign(2, std::string());
        Argv[1] = MCommand;
        Argc = 1;
        return;
    }
    // Slots are sized from the number of spaces before parsing, so k cannot run past the end.
    // Adjacent spaces yield fewer arguments than slots, and the surplus stays empty though Argc
    // counts it.
    Argv.assign(spaces + 2, std::string());
    Argc = static_cast<std::int16_t>(std::min<std::size_t>(spaces + 1, 32767));
    std::size_t k = 1, start = 0, i = 0;
    while (i < c.size()) {
        if (c[i] == U' ') {
            Argv[k++] = text::trim(text::fromChars(std::u32string_view(c).substr(start, i - start)));
            start = i + 1;
            i += 2; // the character right after a space never separates
        } else {
            ++i;
        }
    }
    if (start < c.size()) Argv[k] = text::fromChars(std::u32string_view(c).substr(start));
}

} // namespace wcv
