// The document types the benches' companies sign and pay with: invoices FA
// and receipts RC in communicated series of this year (the series' validation
// codes start with the bench's own mark), and payments by receipt of type RC.
#pragma once

#include <sqlite3.h>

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

// A complete copy of the company database file `from` in `to`, by SQLite's
// backup interface (every commit, those still in the source's WAL
// included), left in WAL mode; the error's text when it fails.
inline std::string copyDatabase(const std::string& from, const std::string& to) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::string error;
    if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        error = "cannot open " + from;
    else if (sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        error = "cannot create " + to;
    else if (sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main"); !b)
        error = "cannot copy " + from + ": " + sqlite3_errmsg(dst);
    else {
        sqlite3_busy_timeout(src, 90000);
        const int rc = sqlite3_backup_step(b, -1);
        if (sqlite3_backup_finish(b) != SQLITE_OK || rc != SQLITE_DONE)
            error = "cannot copy " + from + ": " + sqlite3_errmsg(dst);
        else if (sqlite3_exec(dst, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
            error = "cannot set the journal mode of " + to;
    }
    sqlite3_close_v2(dst);
    sqlite3_close_v2(src);
    return error;
}

} // namespace wcv::bench
