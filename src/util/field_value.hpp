// The one-value query of the utility object: the value of one column in the
// first row of a query, with three outcomes that callers tell apart:
//   - a value of the column's own type;
//   - Empty: the query ran and yielded no row (compares equal to 0 and to "");
//   - Null: the column held NULL, or anything failed (the statement, the
//     column name, the connection). Null fails every conversion.
// It never raises. Values from the host travel in `params`, bound in order to
// the "?" markers of the query; they never enter the statement text.
#pragma once

#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::util {

Variant GetFieldValue(db::Connection& ConnTEMP, std::string_view strSQl, std::string_view strField,
                      const db::Params& params = {});

} // namespace wcv::util
