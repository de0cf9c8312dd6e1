// The stock balance that the price rules consult (pricing::SaldoProdutoFn),
// read from the stock balances of the company database. The price rules sit
// below stock, so their callers hand this reader to them.
#pragma once

#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::stock {

// The balance of item Produto in warehouse Armazem (over all warehouses when
// Armazem is blank), read on conn. May raise when the balance cannot be read.
Currency saldoProdutoArmazem(db::Connection& conn, std::string_view Produto, std::string_view Armazem);

} // namespace wcv::stock
