// The print preparation: the attribution text of a client document and the
// receipt work tables, on fixture rows.
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "output/document_print.hpp"
#include "output_fixture.hpp"

namespace wcv::output::testing {
namespace {

// Tests read the text back from MovCliente rather than from a return value, because
// ActualizaAtribuicoesDocumento leaves its result in the Atribuicoes column. The year is fixed at
// 2024, so each test keeps its documents in that year.
class Attribution : public OutputDb {
protected:
    std::string atribuicoes(const std::string& tipo, const std::string& numero) {
        return scalar("Select Atribuicoes From MovCliente Where Tipo = ? And Numero = ? And Ano = '2024'",
                      {tipo, numero});
    }
};

// One allocation is read from both ends: the receipt's text names its invoices, and the invoice's
// text names the receipt. The last step adds a second receipt to an invoice whose text is already
// filled and expects the old text to stay.
TEST_F(Attribution, BothDirectionsInTheOrderTheAllocationsWereAddedFilledOnce) {
    fatura("00000012", 1);
    fatura("00000013", 1);
    recibo("00000001", {{"00000012", 61.5}, {"00000013", 61.5}});
    ActualizaAtribuicoesDocumento(conn, "RE", "00000001", "2024", "");
    EXPECT_EQ(atribuicoes("RE", "00000001"), "FA 2024/00000012; FA 2024/00000013");
    // The invoice is side 1: it lists the receipt.
    ActualizaAtribuicoesDocumento(conn, "FA", "00000012", "2024", "");
    EXPECT_EQ(atribuicoes("FA", "00000012"), "RE 2024/00000001");
    // Later allocations do not rebuild a filled text.
    recibo("00000002", {{"00000012", 1.0}});
    ActualizaAtribuicoesDocumento(conn, "FA", "00000012", "2024", "");
    EXPECT_EQ(atribuicoes("FA", "00000012"), "RE 2024/00000001");
}

// The order of the steps matters, since a filled text is not rebuilt and the updates by type reach
// just the invoices that exist when they run.
TEST_F(Attribution, ReEntryFormsAndDocumentsThatGetNoText) {
    fatura("00000012", 1);
    exec("Update TabTipoMov Set CopiaDocumentoOriginal = 1, CopiaDocumentoOriginal_Manual = 1 Where Codigo = 'FA'");
    // The recovered series and number replace the year and number in the entry, giving S1/77 where
    // 2024/00000012 would stand. Both must be set before the receipt's text is made.
    exec("Update MovCliente Set SerieRecuperado = 'S1', NumeroRecuperado = '77' Where Tipo = 'FA'");
    recibo("00000001", {{"00000012", 61.5}});
    ActualizaAtribuicoesDocumento(conn, "RE", "00000001", "2024", "");
    EXPECT_EQ(atribuicoes("RE", "00000001"), "FTM S1/77");
    // A debit document never gets a text; a document without links gets "".
    exec("Update MovCliente Set Afecta = 'D+' Where Tipo = 'FA'");
    ActualizaAtribuicoesDocumento(conn, "FA", "00000012", "2024", "");
    // Invoice 00000012 does have a receipt linked to it, so the null comes from its D+ and not
    // from a lack of links. Testing for Is Null keeps this case apart from the empty text below.
    EXPECT_EQ(scalar("Select Count(*) From MovCliente Where Tipo = 'FA' And Atribuicoes Is Null"), "1");
    // Created after the update to D+, so this invoice keeps the Afecta the fixture gave it and
    // reaches the case of a document without links.
    fatura("00000014", 1);
    ActualizaAtribuicoesDocumento(conn, "FA", "00000014", "2024", "");
    EXPECT_EQ(scalar("Select Count(*) From MovCliente Where Numero = '00000014' And Atribuicoes = ''"), "1");
}

TEST_F(Attribution, ATextLongerThanTheColumnIsCutAtAWholeEntryAndRecorded) {
    // 30 invoices of 16 characters each with "; " between them: 538 characters.
    std::vector<std::pair<std::string, double>> pagas;
    for (int n = 1; n <= 30; ++n) {
        // Eight padded digits after "FA 2024/" make every entry exactly 16 characters, which the
        // lengths worked out in this test rely on.
        const std::string numero = fmt::format("{:08}", n);
        fatura(numero, 1);
        pagas.emplace_back(numero, 1.0);
    }
    recibo("00000001", pagas);
    exec("Update UtilConfGeral Set ActivaLogGeral = 0"); // recorded all the same
    ActualizaAtribuicoesDocumento(conn, "RE", "00000001", "2024", "");
    const std::string t = atribuicoes("RE", "00000001");
    // A fifteenth entry would need 250 + 2 + 16 = 268 characters, over the 255 allowed, so the
    // text stops after the fourteenth.
    EXPECT_LE(t.size(), 255u);
    EXPECT_EQ(t.rfind("FA 2024/", 0), 0u);
    EXPECT_EQ(t.substr(t.size() - 16), "FA 2024/00000014"); // 14 * 16 + 13 * 2 = 250
    EXPECT_EQ(scalar("Select Count(*) From LogGeral Where Tipo = 'RE' And Observa Like '%cortado%'"), "1");
    // The limit equals the length of the first entry, which is therefore kept whole.
    EXPECT_EQ(CortaAtribuicoes("FA 2024/00000001; FA 2024/00000002", 16), "FA 2024/00000001");
    // Position 20 falls inside the second entry (16 + 2 for the separator + 2), so the cut goes
    // back to the end of the first and leaves no trailing "; ".
    EXPECT_EQ(CortaAtribuicoes("FA 2024/00000001; FA 2024/00000002", 20), "FA 2024/00000001");
    // With no separator to go back to, the text is cut at the limit itself.
    EXPECT_EQ(CortaAtribuicoes("ABCDEFGHIJ", 4), "ABCD");
    // The limit counts characters, not bytes: each ç takes two bytes in UTF-8, so a cut by bytes
    // would keep just one.
    EXPECT_EQ(CortaAtribuicoes("çççç", 2), "çç");
}

// No allocation is made here, so the link can come only from the product line of the credit
// document.
TEST_F(Attribution, ReturnedDocumentsOfAnInvoicingModuleDocument) {
    fatura("00000012", 1);
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Modulo, Afecta, Estado) Values ('NCA', '00000003', '2024', 'FC', "
         "'C-', 'N')");
    // ChaveDevolucao packs year, number and type without separators: 2024, 00000012 and FA are
    // read back as "FA 2024/00000012".
    exec("Insert Into MovProduto (Tipo, Numero, Ano, Codigo, ChaveDevolucao) Values ('NCA', '00000003', '2024', 'A', "
         "'202400000012FA')");
    ActualizaAtribuicoesDocumento(conn, "NCA", "00000003", "2024", "");
    EXPECT_EQ(atribuicoes("NCA", "00000003"), "FA 2024/00000012");
}

class WorkTables : public OutputDb {
protected:
    // This override replaces the base set-up, so it must call it itself. The user and Armazem are
    // set afterwards, so the base cannot overwrite them, and come back in the work rows as
    // utilizador and Armazem.
    void SetUp() override {
        OutputDb::SetUp();
        frame::callState().gUtilizador = "WS";
        frame::callState().gArmazem = "A1";
    }
};

TEST_F(WorkTables, ClientReceiptFromItsAllocations) {
    fatura("00000012", 2);
    recibo("00000001", {{"00000012", 100.0}});
    // The same connection is passed twice, so the documents and the work tables are in one
    // database here and the rows can be read back through conn.
    PreparaTransaAtrib(conn, conn, "RE", "00000001", "2024");
    db::Recordset rs = conn.openRecordset("Select * From TransaAtrib");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("clifor").toString(), "C");
    EXPECT_EQ(rs.value("tiporec").toString(), "RE");
    EXPECT_EQ(rs.value("numrec").toString(), "00000001");
    EXPECT_EQ(rs.value("tipo").toString(), "FA");
    EXPECT_EQ(rs.value("numero").toString(), "00000012");
    EXPECT_EQ(rs.value("ValAtrib").toCurrency(), Currency::fromInt(100));
    // An invoice made with 2 totals 123, twice the 61.5 of one made with 1; after the allocation
    // of 100, 23 is left.
    EXPECT_EQ(rs.value("SaldoDoc").toCurrency(), Currency::fromDouble(23));
    EXPECT_EQ(rs.value("utilizador").toString(), "WS");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    rs.close();

