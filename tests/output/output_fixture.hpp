// Test support of the document output: a company database with the demo
// invoice layout FAT01 and the receipt layout REC01 (checksums stored),
// finalized documents written straight into MovCliente/MovProduto (the
// finalize and pay calls are not used), and the public calls of Docs.
#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "../print/layout_fixture.hpp"
#include "../print/print_fixture.hpp"
#include "fiscal/seal.hpp"
#include "output/receipt_layout.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::output::testing {

// Prepares a database from which documents can be printed and gives the tests short calls to fill
// it, print from it and read the result. SetUp completes the schema, adds the receipt type and its
// layout, and stores the layout checksums last. A test then writes invoices with fatura and, after
// them, receipts with recibo, which lowers the balance of the invoices it pays; both end by
// sealing their rows. createPdf prints over the same database, and pdfText and scalar read back
// the page and the stored values.
class OutputDb : public print::layout::testing::LayoutDb {
protected:
    void SetUp() override {
        LayoutDb::SetUp();
        // The receipt lines of the desktop ERP, and the columns that later
        // schema files add to shared tables, when this database lacks them.
        exec("Drop Table If Exists LinRec");
        // The table was dropped just before, so it has exactly these columns whatever the schema
        // files made.
        exec("Create Table LinRec (NumRegsito INTEGER PRIMARY KEY AUTOINCREMENT, tiporec nvarchar(10), numrec "
             "nvarchar(10), anorec nvarchar(4), clifor nvarchar(1), terceiro nvarchar(10), tipo nvarchar(10), Num "
             "nvarchar(10), Ano nvarchar(4), data datetime, datafor datetime, numerofor nvarchar(30), afecta "
             "nvarchar(2), valor money, DescontoPP money, Processado nvarchar(1), datarec datetime, obsgerais text, "
             "armazem nvarchar(10), Utilizador nvarchar(2), deferencia nvarchar(50), MORADA nvarchar(100), local "
             "nvarchar(50), nometerceiro nvarchar(100), codpostal nvarchar(50), Contribuinte nvarchar(20), Pais "
             "nvarchar(3))");
        coluna("Atribui", "Data0", "nvarchar(10)");
        coluna("Atribui", "Data1", "nvarchar(10)");
        coluna("MovFornece", "SaldoDoc", "money");
        coluna("MovFornece", "NumeroFor", "nvarchar(30)");
        coluna("MovFornece", "DataFor", "datetime");
        exec("Update TabTipoMov Set TipoMovClassifica = 'FT' Where Codigo = 'FA'");
        // The type row must exist before the next Update, which would otherwise match nothing and
        // leave the description unset.
        tipoMov("RE", "CL", 0, "RG", 1);
        exec("Update TabTipoMov Set Descricao = 'Recibo' Where Codigo = 'RE'");
        // The series' validation codes of the tax authority (ATCUD, QR code).
        exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, CodigoValidaAT) Values ('FA', '2024', 'ABCD1234'), ('RE', "
             "'2024', 'RECB5678')");
        InstalaLayoutRecibo(conn);
        // Comes after every layout change, because a layout altered after its checksum was stored
        // is refused at printing.
        ASSERT_EQ(print::layout::GuardaControloLayouts(conn), 3); // FAT01, FAT02 and REC01
    }
    // Adds a column only when the table lacks it, so it can be repeated on any schema. The table
    // itself must exist: an unknown one lists no columns and the Alter Table then fails. Names are
    // joined into the statement because identifiers cannot be bound as parameters.
    void coluna(const std::string& tabela, const std::string& nome, const std::string& tipo) {
        db::Recordset rs = conn.openRecordset("Select Count(*) As N From pragma_table_info(?) Where name = ?",
                                              {tabela, nome});
        const bool existe = rs.value("N").toInt32() > 0;
        // Closed before the Alter Table, so that no read is still open when the schema changes.
        rs.close();
        if (!existe) exec("Alter Table " + tabela + " Add Column " + nome + " " + tipo);
    }

    // A finalized invoice FA <numero>/2024 of `linhas` lines of 50.00 with the
    // DocID `docId` on its lines.
    void fatura(const std::string& numero, int linhas, const std::string& docId = {}, const std::string& cliente =
                                                                                           "Cliente O'Brien, Lda") {
        // All amounts are multiples of `linhas`: 3 lines give 150.00 net, 34.50 VAT at 23% and
        // 184.50 in total. SaldoDoc starts equal to TotalDoc, as nothing is paid yet.
        exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Descricao, Morada, Local, CodPostal, "
             "Contribuinte, Modulo, TipoMovClassifica, VersaoApp, ATCUD, TabIva1, TaxIva1, Valor1, ValIva1, Valor, "
             "IVA, TotalDoc, SaldoDoc, NotaCertificacao, QRCode, Estado, Afecta) Values ('FA', ?, '2024', "
             "'2024-03-05', 'C1', ?, 'Rua Direita 1', 'Lisboa', '1000-001', '999999990', 'CL', 'FT', "
             "'000400000400', ?, 'NOR', 23, ?, ?, ?, ?, ?, ?, 'Ab1C-Processado por programa certificado n.\xC2\xBA 9999/AT', "
             "?, 'N', 'C-')",
             {numero, cliente, "ABCD1234-" + numero, Currency::fromInt(50 * linhas),
              Currency::fromDouble(11.5 * linhas), Currency::fromInt(50 * linhas), Currency::fromDouble(11.5 * linhas),
              Currency::fromDouble(61.5 * linhas), Currency::fromDouble(61.5 * linhas),
              "A:599999993*B:999999990*C:PT*D:FT*E:N*F:20240305*G:FA 2024/" + numero + "*H:ABCD1234-" + numero});
        // Quantity 2 at 25 gives the 50 of each line, which keeps the lines adding up to the
        // header. Without a `docId` the column is Null, not an empty text.
        for (int k = 1; k <= linhas; ++k)
            exec("Insert Into MovProduto (Tipo, Numero, Ano, Data, Codigo, Descricao, QuantNormal, Preco, IvaTaxa, "
                 "ValorIliq, Identifica, CliFor, Terceiro, DocID) Values ('FA', ?, '2024', '2024-03-05', ?, ?, 2, 25, "
                 "23, 50, ?, 'C', 'C1', ?)",
                 {numero, fmt::format("ART{:03}", k), fmt::format("Artigo {}", k), fmt::format("L{}", k),
                  docId.empty() ? Variant(Null) : Variant(docId)});
        // Sealed last, once header and lines are both in place.
        sela("FA", numero);
    }
    // Finished as the ERP finishes a document: the control seal over its rows.
    void sela(const std::string& tipo, const std::string& numero) {
        std::string t = tipo, n = numero;
        fiscal::GeraSeloControloDocumento(true, conn, t, n, "2024", false);
    }
    // A receipt RE <numero>/2024 of the client, allocated to the invoices.
    void recibo(const std::string& numero, const std::vector<std::pair<std::string, double>>& pagas) {
        // The sum of the allocations becomes the receipt's value and totals: 123.00 and 20.00 give
        // 143.00.
        double total = 0;
        for (const auto& [fa, valor] : pagas) total += valor;
        // QRCode and Atribuicoes are left out on purpose of the row: the first print is what
        // stores them.
        exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Descricao, Contribuinte, Modulo, "
             "TipoMovClassifica, VersaoApp, ATCUD, Valor, IVA, TotalDoc, DataPrint, TotalDocPrint, NotaCertificacao, Estado, "
             "Afecta) "
             "Values ('RE', ?, '2024', '2024-03-20', 'C1', 'Cliente O''Brien, Lda', '999999990', 'CL', 'RG', '000400000400', ?, ?, 0, "
             "?, '2024-03-20', ?, 'Xy9Z-Processado por programa certificado n.\xC2\xBA 9999/AT', 'N', 'C-')",
             {numero, "RECB5678-" + numero, Currency::fromDouble(total), Currency::fromDouble(total),
              Currency::fromDouble(total)});
        for (const auto& [fa, valor] : pagas) {
            // The columns ending in 0 hold the receipt and those ending in 1 the invoice it pays.
            exec("Insert Into Atribui (CliFor, Terceiro, Tipo0, Num0, Ano0, Data0, Tipo1, Num1, Ano1, Data1, AValor) "
                 "Values ('C', 'C1', 'RE', ?, '2024', '2024-03-20', 'FA', ?, '2024', '2024-03-05', ?)",
                 {numero, fa, Currency::fromDouble(valor)});
            // The invoice must already be there, or this changes nothing. Paying 20.00 of 61.50
            // leaves a balance of 41.50.
            exec("Update MovCliente Set SaldoDoc = SaldoDoc - ? Where Tipo = 'FA' And Numero = ? And Ano = '2024'",
                 {Currency::fromDouble(valor), fa});
        }
        sela("RE", numero);
    }
    // First column of the first row as text. No row, a Null and a stored empty text all give the
    // same empty answer.
    std::string scalar(const std::string& sql, const db::Params& p = {}) {
        db::Recordset rs = conn.openRecordset(sql, p);
        if (rs.eof() || rs.field(0).isNull()) return {};
        return rs.field(0).value().toString();
    }

    std::string createPdf(const std::string& id, const std::string& dir, bool segunda = false) {
        // Local copies, so whatever the call does to its arguments stays out of the caller's
        // strings.
        std::string i = id, d = dir, prn = "qualquer";
        bool s = segunda;
        return docs.CreatePDF(server(), "sa", "secret", kDatabase, i, d, s, prn);
    }
    static std::string pdfText(const std::string& pdf) {
        // The final "-" sends the text to standard output, where run collects it; -layout keeps
        // the page's arrangement, and the path is quoted because it becomes part of a command.
        return print::testing::run("pdftotext -layout " + print::testing::quoted(pdf) + " -");
    }

    // Shared by the calls of one test; a test printing from a second thread makes its own Docs
    // there.
    Docs docs;
};

} // namespace wcv::output::testing
