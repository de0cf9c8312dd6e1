/*
 * Runs the database-backed fiscal rules for document types, tax series, simplified invoices, cash
 * VAT dates and payment references. Each test writes the settings and rows a rule reads, calls the
 * rule on the fixture's connection and compares the answer. The type, SAF-T and series rules leave
 * their refusal text in the shared slot that msg() reaches, while the simplified invoice rule
 * hands it back through an argument. Rows are often changed between calls, so the steps inside a
 * test depend on their order.
 */
#include "fiscal/movement_rules.hpp"

#include <gtest/gtest.h>

#include "fiscal/fiscal_db_fixture.hpp"
#include "fiscal/rules.hpp"
#include "frame/call_state.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {

std::string& msg() { return frame::callState().gMsgErro; }

// Empties the failure slot before each test, so an expected empty text speaks for that test's
// calls alone. Derived fixtures must run this SetUp before they insert rows.
class MovementRules : public wcv::testing::FiscalDb {
protected:
    void SetUp() override {
        FiscalDb::SetUp();
        msg().clear();
    }
};

// The second tipoMov argument is the module and the third the signing setting. NS has setting 0 in
// module CL and is refused; FO also has 0 but passes in module FO, C2 shows that 2 is accepted
// like 1, and a type with no row passes.
TEST_F(MovementRules, SigningSetUpOfTheType) {
    tipoMov("FT", "CL", 1, "FT");
    tipoMov("NS", "CL", 0, "FT");
    tipoMov("FO", "FO", 0, "FT");
    tipoMov("C2", "CL", 2, "FT");
    std::string ano = "2024";
    EXPECT_TRUE(ValidaControloHashTipoMov(conn, "FT", ano));
    EXPECT_TRUE(ValidaControloHashTipoMov(conn, "NOROW", ano));
    EXPECT_TRUE(ValidaControloHashTipoMov(conn, "FO", ano));
    EXPECT_TRUE(ValidaControloHashTipoMov(conn, "C2", ano));
    EXPECT_EQ(msg(), "");
    EXPECT_FALSE(ValidaControloHashTipoMov(conn, "NS", ano));
    EXPECT_EQ(msg(), TextoTipoSemAssinatura("NS"));

    // Unsigned documents count in the document's own year only.
    exec("Insert Into MovCliente (Tipo, Numero, Ano, HashControl) Values ('FT', '00000001', '2023', 0)");
    EXPECT_TRUE(ValidaControloHashTipoMov(conn, "FT", ano));
    std::string ano2023 = "2023";
    EXPECT_FALSE(ValidaControloHashTipoMov(conn, "FT", ano2023));
    EXPECT_EQ(msg(), "O tipo de Movimento FT não pode ser movimentado.\r\nForam detectados Movimentos sem assinatura "
                     "para o ano de 2023\r\nDeve criar uma nova série.");
    // A Null HashControl counts as unsigned just like the 0 above, so this row makes 2024 refused
    // too.
    exec("Insert Into MovCliente (Tipo, Numero, Ano, HashControl) Values ('FT', '00000001', '2024', Null)");
    EXPECT_FALSE(ValidaControloHashTipoMov(conn, "FT", ano));
    // A blank year becomes the host clock's year.
    std::string blank = " ";
    ValidaControloHashTipoMov(conn, "FT", blank);
    EXPECT_EQ(blank, std::to_string(Date::today().year()));
}

TEST_F(MovementRules, SaftClassOfClientSideTypes) {
    tipoMov("FS", "FC", 1, "FS");
    tipoMov("NC", "CL", 1, "");
    tipoMov("AT", "CL", 1, "@@@");
    tipoMov("FO", "FO", 1, "");
    EXPECT_TRUE(ValidaClassificacaoSAFT(conn, "FS", "2013-01-01"));
    EXPECT_FALSE(ValidaClassificacaoSAFT(conn, "FS", "2012-12-31"));
    EXPECT_EQ(msg(), *RegraDataClassificacaoSAFT("FS", "2012-12-31"));
    EXPECT_TRUE(ValidaClassificacaoSAFT(conn, "AT", "2024-01-01"));
    EXPECT_TRUE(ValidaClassificacaoSAFT(conn, "FO", "2024-01-01"));
    EXPECT_TRUE(ValidaClassificacaoSAFT(conn, "NOROW", "2024-01-01"));
    // NC has a blank class and is refused for a real date below; a blank date ends the check
    // before the class matters.
    EXPECT_TRUE(ValidaClassificacaoSAFT(conn, "NC", " "));
    // A blank class keeps its own text, also from 2013 on.
    EXPECT_FALSE(ValidaClassificacaoSAFT(conn, "NC", "2024-05-01"));
    EXPECT_EQ(msg(), TextoSemClassificacaoSAFT());
    tipoMov("VD", "FC", 1, "VD");
    EXPECT_FALSE(ValidaClassificacaoSAFT(conn, "VD", "2024-05-01"));
    EXPECT_EQ(msg(), "Os documentos classificados como VD apenas podem ser movimentados até 31-12-2012!");
    // MostraMsg -1 leaves the failure slot alone.
    msg() = "before";
    EXPECT_FALSE(ValidaClassificacaoSAFT(conn, "NC", "2024-05-01", -1));
    EXPECT_EQ(msg(), "before");
}