    PreparaTabelaRecibos(conn, conn, "RE", "00000001", "2024");
    db::Recordset r = conn.openRecordset("Select * From recibos");
    ASSERT_FALSE(r.eof());
    EXPECT_EQ(r.value("clifor").toString(), "C");
    // The apostrophe would end a SQL literal early if the name were put into a statement
    // unescaped.
    EXPECT_EQ(r.value("nometerceiro").toString(), "Cliente O'Brien, Lda");
    EXPECT_EQ(r.value("Data").toString(), "2024-03-20");
    EXPECT_EQ(r.value("DataPrint").toString(), "2024-03-20");
    EXPECT_EQ(r.value("TotalGeralPrint").toCurrency(), Currency::fromInt(100));
    EXPECT_EQ(r.value("Armazem").toString(), "A1");
    EXPECT_EQ(r.value("ATCUD").toString(), "RECB5678-00000001");
}

// Invoice 00000012 has both an allocation of 100 and a receipt line, while 00000013 has a line
// alone. Exactly one row for each shows that the lines take the place of the allocations and are
// not added to them.
TEST_F(WorkTables, ReceiptLinesAreListedInsteadOfAllocations) {
    fatura("00000012", 2);
    fatura("00000013", 1);
    recibo("00000001", {{"00000012", 100.0}});
    // Gives the unprocessed line a round stored balance to subtract from, in place of the
    // invoice's own.
    exec("Update MovCliente Set SaldoDoc = 100 Where Numero = '00000013'");
    // The line of 00000013 goes in first, yet its row is expected second, so the work rows do not
    // follow the order of insertion.
    for (auto [num, proc] : {std::pair{"00000013", "N"}, std::pair{"00000012", "S"}})
        exec("Insert Into LinRec (tiporec, numrec, anorec, clifor, tipo, Num, Ano, data, valor, Processado) Values "
             "('RE', '00000001', '2024', 'C', 'FA', ?, '2024', '2024-03-05', 40, ?)",
             {std::string(num), std::string(proc)});
    exec("Insert Into LinRec (tiporec, numrec, anorec, clifor, tipo, Num, Ano, data, valor) Values ('RE', "
         "'00000001', '2024', 'C', 'ZZ', '1', '2024', '2024-03-01', 5)");
    PreparaTransaAtrib(conn, conn, "RE", "00000001", "2024");
    db::Recordset rs = conn.openRecordset("Select numero, SaldoDoc, ValAtrib From TransaAtrib Order By NumRegisto");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("numero").toString(), "00000012");
    // The balance of 23 already reflects the processed receipt, so the line's 40 is not taken off
    // again.
    EXPECT_EQ(rs.value("SaldoDoc").toCurrency(), Currency::fromDouble(23)); // processed: as stored
    rs.moveNext();
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("numero").toString(), "00000013");
    EXPECT_EQ(rs.value("SaldoDoc").toCurrency(), Currency::fromInt(60)); // 100 - 40
    rs.moveNext();
    EXPECT_TRUE(rs.eof()); // the line of a type not in TabTipoMov gives no row
}

