// Typed per-user settings of the ERP (table UtilConfig_Div: user, form or
// area, key, type name and value as text).
#pragma once

#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::frame {

// The setting converted by its type name ("Currency", "Integer", "Long",
// "Single", "Double", "Boolean", compared exactly; anything else is text), or
// `Default` when the setting is missing or blank and a default is given
// (Empty means none). Errors reach the caller: a failing statement, or a value
// that does not convert to its type (a NULL gives Null under Integer and Long).
Variant LeConfigUtilizador(db::Connection& connection, std::string_view Utilizador, std::string_view NomeForm,
                           std::string_view Chave, const Variant& Default = {});

} // namespace wcv::frame
