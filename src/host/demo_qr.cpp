// The fiscal QR code's step of the demo: the code of the latest finalized
// invoice, stored by the checks run before printing.
#include "host/demo_qr.hpp"

#include "fiscal/print_checks.hpp"
#include "platform/db/db.hpp"

namespace wcv::host {

std::optional<DemoDocKey> latestFinalizedInvoice(db::Connection& conn) {
    db::Recordset rs = conn.openRecordset(
        "Select Top 1 M.Tipo, M.Numero, M.Ano From MovCliente M With (NoLock) Inner Join TabTipoMov T With "
        "(NoLock) On T.Codigo = M.Tipo Where IsNull(M.Hash, '') <> '' And IsNull(T.Recibo, 0) <> 1 And "
        "T.TipoMovClassifica In ('FT', 'FS', 'FR') Order By M.NumRegisto Desc");
    if (rs.eof()) return std::nullopt;
    return DemoDocKey{rs.value("Tipo").toString(), rs.value("Numero").toString(), rs.value("Ano").toString()};
}

void runQrDemo(const std::string& server, const std::string& database, const DemoStep& step) {
    const std::string what = "QR code of the finalized invoice";
    try {
        db::Connection conn;
        conn.open(server, "", "", database);
        const auto key = latestFinalizedInvoice(conn);
        if (!key) {
            step(true, what, "no finalized invoice in the demo database yet: nothing to show");
            return;
        }
        const std::string &tipo = key->tipo, &numero = key->numero, &ano = key->ano;
        fiscal::ResultadoImpressao r = fiscal::VerificaImpressao(conn, tipo, numero, ano, "");
        if (!r.permitida) {
            step(false, what,
                 tipo + " " + numero + "/" + ano + " refused for printing by check " + std::to_string(r.verificacao) +
                     (r.mensagem.empty() ? "" : ": " + r.mensagem));
            return;
        }
        db::Recordset qr = conn.openRecordset(
            "Select QRCode From MovCliente With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            {tipo, numero, ano});
        std::string text = qr.eof() || qr.value("QRCode").isNull() ? std::string() : qr.value("QRCode").toString();
        bool ok = text.rfind("A:", 0) == 0 && text.find("*R:9173") != std::string::npos;
        step(ok, what, tipo + " " + numero + "/" + ano + ": " + (text.empty() ? "(none stored)" : text));
    } catch (const AutomationError& e) {
        step(false, what, "error " + std::to_string(e.number()) + ": " + e.description());
    }
}

} // namespace wcv::host