// No header row is inserted for RF 00000004, so the name must be found through the terceiro of the
// lines, and the totals and dates must come from the lines too.
TEST_F(WorkTables, SupplierReceiptWithoutAHeaderIsBuiltFromItsLines) {
    // The type must be registered under a supplier module first: a type of another module leaves
    // the work tables untouched.
    tipoMov("RF", "FO", 0, "", 1);
    exec("Insert Into Fornece (Codigo, Descricao) Values ('F1', 'Fornecedor Um')");
    exec("Insert Into LinRec (tiporec, numrec, anorec, terceiro, tipo, Num, Ano, afecta, valor, DescontoPP, datarec) "
         "Values ('RF', '00000004', '2024', 'F1', 'RF', '1', '2024', 'C+', 80, 2, '2024-04-01')");
    exec("Insert Into LinRec (tiporec, numrec, anorec, terceiro, tipo, Num, Ano, afecta, valor, DescontoPP, datarec) "
         "Values ('RF', '00000004', '2024', 'F1', 'RF', '2', '2024', 'C+', 20, 1, '2024-04-01')");
    PreparaTabelaRecibos(conn, conn, "RF", "00000004", "2024");
    db::Recordset r = conn.openRecordset("Select * From recibos");
    ASSERT_FALSE(r.eof());
    EXPECT_EQ(r.value("clifor").toString(), "F");
    EXPECT_EQ(r.value("nometerceiro").toString(), "Fornecedor Um");
    EXPECT_EQ(r.value("totalgeral").toCurrency(), Currency::fromInt(100));
    // The discounts of the lines, 2 and 1, are summed and stored with the sign reversed, while the
    // total of 80 + 20 stays positive.
    EXPECT_EQ(r.value("totaldesc").toCurrency(), Currency::fromInt(-3));
    EXPECT_EQ(r.value("NumDocAT").toString(), "RF 2024/00000004");
    EXPECT_EQ(r.value("Data").toString(), "2024-04-01");
    EXPECT_EQ(r.value("DataPrint").toString(), "2024-04-01");
    EXPECT_EQ(r.value("TotalGeralPrint").toCurrency(), Currency::fromInt(100));
}

