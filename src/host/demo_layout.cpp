// The layout printing's step of the demo.
#include "host/demo_layout.hpp"

#include <fmt/format.h>

#include "fiscal/seal.hpp"
#include "platform/db/db.hpp"
#include "print/layout/print_doc.hpp"

namespace wcv::host {

void runLayoutDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                   const LayoutDemoStep& step) {
    db::Connection conn;
    conn.open(server, "", "", database);
    try {
        print::layout::GuardaControloLayouts(conn);
    } catch (const AutomationError& e) {
        step(true, "Layout print through FAT01", "not run: " + e.description());
        return;
    }
    conn.execute("Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Descricao, Morada, Local, CodPostal, "
                 "Contribuinte, Modulo, TipoMovClassifica, VersaoApp, ATCUD, TaxIva1, Valor1, ValIva1, Valor, IVA, "
                 "TotalDoc, NotaCertificacao, QRCode, Estado) Values ('FA', '900', '2024', '2024-03-05', 'MODELO', "
                 "'Cliente Modelo', 'Rua Direita 1', 'Lisboa', '1000-001', '999999990', 'CL', 'FT', '000400000400', "
                 "'DEMO0001-900', 23, 2000, 460, 2000, 460, 2460, 'Demo-Processado por programa certificado', "
                 "'A:599999993*B:999999990*C:PT*D:FT*E:N*F:20240305*G:FA 2024/900*H:DEMO0001-900', 'N')");
    for (int k = 1; k <= 40; ++k)
        conn.execute("Insert Into MovProduto (Tipo, Numero, Ano, Codigo, Descricao, QuantNormal, Preco, IvaTaxa, "
                     "ValorIliq, Identifica) Values ('FA', '900', '2024', ?, ?, 2, 25, 23, 50, ?)",
                     {fmt::format("ART{:03}", k), fmt::format("Artigo {}", k), fmt::format("L{}", k)});
    {
        std::string t = "FA", n = "900";
        fiscal::GeraSeloControloDocumento(true, conn, t, n, "2024", false);
    }
    print::layout::PrintDoc_2004 doc;
    doc.setConn(conn, conn);
    const std::string pdf = (folder / "FA_900_2024.pdf").string();
    std::string config = "FAT01",
                where = "MovProduto.Tipo = 'FA' And MovProduto.Numero = '900' And MovProduto.Ano = '2024' Order By "
                        "MovProduto.NumRegisto";
    std::string eur = "EUR", main = "MovProduto", blank, tipo = "FA", num = "900", ano = "2024", data = "2024-03-05",
                file = pdf, mail, prn;
    const bool ok = doc.Imprime(config, where, false, eur, main, blank, blank, blank, tipo, num, ano, data, file, mail,
                                false, false, false, prn, server, "", "", database);
    std::error_code ec;
    const bool made = std::filesystem::exists(pdf, ec) && std::filesystem::file_size(pdf, ec) > 0;
    step(ok && made, "Layout print of FA 2024/900 (40 lines) through FAT01",
         ok && made ? pdf + " written" : "no PDF: " + doc.LastError());
}

} // namespace wcv::host
