// Default, tabled and tier discounts of an item for a client or supplier,
// after the acting ERP user's discount policy.
#pragma once

#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::db {
class Connection;
}

namespace wcv::pricing {

// Sets the three cascaded line discounts of item Produto for client or
// supplier Cliente. Clients ("C", exact) by the user's policy Descontos:
//   "P" the item's DescontoVenda<k>, "C" the client's Desconto<k>, where k is
//       the user's setting Desconto1..3 of each line discount (only 1 to 3
//       name a column; blank or any other leaves 0);
//   "T" the tabled sets, "Z"/"z" the tier discounts; anything else 0.
// Suppliers ("F"): the item's purchase discounts when the user's DescFFpro is
// 1, else the supplier's; under policy "Z" the item's tabled set instead.
// Reports nothing: a step that fails leaves what was set before it.
void ObtemDescontosDefeito(std::string_view CliFor, std::string_view Cliente, std::string_view Produto,
                           std::string_view TipoMovimento, Currency Preco, Currency& Desconto1, Currency& Desconto2,
                           Currency& Desconto3, db::Connection& conn);

// The client's and the item's tabled sets (TabDescontosTabelados) when both
// name one and the user's policy is "T": the set with the smaller cascaded
// total on 100000 (the item's on equal totals). Leaves the discounts as they
// came in otherwise. Raises when a read fails.
void ObtemDescontosTabelados(db::Connection& conn, std::string_view Cliente, std::string_view Produto,
                             Currency& Desconto1, Currency& Desconto2, Currency& Desconto3);

// Tier discounts (TabPatamaresDescontos): for a client the band of its tier,
// the item's tabled code and the movement type that holds Preco (first by
// record number); for a supplier the item's tabled set. 0, 0, 0 when nothing
// applies. Raises when a read fails or a band's discount is Null (the
// discounts taken before stay).
void ObtemDescontosPatamares(db::Connection& conn, std::string_view CliFor, std::string_view Cliente,
                             std::string_view Produto, Currency Preco, std::string_view TipoMovimento,
                             Currency& Desconto1, Currency& Desconto2, Currency& Desconto3);

} // namespace wcv::pricing
