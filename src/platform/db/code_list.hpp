// Reads made once for several codes (the items of a document's lines): the
// list of codes for an "In (...)" condition, and the comparison that gives
// each code back the rows "Codigo = code" would have found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"

namespace wcv::db {

// Whether two texts are equal as the company database compares its text
// columns (without regard to case, accent-sensitive, trailing blanks
// ignored).
bool sameText(std::string_view a, std::string_view b) noexcept;

// The codes of a list once each, in their order, blank ones left out; the
// marks "?, ?, ..." of an In condition on them, and the codes as its values.
struct CodeList {
    std::vector<std::string> codes;
    std::string marks;
    Params params;
    bool empty() const noexcept { return codes.empty(); }
};
CodeList codeList(const std::vector<std::string>& codes);

} // namespace wcv::db
