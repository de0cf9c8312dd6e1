// Sale conditions of TabDescontos: which row applies to a line and what it
// gives, each case with the rows it needs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pricing/promotions.hpp"
#include "prices_db.hpp"

using wcv::Currency;
using namespace wcv::pricing;
using wcv::pricing::testing::C;
using wcv::pricing::testing::PricesDb;

namespace {

// One TabDescontos row as a test writes it. The defaults make an undated whole-day row of kind P
// for client C1 and item P1 in warehouse 01, so a case states just the fields it is about.
// Designated initializers must follow the declaration order, so moving a field here breaks the
// cases that name it.
struct Row {
    const char* armazem = "01;";
    const char* tipo = "";
    const char* dataIni = "";
    const char* dataFim = "";
    // Both hours at 00:00 mean no hour window: rows left like this still apply at 10:00.
    const char* horaIni = "00:00";
    const char* horaFim = "00:00";
    // A limit of 0 does not exclude the row, even when run supplies no balance.
    const char* controlo = "0";
    const char* precoDesc = "P";
    const char* precoDigit = "0";
    const char* precoPro = "";
    const char* d1 = "0";
    const char* d2 = "0";
    const char* d3 = "0";
    const char* descCli = "";
    const char* descPro = "";
    int descontoValor = 0;
    const char* cliente = "C1";
    const char* produto = "P1";
};

// What one call hands back. The starting values differ from what the rows give, so an output left
// untouched stays recognisable: a price of 99, discounts of 7 or an amount flag of 9 mean that
// nothing was written there.
struct Result {
    std::string flag = "?";
    Currency preco = C("99");
    Currency d1 = C("7"), d2 = C("7"), d3 = C("7");
    std::string modelo = "?";
    std::string pvp = "?";
    std::int16_t descontoValor = 9;
};

// Fixture with one item and one client whose figures are all different, so that an expected value
// tells its source: discounts 1, 2, 3 come from the item and 4, 5, 6 from the client, while 10 and
// 30 are the item's sale prices 1 and 3.
class Promocoes : public PricesDb {
protected:
    void SetUp() override {
        PricesDb::SetUp();
        // The ParamGeral row has to exist with the option off, because
        // CompanyOptionPutsUndatedRowsFirst switches it on with an Update, which would change
        // nothing in an empty table.
        exec(std::vector<std::string>{
            "Insert Into ParamGeral (TabDescontosMandaDataVazia) Values ('0')",
            "Insert Into Produtos (Codigo, PrecoVenda1, PrecoVenda3, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
            " Values ('P1', 10, 30, 1, 2, 3)",
            "Insert Into Clientes (Codigo, Desconto1, Desconto2, Desconto3) Values ('C1', 4, 5, 6)",
        });
    }
    // Values are bound by position, so the list must keep the order of the column names, with
    // client and item first although Row declares them last. Rows add up within a test; the
    // table-driven tests empty the table before each case.
    void add(const Row& r) {
        exec("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, DataInicial, DataFinal, HoraIni, HoraFim,"
             " ControloQuant, PrecoDesc, PrecoDigit, PrecoPro, Desc1Digit, Desc2Digit, Desc3Digit, DescCli, DescPro,"
             " DescontoValor) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {r.cliente, r.produto, r.armazem, r.tipo, r.dataIni, r.dataFim, r.horaIni, r.horaFim, C(r.controlo),
              r.precoDesc, C(r.precoDigit), r.precoPro, C(r.d1), C(r.d2), C(r.d3), r.descCli, r.descPro,
              r.descontoValor});
    }
    // Asks for the conditions of C1 and P1. By default the movement is in warehouse 01 on
    // 2024-03-15 at 10:00, with a blank movement type and no readable balance.
    Result run(const char* armazem = "01", const char* data = "2024-03-15", const char* tipoMov = "",
               const char* hora = "10:00", std::optional<Currency> saldo = std::nullopt) {
        Result r;
        SaldoProdutoFn fn;
        // A given balance is returned for whatever item and warehouse is asked. Without one the
        // function raises an error, which stands for a balance that cannot be read.
        if (saldo) fn = [s = *saldo](wcv::db::Connection&, std::string_view, std::string_view) { return s; };
        else fn = [](wcv::db::Connection&, std::string_view, std::string_view) -> Currency {
            wcv::raise(5);
        };
        ObtemPrecoTabelaDescontos(conn, "C1", "P1", armazem, data, r.flag, r.preco, r.d1, r.d2, r.d3, r.modelo,
                                  r.pvp, tipoMov, hora, r.descontoValor, fn);
        return r;
    }
};

