// The document types the benches' companies sign and pay with: invoices FA
// and receipts RC in communicated series of this year (the series' validation
// codes start with the bench's own mark), and payments by receipt of type RC.
#pragma once

#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::bench {

inline void signedInvoicesAndReceipts(db::Connection& c, const std::string& validationMark) {
    const std::string year = std::to_string(Date::now().year());
    c.execute("Update TabTipoMov Set ControloHash = 1, TipoMovClassifica = 'FT' Where Codigo = 'FA'");
    c.execute("Insert Into TabTipoMov (Codigo, Descricao, Modulo, UltNumero, Situacao, AfectaCli, AfectaCaixa, "
              "ControloHash, TipoMovClassifica, Recibo) Values ('RC', 'Recibo', 'CL', '00000000', '1', 'C+', 'E+', 1, "
              "'RG', 1)");
    for (const char* t : {"FA", "RC"})
        c.execute("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada) "
                  "Values (?, ?, ?, ?, 0, 0)",
                  {std::string(t), year, std::string(t) + year, validationMark + t});
    c.execute("Update CorvelinWebS Set Payment = 'RC', PaymentAct = 1");
}

} // namespace wcv::bench
