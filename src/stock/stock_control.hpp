// Whether the stock of an item is controlled in a warehouse, that is, whether
// an outgoing line of that item must be covered by the balance on hand.
#pragma once

#include <string>

#include "platform/db/db.hpp"

namespace wcv::stock {

// Reads the item, the warehouse's IgnoraCtrlExistencia and the company's
// quantity-control settings on `conn`. A failing read reaches the caller.
bool ControlaExistencia(db::Connection& conn, const std::string& Produto, const std::string& Armazem);

} // namespace wcv::stock
