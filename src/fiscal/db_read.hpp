// Small reading helpers of the fiscal routines over the SQL layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::fiscal::detail {

// The first column of the first row of a query; nullopt when there is no row.
// Errors are raised.
std::optional<Variant> firstValue(db::Connection& conn, std::string_view sql, const db::Params& params = {});

// A value as text: Null or Empty give "" (texts as stored, numbers and dates in
// their regional text).
std::string textOf(const Variant& v);

// A database flag or whole number: Null, Empty or a text without a number give 0.
double numberOf(const Variant& v);

// The header table of a movement-type module: "MovCliente" for "CL"/"FC",
// "MovFornece" for "FO"/"FF" (exact comparison), else "".
std::string_view headerTableOfModule(std::string_view modulo);

} // namespace wcv::fiscal::detail
