// Average cost of an item's entries under the three formulas, the last entry
// price of a warehouse and an item's price by kind.
#include <gtest/gtest.h>

#include <string>

#include "pricing/average_cost.hpp"
#include "pricing/last_price.hpp"
#include "prices_db.hpp"

using wcv::Currency;
using namespace wcv::pricing;
using wcv::pricing::testing::C;
using wcv::pricing::testing::PricesDb;

namespace {

// Average costs and last prices are computed from movement rows that the tests write themselves,
// and compared with hand-worked results. For averages, a test stores entries and exits of one
// item, selects a formula and passes either only limits or also a line still being written, which
// counts together with the stored ones. Rows get their record numbers in the order they are
// inserted, so that order matters wherever a record limit is used. For prices, a fixed set of rows
// with distinct values shows which row and column an answer came from. Amounts are written as text
// and converted to Currency.
struct Line {
    const char* afecta;
    const char* quant;
    const char* preco;
    const char* data = "2024-01-01";
    const char* estado = "";
    const char* identifica = "";
    const char* armazem = "001";
    const char* desconto = "0";
    const char* despesa = "0";
    const char* descontoDoc = nullptr;
};

// Rows are stored for item P1 alone, and no test starts with movements, so a result depends only
// on what the test adds.
class CustoMedio : public PricesDb {
protected:
    void SetUp() override {
        PricesDb::SetUp();
        // formula() only updates, so this row has to exist first; without it the chosen formula
        // would never be stored.
        exec("Insert Into ParamGeral (FormulaPrecoMedioCusto) Values ('1')");
    }
    void formula(const char* f) { exec("Update ParamGeral Set FormulaPrecoMedioCusto = ?", {std::string(f)}); }
    // A document discount left at nullptr is stored as Null, which differs from a stored 0 and is
    // tested separately.
    void add(const Line& l) {
        exec("Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Estado, Identifica, QuantNormal, Preco,"
             " TotalDesconto, ValDespesa, CalculoFacturaDesconto) Values ('P1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {l.data, l.armazem, l.afecta, l.estado, l.identifica, C(l.quant), C(l.preco), C(l.desconto),
              C(l.despesa), l.descontoDoc ? wcv::Variant(C(l.descontoDoc)) : wcv::Variant(wcv::Null)});
    }
    // The defaults mean no line being written and no limit by date, record or warehouse.
    // valorLinha comes last here but goes before the warehouse in the call.
    Currency custo(const char* afecta = "", const char* preco = "0", const char* quant = "0", const char* data = "",
                   std::int32_t numRegisto = 0, const char* armazem = "", std::int16_t porDataRegisto = 0,
                   const char* valorLinha = "0") {
        return CalculaPrecoMedioCusto(conn, "P1", afecta, C(preco), C(quant), data, numRegisto, C(valorLinha),
                                      armazem, "", porDataRegisto);
    }
    // The result under each of the three formulas.
    void expectEach(const char* f1, const char* f2, const char* f3, const char* afecta = "", const char* preco = "0",
                    const char* quant = "0", const char* data = "", std::int32_t numRegisto = 0) {
        const char* expected[] = {f1, f2, f3};
        // The same rows are averaged under each formula in turn, and the trace names the one that
        // failed.
        for (int f = 1; f <= 3; ++f) {
            SCOPED_TRACE("formula " + std::to_string(f));
            formula(std::to_string(f).c_str());
            EXPECT_EQ(custo(afecta, preco, quant, data, numRegisto), C(expected[f - 1]));
        }
    }
};

TEST_F(CustoMedio, OnlyTheLineBeingWritten) {
    // The price 5.1234 comes back as 5.12, so the result is rounded to two decimals. With neither
    // stored rows nor a line being written the cost is 0.
    expectEach("5.12", "5.12", "5.12", "E+", "5.1234", "10");
    expectEach("0", "0", "0");
}

TEST_F(CustoMedio, EntriesExitAndEntry) {
    add({"E+", "10", "5"});
    add({"E+", "10", "7"});
    add({"S+", "15", "0"});
    add({"E+", "5", "9"});
    // Formula 1 gives the average of the entries alone: (50 + 70 + 45) / 25 = 6.6. The others take
    // the exit into account: 20 units at 6, less 15, leave 5 at 6, and 5 more at 9 give 75 / 10 =
    // 7.5.
    expectEach("6.6", "7.5", "7.5");
    // Up to the second entry.
    expectEach("6", "6", "6", "", "0", "0", "", 2);
}