class SeriesValidation : public MovementRules {
protected:
    void SetUp() override {
        MovementRules::SetUp();
        tipoMov("FT", "CL", 1, "FT");
        tipoMov("AT", "CL", 1, "@@@");
        exec("Update ParamGeral_OutrosDados Set QRCode_AnoIniValidaSeries = '2023'");
    }
    // Adds one series row; the default flags leave it neither annulled nor finalised.
    void serie(const std::string& tipo, const std::string& ano, const std::string& comunicada,
               const std::string& codigo, int anulada = 0, int finalizada = 0) {
        exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada) Values "
             "(?, ?, ?, ?, ?, ?)",
             {tipo, ano, comunicada, codigo, anulada, finalizada});
    }
};

TEST_F(SeriesValidation, CommunicatedSeriesAndFirstValidatedYear) {
    EXPECT_TRUE(ValidaSerieAT(conn, "FT", "2022-06-01")); // before the first validated year
    // FT has a type row but no series row for 2024. ZZ has no type row set up either and gets a
    // different text. Both pass for 2022, because the first validated year is 2023.
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2024-06-01"));
    EXPECT_EQ(msg(), "Não comunicou a série à AT neste ano.\rTipo: FT do ano 2024");
    EXPECT_FALSE(ValidaSerieAT(conn, "ZZ", "2024-06-01"));
    EXPECT_EQ(msg(), "Não comunicou a série à AT.\rTipo: ZZ do ano 2024");
    EXPECT_TRUE(ValidaSerieAT(conn, "ZZ", "2022-06-01"));
    EXPECT_TRUE(ValidaSerieAT(conn, "AT", "2024-06-01"));
    serie("FT", "2024", "A", "");
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2024-06-01"));
    EXPECT_EQ(msg(), "Série sem código de validação da AT.\rTipo: FT do ano 2024");
    exec("Update TabTipoMovSeriesAT Set CodigoValidaAT = 'ABCD1234'");
    EXPECT_TRUE(ValidaSerieAT(conn, "FT", "2024-06-01"));
}

TEST_F(SeriesValidation, AnnulledAndFinalizedSeries) {
    // 2021 lies before the first validated year, yet the annulled row is refused: that year
    // excuses a missing series, not a closed one.
    serie("FT", "2021", "A", "X", 1, 0);
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2021-06-01"));
    EXPECT_EQ(msg(), "Série foi anulada.\rNão pode emitir documentos desta série neste ano.\rTipo: FT do ano 2021");
    // Anulada stays 1, so the row now carries both flags and the finalised text takes precedence.
    exec("Update TabTipoMovSeriesAT Set Finalizada = 1");
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2021-06-01"));
    EXPECT_EQ(msg(), MensagemSerieAT(TextoSerieFinalizada(), "FT", "2021"));
}

TEST_F(SeriesValidation, SeriesUsedWithOlderNumbersFrom2022) {
    serie("FT", "2022", "A", "X");
    serie("FT", "2021", "A", "X");
    // This document changes nothing: 2021 is still accepted, and 2022 has no document yet. The
    // matching row for 2022 below gets that series refused although its validation code is
    // present.
    exec("Insert Into MovCliente (Tipo, Numero, Ano, NumDocAT) Values ('FT', '00000001', '2021', 'FT 2021/00000001')");
    EXPECT_TRUE(ValidaSerieAT(conn, "FT", "2021-06-01"));
    EXPECT_TRUE(ValidaSerieAT(conn, "FT", "2022-06-01"));
    exec("Insert Into MovCliente (Tipo, Numero, Ano, NumDocAT) Values ('FT', '00000001', '2022', 'FT 2022/00000001')");
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2022-06-01"));
    EXPECT_EQ(msg(), MensagemSerieAT(TextoSerieUsadaAntesAtualizacao(), "FT", "2022"));
    // Working documents: the series row alone, documents in MovProcessos.
    serie("WENCOM", "2022", "W", "Y");
    EXPECT_TRUE(ValidaSerieAT(conn, "WENCOM", "2022-06-01"));
    exec("Insert Into MovProcessos (Tipo, Numero, Ano, NumDocAT) Values ('WENCOM', '0000000001', '2022', "
         "'WENCOM 2022/0000000001')");
    EXPECT_FALSE(ValidaSerieAT(conn, "WENCOM", "2022-06-01"));
}

