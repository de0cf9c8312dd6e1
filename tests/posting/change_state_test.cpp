// Docs.Doc_ChangeState end to end on the embedded database: a draft finalized
// into a numbered, signed, sealed document, a draft deleted, every refusal,
// and the reads that must see the writing transaction's rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "fiscal/layout_check.hpp"
#include "fiscal/seal.hpp"
#include "fiscal/signature.hpp"
#include "fiscal/signature_text.hpp"
#include "frame/numbering.hpp"
#include "frame/record_helpers.hpp"
#include "posting/posting.hpp"
#include "posting/posting_internal.hpp"
#include "posting_fixture.hpp"
#include "util/ediv.hpp"
#include "support/temp_folder.hpp"

using namespace wcv;
using namespace wcv::posting;
using fixture::C;

namespace {

// Two fixed document ids, so that a test can close one draft and check that the other stays
// untouched.
const std::string kDoc1 = "11111111-1111-1111-1111-111111111111";
const std::string kDoc2 = "22222222-2222-2222-2222-222222222222";

class ChangeState : public fixture::PostingDb {
protected:
    std::string amount(const std::string& sql, const db::Params& p = {}) { return text(sql, p); }

    // Verifies a Base64 signature of `message` with the public key through the
    // openssl tool.
    bool opensslVerifies(const std::string& message, const std::string& signature) {
        std::string tmpl = wcv::testing::tempTemplate("wcv-post-");
        // mkdtemp writes the folder's name into the template itself, so the string must be
        // writable and is read only afterwards.
        if (!::mkdtemp(tmpl.data())) return false;
        const std::string dir = tmpl;
        std::ofstream(dir + "/pub.pem") << wcv::testing::testKey().publicPem;
        // Written in binary and without a line end, because one extra byte would change the
        // digest. Each temporary stream closes at the end of its statement, so the files are
        // complete before openssl reads them.
        std::ofstream(dir + "/msg", std::ios::binary) << message;
        std::ofstream(dir + "/sig.b64") << signature;
        // The -A option reads the Base64 as one long line, which is how the signature is stored.
        // The && lets the verification run only after a successful decoding, and the exit status 0
        // stands for both steps.
        const std::string cmd = "openssl base64 -d -A -in " + dir + "/sig.b64 -out " + dir + "/sig.bin && openssl dgst "
                                "-sha1 -verify " + dir + "/pub.pem -signature " + dir + "/sig.bin " + dir +
                                "/msg >/dev/null 2>&1";
        const bool ok = std::system(cmd.c_str()) == 0;
        std::system(("rm -rf " + dir).c_str());
        return ok;
    }
};

TEST_F(ChangeState, FinalizeNumbersSignsSealsAndAnswersTheDocument) {
    draftLine(kDoc1, 100, "01", 23);
    draftLine(kDoc1, 50, "03", 6);
    auto r = changeState(kDoc1, "finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    // The state asked for is "finalized" but the state answered is "final"; asking for "final" is
    // refused, as the refusal cases below show.
    EXPECT_EQ(r->Status, "final");
    EXPECT_EQ(r->Id, kDoc1);
    // 100 at 23 % gives 123.00 and 50 at 6 % gives 53.00, together 176.00.
    EXPECT_EQ(r->Total, C(176.00));

    // Header, lines and the type's last number.
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero = '00000001'"), 1);
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ? And Fechado = 'S' And Numero = '00000001'",
                    {kDoc1}),
              2);
    EXPECT_EQ(text("Select UltNumero From TabTipoMov Where Codigo = 'FA'"), "00000001");
    EXPECT_EQ(amount("Select Cast(TotalDoc As nvarchar(20)) From MovCliente"), "176");
    // The ATCUD ends in the document number with its leading zeros kept.
    EXPECT_EQ(text("Select ATCUD From MovCliente"), "AB12CD34-00000001");
    EXPECT_EQ(count("Select Count(*) From DadosTransporte Where Tipo = 'FA' And Numero = '00000001'"), 1);
    EXPECT_EQ(count("Select Count(*) From ConfigCC"), 1);
    EXPECT_EQ(count("Select Count(*) From MovCaixa"), 0); // FT moves no cash
    // The lines take the time of the header as stored.
    const std::string hora = gEDiv().PHora(value("Select DataSys From MovCliente"), true, false);
    EXPECT_EQ(hora.size(), 8u) << hora;
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ? And Hora = ?", {kDoc1, hora}), 2);

