// Default price of an item for a client or supplier, the client's surcharge
// and the salesperson of a new line, after the acting ERP user's policies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::pricing {

// The default unit price of item Produto. For a client (CliFor "C", exact) by
// the acting user's price policy (UtilConfGeral.Precario):
//   "P" sale price list number PVP of the user,
//   "C" the client's list (PrecoStock; list 1 without a client),
//   "D" list 1 raised by the client's surcharge,
//   anything else no price (0);
// IndicePreco receives the list used (0 for none). For a supplier ("F") the
// item's last purchase price, IndicePreco untouched. A list number outside 1
// to 7 gives 0: only the item's seven sale-price columns are ever read. Never
// raises; a read that fails is passed over.
Currency ObtemPrecoDefeito(db::Connection& conn, std::string_view CliFor, std::string_view Cliente,
                           std::string_view Produto, std::int16_t& IndicePreco);

// Preco raised by the client's surcharge rate (TaxaAgravamento, when above 0)
// and rounded half away from zero to the company's price decimals. Raises when
// the rate cannot be read.
Currency AplicaAgravamentoCliente(db::Connection& conn, std::string_view Cliente, Currency Preco);

// The salesperson of a new line by the acting user's policy (VendDef): "P" the
// item's usual salesperson, "C" the client's, "U" the user's own; when that
// gives none (or the policy is another), the client's. Returned as stored.
std::string ObtemVendedor(db::Connection& conn, std::string_view Cliente, std::string_view Produto);

} // namespace wcv::pricing
