// Weighted average cost of an item's stock entries.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::pricing {

// The average cost of item Produto from its movement lines (MovProduto), by
// the company's formula (ParamGeral.FormulaPrecoMedioCusto; 0 or blank is 1):
//   1 the entries since the last manual change of the cost (MovProdutoAlteraPMC);
//   2 a running average that follows the stock line by line;
//   3 the same running average, restarting whenever the stock runs out.
// The line about to be written (AfectaStk "E+" or "E-", Preco, Quantidade;
// ValorLinha is its value when Quantidade is 0, formula 3) is counted after
// the stored ones. The lines counted can be limited to Data ("yyyy-mm-dd",
// blank: none), to record NumRegisto (above 0; with PorDataRegisto -1 by date
// and record together), to warehouse Armazem and to FiltroExtra, a condition
// on MovProduto written by the calling code (never by the host), whose values
// travel in extraParams.
// Annulled lines (Estado "A") never count. When the stock the average would
// be spread over is not above 0 the previous cost stays: in formulas 2 and 3
// the running average before that step, in formula 1 the item's stored
// PrecoMedioCusto. The result is rounded half away from zero to the company's
// price decimals. A query that fails, or a formula number other than 0 to 3,
// raises AutomationError: the caller keeps the cost it has, never a partial
// average.
Currency CalculaPrecoMedioCusto(db::Connection& conn, std::string_view Produto, std::string_view AfectaStk,
                                Currency Preco, Currency Quantidade, std::string_view Data, std::int32_t NumRegisto,
                                Currency ValorLinha, std::string_view Armazem, std::string_view FiltroExtra,
                                std::int16_t PorDataRegisto, const db::Params& extraParams = {});

} // namespace wcv::pricing