    // The stored signature verifies, by the library and by openssl.
    db::Recordset h = conn.openRecordset("Select Data, DataSys, Hash, HashControl, NumDocAT, TotalDoc From MovCliente");
    // The signed values are read back from the stored header, not taken from the answer, so the
    // checks below prove that the row alone is enough to verify the signature later.
    const std::string hash = h.value("Hash").toString();
    const std::string data = gEDiv().pData(h.value("Data"), false, false);
    const Date sys = h.value("DataSys").toDate();
    std::string sysText = frame::valueToText(Variant(sys));
    EXPECT_TRUE(fiscal::ValidaAssinatura(conn, hash, h.value("HashControl").toInt32(), "FA", "00000001", data,
                                         sysText, h.value("TotalDoc").toCurrency(), "C"));
    // Rebuilds the signed text from the date, the system date and time, the document number and
    // the gross total. The last part is empty because the first document of a series has no
    // earlier signature to carry.
    const std::string signedText =
        fiscal::TextoAssinatura(data, fiscal::FormataSysDate(frame::valueToText(Variant(sys))),
                                h.value("NumDocAT").toString(), fiscal::GrossTotalText(C(176)), "");
    EXPECT_TRUE(opensslVerifies(signedText, hash)) << signedText;
    // One added blank must break the verification; without this check, a helper that accepted
    // everything would pass.
    EXPECT_FALSE(opensslVerifies(signedText + " ", hash));
    h.close();
    // With 00000001 stored, 00000002 on the same date is the number that may follow.
    EXPECT_TRUE(fiscal::ValidaSequencia(conn, "FA", "00000002", data));

    // The control seal fits the document as stored.
    std::string tipo = "FA", numero = "00000001", ano = data.substr(0, 4);
    EXPECT_TRUE(fiscal::ValidaSeloControlo(conn, tipo, numero, ano));

    // The header carries the database's program version, so the pre-print
    // checks can judge it: a Null version would make it unprintable.
    EXPECT_EQ(text("Select VersaoApp From MovCliente"), text("Select Versao From Actualiza"));
    EXPECT_FALSE(text("Select VersaoApp From MovCliente").empty());
    EXPECT_TRUE(fiscal::DocumentoImprimivel(conn, "FA", "00000001", ano));

    // Finalized once: a second call is refused.
    auto again = changeState(kDoc1, "finalized");
    EXPECT_TRUE(again->int_Error);
    EXPECT_EQ(again->int_ErrorCode, -10);
    EXPECT_EQ(again->int_ErrorDesc, "Documento já encerrado");
}

TEST_F(ChangeState, DeleteRemovesTheDraftAndItsOtherTaxes) {
    draftLine(kDoc1, 10);
    draftLine(kDoc2, 20);
    // Identifica ties a row of ImpostosMovProduto to its document line. The tax row has a blank
    // Numero while the document is a draft, so this link is what lets the deletion find it.
    const std::string ident = text("Select Identifica From MovProduto Where DocID = ?", {kDoc1});
    exec("Insert Into ImpostosMovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Identifica, CodigoImposto, Imposto) "
         "Values ('FA', '', ?, 'C', 'C1', ?, 'ECO', 1)",
         {year, ident});
    auto r = changeState(kDoc1, "deleted");
    EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
    // A deletion leaves no document to answer, so success comes with an empty Id.
    EXPECT_TRUE(r->Id.empty());
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ?", {kDoc1}), 0);
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ?", {kDoc2}), 1);
}

