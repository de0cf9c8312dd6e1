// Order numbers, the key of a line's characteristics and a line's amounts.
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "frame/issued_numbers.hpp"
#include "frame/record_helpers.hpp"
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

// The number drawn from the kept mark and the highest text above it in each
// table is the number the full search of every table gives (the highest
// numeric code of the order headers, the order lines and the working
// documents made from orders, and the mark), on rows of every shape: codes
// of other widths above and below the mark, letters, blanks, all zeros,
// working documents of other types, an order type in small letters.
TEST_F(OrderNumbers, TheNumberAboveTheMarkIsTheNumberOfTheFullSearch) {
    const auto full = [&] {
        std::string n = MaiorNumero(
            MaiorNumero(frame::ProximoCodigoNumerico(conn, "CliMovEnc", "NumEnc"),
                        frame::ProximoCodigoNumerico(conn, "MovProcessos", "OrigemNumero",
                                                     " and (Tipo like 'ENCOM%' or Tipo like 'WENCOM%') ")),
            frame::ProximoCodigoNumerico(conn, "CliLinEnc", "NumEnc"));
        n = MaiorNumero(n, frame::SeguinteAoEmitido(conn, frame::kSerieNumerosEncomendas));
        if (n.find_first_not_of('0') == std::string::npos) n = "1";
        return std::string(10 - std::min<std::size_t>(10, n.size()), '0') + n;
    };
    struct Row {
        const char* table; // H header, L line, W working document
        const char* number;
        const char* type;
    };
    struct Case {
        const char* name;
        const char* mark; // nullptr: none
        std::vector<Row> rows;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty, no mark", nullptr, {}, "0000000001"},
        {"the mark alone", "0000000050", {}, "0000000051"},
        {"headers below the mark", "0000000050", {{"H", "0000000049", "ENCOM"}, {"H", "0000000007", "ENCOM"}},
         "0000000051"},
        {"a header above the mark", "0000000050", {{"H", "0000000080", "ENCOM"}, {"H", "0000000007", "ENCOM"}},
         "0000000081"},
        {"a short code above the mark in number and text", "0000000050", {{"H", "99", "ENCOM"}}, "0000000100"},
        {"a short code below the mark in number, above in text", "0000000050", {{"H", "7", "ENCOM"}}, "0000000051"},
        {"a short code and a ten-digit code above", "0000000050",
         {{"H", "9", "ENCOM"}, {"H", "0000000060", "ENCOM"}}, "0000000061"},
        {"letters above the codes", "0000000050", {{"H", "ABC", "ENCOM"}, {"H", "0000000070", "ENCOM"}},
         "0000000071"},
        {"a code with a trailing blank", "0000000050", {{"H", "0000000090 ", "ENCOM"}}, "0000000091"},
        {"a code with a leading blank", "0000000050", {{"H", " 0000000090", "ENCOM"}}, "0000000051"},
        {"all zeros, no mark", nullptr, {{"H", "0000000000", "ENCOM"}}, "0000000001"},
        {"lines left without their header", "0000000050", {{"L", "0000000120", ""}}, "0000000121"},
        {"a working document made from an order", "0000000050", {{"W", "0000000300", "WENCOM"}}, "0000000301"},
        {"an order type in small letters", "0000000050", {{"W", "0000000310", "encomX"}}, "0000000311"},
        {"working documents of other types", "0000000050",
         {{"W", "0000000900", "ORCA"}, {"W", "00009999", "FT"}, {"W", "0000000055", "ENCOM"}}, "0000000056"},
        {"a working document's short origin number", nullptr, {{"W", "57", "WENCOM"}, {"H", "0000000041", "ENCOM"}},
         "0000000058"},
        {"no mark, ten-digit codes in every table", nullptr,
         {{"H", "0000000041", "ENCOM"}, {"L", "0000000043", ""}, {"W", "0000000042", "ENCOM"}}, "0000000044"},
        {"a mark of another width", "77", {{"H", "0000000041", "ENCOM"}}, "0000000078"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From CliMovEnc");
        exec("Delete From CliLinEnc");
        exec("Delete From MovProcessos");
        exec("Delete From WcvNumerosEmitidos");
        if (c.mark)
            exec("Insert Into WcvNumerosEmitidos (Serie, Ultimo) Values (?, ?)",
                 {std::string(frame::kSerieNumerosEncomendas), std::string(c.mark)});
        int k = 0;
        for (const Row& r : c.rows) {
            const std::string t = r.table;
            if (t == "H") exec("Insert Into CliMovEnc (NumEnc, Tipo) Values (?, ?)", {std::string(r.number), std::string(r.type)});
            else if (t == "L") exec("Insert Into CliLinEnc (NumEnc, NumOrdem) Values (?, '000001')", {std::string(r.number)});
            else
                exec("Insert Into MovProcessos (Tipo, Numero, Ano, OrigemNumero) Values (?, ?, '2024', ?)",
                     {std::string(r.type), std::to_string(++k), std::string(r.number)});
        }
        EXPECT_EQ(ProximoNumeroEncomenda(conn), full());
        EXPECT_EQ(ProximoNumeroEncomenda(conn), c.expected);
    }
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
