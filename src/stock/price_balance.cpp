#include "stock/price_balance.hpp"

#include <string>

#include "platform/db/db.hpp"
#include "stock/balances.hpp"

namespace wcv::stock {

Currency saldoProdutoArmazem(db::Connection& conn, std::string_view Produto, std::string_view Armazem) {
    FiltrosSaldo f;
    f.Produto = std::string(Produto);
    f.Armazem = std::string(Armazem);
    return ObtemSaldoProduto(conn, f);
}

} // namespace wcv::stock
