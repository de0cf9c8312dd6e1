/*
 * Tests the fiscal rules that need no database: values go in directly, and a text, a date or a
 * decision comes back. Rules that can refuse return an optional text, so an empty optional means
 * accepted. The tests concentrate on boundaries, with the last accepted and the first refused
 * value side by side, and compare messages character by character, including their line breaks.
 * Results that contain formatted numbers depend on the regional settings, which is why those tests
 * use a fixture.
 */
#include "fiscal/rules.hpp"

#include <gtest/gtest.h>

#include "support/regional.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {
class LayoutChecksum : public wcv::test::RegionalTest {};
class SimplifiedInvoiceLimits : public wcv::test::RegionalTest {};
} // namespace

TEST_F(LayoutChecksum, WorkedExampleUnderCommaAndPoint) {
    LayoutSums sums = {57, 0, 210, 270, 532.5, 980.25, 0, 0, 40, 12, 310, 30, 12};
    {
        // The sums are joined in order with no separator: 57, 0, 210, 270, then 532.5 and 980.25
        // as 532 and 980, and so on. Under the comma settings the fraction is cut off, not
        // rounded, so 532.9 below also gives 532.
        EXPECT_EQ(LayoutChecksumText("FT01", sums), "FT015702102705329800040123103012");
        // A fraction that does not cross a whole number changes nothing.
        LayoutSums moved = sums;
        moved[4] = 532.9;
        EXPECT_EQ(LayoutChecksumText("FT01", moved), "FT015702102705329800040123103012");
    }
    {
        use(wcv::test::usRegional());
        // With a decimal point the fractions stay in the text, so the same layout has a different
        // checksum under each setting.
        EXPECT_EQ(LayoutChecksumText("FT01", sums), "FT01570210270532.5980.250040123103012");
    }
}

TEST(PrintableDocument, OnlyUnclassifiedRecentClientDocumentsThatAreNoReceipts) {
    // The refused documents combine module CL or FC, class @@@ or blank, a number from
    // 000400000394 on and a last argument of 0. The four lines after them each change one of these
    // and pass; 000400000393 is just below the bound.
    EXPECT_FALSE(DocumentoImprimivelRegra("CL", "@@@", "000400000394", 0));
    EXPECT_FALSE(DocumentoImprimivelRegra("FC", "", "000400000500", 0));
    EXPECT_TRUE(DocumentoImprimivelRegra("CL", "@@@", "000400000394", 1));
    EXPECT_TRUE(DocumentoImprimivelRegra("CL", "@@@", "000400000393", 0));
    EXPECT_TRUE(DocumentoImprimivelRegra("CL", "FT", "000400000394", 0));
    EXPECT_TRUE(DocumentoImprimivelRegra("FO", "@@@", "000400000394", 0));
    EXPECT_TRUE(DocumentoImprimivelRegra("", "", "", 0)); // no MovCliente row
}

TEST(SaftClassRules, DateBoundaries) {
    // The results follow text order, which explains the rows with a bare year. "2013" sorts before
    // "2013-01-01", so FS counts as too early and is refused, while TD counts as still in time.
    struct Case { const char* classe; const char* data; bool refused; } cases[] = {
        {"FS", "2012-12-31", true},  {"FS", "2013-01-01", false}, {"FS", "2013", true},
        {"TD", "2012-12-31", false}, {"TD", "2013-01-01", true},  {"TD", "2013", false},
        {"VD", "2013-01-01", true},  {"TV", "2013-01-01", true},  {"AA", "2013-01-01", true},
        {"DA", "2013-01-01", true},  {"DC", "2017-06-30", false}, {"DC", "2017-07-01", true},
        {"DC", "2017", false},       {"NE", "2017-06-30", true},  {"NE", "2017-07-01", false},
        {"NE", "2017", true},        {"CC", "2017-06-30", true},  {"CM", "2017-06-30", true},
        {"FO", "2017-06-30", true},  {"OR", "2017-06-30", true},  {"PF", "2017-06-30", true},
        {"OU", "2017-06-30", true},  {"@@@", "2000-01-01", false}, {"FT", "2000-01-01", false},
    };
    for (auto c : cases)
        EXPECT_EQ(RegraDataClassificacaoSAFT(c.classe, c.data).has_value(), c.refused) << c.classe << " " << c.data;
    EXPECT_EQ(*RegraDataClassificacaoSAFT("FS", "2012-12-31"),
              "Os documentos classificados como Fatura Simplificada apenas podem ser movimentados a partir de 01-01-2013!");
    EXPECT_EQ(*RegraDataClassificacaoSAFT("VD", "2024-01-01"),
              "Os documentos classificados como VD apenas podem ser movimentados até 31-12-2012!");
    EXPECT_EQ(*RegraDataClassificacaoSAFT("DC", "2024-01-01"),
              "Os documentos classificados como Documentos de Conferência (DC) apenas podem ser movimentados até 30-06-2017!");
    EXPECT_EQ(*RegraDataClassificacaoSAFT("OR", "2017-01-01"),
              "Os documentos classificados como Documentos de Conferência apenas podem ser movimentados a partir de 01-07-2017!");
    EXPECT_EQ(TextoSemClassificacaoSAFT(),
              "Não definiu a Classificação do Movimento para SAF-T PT!\r\n(Tabela de Tipos de Movimento)!");
}

