// The client-account header writer, its control record and the cash-movement
// writer, called directly inside a transaction of the test.
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "posting/posting.hpp"
#include "posting_fixture.hpp"
#include "util/ciphers.hpp"

using namespace wcv;
using namespace wcv::posting;
using fixture::C;

namespace {

// Runs the writers against the fixture's database and compares three things: the return value, the
// argument struct the writer fills in, and the rows or global call state it leaves. Each fixture
// class loads the state in SetUp before a writer runs, and a helper builds a valid argument set
// that a test then bends in one or two places. Header tests open and end the transaction
// themselves, so a refused header is rolled back by the test.
class HeaderWriter : public fixture::PostingDb {
protected:
    void SetUp() override {
        PostingDb::SetUp();
        loadState();
    }
    // Bucket 1: 100.00, discount 10.00, VAT 20.70 at 23 %; bucket 2: 50.00,
    // VAT 3.00 at 6 %.
    MovClienteArgs exemplo() {
        MovClienteArgs a;
        a.Origem = "teste";
        a.Codigo = "C1";
        a.Data = "2024-01-31";
        a.Afecta = "D+";
        a.Modulo = "FC";
        a.Tipo = "FA";
        // Thirty days, which from 2024-01-31 ends on 2024-03-01 because February 2024 has 29 days.
        a.CondPag = C(30);
        // One index ties together a bucket's value, discount, VAT, table and rate across the
        // parallel arrays.
        a.Valor[0] = C(100);
        a.Desconto[0] = C(10);
        a.ValIva[0] = C(20.70);
        a.TabIva[0] = "01";
        a.TaxIva[0] = C(23);
        a.Valor[1] = C(50);
        a.ValIva[1] = C(3);
        a.TabIva[1] = "03";
        a.TaxIva[1] = C(6);
        // Deliberately unlike the buckets' sum, so a test can tell that the writer computes the
        // total and overwrites this one.
        a.TotalDoc = C(999);
        return a;
    }
};

TEST_F(HeaderWriter, WritesTheWorkedExampleWithItsDefaultsDueDateAndControlRecord) {
    MovClienteArgs a = exemplo();
    TotaisDocumento t;
    conn.beginTrans();
    const std::string numero = GravaMovCliente(conn, a, t);
    conn.commitTrans();
    ASSERT_EQ(numero, "00000001") << frame::callState().gMsgErro;
    EXPECT_EQ(a.Numero, "00000001");
    EXPECT_EQ(a.Ano, "2024");
    EXPECT_EQ(a.DataVenc, "2024-03-01");
    // Bucket 1 gives 100 - 10 + 20.70 = 110.70 and bucket 2 gives 50 + 3 = 53, together 163.70;
    // the 999 passed in is gone.
    EXPECT_EQ(a.TotalDoc, C(163.70));
    EXPECT_EQ(a.Vendedor, "01");
    // The value column holds the gross sum, 100 + 50, with the discount kept in its own column.
    EXPECT_EQ(text("Select Cast(Valor As nvarchar(20)) From MovCliente"), "150");
    EXPECT_EQ(text("Select Cast(Desconto As nvarchar(20)) From MovCliente"), "10");
    EXPECT_EQ(text("Select Cast(Iva As nvarchar(20)) From MovCliente"), "23.7");
    EXPECT_EQ(text("Select Cast(TotalDoc As nvarchar(20)) From MovCliente"), "163.7");
    // Nothing has been paid yet, so the open balance equals the total.
    EXPECT_EQ(text("Select Cast(SaldoDoc As nvarchar(20)) From MovCliente"), "163.7");
    EXPECT_EQ(count("Select Count(*) From MovCliente Where DataVenc = '2024-03-01'"), 1);
    EXPECT_EQ(text("Select ATCUD From MovCliente"), "AB12CD34-00000001");
    EXPECT_EQ(text("Select NumDocAT From MovCliente"), "FT FA2024/00000001");
    EXPECT_EQ(text("Select Estado From MovCliente"), "N");
    // 172 characters is the length of 128 bytes in Base64.
    EXPECT_EQ(text("Select Hash From MovCliente").size(), 172u);
    EXPECT_FALSE(text("Select Hash_Varno From MovCliente").empty());
    EXPECT_FALSE(text("Select Registo From MovCliente").empty());

    // The control record deciphers to the six fields of the header.
    const std::string conf = text("Select Conf From ConfigCC");
    ASSERT_FALSE(conf.empty());
    EXPECT_EQ(conf.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const auto plain = util::decryptNovo(conf);
    ASSERT_TRUE(plain.has_value());
    db::Recordset rs = conn.openRecordset("Select NumRegisto, DataSys From MovCliente");
    // The record number and system date are read back from the stored row, since both are set
    // during the write and the test cannot know them beforehand.
    const std::string esperado = TextoControloMovCliente(rs.value("NumRegisto").toInt32(), "FA", "00000001",
                                                         "2024-01-31", C(163.70), rs.value("DataSys").toDate());
    EXPECT_EQ(*plain, esperado);
    // Pins the middle fields to literal text; the timestamp is copied from the string itself
    // because it changes from run to run.
    EXPECT_EQ(esperado.substr(esperado.find(";FA;")), ";FA;00000001;2024-01-31;163.7;" +
                                                           esperado.substr(esperado.rfind(';') + 1));
}

TEST_F(HeaderWriter, ControlTextFields) {
    const Date when = *Date::fromParts(DateParts{2024, 1, 2, 9, 5, 7});
    EXPECT_EQ(TextoControloMovCliente(1523, "FR", "00000042", "2024-03-05", C(123.45), when),
              "1523;FR;00000042;2024-03-05;123.45;2024-01-02T09:05:07");
    // An empty date keeps its place as an empty field, a negative amount drops its trailing zero,
    // and a date without a time is written as midnight.
    EXPECT_EQ(TextoControloMovCliente(0, "FR", "00000042", "", C(-3.5), *Date::fromParts(2024, 1, 2)),
              "0;FR;00000042;;-3.5;2024-01-02T00:00:00");
}

TEST_F(HeaderWriter, NegativeTotalIsRefusedAndLeavesNoHeader) {
    MovClienteArgs a;
    a.Codigo = "C1";
    a.Data = "2024-01-31";
    a.Afecta = "D+";
    a.Tipo = "FA";
    // With no bucket filled, the withheld 10 is all there is, so the total becomes 0 - 10 = -10.
    // It is written back to the arguments even though the header is refused.
    a.ValorIRS = C(10);
    TotaisDocumento t;
    conn.beginTrans();
    EXPECT_EQ(GravaMovCliente(conn, a, t), "");
    conn.rollbackTrans();
    EXPECT_EQ(a.TotalDoc, C(-10));
    EXPECT_EQ(frame::callState().gMsgErro, "Não foi possível encerrar o Documento.\r\nTotais Negativos");
    EXPECT_EQ(count("Select Count(*) From MovCliente"), 0);
}

TEST_F(HeaderWriter, ExistingHeaderAndMissingClientAreRefusedWithTheirOwnCode) {
    MovClienteArgs a = exemplo();
    TotaisDocumento t;
    conn.beginTrans();
    ASSERT_EQ(GravaMovCliente(conn, a, t), "00000001");
    // Built afresh because the first call filled in its own arguments; only the number is set, to
    // collide with the header still uncommitted in this transaction.
    MovClienteArgs again = exemplo();
    again.Numero = "00000001";
    // Cleared so that the text checked below can only come from the second call.
    frame::callState().gErroDescricao.clear();
    EXPECT_EQ(GravaMovCliente(conn, again, t), "");
    EXPECT_EQ(frame::callState().gErroNumero, kErroCabecalhoExistente);
    EXPECT_EQ(frame::callState().gErroDescricao, kTextoCabecalhoExistente);
    MovClienteArgs none = exemplo();
    none.Codigo = "NAOHA";
    EXPECT_EQ(GravaMovCliente(conn, none, t), "");
    EXPECT_EQ(frame::callState().gErroNumero, kErroClienteInexistente);
    EXPECT_EQ(frame::callState().gErroDescricao, kTextoClienteInexistente);
    conn.rollbackTrans();
}

TEST_F(HeaderWriter, FormulaIvaRecomputesTheBucketVat) {
    exec("Update Clientes Set FormulaIVA = 1 Where Codigo = 'C1'");
    MovClienteArgs a = exemplo();
    // A wrong VAT on purpose: with the client's FormulaIVA on, it is replaced by (100 - 10) x 23 %
    // = 20.70, also in the caller's arguments.
    a.ValIva[0] = C(1);
    TotaisDocumento t;
    conn.beginTrans();
    ASSERT_EQ(GravaMovCliente(conn, a, t), "00000001");
    conn.commitTrans();
    EXPECT_EQ(a.ValIva[0], C(20.70));
}

class CashWriter : public fixture::PostingDb {
protected:
    void SetUp() override {
        PostingDb::SetUp();
        loadState();
    }
    MovCaixaArgs movimento(double total) {
        MovCaixaArgs c;
        c.Origem = "teste";
        c.Caixa = "01";
        c.Data = "2024-05-10";
        c.Afecta = "E+";
        c.Tipo = "FAR";
        c.Numero = "00000001";
        c.PagaComo = "1";
        c.ValorTotal = C(total);
        return c;
    }
};

TEST_F(CashWriter, RoundedTotalIsWrittenButAnswersFalse) {
    exec("Update ParamGeral Set caiarretotalgeral = 1");
    // SetUp loaded the state before the parameter changed, so it is loaded again.
    loadState();
    MovCaixaArgs c = movimento(12.3456);
    // False does not mean that nothing was written: the row exists with 12.3456 rounded to 12.35,
    // and the answer only tells that the total differs from the one given.
    EXPECT_FALSE(GravaMovCaixa(conn, c));
    EXPECT_EQ(text("Select Cast(ValorTotal As nvarchar(20)) From MovCaixa"), "12.35");
    EXPECT_EQ(c.Armazem, "001");
    EXPECT_EQ(text("Select Cambio From MovCaixa"), "EUR");
}

TEST_F(CashWriter, ExactTotalAnswersTrueOnceAndNaMovesNoCash) {
    MovCaixaArgs c = movimento(12.34);
    c.DataSys = *Date::fromParts(DateParts{2024, 5, 10, 14, 5, 27});
    EXPECT_TRUE(GravaMovCaixa(conn, c));
    EXPECT_EQ(text("Select Hora From MovCaixa"), "14:05");
    // Same movement as the first, so it answers false and adds no row.
    MovCaixaArgs twice = movimento(12.34);
    EXPECT_FALSE(GravaMovCaixa(conn, twice));
    MovCaixaArgs na = movimento(5);
    na.Numero = "00000002";
    // Lower case and surrounding blanks still count as the code for no cash movement.
    na.Afecta = " na ";
    EXPECT_FALSE(GravaMovCaixa(conn, na));
    EXPECT_EQ(count("Select Count(*) From MovCaixa"), 1);
}

} // namespace

namespace {

TEST_F(HeaderWriter, HandOverSendsNothingWhileRealTimeCommunicationIsSwitchedOff) {
    exec("Update ParamGeral Set ModoEnvioAT = 0, Transp_ModoReporte = 0");
    std::string msg;
    // No header is written beforehand, so the answer rests on the two switches and not on the
    // document.
    EntregaDocumentoAT(conn, conn, "FA", "00000001", "2024", msg);
    EXPECT_EQ(msg, kComunicacaoDesligada);
}

} // namespace
