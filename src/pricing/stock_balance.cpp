#include "pricing/stock_balance.hpp"

#include "platform/db/db.hpp"

namespace wcv::pricing {

Currency saldoProdutoArmazem(db::Connection&, std::string_view, std::string_view) {
    // Until the stock balances are available every balance is unreadable; the
    // callers treat that as no stock.
    raise(err::InvalidCall, "The stock balance cannot be read.");
}

} // namespace wcv::pricing