TEST_F(ChangeState, RefusalsAnswerTheirCodesAndWriteNothing) {
    // One refusal: prepare sets up the draft and tables, and code and text are the exact answer
    // expected. An empty id stands for kDoc1, which is why the blank id case uses two spaces.
    // Several refusals carry code 0, so a caller must look at int_Error and not at the code to
    // know that the call failed.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        std::string id;
        std::string state;
        std::int32_t code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"blank id", [](const std::string&) {}, "  ", "finalized", -100, "Documento não encontrado."},
        {"unknown id", [](const std::string&) {}, "nada", "finalized", -10, "Documento não encontrado"},
        {"other state", [&](const std::string& d) { draftLine(d, 10); }, "", "final", 0,
         "Só pode mudar o estado dos documentos de 'draft' para 'finalized' ou de 'draft' para 'deleted'. As "
         "restantes operações têm que ser executadas no WCorvelin!"},
        {"no exemption reason",
         [&](const std::string& d) {
             exec("Update TabIva Set MotivoIseIva = '' Where Codigo = '04'");
             draftLine(d, 10, "04", 0);
         },
         "", "finalized", 0, "ex_Motivos de Isenção não preenchidos!"},
        {"M08",
         [&](const std::string& d) {
             // The table's own code is X08 and the official one M08. The refusal names M08, so the
             // rule looks at MotivoOficial and not at the code used in TabIva.
             exec("Insert Into TabMotivosIseIVA (Codigo, Mencao, MotivoOficial) Values ('X08', 'Antigo', 'M08')");
             exec("Update TabIva Set MotivoIseIva = 'X08' Where Codigo = '04'");
             draftLine(d, 10, "04", 0);
         },
         "", "finalized", 0, "ex_O motivo de isenção M08 não pode ser utilizado a partir de 01/01/2023"},
        {"five VAT codes",
         [&](const std::string& d) {
             // Code 09 has the same 23 % rate as code 01. The draft then holds 01, 02, 03, 04 and
             // 09, five codes but four rates, so the limit of four counts codes.
             exec("Insert Into TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao) Values ('09', "
                  "'Outra', 23, 0, 'V', '1')");
             // The exempt code gets a reason so that the draft is refused for its number of codes
             // and not for a missing exemption reason.
             exec("Update TabIva Set MotivoIseIva = 'M07' Where Codigo = '04'");
             draftLine(d, 10, "01", 23);
             draftLine(d, 10, "02", 13);
             draftLine(d, 10, "03", 6);
             draftLine(d, 10, "04", 0);
             draftLine(d, 10, "09", 23);
         },
         "", "finalized", 0,
         "ex_Não é possível encerrar este documento porque o mesmo contém mais do que quatro códigos do IVA."},
        {"negative total", [&](const std::string& d) { draftLine(d, -10); }, "", "finalized", 0,
         "Não foi possível encerrar o Documento.\r\nTotais Negativos"},
        {"payment way needed",
         [&](const std::string& d) {
             // The type FAR moves cash and so needs a payment way; the client's is blanked here to
             // provoke the refusal.
             exec("Update Clientes Set PagaComo = '' Where Codigo = 'C1'");
             draftLine(d, 10, "01", 23, "FAR");
         },
         "", "finalized", -10, "Forma de pagamento não definida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the fixture anew for each case, since the cases change shared rows such as TabIva
        // code 04. This order leaves the fixture set up after the last case, ready for the
        // TearDown that the test framework calls itself.
        TearDown();
        SetUp();
        c.prepare(kDoc1);
        auto r = changeState(c.id.empty() ? kDoc1 : c.id, c.state);
        EXPECT_TRUE(r->int_Error);
        EXPECT_EQ(r->int_ErrorCode, c.code);
        EXPECT_EQ(r->int_ErrorDesc, c.text);
        EXPECT_EQ(count("Select Count(*) From MovCliente"), 0);
        EXPECT_EQ(count("Select Count(*) From MovProduto Where Fechado = 'S'"), 0);
        // The last number must not move either: a number used up by a refused closing would leave
        // a gap in the sequence.
        EXPECT_EQ(text("Select UltNumero From TabTipoMov Where Codigo = 'FA'"), "00000000");
    }
}

