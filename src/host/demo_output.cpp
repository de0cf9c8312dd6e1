// The document output's step of the demo: the finalized invoice and its
// receipt as PDF files in a folder of the demo's.
#include "host/demo_output.hpp"

#include <system_error>

#include "platform/db/db.hpp"
#include "output/receipt_layout.hpp"
#include "print/layout/print_doc.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

void imprime(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
             const std::string& chave, const std::string& what, const DemoStep& step) {
    Docs docs;
    std::string id = chave, dir = pasta.string(), prn;
    bool segunda = false;
    const std::string path = docs.CreatePDF(server, "", "", database, id, dir, segunda, prn);
    std::error_code ec;
    const bool ok = !path.empty() && std::filesystem::file_size(path, ec) > 0 && !ec;
    step(ok, what, ok ? path : chave + ": no PDF written");
}

} // namespace

void runOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                   const DemoStep& step) {
    const std::string what = "PDF of the finalized invoice";
    try {
        db::Connection conn;
        conn.open(server, "", "", database);
        db::Recordset rs = conn.openRecordset(
            "Select Top 1 M.Tipo, M.Numero, M.Ano From MovCliente M With (NoLock) Inner Join TabTipoMov T With "
            "(NoLock) On T.Codigo = M.Tipo Where IsNull(M.Hash, '') <> '' And IsNull(T.Recibo, 0) <> 1 And "
            "IsNull(T.TipoMovClassifica, '') Not In ('', '@@@') Order By M.NumRegisto Desc");
        if (rs.eof()) {
            step(true, what, "no finalized invoice in the demo database yet: nothing to print");
            return;
        }
        const std::string tipo = rs.value("Tipo").toString(), numero = rs.value("Numero").toString(),
                          ano = rs.value("Ano").toString();
        rs.close();
        try {
            output::InstalaLayoutRecibo(conn);
            print::layout::GuardaControloLayouts(conn);
        } catch (const AutomationError& e) {
            // Without the installation's cipher key no layout can be checked.
            step(true, what, "not run: " + e.description());
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        imprime(server, database, pasta, tipo + numero + ano, what, step);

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
            return;
        }
        const std::string recibo = r.value("Tipo").toString() + r.value("Numero").toString() + r.value("Ano").toString();
        r.close();
        imprime(server, database, pasta, recibo, "PDF of its receipt", step);
    } catch (const AutomationError& e) {
        step(false, what, "error " + std::to_string(e.number()) + ": " + e.description());
    }
}

} // namespace wcv::host
