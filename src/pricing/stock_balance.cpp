#include "pricing/stock_balance.hpp"

#include <string>

#include "platform/db/db.hpp"
#include "stock/balances.hpp"

namespace wcv::pricing {

Currency saldoProdutoArmazem(db::Connection& conn, std::string_view Produto, std::string_view Armazem) {
    stock::FiltrosSaldo f;
    f.Produto = std::string(Produto);
    f.Armazem = std::string(Armazem);
    return stock::ObtemSaldoProduto(conn, f);
}

} // namespace wcv::pricing