TEST(MovementTypeTexts, SigningRefusals) {
    EXPECT_EQ(TextoTipoSemAssinatura("FT"),
              "O Tipo de Movimento FT não está a Gerar Assinatura.\r\nDeve criar uma nova série deste Tipo de Movimento.");
    EXPECT_EQ(TextoMovimentosSemAssinatura("FT", "2024"),
              "O tipo de Movimento FT não pode ser movimentado.\r\nForam detectados Movimentos sem assinatura para o "
              "ano de 2024\r\nDeve criar uma nova série.");
}

TEST(SeriesTexts, MessageForTheCaller) {
    // The type and year follow after a lone carriage return, not the \r\n used in other messages.
    EXPECT_EQ(MensagemSerieAT(kSerieNaoComunicadaAno, "FT", "2024"),
              "Não comunicou a série à AT neste ano.\rTipo: FT do ano 2024");
    EXPECT_EQ(TextoSerieFinalizada(), "Série foi finalizada.\rNão pode emitir documentos desta série neste ano.");
}

TEST_F(SimplifiedInvoiceLimits, ChoiceOfLimitAndText) {
    LimitesFaturaSimplificada cfg;
    cfg.aplicaLimites = true;
    cfg.limiteBensServicos = Currency::fromInt(1000);
    cfg.limiteBensServicosComIva = true;
    cfg.limiteBens = Currency::fromInt(3000);
    // Captures cfg by reference, so each change to the settings below applies to the calls after
    // it.
    auto eval = [&](double total, double iva, bool servicos, bool sp) {
        return AvaliaLimiteFaturaSimplificada(cfg, Currency::fromDouble(total), Currency::fromDouble(iva), servicos,
                                              sp, "Ana", "C1", 2);
    };
    // Not a retailer: a total equal to the limit passes, one cent more is refused.
    EXPECT_FALSE(eval(1000, 0, false, false));
    auto t = eval(1000.01, 0, false, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "O Limite máximo para a Emissão de Faturas Simplificadas é de 1.000,00!\r\nCliente: Ana (C1)");
    // Limit without VAT: 1200 with 200 of VAT passes.
    cfg.limiteBensServicosComIva = false;
    EXPECT_FALSE(eval(1200, 200, false, false));
    EXPECT_TRUE(eval(1200.01, 200, false, false));
    // Retailer.
    cfg.retalhista = true;
    cfg.limitesComIva = true;
    t = eval(2000, 0, true, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "O Limite máximo para a Emissão de Faturas Simplificadas com Bens / Serviços é de 1.000,00!\r\n"
                  "Cliente: Ana (C1)");
    // 2000 is above the general limit of 1000 but within the 3000 for goods. Services, as above,
    // or a taxable person, as below, bring the 1000 back.
    EXPECT_FALSE(eval(2000, 0, false, false)); // goods to a non-taxable person: the goods limit
    t = eval(3000.5, 0, false, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "O Limite máximo para a Emissão de Faturas Simplificadas de Bens a Sujeitos não passivos é de "
                  "3.000,00\r\nCliente: Ana (C1)");
    t = eval(2000, 0, false, true); // the same client as a taxable person: the general limit
    ASSERT_TRUE(t);
    // This text and the one for goods have no exclamation mark after the amount, unlike the other
    // two.
    EXPECT_EQ(*t, "O Limite máximo para a Emissão de Faturas Simplificadas é de 1.000,00\r\nCliente: Ana (C1)");
}

