// The stock balance that the price rules consult (a sale condition that holds
// only while the item's stock stays at or above a quantity).
#pragma once

#include <functional>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::pricing {

// The balance of item Produto in warehouse Armazem (over all warehouses when
// Armazem is blank). May raise when the balance cannot be read.
using SaldoProdutoFn = std::function<Currency(db::Connection& conn, std::string_view Produto, std::string_view Armazem)>;

// The balance from the stock balances of the company database, read on conn.
Currency saldoProdutoArmazem(db::Connection& conn, std::string_view Produto, std::string_view Armazem);

} // namespace wcv::pricing
