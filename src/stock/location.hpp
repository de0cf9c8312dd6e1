// The stock location of a new line, and the company's miscellaneous items.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/db/db.hpp"

namespace wcv::stock {

// The location of a new line of `Produto` in `Armazem`: the item's default
// location for movement types that enter stock ("E+", "TR"); else, by
// `PorSaldo` 0, the location of the latest line, by -1 the location holding
// the most positive stock (with `UsaUltima` -1 falling back to the latest
// line); "0" when nothing applies. A filled `Lote` narrows the lines to that
// lot. Reads only; failures count as "no row".
std::string ObtemLocalizacao(db::Connection& conn, const std::string& Produto, const std::string& Armazem,
                             const std::string& TipoMov, std::int16_t PorSaldo, std::int16_t UsaUltima,
                             const std::string& Lote);

// ObtemLocalizacao(conn, Produto, Armazem, TipoMov, -1, -1, "") for the
// items of a document at once, in one statement whatever their number when
// no item has lines in the warehouse: the locations of the items' lines in
// the warehouse (with their balances there when the warehouse is named),
// and with a movement type the items' default locations and the type's
// stock effect. Then, only as needed, one statement for the balances of the
// locations found in every warehouse (a blank warehouse: the balance
// procedure asks every warehouse then), and two for the latest line of each
// item that holds no positive stock. Answers by the codes as given; a code
// left out (a blank code, a read that failed) is for the per-line lookup.
std::map<std::string, std::string> LocalizacoesPorSaldo(db::Connection& conn, const std::vector<std::string>& Produtos,
                                                        const std::string& Armazem, const std::string& TipoMov);

// True when `Produto` is exactly one of the two miscellaneous-item codes of
// the call state.
bool EProdutoDiversos(const std::string& Produto);

} // namespace wcv::stock