TEST_F(CustoMedio, StockRunningOutRestartsFormulaThree) {
    add({"E+", "10", "5"});
    add({"S+", "15", "0"});
    add({"E+", "10", "8"});
    // Formula 1 gives (50 + 80) / 20 = 6.5. Under formula 2 the 5 units oversold stay in the sum
    // at cost 5: (-25 + 80) / 5 = 11. Formula 3 drops the shortfall and starts again at the new
    // entry's 8.
    expectEach("6.5", "11", "8");
}

TEST_F(CustoMedio, ManualChangeRestartsTheAverage) {
    add({"E+", "10", "5", "2024-01-01"});
    add({"E+", "10", "6", "2024-02-01", "", "M"});
    add({"E+", "10", "9", "2024-03-01"});
    exec("Insert Into MovProdutoAlteraPMC (Produto, Data, IdentificaMP) Values ('P1', '2024-02-01', 'M')");
    // The average restarts at the line marked M: (60 + 90) / 20 = 7.5. Counting the first entry as
    // well would give 200 / 30, about 6.67.
    expectEach("7.5", "7.5", "7.5");
    expectEach("6", "6", "6", "", "0", "0", "", 2);
    // The change is not yet in force on an earlier date.
    expectEach("5", "5", "5", "", "0", "0", "2024-01-31");
}

TEST_F(CustoMedio, ManualChangeWithoutItsLineCountsOnlyTheLineBeingWritten) {
    add({"E+", "10", "5"});
    exec("Insert Into MovProdutoAlteraPMC (Produto, Data, IdentificaMP) Values ('P1', '2024-01-01', 'X')");
    formula("1");
    // No row carries the mark X, so there is no point to restart from and the stored entry is left
    // out. The result is the new line's 7 and not (50 + 28) / 14, about 5.57.
    EXPECT_EQ(custo("E+", "7", "4"), C("7"));
}

TEST_F(CustoMedio, AnnulledEntriesNeverCount) {
    add({"E+", "10", "5"});
    add({"E+", "10", "7", "2024-01-02", "A"});
    add({"E-", "5", "7", "2024-01-03", "A"});
    // Counting the annulled entry would give (50 + 70) / 20 = 6, so 5 shows that state A keeps a
    // row out, for entries and entries taken back alike.
    expectEach("5", "5", "5");
}

TEST_F(CustoMedio, DiscountsExpensesAndDocumentDiscount) {
    add({.afecta = "E+", .quant = "10", .preco = "5", .desconto = "5", .despesa = "2", .descontoDoc = "1"});
    // The discounts come off the value and the expense is added: (50 - 5 + 2 - 1) / 10 = 4.6.
    // Without the document discount it is 47 / 10 = 4.7.
    expectEach("4.6", "4.6", "4.6");
    // An empty document discount counts 0.
    exec("Update MovProduto Set CalculoFacturaDesconto = Null");
    expectEach("4.7", "4.7", "4.7");
}

TEST_F(CustoMedio, NonPositiveStockKeepsThePreviousCost) {
    // The item's stored cost differs from the entry's price of 10, so the result tells which of
    // the two was kept.
    exec("Insert Into Produtos (Codigo, PrecoMedioCusto) Values ('P1', 9.5)");
    add({"E+", "5", "10"});
    // An entry taken back below zero stock: never a quotient by a negative
    // stock, never 0.
    expectEach("9.5", "10", "10", "E-", "12", "8");
    // Stock exactly used up by exits.
    add({"S+", "5", "0", "2024-01-02"});
    // The exit brings the stock to 5 - 5 = 0, where no quotient exists, so the average reached
    // before it stays in force.
    formula("2");
    EXPECT_EQ(custo(), C("10"));
}