TEST_F(WorkTables, EachDocumentReplacesOnlyItsOwnRows) {
    fatura("00000012", 1);
    fatura("00000013", 1);
    recibo("00000001", {{"00000012", 61.5}});
    recibo("00000002", {{"00000013", 61.5}});
    PreparaTransaAtrib(conn, conn, "RE", "00000001", "2024");
    PreparaTabelaRecibos(conn, conn, "RE", "00000001", "2024");
    PreparaTransaAtrib(conn, conn, "RE", "00000002", "2024");
    PreparaTabelaRecibos(conn, conn, "RE", "00000002", "2024");
    // Preparing the same receipt again must replace its row. If rows were only added, the count
    // below would be 3.
    PreparaTransaAtrib(conn, conn, "RE", "00000002", "2024");
    EXPECT_EQ(scalar("Select Count(*) From TransaAtrib"), "2");
    EXPECT_EQ(scalar("Select Count(*) From recibos"), "2");
    // One call clears the receipt from both tables, and the row left in each belongs to the other
    // receipt.
    LimpaTabelasRecibos(conn, "RE", "00000001", "2024");
    EXPECT_EQ(scalar("Select numrec From TransaAtrib"), "00000002");
    EXPECT_EQ(scalar("Select numero From recibos"), "00000002");
    // A type outside the client and supplier modules leaves the tables alone.
    tipoMov("XX", "ST", 0, "");
    // The number matches the remaining receipt's on purpose: a count still at 1 shows that its row
    // was not removed and none was added.
    PreparaTransaAtrib(conn, conn, "XX", "00000002", "2024");
    EXPECT_EQ(scalar("Select Count(*) From TransaAtrib"), "1");
}

} // namespace
} // namespace wcv::output::testing