TEST_F(SeriesValidation, UnreadableCountRefuses) {
    serie("FT", "2024", "A", "X");
    // The series row is complete, so the failed count is the one reason left to refuse. An
    // unreadable count must not pass for zero documents.
    exec("Drop Table MovCliente");
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2024-06-01"));
    EXPECT_EQ(msg(), MensagemSerieAT(TextoSerieContagemFalhou(), "FT", "2024"));
}

class SimplifiedInvoice : public MovementRules {
protected:
    void SetUp() override {
        MovementRules::SetUp();
        tipoMov("FS", "FC", 1, "FS");
        tipoMov("FT", "FC", 1, "FT");
        exec("Update ParamGeral Set FS_AplicaLimites = 1, Retalhista = 0, FS_LimiteBensServicos = 1000, "
             "FS_LimiteBens = 3000, FS_LimitesComIVA = 1, FS_LimiteBensServicosComIVA = 1, "
             "FS_NaoPermirirFecharComIvaIsento = 1");
        exec("Insert Into TabIva (Codigo, Taxa, IvaServicos) Values ('N', 23, 0), ('I', 0, 0), ('S', 23, 1)");
        exec("Insert Into Clientes (Codigo, Descricao, Diversos, SujeitoPassivo) Values ('C1', 'Ana', 0, 1), "
             "('D', 'Diversos', 1, 1)");
        frame::callState().gCasaDec = 2;
    }
    // Passes one VAT code and leaves the other three blank. sp goes in as the caller's flag and
    // can come back as the client's, so it carries over to the next call unless the test resets
    // it.
    bool run(const std::string& tipo, const std::string& cliente, double total, double iva, const char* t1,
             std::int16_t& sp, std::string& m) {
        Currency tot = Currency::fromDouble(total), v = Currency::fromDouble(iva);
        return ValidaLimitesFaturaSimplificada(conn, tipo, cliente, tot, v, t1, "", "", "", sp, 0, m);
    }
};

TEST_F(SimplifiedInvoice, LimitsZeroRatesAndClients) {
    std::int16_t sp = 0;
    std::string m;
    EXPECT_TRUE(run("FS", "C1", 1000, 187, "N", sp, m));
    EXPECT_EQ(sp, 1); // the client's own flag
    EXPECT_FALSE(run("FS", "C1", 1000.01, 187, "N", sp, m));
    EXPECT_EQ(m, "O Limite máximo para a Emissão de Faturas Simplificadas é de 1.000,00!\r\nCliente: Ana (C1)");
    m.clear();
    EXPECT_FALSE(run("FS", "C1", 10, 0, "I", sp, m));
    EXPECT_EQ(m, std::string(kTextoFSTaxaZero));
    EXPECT_TRUE(run("FT", "C1", 5000, 0, "I", sp, m)); // another class
    // A miscellaneous client keeps the flag passed in.
    sp = 0;
    EXPECT_TRUE(run("FS", "D", 10, 2, "N", sp, m));
    EXPECT_EQ(sp, 0);
    // A client that does not exist is refused with a message.
    m.clear();
    EXPECT_FALSE(run("FS", "NOPE", 10, 2, "N", sp, m));
    EXPECT_EQ(m, TextoClienteInexistente("NOPE"));
    // Retailer, goods only, client not a taxable person: the goods limit.
    exec("Update ParamGeral Set Retalhista = 1");
    exec("Update Clientes Set SujeitoPassivo = 0 Where Codigo = 'C1'");
    // 2500 lies between the two limits: goods under code N are held to 3000 and pass, while
    // service code S brings back the 1000 limit.
    EXPECT_TRUE(run("FS", "C1", 2500, 400, "N", sp, m));
    EXPECT_FALSE(run("FS", "C1", 2500, 400, "S", sp, m)); // services present
    // Limits not applied.
    exec("Update ParamGeral Set FS_AplicaLimites = 0");
    EXPECT_TRUE(run("FS", "C1", 99999, 0, "I", sp, m));
}

TEST_F(SimplifiedInvoice, WithoutSettingsRowTheLimitsApply) {
    // A missing row differs from a stored FS_AplicaLimites of 0, which switches the rule off in
    // the test above.
    exec("Delete From ParamGeral");
    std::int16_t sp = 0;
    std::string m;
    // Every setting counts as 0: a limit of 0 on the total without VAT.
    EXPECT_FALSE(run("FS", "C1", 10, 2, "N", sp, m));
    EXPECT_EQ(m, "O Limite máximo para a Emissão de Faturas Simplificadas é de 0,00!\r\nCliente: Ana (C1)");
    // 2 less 2 of VAT leaves 0, which does not exceed the limit of 0; the 10 less 2 above leaves 8
    // and is refused.
    EXPECT_TRUE(run("FS", "C1", 2, 2, "N", sp, m));
}

