/*
 * Checks how a stock balance is asked for and answered, in two stages. The first test needs no
 * database: it gives ProcedimentoSaldo sets of filters and compares the procedure name chosen. The
 * others write movement lines through the StockDb fixture and compare what ObtemSaldoProduto
 * answers with sums worked out by hand. Lines add up within a test, so each expected amount
 * depends on the writes above it.
 */
#include <gtest/gtest.h>

#include "stock/balances.hpp"
#include "stock_fixture.hpp"

namespace wcv::stock {
namespace {

TEST(BalanceProcedure, ChosenByTheFilledFilters) {
    struct Case {
        FiltrosSaldo f;
        const char* proc;
    } cases[] = {
        {{.Produto = "P"}, "SaldoProduto_Pro"},
        {{.Produto = "P", .Lote = "L1"}, "SaldoProduto_ProLote"},
        {{.Produto = "P", .Localizacao = "A1", .Lote = "L1"}, "SaldoProduto"},
        {{.Produto = "P", .Armazem = "001", .Lote = "L1"}, "SaldoProduto_ProArm"},
        {{.Produto = "P", .Armazem = "001", .Localizacao = "A1"}, "SaldoProduto_ProArmLoc"},
        {{.Produto = "P", .Armazem = "001", .Localizacao = "A1", .Lote = "L1", .DataFabrico = "2024-01-01"},
         "SaldoProduto_ProArmLocLote"},
        {{.Produto = "P", .Armazem = "001", .Localizacao = "A1", .Lote = "L1", .DataFabrico = "2024-01-01",
          .DataValidade = "2025-01-01"},
         "SaldoProduto_ProArmLocLote_DtFabricoValidade"},
        {{.Produto = "P", .Armazem = "   "}, "SaldoProduto_Pro"}, // blanks count as empty
        {{.Produto = "P", .Armazem = "001", .Cor = "AZ"}, "SaldoProduto"},
        {{.Produto = "P", .Armazem = "001", .Localizacao = "A1", .Lote = "L1", .DataFabrico = "2024-01-01",
          .DataValidade = "2025-01-01", .Todos = -1},
         "SaldoProduto"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcedimentoSaldo(c.f), c.proc) << c.proc;
}

class Balances : public testing::StockDb {};

TEST_F(Balances, SignsFiltersAndAnnulledLines) {
    line("P1", "E+", 10);
    line("P1", "S+", 3);
    line("P1", "S-", 1);   // a negative exit adds
    line("P1", "E-", 2);   // a negative entry takes off
    line("P1", "NA", 50);  // does not count
    line("P1", "S+", 4, "001", "0", "", "2024-03-05", "A"); // annulled
    line("P1", "E+", 7, "002", "B2");
    line("P2", "E+", 100);
    // Warehouse 001 gives 10 - 3 + 1 - 2 = 6 and warehouse 002 adds 7, so 13; the NA line, the
    // annulled line and P2 stay out.
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1"}), Currency::fromInt(13));
    // The lower-case code must find the lines written as P1.
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "p1", .Armazem = "001"}), Currency::fromInt(6));
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "002", .Localizacao = "B2"}),
              Currency::fromInt(7));
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "002", .Localizacao = "B3"}), Currency());
    // SaldoProduto with "%" for the open warehouse and characteristics.
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Localizacao = "B2"}), Currency::fromInt(7));
    // Asking for "no colour" with the flag: the lines have Null colour, which counts as none.
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "002", .Localizacao = "B2",
                                       .ComCaracteristicas = -1, .Todos = -1}),
              Currency::fromInt(7));
    exec("Update MovProduto Set Cor = 'AZ' Where Armazem = '002'");
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "002", .Cor = "AZ"}), Currency::fromInt(7));
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "002", .Localizacao = "B2", .Todos = -1}),
              Currency());
}

TEST_F(Balances, LotsAndTheirDates) {
    exec("Insert Into MovProduto (Codigo, Armazem, Localizacao, Lote, DataFabrico, DataValidade, AfectaStk, QuantNormal) "
         "Values ('P1', '001', 'A1', 'L1', '2024-01-01', '2025-01-01', 'E+', 5)");
    // Same item, place and lot as the line before, so only the two dates can tell the 3 from the
    // 5.
    exec("Insert Into MovProduto (Codigo, Armazem, Localizacao, Lote, DataFabrico, DataValidade, AfectaStk, QuantNormal) "
         "Values ('P1', '001', 'A1', 'L1', '2024-02-01', '2025-02-01', 'E+', 3)");
    exec("Insert Into MovProduto (Codigo, Armazem, Localizacao, Lote, AfectaStk, QuantNormal) "
         "Values ('P1', '001', 'A1', 'L2', 'E+', 11)");
    // Without dates both L1 lines count, 5 + 3 = 8; the 11 of L2 stays out.
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Lote = "L1"}), Currency::fromInt(8));
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "001", .Localizacao = "A1", .Lote = "L1"}),
              Currency::fromInt(8));
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "001", .Localizacao = "A1", .Lote = "L1",
                                       .DataFabrico = "2024-02-01", .DataValidade = "2025-02-01"}),
              Currency::fromInt(3));
    // Warehouse and lot without location: the lot does not narrow.
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "001", .Lote = "L1"}), Currency::fromInt(19));
}

TEST_F(Balances, UnreadableBalanceIsZero) {
    // Gives P1 a real balance of 10, so the zeros below can come only from the failures and not
    // from empty stock.
    line("P1", "E+", 10);
    exec("Alter Table MovProdutoSaldos Rename To MovProdutoSaldosFora"); // the procedure fails
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1"}), Currency());
    // A closed connection must also answer zero instead of throwing, so a caller cannot tell a
    // failed read from no stock by the amount alone.
    conn.close();
    EXPECT_EQ(ObtemSaldoProduto(conn, {.Produto = "P1", .Armazem = "001"}), Currency());
}

} // namespace
} // namespace wcv::stock