// The only row belongs to client C2. A bare "N" means that no row was chosen; a chosen undated row
// that gives nothing answers "N/" instead.
TEST_F(Promocoes, NoRowLeavesEverythingButFlagAndModel) {
    add({.precoDigit = "5", .cliente = "C2"});
    const Result r = run();
    EXPECT_EQ(r.flag, "N");
    EXPECT_EQ(r.modelo, "");
    EXPECT_EQ(r.preco, C("99"));
    EXPECT_EQ(r.d1, C("7"));
    EXPECT_EQ(r.pvp, "?");
    EXPECT_EQ(r.descontoValor, 9);
}

// The flag keeps the caller's "?" here, unlike the "N" of a search that found no row.
TEST_F(Promocoes, ClosedConnectionOnlyClearsTheModel) {
    conn.close();
    const Result r = run();
    EXPECT_EQ(r.flag, "?");
    EXPECT_EQ(r.modelo, "");
}

// Codes are matched whole, so 1 is not found inside 11; or 21;. Blanks are not symmetric: an empty
// type list admits every type, while an empty warehouse list admits not even a blank warehouse.
TEST_F(Promocoes, WarehouseAndMovementTypeAreWholeCodesOfTheLists) {
    struct {
        const char* name;
        const char* listaArmazem;
        const char* listaTipo;
        const char* armazem;
        const char* tipoMov;
        bool applies;
    } cases[] = {
        {"warehouse 1 is not in 11;", "11;", "", "1", "", false},
        {"warehouse 1 in a list", "01;1;", "", "1", "", true},
        {"warehouse 01 in the middle", "03;01;05;", "", "01", "", true},
        {"warehouse 1; inside 21;", "21;", "", "1", "", false},
        {"blank warehouse: any list with a code", "05;", "", "", "", true},
        {"blank warehouse: a list without any code", "", "", "", "", false},
        {"type FA is not in FAC;", "01;", "FAC;", "01", "FA", false},
        {"type FA in a list", "01;", "FAC;FA;", "01", "FA", true},
        {"empty type list holds every type", "01;", "", "01", "FA", true},
        {"blank movement type: no condition", "01;", "FAC;", "01", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From TabDescontos");
        add({.armazem = c.listaArmazem, .tipo = c.listaTipo, .precoDigit = "5"});
        const Result r = run(c.armazem, "2024-03-15", c.tipoMov);
        // An applied undated row answers "S/", so the first letter alone is compared.
        EXPECT_EQ(r.flag.substr(0, 1), c.applies ? "S" : "N");
        EXPECT_EQ(r.preco, c.applies ? C("5") : C("99"));
    }
}

// Among the rows valid on 15 March the shorter period wins: 10 to 19 March is 10 days and beats
// the 30 days of 1 to 30 March. A whole-day row, however short, does not displace one with an hour
// window, and on equal lengths the row already held stays.
TEST_F(Promocoes, ShortestPeriodWinsUnlessItsWindowIsWider) {
    struct {
        const char* name;
        Row first;  // later start date: met first
        Row second;
        const char* hora;
        // The two rows of a case have different typed prices, so the price returned identifies the
        // winner.
        const char* expected;
    } cases[] = {
        {"10 days beat 30 days",
         {.dataIni = "2024-03-10", .dataFim = "2024-03-19", .precoDigit = "10"},
         {.dataIni = "2024-03-01", .dataFim = "2024-03-30", .precoDigit = "30"}, "10:00", "10"},
        {"a 30-day hour window is not displaced by a 10-day whole day",
         {.dataIni = "2024-03-10", .dataFim = "2024-04-08", .horaIni = "09:00", .horaFim = "12:00",
          .precoDigit = "30"},
         {.dataIni = "2024-03-08", .dataFim = "2024-03-17", .precoDigit = "10"}, "10:00", "30"},
        {"a 10-day hour window displaces a 30-day whole day",
         {.dataIni = "2024-03-10", .dataFim = "2024-04-08", .precoDigit = "30"},
         {.dataIni = "2024-03-08", .dataFim = "2024-03-17", .horaIni = "09:00", .horaFim = "12:00",
          .precoDigit = "10"}, "10:00", "10"},
        {"an hour window that excludes the time",
         {.dataIni = "2024-03-10", .dataFim = "2024-03-19", .horaIni = "09:00", .horaFim = "12:00",
          .precoDigit = "10"},
         {.dataIni = "2024-03-01", .dataFim = "2024-03-30", .precoDigit = "30"}, "12:01", "30"},
        {"window ends are included",
         {.dataIni = "2024-03-10", .dataFim = "2024-03-19", .horaIni = "09:00", .horaFim = "12:00",
          .precoDigit = "10"},
         {.dataIni = "2024-03-01", .dataFim = "2024-03-30", .precoDigit = "30"}, "12:00", "10"},
        {"a dated row beats an undated one met first",
         {.precoDigit = "1"},
         {.dataIni = "2024-03-01", .dataFim = "2024-03-30", .precoDigit = "30"}, "10:00", "30"},
        {"equal periods: the later start stays",
         {.dataIni = "2024-03-11", .dataFim = "2024-03-20", .precoDigit = "11"},
         {.dataIni = "2024-03-10", .dataFim = "2024-03-19", .precoDigit = "10"}, "10:00", "11"},
        {"the last day of the period is included",
         {.dataIni = "2024-03-15", .dataFim = "2024-03-15", .precoDigit = "15"},
         {.dataIni = "2024-03-01", .dataFim = "2024-03-30", .precoDigit = "30"}, "10:00", "15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From TabDescontos");
        add(c.first);
        add(c.second);
        const Result r = run("01", "2024-03-15", "", c.hora);
        EXPECT_EQ(r.flag.substr(0, 1), "S");
        EXPECT_EQ(r.preco, C(c.expected));
    }
}

// Both ends of the period and of the hours must be filled and must enclose the movement. In the
// midnight case 23:00 is after 22:00 but not before 02:00, so a window that wraps around matches
// nothing at that hour.
TEST_F(Promocoes, RowsThatAreNeverCandidates) {
    struct {
        const char* name;
        Row row;
        const char* hora;
    } cases[] = {
        {"period over", {.dataIni = "2024-02-01", .dataFim = "2024-02-28", .precoDigit = "5"}, "10:00"},
        {"period not begun", {.dataIni = "2024-03-16", .dataFim = "2024-03-28", .precoDigit = "5"}, "10:00"},
        {"open end never passes", {.dataIni = "2024-03-01", .dataFim = "", .precoDigit = "5"}, "10:00"},
        {"undated row with an hour window", {.horaIni = "09:00", .horaFim = "12:00", .precoDigit = "5"}, "10:00"},
        {"window across midnight", {.dataIni = "2024-03-01", .dataFim = "2024-03-30", .horaIni = "22:00",
                                    .horaFim = "02:00", .precoDigit = "5"}, "23:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From TabDescontos");
        add(c.row);
        const Result r = run("01", "2024-03-15", "", c.hora);
        // The bare "N" shows that the row was not even chosen; had it been chosen without giving
        // anything, a slash would follow.
        EXPECT_EQ(r.flag, "N");
        EXPECT_EQ(r.preco, C("99"));
    }
}

// The limit itself still counts as enough: with a limit of 10, a stock of 9.5 drops the row and a
// stock of 10 keeps it.
TEST_F(Promocoes, StockLimitHoldsWhileTheStockIsNotBelowIt) {
    add({.controlo = "10", .precoDigit = "5"});
    EXPECT_EQ(run("01", "2024-03-15", "", "10:00", C("9.5")).flag, "N");
    EXPECT_EQ(run("01", "2024-03-15", "", "10:00", C("10")).preco, C("5"));
    // A balance that cannot be read counts as no stock.
    EXPECT_EQ(run("01", "2024-03-15", "", "10:00", std::nullopt).flag, "N");
}

// With the option on, the undated row goes ahead of the dated one and skips its own conditions,
// provided that some row passes the movement type. For FAC the dated row passes, so the undated
// price 1 wins over 30; for VD neither list matches and nothing applies.
TEST_F(Promocoes, CompanyOptionPutsUndatedRowsFirst) {
    exec("Update ParamGeral Set TabDescontosMandaDataVazia = '1'");
    add({.tipo = "FAC;", .dataIni = "2024-03-01", .dataFim = "2024-03-30", .precoDigit = "30"});
    add({.tipo = "NC;", .controlo = "100", .precoDigit = "1"});
    // The undated row applies although its type and its stock limit exclude it.
    EXPECT_EQ(run("01", "2024-03-15", "FAC", "10:00", C("0")).preco, C("1"));
    // Not when no row passes the movement-type condition.
    EXPECT_EQ(run("01", "2024-03-15", "VD", "10:00", C("0")).flag, "N");
}

// With no typed price, PrecoPro picks the item's sale price by number: 3 gives PrecoVenda3, which
// is 30. Number 9 yields no price, so the caller's 99 stays and the flag says N, yet the model and
// the number are still reported.
TEST_F(Promocoes, WhatThePriceRowGives) {
    add({.dataIni = "2024-03-01", .dataFim = "2024-03-31", .precoPro = "9"});
    // The date is accepted as day/month/year here and as year-month-day in the second call.
    Result r = run("01", "15/03/2024");
    EXPECT_EQ(r.modelo, "P");
    EXPECT_EQ(r.pvp, "9");
    EXPECT_EQ(r.preco, C("99"));
    // The flag is the letter, the start as day and month, a slash, and the end with its year.
    EXPECT_EQ(r.flag, "N01/03/31/03/2024");
    EXPECT_EQ(r.d1, C("7"));
    EXPECT_EQ(r.descontoValor, 9);

    exec("Update TabDescontos Set PrecoPro = '3'");
    r = run();
    EXPECT_EQ(r.flag, "S01/03/31/03/2024");
    EXPECT_EQ(r.preco, C("30"));
    EXPECT_EQ(r.pvp, "3");
}

// Kind D gives discounts and leaves the price alone; kind T gives both. The client's or the item's
// discounts replace the typed ones, so a typed 10 becomes 4 or 1. With them kind D answers an
// amount flag of 0 even if the row has 1, while kind T keeps the row's 1.
TEST_F(Promocoes, WhatTheDiscountRowsGive) {
    struct {
        const char* name;
        Row row;
        const char* modelo;
        const char* preco;
        const char* d1;
        const char* d2;
        const char* d3;
        int descontoValor;
    } cases[] = {
        {"typed discounts, zeros included", {.precoDesc = "D", .d1 = "10", .d2 = "0", .d3 = "2", .descontoValor = 1},
         "D", "99", "10", "0", "2", 1},
        {"client's discounts", {.precoDesc = "D", .d1 = "10", .descCli = "S", .descontoValor = 1}, "D", "99", "4", "5",
         "6", 0},
        {"item's discounts", {.precoDesc = "D", .d1 = "10", .descPro = "S"}, "D", "99", "1", "2", "3", 0},
        {"price and discounts, a typed 0 clears the caller's",
         {.precoDesc = "T", .precoDigit = "8", .d1 = "10", .d2 = "0", .d3 = "3"}, "T", "8", "10", "0", "3", 0},
        {"price and the client's discounts keep the amount flag",
         {.precoDesc = "T", .precoDigit = "8", .descCli = "S", .descontoValor = 1}, "T", "8", "4", "5", "6", 1},
        {"unknown kind gives nothing", {.precoDesc = "X", .precoDigit = "8", .d1 = "10"}, "", "99", "7", "7", "7", 9},
        {"kinds are compared exactly", {.precoDesc = "p", .precoDigit = "8"}, "", "99", "7", "7", "7", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From TabDescontos");
        add(c.row);
        const Result r = run();
        EXPECT_EQ(r.modelo, c.modelo);
        EXPECT_EQ(r.preco, C(c.preco));
        EXPECT_EQ(r.d1, C(c.d1));
        EXPECT_EQ(r.d2, C(c.d2));
        EXPECT_EQ(r.d3, C(c.d3));
        EXPECT_EQ(r.descontoValor, c.descontoValor);
        // An empty model goes with N. The slash stays in both answers because the row was chosen,
        // and no dates surround it because the row is undated.
        EXPECT_EQ(r.flag, std::string(c.modelo).empty() ? "N/" : "S/");
    }
}

// The conditions row still matches by its codes, but the item or client it refers to is gone.
TEST_F(Promocoes, MissingItemOrClientGivesNothing) {
    // Never a price of 0 or cleared discounts marked as given.
    exec("Delete From Produtos");
    exec("Delete From Clientes");
    struct {
        const char* name;
        Row row;
    } cases[] = {
        {"item's sale price", {.precoPro = "3"}},
        {"client's discounts", {.precoDesc = "D", .descCli = "S"}},
        {"item's discounts", {.precoDesc = "D", .descPro = "S"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From TabDescontos");
        add(c.row);
        const Result r = run();
        // The slash tells that the row was chosen, and the N that it gave nothing.
        EXPECT_EQ(r.flag, "N/");
        EXPECT_EQ(r.preco, C("99"));
    }
}

// Codes are compared as text, so 01 and 1 differ. The last code needs no separator after it, and
// an empty code is not found in an empty list.
TEST(ListaDeCodigos, WholeCodes) {
    EXPECT_TRUE(listaContemCodigo("01;03;", "03"));
    EXPECT_FALSE(listaContemCodigo("11;", "1"));
    EXPECT_FALSE(listaContemCodigo("01;", "1"));
    EXPECT_TRUE(listaContemCodigo("FAC", "FAC"));
    EXPECT_FALSE(listaContemCodigo("", ""));
    // A comma followed by a space separates codes as well as a semicolon does.
    EXPECT_TRUE(listaContemCodigo("FAC, NC", "NC"));
}

} // namespace