TEST_F(CustoMedio, LimitsByDateRecordAndWarehouse) {
    // Record 3 is dated before record 2 on purpose: date order and record order disagree, so a
    // limit by one cannot pass for a limit by the other.
    add({"E+", "10", "5", "2024-01-01", "", "", "001"});
    add({"E+", "10", "7", "2024-01-03", "", "", "002"});
    add({"E+", "10", "9", "2024-01-02", "", "", "001"});
    formula("2");
    // Records 1 and 3 fall within the date: (50 + 90) / 20 = 7.
    EXPECT_EQ(custo("", "0", "0", "2024-01-02"), C("7"));
    EXPECT_EQ(custo("", "0", "0", "", 0, "002"), C("7"));
    // Only records 1 and 3 belong to this warehouse, again 140 / 20 = 7.
    EXPECT_EQ(custo("", "0", "0", "", 0, "001"), C("7"));
    // By record alone: records 1 and 2.
    EXPECT_EQ(custo("", "0", "0", "2024-01-03", 2), C("6"));
    // By date and record together: record 3 is dated 2024-01-02 but comes
    // after record 2; record 2 is dated after 2024-01-02.
    EXPECT_EQ(custo("", "0", "0", "2024-01-02", 2, "", -1), C("5"));
    // Record 2 lies within the record limit but is dated later, so it stays out and records 1 and
    // 3 give 7.
    EXPECT_EQ(custo("", "0", "0", "2024-01-02", 3, "", -1), C("7"));
}

TEST_F(CustoMedio, FormulaSetting) {
    add({"E+", "10", "5"});
    // With a single entry the three formulas agree, so these checks show that an empty setting, 0
    // or a missing row is accepted, not which formula is used. A setting of 4 is an error.
    formula("");
    EXPECT_EQ(custo(), C("5"));
    formula("0");
    EXPECT_EQ(custo(), C("5"));
    formula("4");
    EXPECT_THROW(custo(), wcv::AutomationError);
    exec("Delete From ParamGeral");
    EXPECT_EQ(custo(), C("5"));
}

TEST_F(CustoMedio, FailedQueryIsReportedNotAveraged) {
    // Renaming a column that the cost calculation reads makes its query fail. The error has to
    // reach the caller; a failure treated as no rows would return the new line's price of 5 as if
    // it were an average.
    exec("Alter Table MovProduto Rename Column ValDespesa To Outra");
    for (const char* f : {"1", "2", "3"}) {
        SCOPED_TRACE(f);
        formula(f);
        EXPECT_THROW(custo("E+", "5", "10"), wcv::AutomationError);
    }
}

TEST_F(CustoMedio, FormulaThreeLineWithoutQuantityUsesItsValue) {
    add({"E+", "10", "5"});
    // The new line has neither price nor quantity, so its value is all it adds: (50 + 20) / 10 =
    // 7.
    formula("3");
    // Value 20 spread over the stock of 10.
    EXPECT_EQ(custo("E+", "0", "0", "", 0, "", 0, "20"), C("7"));
}

class UltimosPrecos : public PricesDb {
protected:
    void SetUp() override {
        PricesDb::SetUp();
        // The tens digit tells the row and the column group: 41 to 43 and 51 to 53 come from the
        // first row, 61 to 73 from the second. The later rows are an exit, an entry taken back, an
        // annulled entry and another warehouse, so a wrong choice returns a recognizable number.
        // The Null and the 0 in the second row serve the tests of empty values.
        exec(std::vector<std::string>{
            "Insert Into Produtos (Codigo, UltPrecoCompra, UltPrecoCusto, PrecoMedioCusto, PrecoVenda2,"
            " PrecoVendaArmPVP) Values ('P1', 1.1, 2.2, 3.3, 20, 25)",
            "Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Preco, Armazem_UPCompra, Armazem_UPCusto,"
            " Armazem_PMCusto, UPCompra, UPCusto, PMCusto)"
            " Values ('P1', '2024-01-01', '001', 'E+', 4, 41, 42, 43, 51, 52, 53)",
            "Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Preco, Armazem_UPCompra, Armazem_UPCusto,"
            " Armazem_PMCusto, UPCompra, UPCusto, PMCusto)"
            " Values ('P1', '2024-01-05', '001', 'E+', 5, 61, Null, 63, 71, 0, 73)",
            "Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Preco, Armazem_UPCompra, UPCompra, UPCusto)"
            " Values ('P1', '2024-01-06', '001', 'S+', 6, 81, 91, 92)",
            "Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Preco, Armazem_UPCompra)"
            " Values ('P1', '2024-01-07', '001', 'E-', 7, 82)",
            "Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Estado, Preco, Armazem_UPCompra, UPCompra)"
            " Values ('P1', '2024-01-08', '001', 'E+', 'A', 8, 83, 93)",
            "Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Preco, Armazem_UPCompra)"
            " Values ('P1', '2024-01-09', '002', 'E+', 9, 84)",
        });
    }
};

