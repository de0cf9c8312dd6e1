// The stock balance that the price rules consult (a sale condition that holds
// only while the item's stock stays at or above a quantity). Stock sits above
// pricing: its reader of the company's balances is stock::saldoProdutoArmazem
// (stock/price_balance.hpp), which the callers of the price rules hand over.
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

} // namespace wcv::pricing