TEST_F(SimplifiedInvoice, ZeroVatTotalAndUnreadableClientFlag) {
    std::int16_t sp = 0;
    std::string m;
    // A total above 0 with no VAT is refused even with rates above 0.
    EXPECT_FALSE(run("FS", "C1", 50, 0, "N", sp, m));
    EXPECT_EQ(m, std::string(kTextoFSTaxaZero));
    // A client flag beyond the 16-bit range is not taken: the one passed in stays.
    exec("Update Clientes Set SujeitoPassivo = 99999 Where Codigo = 'C1'");
    sp = 0;
    EXPECT_TRUE(run("FS", "C1", 10, 2, "N", sp, m));
    EXPECT_EQ(sp, 0);
}

TEST_F(SeriesValidation, SilentRefusalKeepsTheFailureSlot) {
    msg() = "before";
    EXPECT_FALSE(ValidaSerieAT(conn, "FT", "2024-06-01", -1));
    EXPECT_EQ(msg(), "before");
}

TEST_F(MovementRules, CashVatMonthsBeyondAnyDateAreAnError) {
    exec("Insert Into TabTipoMov (Codigo, Modulo, IvaCaixa) Values ('FC', 'CL', 1)");
    exec("Insert Into ParamGeral_IvaCaixa (DataInicial, DataFinal, NumMesesLiquidacao) Values ('2024-01-01', Null, "
         "2147483647)");
    // This month count fits a 32-bit int, but the date it leads to is out of range; the next value
    // no longer fits the int itself. Both must end in an error, not in a wrong date.
    EXPECT_THROW(DataLiquidacaoIvaCaixa(conn, "FC", "2024-03-01"), AutomationError);
    exec("Update ParamGeral_IvaCaixa Set NumMesesLiquidacao = 99999999999");
    EXPECT_THROW(DataLiquidacaoIvaCaixa(conn, "FC", "2024-03-01"), AutomationError);
    EXPECT_THROW(SomaMeses("2024-03-01", -2147483647 - 1), AutomationError);
}

TEST_F(MovementRules, CashVatSettlementFromThePeriodHoldingTheDate) {
    exec("Insert Into TabTipoMov (Codigo, Modulo, IvaCaixa) Values ('FC', 'CL', 1), ('FT', 'CL', 0)");
    exec("Insert Into ParamGeral_IvaCaixa (DataInicial, DataFinal, NumMesesLiquidacao) Values ('2020-01-01', "
         "'2023-12-31', 1), ('2024-01-01', Null, 3)");
    // Three months on would be 30 February, so the last day of that month is taken. The Null end
    // date leaves this period open.
    EXPECT_EQ(DataLiquidacaoIvaCaixa(conn, "FC", "2024-11-30"), "2025-02-28");
    EXPECT_EQ(DataLiquidacaoIvaCaixa(conn, "FC", "2023-01-31"), "2023-02-28");
    EXPECT_EQ(DataLiquidacaoIvaCaixa(conn, "FT", "2024-11-30"), "");
    EXPECT_EQ(DataLiquidacaoIvaCaixa(conn, "FC", "2019-11-30"), "");
}

TEST_F(MovementRules, MultibancoReferenceFromTheSettings) {
    EXPECT_EQ(GeraReferenciaMultibanco(conn, "00000123", "2024", Currency::fromInt(10)), "");
    exec("Insert Into ConfigSIBS (Entidade, SubEntidade, CortaAno, CortaNumero) Values ('12345', '999', 2, 2)");
    // 999 is the subentity, 24 and 23 are the last two digits of year and number, and 06 are the
    // check digits.
    EXPECT_EQ(GeraReferenciaMultibanco(conn, "00000123", "2024", Currency::fromInt(10)), "999242306");
    // Cut lengths that are not whole numbers of the integer range keep the whole texts.
    exec("Update ConfigSIBS Set CortaAno = 'muitos', CortaNumero = 1e300");
    // Subentity, whole year and whole number take 3 + 4 + 8 = 15 characters; the cut leaves out
    // the check digits behind them.
    EXPECT_EQ(GeraReferenciaMultibanco(conn, "00000123", "2024", Currency::fromInt(10)).substr(0, 15),
              "999202400000123");
    exec("Update ConfigSIBS Set CortaAno = 2, CortaNumero = 2");
    std::string motivo;
    EXPECT_EQ(GeraReferenciaMultibanco(conn, "00000123", "2024", Currency::fromInt(1000000), &motivo), "");
    EXPECT_FALSE(motivo.empty());
}

} // namespace