TEST_F(UltimosPrecos, LatestEntryOfTheWarehouse) {
    // Exits, entries taken back, annulled entries and other warehouses are passed over.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", -1, 0, 0, 0), C("61"));
    // The last flag set wins.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", -1, 0, -1, 0), C("63"));
    // With all four flags set the last one decides, giving the plain price of the 2024-01-05
    // entry.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", -1, -1, -1, -1), C("5"));
    // An empty value counts 0.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", 0, -1, 0, 0), C("0"));
    // Up to a date.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "2024-01-04", -1, 0, 0, 0), C("41"));
    // No flag, a flag that is not -1, no line.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", 0, 0, 0, 0), C("0"));
    // A flag counts as set only when it is -1, so 1 acts like no flag and the result is 0.
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", 1, 0, 0, 0), C("0"));
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "003", "", -1, 0, 0, 0), C("0"));
}

TEST_F(UltimosPrecos, SameDateHigherRecordWins) {
    // The new row shares its date with the entry that holds 61 and 71 but was stored later, so its
    // 99 and 98 must win in both routines.
    exec("Insert Into MovProduto (Codigo, Data, Armazem, AfectaStk, Preco, Armazem_UPCompra, UPCompra)"
         " Values ('P1', '2024-01-05', '001', 'E+', 10, 99, 98)");
    EXPECT_EQ(UltimoPrecoEntradaArmazem(conn, "P1", "001", "", -1, 0, 0, 0), C("99"));
    std::string origem = "MovProduto";
    EXPECT_EQ(ObtemPreco(conn, "P1", origem, "UPCompra", "2024-01-05", ""), C("98"));
}

TEST_F(UltimosPrecos, PriceByKind) {
    // `origemDepois` is what the origin argument must hold after the call. Asking the movements
    // for a sale price switches it to PRODUTOS; in the other cases it keeps the caller's spelling.
    // The 92 and 91 come from the exit of 2024-01-06, so this lookup takes exits into account
    // unless a condition rules them out.
    struct {
        const char* name;
        const char* origem;
        const char* tipo;
        const char* data;
        const char* expected;
        const char* origemDepois;
    } cases[] = {
        {"sale price asked of the movements", "MovProduto", "PrecoVenda2", "", "20", "PRODUTOS"},
        {"warehouse sale price", "produtos", "precovendaarmpvp", "", "25", "produtos"},
        {"movement name translated for the item", "Produtos", "upcusto", "", "2.2", "Produtos"},
        {"item name translated for the movements", "Movproduto", "ultprecoCusto", "", "92", "Movproduto"},
        {"a value of 0 is passed over", "Movproduto", "UPCusto", "2024-01-05", "52", "Movproduto"},
        {"latest positive value, annulled lines passed over", "MovProduto", "UPCompra", "", "91", "MovProduto"},
        {"up to a date", "MovProduto", "precomediocusto", "2024-01-04", "53", "MovProduto"},
        {"no line", "MovProduto", "PMCusto", "2023-12-31", "0", "MovProduto"},
        {"another origin", "Outra", "UPCompra", "", "0", "Outra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call may overwrite the origin, so each case starts from its own copy.
        std::string origem = c.origem;
        EXPECT_EQ(ObtemPreco(conn, "P1", origem, c.tipo, c.data, ""), C(c.expected));
        EXPECT_EQ(origem, c.origemDepois);
    }
}

TEST_F(UltimosPrecos, KindMustNameAPriceColumn) {
    std::string origem = "Produtos";
    // A try block is used because the error number is checked as well as the type. FAIL covers the
    // path on which nothing is thrown.
    try {
        ObtemPreco(conn, "P1", origem, "Codigo; Drop Table Produtos", "", "");
        FAIL() << "no error";
    } catch (const wcv::AutomationError& e) {
        EXPECT_EQ(e.number(), 5);
    }
    // Codigo is a real column of the movements but not a price, so existing in the table is not
    // enough. The last call keeps this origin: its condition rules out the exit holding 91, and
    // the latest valid entry gives 71.
    origem = "MovProduto";
    EXPECT_THROW(ObtemPreco(conn, "P1", origem, "Codigo", "", ""), wcv::AutomationError);
    // An extra condition of the calling code with its own values.
    EXPECT_EQ(ObtemPreco(conn, "P1", origem, "UPCompra", "", "AfectaStk = ?", {std::string("E+")}), C("71"));
}

} // namespace
