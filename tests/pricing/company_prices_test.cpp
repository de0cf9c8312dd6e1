// The price and cost rules against the whole company schema: the sale
// condition's stock limit read from the company's stock balances, and the
// average cost over the movement lines the stock side stores.
#include <gtest/gtest.h>

#include <string>

#include "pricing/average_cost.hpp"
#include "pricing/promotions.hpp"
#include "stock/price_balance.hpp"
#include "../stock/stock_fixture.hpp"

using wcv::Currency;
using namespace wcv::pricing;

namespace {

class PrecosEmpresa : public wcv::stock::testing::StockDb {
protected:
    void SetUp() override {
        StockDb::SetUp();
        item("P1");
        exec("Insert Into Clientes (Codigo, Descricao) Values ('C1', 'Cliente')");
        exec("Insert Into TabDescontos (Cliente, Produto, Armazem, ControloQuant, PrecoDesc, PrecoDigit)"
             " Values ('C1', 'P1', '001;', 10, 'P', 5)");
    }
    std::string flag() {
        std::string f, modelo, pvp;
        Currency preco, d1, d2, d3;
        std::int16_t dv = 0;
        ObtemPrecoTabelaDescontos(conn, "C1", "P1", "001", "2024-03-15", f, preco, d1, d2, d3, modelo, pvp, "",
                                  "10:00", dv, wcv::stock::saldoProdutoArmazem);
        return f;
    }
};

TEST_F(PrecosEmpresa, StockLimitReadFromTheStockBalances) {
    line("P1", "E+", 9.5);
    EXPECT_EQ(flag(), "N");
    line("P1", "E+", 0.5);
    EXPECT_EQ(flag(), "S/");
    // Stock in another warehouse does not count.
    line("P1", "S+", 1);
    line("P1", "E+", 5, "002");
    EXPECT_EQ(flag(), "N");
}

TEST_F(PrecosEmpresa, AverageCostOverStoredLines) {
    exec("Update ParamGeral Set FormulaPrecoMedioCusto = 2");
    exec("Insert Into MovProduto (Codigo, Data, AfectaStk, QuantNormal, Preco, TotalDesconto, ValDespesa, Armazem,"
         " Estado) Values ('P1', '2024-03-01', 'E+', 10, 5, 0, 0, '001', 'N')");
    wcv::frame::callState().gCasaDecPreco = 2;
    EXPECT_EQ(CalculaPrecoMedioCusto(conn, "P1", "E+", Currency::fromInt(7), Currency::fromInt(10), "2024-03-05", 0,
                                     Currency(), "", "", 0),
              Currency::fromInt(6));
}

} // namespace