TEST_F(ChangeState, FiscalChecksRefuseWithTheirMessage) {
    draftLine(kDoc1, 10);
    exec("Delete From TabTipoMovSeriesAT Where Tipo = 'FA'");
    // The fiscal checks also stand before a deletion: without the series row, even removing the
    // draft is refused with -20 and its line stays.
    auto r = changeState(kDoc1, "deleted");
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, -20);
    EXPECT_EQ(r->int_ErrorDesc.rfind("Não comunicou a série à AT", 0), 0u) << r->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ?", {kDoc1}), 1);
    // The series row is still gone here, so two conditions are broken at once; the test therefore
    // asks for the code and some message, not for a particular text.
    exec("Update TabTipoMov Set TipoMovClassifica = '' Where Codigo = 'FA'");
    r = changeState(kDoc1, "finalized");
    EXPECT_EQ(r->int_ErrorCode, -20);
    EXPECT_FALSE(r->int_ErrorDesc.empty());
}

TEST_F(ChangeState, OfficialCodeInOtherLetterCaseIsAccepted) {
    // The official code is stored as m08 in small letters. The ban on M08 compares letter case, so
    // this draft closes where the M08 case above is refused.
    exec("Insert Into TabMotivosIseIVA (Codigo, Mencao, MotivoOficial) Values ('X8L', 'Minúsculas', 'm08')");
    exec("Update TabIva Set MotivoIseIva = 'X8L' Where Codigo = '04'");
    draftLine(kDoc1, 10, "04", 0);
    auto r = changeState(kDoc1, "finalized");
    EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
    // The header keeps the table's own code X8L, not the official code behind it.
    EXPECT_EQ(text("Select TabIva1MotivoIse From MovCliente"), "X8L");
}

TEST_F(ChangeState, ClosingTouchesOnlyTheDraftsOwnRows) {
    draftLine(kDoc1, 100);
    draftLine(kDoc2, 40);
    // The other draft holds a return line (negative quantity) and its own
    // other-tax row: neither refuses nor joins the closed document.
    exec("Update MovProduto Set QuantNormal = -5, SelecFecha = 1 Where DocID = ?", {kDoc2});
    for (const std::string& d : {kDoc1, kDoc2}) {
        const std::string ident = text("Select Identifica From MovProduto Where DocID = ?", {d});
        exec("Insert Into ImpostosMovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Identifica, CodigoImposto, "
             "Imposto) Values ('FA', '', ?, 'C', 'C1', ?, 'ECO', 1)",
             {year, ident});
    }
    auto r = changeState(kDoc1, "finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    // Both tax rows began with a blank Numero and the same type, year and client, and differ in
    // Identifica. One numbered row and one blank row show that the closing picks its taxes by that
    // link; a match on type and client would number both.
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto Where Numero = '00000001'"), 1);
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto Where IsNull(Numero, '') = ''"), 1);
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ? And Fechado = 'N'", {kDoc2}), 1);
}

TEST_F(ChangeState, NegativeQuantityOfTheDraftItselfRefuses) {
    draftLine(kDoc1, 100);
    // The quantity alone is changed, after the line was written, so that the quantity rule answers
    // and not the one for negative totals. The test before this one has such a line in another
    // draft, where it does not refuse.
    exec("Update MovProduto Set QuantNormal = -1, SelecFecha = 1 Where DocID = ?", {kDoc1});
    auto r = changeState(kDoc1, "finalized");
    EXPECT_EQ(r->int_ErrorDesc,
              "ex_O total da quantidade de cada um dos produtos faturados não pode ser menor que zero!");
}

TEST_F(ChangeState, TakenNumberIsSkippedAndTheLastNumberRaised) {
    Header h;
    h.numero = "00000001";
    h.ano = year;
    // A header with number 00000001 is stored directly, without a closing. The number after
    // 00000000 is then taken, so the closing must go on to 00000002 and store that as the last
    // number; raising the old value by one would leave it at 00000001.
    h.data = year + "-01-01";
    header(h);
    exec("Update MovCliente Set HashControl = 1");
    draftLine(kDoc1, 100);
    auto r = changeState(kDoc1, "finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ? And Numero = '00000002'", {kDoc1}), 1);
    EXPECT_EQ(text("Select UltNumero From TabTipoMov Where Codigo = 'FA'"), "00000002");
}

