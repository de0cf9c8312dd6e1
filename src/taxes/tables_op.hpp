// The lookup lists of the class TablesOP (include/wcorvelin/taxes.hpp): the
// tables that Grupo_Fam_SubFam_ListAll may read.
#pragma once

#include <array>
#include <string_view>

#include "wcorvelin/taxes.hpp"

namespace wcv::taxes {

// The group, family and sub-family tables of clients and of items; a table
// name from the host must be one of these (in any letter case).
inline constexpr std::array<std::string_view, 6> kGroupFamilyTables = {
    "TabGrupoCli", "TabFamCli", "TabSubFamCli", "TabGrupoPro", "TabFamPro", "TabSubFamPro"};

} // namespace wcv::taxes
