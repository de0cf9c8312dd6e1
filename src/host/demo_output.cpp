// The document output's step of the demo: the finalized invoice and its
// receipt as PDF files in a folder of the demo's.
#include "host/demo_output.hpp"
#include "host/demo_layout.hpp"
#include "host/demo_qr.hpp"

#include <system_error>

#include "frame/record_helpers.hpp"
#include "platform/db/db.hpp"
#include "output/receipt_layout.hpp"
#include "print/layout/print_doc.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

std::string imprime(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                    const std::string& chave, const std::string& what, const DemoStep& step) {
    Docs docs;
    std::string id = chave, dir = pasta.string(), prn;
    bool segunda = false;
    const std::string path = docs.CreatePDF(server, "", "", database, id, dir, segunda, prn);
    std::error_code ec;
    const bool ok = !path.empty() && std::filesystem::file_size(path, ec) > 0 && !ec;
    step(ok, what, ok ? path : chave + ": no PDF written");
    return ok ? path : std::string();
}

} // namespace

void runOrderOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                        const DemoStep& step) {
    const std::string what = "Docs.OrderCreatePDF (the working document of the order)";
    try {
        db::Connection conn;
        conn.open(server, "", "", database);
        db::Recordset rs = conn.openRecordset(
            "Select Top 1 E.NumEnc From CliMovEnc E With (NoLock) Inner Join MovProcessos P With (NoLock) On "
            "P.Tipo = E.Tipo And P.OrigemNumero = E.NumEnc Order By P.NumRegisto Desc");
        if (rs.eof()) {
            step(true, what, "no order finalized into a working document yet: nothing to print");
            return;
        }
        std::string order = rs.value("NumEnc").toString();
        rs.close();
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        Docs docs;
        std::string dir = pasta.string(), prn;
        bool segunda = false;
        const std::string path = docs.OrderCreatePDF(server, "", "", database, order, dir, segunda, prn);
        const bool ok = !path.empty() && std::filesystem::file_size(path, ec) > 0 && !ec;
        step(ok, what, ok ? "order " + order + ": " + path : "order " + order + ": no PDF written");
    } catch (const AutomationError& e) {
        step(false, what, "error " + std::to_string(e.number()) + ": " + e.description());
    }
}

std::string runOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                          const DemoStep& step) {
    const std::string what = "PDF of the finalized invoice";
    try {
        db::Connection conn;
        conn.open(server, "", "", database);
        const auto key = latestFinalizedInvoice(conn);
        if (!key) {
            step(true, what, "no finalized invoice in the demo database yet: nothing to print");
            return {};
        }
        const std::string tipo = key->tipo, numero = key->numero, ano = key->ano;
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        const std::string fatura = imprime(server, database, pasta, tipo + numero + ano, what, step);
        // Read back as its reader reads it: the figures add up to the cent.
        if (!fatura.empty()) checkPrintedDocument(fatura, "The printed invoice read back", {}, step);

        // The receipt: the other side of an allocation of the invoice, of a
        // receipt type.
        db::Recordset r = conn.openRecordset(
            "Select Top 1 A.Tipo0 As Tipo, A.Num0 As Numero, A.Ano0 As Ano From Atribui A With (NoLock) Inner Join "
            "TabTipoMov T With (NoLock) On T.Codigo = A.Tipo0 Where T.Recibo = 1 And A.Tipo1 = ? And A.Num1 = ? And "
            "A.Ano1 = ? Union All Select A.Tipo1, A.Num1, A.Ano1 From Atribui A With (NoLock) Inner Join TabTipoMov "
            "T With (NoLock) On T.Codigo = A.Tipo1 Where T.Recibo = 1 And A.Tipo0 = ? And A.Num0 = ? And A.Ano0 = ?",
            {tipo, numero, ano, tipo, numero, ano});
        if (r.eof()) {
            step(true, "PDF of its receipt", "no receipt of " + tipo + " " + numero + "/" + ano + " yet: nothing to print");
            return fatura;
        }
        const std::string recibo = r.value("Tipo").toString() + r.value("Numero").toString() + r.value("Ano").toString();
        r.close();
        imprime(server, database, pasta, recibo, "PDF of its receipt", step);
        return fatura;
    } catch (const AutomationError& e) {
        step(false, what, "error " + std::to_string(e.number()) + ": " + e.description());
        return {};
    }
}

} // namespace wcv::host