TEST_F(ChangeState, TransportHistoryHoldsEveryColumnOfADocumentLine) {
    // Closing a transport document copies its lines into HistoricoGuias, so a column added to
    // MovProduto is needed there too. The condition 1 = 0 fetches the column names without rows,
    // and names are compared in capitals. Extra columns in the history are allowed.
    std::set<std::string> historico;
    db::Recordset h = conn.openRecordset("Select * From HistoricoGuias Where 1 = 0");
    for (int i = 0; i < h.fieldCount(); ++i) historico.insert(posting::upperAscii(h.field(i).name()));
    db::Recordset l = conn.openRecordset("Select * From MovProduto Where 1 = 0");
    for (int i = 0; i < l.fieldCount(); ++i)
        EXPECT_TRUE(historico.count(posting::upperAscii(l.field(i).name()))) << l.field(i).name();
}

TEST_F(ChangeState, TransportLinesGetPositionsAndHistoryCopies) {
    draftLine(kDoc1, 10, "01", 23, "GT");
    draftLine(kDoc1, 20, "01", 23, "GT");
    draftLine(kDoc2, 30, "01", 23, "GT"); // another transport draft of the client
    auto r = changeState(kDoc1, "finalized", "", "Invoice");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'GT'"), 1);
    // NumRegisto gives the order in which the lines are expected to be numbered; the positions
    // start at 00000001 within the document.
    db::Recordset rs = conn.openRecordset(
        "Select NumOrdemGuias From MovProduto Where DocID = ? Order By NumRegisto", {kDoc1});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("NumOrdemGuias").toString(), "00000001");
    rs.moveNext();
    EXPECT_EQ(rs.value("NumOrdemGuias").toString(), "00000002");
    rs.close();
    // The copies already carry the closed mark and the final number, so they must hold the lines
    // as closed and not as drafted.
    EXPECT_EQ(count("Select Count(*) From HistoricoGuias Where DocID = ? And Fechado = 'S' And Numero = '00000001'",
                    {kDoc1}),
              2);
    EXPECT_EQ(count("Select Count(*) From HistoricoGuias Where DocID = ?", {kDoc2}), 0);
    // The kind asked for names invoices: the read after the commit finds the
    // transport document through its DocID.
    EXPECT_EQ(r->Id, kDoc1);
    EXPECT_EQ(r->Status, "final");
    EXPECT_EQ(r->sequence_number, "GT " + year + "/00000001");
}

// A kind that names no movement type does not stop the closing, which reads
// the draft's own type, but the read that answers it fails: the answer is
// that read's error, never a success without totals, and the document stays
// numbered and signed.
TEST_F(ChangeState, FinalReadFailureIsTheAnswer) {
    draftLine(kDoc1, 100);
    auto r = changeState(kDoc1, "finalized", "", "Nada");
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, -101);
    EXPECT_EQ(r->int_ErrorDesc, "Tipo de movimento não encontrado");
    // The total stays at zero even though the document was closed, so a caller must not read it as
    // the document's amount when int_Error is set.
    EXPECT_EQ(r->Total, Currency());
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero = '00000001'"), 1);
    // Repeating the call does not repair the failed answer, because the draft is already closed.
    // Reading the document by its id with a valid kind is the way to get it.
    auto again = changeState(kDoc1, "finalized");
    EXPECT_TRUE(again->int_Error);
    auto read = get({.InvoiceID = kDoc1});
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ(read->Item(Variant(std::int32_t{1}))->Status, "final");
}

TEST_F(ChangeState, NoGeneralCipherKeyMeansNoDocument) {
    draftLine(kDoc1, 100);
    // Puts in place settings that hold the signing key but no general cipher key, until the end of
    // the test. The signing key works, so the refusal can come from the missing cipher key alone.
    test::ScopedSettings signingOnly(wcv::testing::testKey().settingsText);
    auto r = changeState(kDoc1, "finalized");
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, err::InvalidCall) << r->int_ErrorDesc;
    EXPECT_NE(r->int_ErrorDesc.find("chave de cifra geral"), std::string::npos) << r->int_ErrorDesc;
    // Neither a header nor a ConfigCC row may remain, and the draft line stays open, so the same
    // draft can be closed once the key is there.
    EXPECT_EQ(count("Select Count(*) From MovCliente"), 0);
    EXPECT_EQ(count("Select Count(*) From ConfigCC"), 0);
    EXPECT_EQ(count("Select Count(*) From MovProduto Where Fechado = 'N'"), 1);
}

