// Last entry price of an item in a warehouse and an item's price by kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::pricing {

// One value of the item's latest entry line ("E+", not annulled) in warehouse
// Armazem, dated on or before Data when Data is not blank (latest by date,
// then record): Armazem_UPCompra when SelUPCompra is -1, Armazem_UPCusto when
// SelUPCusto is -1, Armazem_PMCusto when SelPMCusto is -1, Preco when SelPreco
// is -1; with several flags the last of these wins. An empty value counts 0;
// 0 when there is no such line or no flag. Errors reach the caller.
Currency UltimoPrecoEntradaArmazem(db::Connection& conn, std::string_view Produto, std::string_view Armazem,
                                   std::string_view Data, std::int16_t SelUPCompra, std::int16_t SelUPCusto,
                                   std::int16_t SelPMCusto, std::int16_t SelPreco);

// A price of the item by kind Tipo (a column name, any letter case) from
// Origem "PRODUTOS" (the item's record) or "MOVPRODUTO" (its latest movement
// line, not annulled, whose value of that kind is above 0, dated on or before
// Data when given and meeting FiltroExtra, a condition written by the calling
// code with its values in extraParams). The last purchase price, last cost and
// average cost are translated between their names in the two tables; a sale
// price asked of the movements is read from the item's record and Origem
// becomes "PRODUTOS". Any other origin gives 0. A kind that names none of the
// table's price columns raises 5; other errors reach the caller too.
Currency ObtemPreco(db::Connection& conn, std::string_view Produto, std::string& Origem, std::string_view Tipo,
                    std::string_view Data, std::string_view FiltroExtra, const db::Params& extraParams = {});

} // namespace wcv::pricing