TEST(CashVat, CalendarMonthsAndThePeriodHoldingTheDate) {
    EXPECT_EQ(SomaMeses("2024-01-31", 1), "2024-02-29");
    EXPECT_EQ(SomaMeses("2024-11-30", 3), "2025-02-28");
    EXPECT_EQ(SomaMeses("2023-01-31", 1), "2023-02-28");
    EXPECT_EQ(SomaMeses("2024-03-15", 12), "2025-03-15");
    EXPECT_THROW(SomaMeses("2024-02-30", 1), AutomationError);
    EXPECT_THROW(SomaMeses("", 1), AutomationError);

    std::vector<PeriodoIvaCaixa> p = {{"2024-01-01", "", 3}};
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra(p, "2024-11-30"), "2025-02-28");
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra(p, "2023-12-31"), "");
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra({{"2020-01-01", "2023-12-31", 1}}, "2024-03-01"), "");
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra({{"2024-01-01", "", 0}}, "2024-03-01"), "");
    // Several periods: the one that holds the date, whatever the row order.
    std::vector<PeriodoIvaCaixa> several = {{"2020-01-01", "2023-12-31", 1}, {"2024-01-01", "", 2},
                                            {"2019-01-01", "", 6}};
    // This date lies in the second and third periods, and the second, with the later start, gives
    // its 2 months. 2022-05-10 likewise takes 1 month from the first period, and only 2019-05-10
    // falls to the third with 6.
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra(several, "2024-01-31"), "2024-03-31");
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra(several, "2022-05-10"), "2022-06-10");
    EXPECT_EQ(DataLiquidacaoIvaCaixaRegra(several, "2019-05-10"), "2019-11-10");
}

TEST(Multibanco, WorkedExampleAndWeights) {
    // w(i) = 10^(22-i) mod 97.
    int w = 1;
    // Goes from the last digit, with weight 1, to the first. Reducing at every step keeps w below
    // 97, so no large power of ten is needed.
    for (int i = 22; i >= 1; --i) {
        EXPECT_EQ(kPesosMultibanco[static_cast<std::size_t>(i - 1)], w) << i;
        w = w * 10 % 97;
    }
    ConfigSIBS cfg{"12345", "999", 2, 2};
    EXPECT_EQ(ReferenciaMultibanco(cfg, "00000123", "2024", Currency::fromInt(10)), "999242306");
    // S followed by the check digits is 1 modulo 97 (ISO/IEC 7064 MOD 97-10).
    std::string s = "12345999242300001000" "06";
    int mod = 0;
    // The text holds entity 12345, subentity 999, year 24, number 23, the amount 10.00 as 00001000
    // and check digits 06. Its 22 digits do not fit a 64-bit integer, so the remainder is built
    // digit by digit.
    for (char c : s) mod = (mod * 10 + (c - '0')) % 97;
    EXPECT_EQ(mod, 1);
}

TEST(Multibanco, AmountFieldAndRefusals) {
    // The field holds cents in eight digits, cut and not rounded: 123.456 gives 12345. 999999.99
    // is therefore the largest amount, and 1000000 would need a ninth digit.
    EXPECT_EQ(*CampoValorMultibanco(Currency::fromDouble(123.456)), "00012345");
    EXPECT_EQ(*CampoValorMultibanco(Currency::fromInt(5)), "00000500");
    EXPECT_EQ(*CampoValorMultibanco(Currency::fromDouble(999999.999)), "99999999");
    EXPECT_FALSE(CampoValorMultibanco(Currency::fromInt(1000000)));
    EXPECT_FALSE(CampoValorMultibanco(Currency::fromDouble(-1)));
    ConfigSIBS cfg{"12345", "999", 2, 2};
    std::string motivo;
    EXPECT_EQ(ReferenciaMultibanco(cfg, "00000123", "2024", Currency::fromDouble(1234567.89), &motivo), "");
    EXPECT_FALSE(motivo.empty());
    EXPECT_EQ(ReferenciaMultibanco(ConfigSIBS{"  ", "999", 2, 2}, "1", "2024", Currency::fromInt(1)), "");
    // A CortaAno that is not a number keeps the whole year; a short number is taken whole.
    ConfigSIBS whole{"12345", "999", std::nullopt, 4};
    std::string ref = ReferenciaMultibanco(whole, "12", "2024", Currency::fromInt(1));
    EXPECT_EQ(ref.substr(0, 9), "999202412");
    // Nine characters of subentity, year and number plus two check digits; the length of a
    // reference varies with the cut settings.
    EXPECT_EQ(ref.size(), 11u);
}