TEST_F(ChangeState, CashMovementTakesTheUncommittedHeadersTotal) {
    draftLine(kDoc1, 100, "01", 23, "FAR");
    auto r = changeState(kDoc1, "finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovCaixa Where Tipo = 'FAR'"), 1);
    // 100 at 23 % gives 123. The amount comes from the header written in the same transaction, so
    // the header must be written before the cash movement.
    EXPECT_EQ(amount("Select Cast(ValorTotal As nvarchar(20)) From MovCaixa"), "123");
    EXPECT_EQ(text("Select PagaComo From MovCaixa"), "1");
}

TEST_F(ChangeState, FinancialDiscountReadsTheLinesNumberedInsideTheTransaction) {
    // Gives client C1 a financial discount of 10 % on product P1.
    exec("Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C1', 'P1', 10)");
    draftLine(kDoc1, 100);
    exec("Update MovProduto Set SelecFecha = 1 Where DocID = ?", {kDoc1});
    auto r = changeState(kDoc1, "finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    // 10 % of the closed line, read on the reading connection while the
    // line's number existed only in the writing transaction.
    EXPECT_EQ(amount("Select Cast(DescontoFinanceiro As nvarchar(20)) From MovCliente"), "10");
    // The discount is taken off after the tax: 100 + 23 - 10 = 113. Taking it off before the tax
    // would give 90 * 1.23 = 110.70.
    EXPECT_EQ(amount("Select Cast(TotalDoc As nvarchar(20)) From MovCliente"), "113");
}

TEST_F(ChangeState, ReadingConnectionSeesTheWritingTransaction) {
    loadState();
    // A second connection writes while conn reads, the same split a closing uses. If conn saw
    // committed rows alone, a closing would miss the numbers and totals it has just written.
    db::Connection w = another();
    w.beginTrans();
    frame::ActualizaUltNumero(w, "FA", "00000007");
    // The last number 00000007 is not yet committed, but the reading connection already proposes
    // 00000008.
    EXPECT_EQ(frame::ProximoNumeroDocumento(conn, "FA", year + "-01-01"), "00000008");
    w.execute("Insert Into MovCliente (Tipo, Numero, Ano, Codigo, TotalDoc, DataSys) Values ('FA', '00000008', ?, "
              "'C1', 12.5, '2024-05-10 14:05:27')",
              {year});
    EXPECT_EQ(text("Select Cast(TotalDoc As nvarchar(20)) From MovCliente With (NoLock) Where Numero = '00000008'"),
              "12.5");
    w.rollbackTrans();
    // The rollback takes back the raised last number and the header together, so the proposal
    // returns to 00000001.
    EXPECT_EQ(frame::ProximoNumeroDocumento(conn, "FA", year + "-01-01"), "00000001");
}

TEST_F(ChangeState, ConcurrentClosingsOfOneTypeTakeDistinctNumbers) {
    draftLine(kDoc1, 10);
    draftLine(kDoc2, 20);
    // Each thread writes its own pointer, and both are read after the joins, so they need no lock.
    // The Docs object and the argument strings are local to each thread, so neither call works on
    // the other's values.
    std::shared_ptr<cInvoice> a, b;
    std::thread t1([&] {
        Docs d;
        std::string id = kDoc1, st = "finalized", pc, kind = "Invoice";
        a = d.Doc_ChangeState(server(), login, password, db(), kind, id, st, pc);
    });
    std::thread t2([&] {
        Docs d;
        std::string id = kDoc2, st = "finalized", pc, kind = "Invoice";
        b = d.Doc_ChangeState(server(), login, password, db(), kind, id, st, pc);
    });
    // Both joins come before the first ASSERT, which returns from the test on failure; destroying
    // a thread not yet joined would end the whole process.
    t1.join();
    t2.join();
    ASSERT_FALSE(a->int_Error) << a->int_ErrorDesc;
    ASSERT_FALSE(b->int_Error) << b->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(Distinct Numero) From MovCliente Where Tipo = 'FA'"), 2);
    // Distinct numbers are not enough: the two must be exactly 00000001 and 00000002, so the
    // closings leave no gap, whichever comes first.
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero In ('00000001', '00000002')"), 2);
}

} // namespace
