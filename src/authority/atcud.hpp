// ATCUD of a document: the validation code of its series and its number.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::authority {

// "code-Numero" from the TabTipoMovSeriesAT row of the type and the year of
// `data` (its first four characters); "" when the series has no code. Never
// raises: every failure gives "". A movement type (`tipoDeMovimento`) has its
// series read as the series check reads it (the call's memo answers it then);
// a working document's type, which the movement types do not hold, reads the
// series alone.
std::string ObtemATCUD(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view data,
                       bool tipoDeMovimento = true);

} // namespace wcv::authority
