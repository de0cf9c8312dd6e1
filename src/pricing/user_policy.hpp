// The acting ERP user's price, discount and salesperson settings
// (UtilConfGeral), read the way the price rules count them.
#pragma once

#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::pricing::detail {

// Column Coluna of the acting user's settings row as text ("" for no row,
// Null or a read that fails). Coluna is one of the code's own column names.
std::string definicaoUtilizador(db::Connection& conn, std::string_view Coluna);

// Column Coluna of the row of Tabela whose Codigo is Codigo: the value, Empty
// when there is no row. Names are the code's own. Raises when the read fails.
Variant colunaDe(db::Connection& conn, std::string_view Tabela, std::string_view Coluna, std::string_view Codigo);

// The sale price list column of list n ("PrecoVenda1" to "PrecoVenda7"), or
// nullptr for any other number.
const char* colunaPrecoVenda(long n) noexcept;

} // namespace wcv::pricing::detail
