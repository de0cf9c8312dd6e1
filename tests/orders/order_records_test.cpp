// Order numbers, the key of a line's characteristics and a line's amounts.
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "orders/order_create.hpp"
#include "orders/order_records.hpp"
#include "orders/orders_get.hpp"
#include "orders_fixture.hpp"

using namespace wcv;
using namespace wcv::orders;

namespace {

class OrderNumbers : public fixture::OrdersDb {};

TEST_F(OrderNumbers, FirstNumberThenOneAboveTheHighestOfOrdersAndOrderDocuments) {
    EXPECT_EQ(ProximoNumeroEncomenda(conn), "0000000001");

    exec("Insert Into CliMovEnc (NumEnc, Tipo) Values ('0000000041', 'ENCOM')");
    exec("Insert Into CliMovEnc (NumEnc, Tipo) Values ('ABC', 'ENCOM')");
    exec("Insert Into MovProcessos (Tipo, Numero, Ano, OrigemNumero) Values ('WENCOM', '0000000001', '2024', '57')");
    exec("Insert Into MovProcessos (Tipo, Numero, Ano, OrigemNumero) Values ('ORCA', '0000000001', '2024', '99')");
    EXPECT_EQ(ProximoNumeroEncomenda(conn), "0000000058");

    exec("Update MovProcessos Set OrigemNumero = '41' Where Tipo = 'WENCOM'");
    EXPECT_EQ(ProximoNumeroEncomenda(conn), "0000000042");
}

TEST_F(OrderNumbers, TheLockRowIsMadeWhenTheTableHasNone) {
    exec("Delete From LockMovProcessos");
    conn.beginTrans();
    TomaBloqueioProcessos(conn);
    conn.commitTrans();
    EXPECT_EQ(count("Select Count(*) From LockMovProcessos Where Tmp = 1"), 1);
    TomaBloqueioProcessos(conn);
    EXPECT_EQ(count("Select Count(*) From LockMovProcessos"), 1);
}

TEST(OrderLineKey, CharacteristicsByTheCompanysNames) {
    const std::array<std::string, 7> nomes{"Estação", "Sexo", "Ref", "Modelo", "Cor", "Tamanho", ""};
    EXPECT_EQ(ChaveCaracteristicas(nomes, {"V", "", "", "", "", "42", ""}, "F01"), "Est V  Tam 42   For F01");
    EXPECT_EQ(ChaveCaracteristicas(nomes, {"", "", "", "", "", "", ""}, "F01"), " For F01");
    EXPECT_EQ(ChaveCaracteristicas(nomes, {"", "", "", "", "", "", " "}, " "), "");
    // A characteristic without a name keeps its value; a short name stays whole.
    EXPECT_EQ(ChaveCaracteristicas(nomes, {"", "", "R1", "", "", "", "L"}, ""), "Ref R1   L  ");
}

TEST(OrderLineAmounts, ValueDiscountAndVatBeforeTheClientsRounding) {
    frame::callState().gCasaDec = 2;
    const auto asIs = [](Currency v, std::int32_t) { return v; };
    const OrderLineTotals t = TotaisLinhaEncomenda(Currency::fromInt(3), Currency::fromDouble(2.5),
                                                   Currency::fromInt(10), Currency::fromInt(23), asIs);
    EXPECT_EQ(t.iliquido, Currency::fromDouble(7.5));
    EXPECT_EQ(t.desconto, Currency::fromDouble(0.75));
    EXPECT_EQ(t.iva, Currency::fromDouble(1.5525));
}

TEST(OrderLineAmounts, NetPriceOfAPriceWithVatIncluded) {
    EXPECT_EQ(PrecoLiquido(Currency::fromDouble(12.3), Currency::fromInt(23), true, 2), Currency::fromInt(10));
    EXPECT_EQ(PrecoLiquido(Currency::fromInt(10), Currency::fromInt(23), true, 2), Currency::fromDouble(8.13));
    EXPECT_EQ(PrecoLiquido(Currency::fromInt(10), Currency::fromInt(23), false, 2), Currency::fromInt(10));
}

TEST(OrderType, WencomFromTheFirstDayOf2022) {
    EXPECT_EQ(TipoEncomenda("2021-12-31"), "ENCOM");
    EXPECT_EQ(TipoEncomenda("2022-01-01"), "WENCOM");
    EXPECT_EQ(TipoEncomenda(""), "ENCOM");
}

TEST(OrderQuerySums, OneEntryPerVatCodeAndLineTotals) {
    OrderSums s;
    s.add("01", Currency::fromInt(100), Currency::fromInt(10), Currency::fromDouble(20.7), Currency(), Currency(),
          Currency());
    s.add("01", Currency::fromInt(50), Currency(), Currency::fromDouble(11.5), Currency::fromInt(2),
          Currency::fromDouble(0.46), Currency::fromInt(1));
    s.add("02", Currency::fromInt(5), Currency(), Currency::fromDouble(0.65), Currency(), Currency(), Currency());
    ASSERT_EQ(s.vat.size(), 2u);
    EXPECT_EQ(s.vat[0].net, Currency::fromInt(152));
    EXPECT_EQ(s.vat[0].discount, Currency::fromInt(10));
    EXPECT_EQ(s.vatSum, Currency::fromDouble(20.7 + 11.5 + 0.46 + 0.65));
    EXPECT_EQ(s.semIva, Currency::fromInt(1));
    EXPECT_EQ(NumeroInicial("1"), 1);
    EXPECT_EQ(NumeroInicial("0"), 0);
    EXPECT_EQ(NumeroInicial("x1"), 0);
    EXPECT_EQ(NumeroInicial(" 2.5abc"), 2);
}

} // namespace
