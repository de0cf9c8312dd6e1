// Reading one item: the item mapping, the stock rule, the price list, the
// other taxes, and the rules shared by the item methods (reference flag,
// combined discount).
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "items/items_internal.hpp"
#include "stock/stock_rule.hpp"
#include "items_fixture.hpp"

using namespace wcv;
using items::fixture::expectError;
using items::fixture::expectNoError;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ItemRead : public items::fixture::ItemsDb {};

} // namespace

TEST(ItemRules, ReferenceIsTheLeadingNumberRoundedHalfToEven) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0. Text after the
    // number is ignored, so "1.5abc" is read as 1.5 and gives 2. Null, empty and non-numeric
    // values give 0.
    const struct {
        Variant stored;
        std::int16_t expected;
    } cases[] = {{Variant("1"), 1},    {Variant("0"), 0},     {Variant("2.5"), 2},  {Variant("3.5"), 4},
                 {Variant("0.5"), 0},  {Variant("1.5abc"), 2}, {Variant("abc"), 0}, {Variant(""), 0},
                 {Variant(" 7 x"), 7}, {Variant(Null), 0},     {Variant(-2.5), -2}};
    for (const auto& c : cases) EXPECT_EQ(items::referenceNumber(c.stored), c.expected) << c.stored.toString();
    // 40000 does not fit the 16-bit result, whose largest value is 32767, so it throws instead of
    // wrapping round.
    EXPECT_THROW(items::referenceNumber(Variant("40000")), AutomationError);
}

TEST(ItemRules, CombinedDiscountCascadesOnlyWhenTheDiscountsAddUpToMoreThanZero) {
    // Each discount applies to what the one before left: 10 and 5 leave 0.9 * 0.95 = 0.855, so
    // 14.5. With 10 and -10 the sum is 0 and so is the result, although the cascade would give 1.
    // Twice 33.3333 gives 55.55551..., kept to four decimals.
    const struct {
        double d1, d2, d3, expected;
    } cases[] = {{10, 5, 0, 14.5}, {50, 50, 50, 87.5}, {10, -10, 0, 0}, {0, 0, 0, 0},
                 {10, 0, 0, 10},   {100, 20, 0, 100},  {33.3333, 33.3333, 0, 55.5555}};
    for (const auto& c : cases)
        EXPECT_EQ(items::combinedDiscount(Currency::fromDouble(c.d1), Currency::fromDouble(c.d2),
                                          Currency::fromDouble(c.d3)),
                  Currency::fromDouble(c.expected))
            << c.d1 << " " << c.d2 << " " << c.d3;
}

TEST_F(ItemRead, MapsTheItemWithItsVatCodeLookupsAndNotes) {
    addItem("A1", "Parafuso", ", Portes, Servico, Referencia", ", 1, 0, '1'");
    // The rate of 22 is set on the item alone, so that it differs from the rate of VAT code 01 and
    // the test can tell which one is mapped.
    exec("Update Produtos Set IvaTaxaVenda=22, Referencia='1' Where Codigo='A1'");
    exec("Update TabIva Set Incluido=1, IvaPortes=1 Where Codigo='01'");
    auto i = byId("A1");
    expectNoError(*i);
    EXPECT_EQ(i->Id, "A1");
    EXPECT_EQ(i->ProductName, "Parafuso");
    EXPECT_EQ(i->ProductDescription, "Segunda descrição");
    EXPECT_EQ(i->ProductNotes, "Notas");
    EXPECT_EQ(i->Unit, "UN");
    EXPECT_EQ(i->UnitPrice, Currency::fromInt(10));
    EXPECT_EQ(i->int_Portes, 1);
    EXPECT_EQ(i->Weight, Currency::fromDouble(1.5));
    EXPECT_EQ(i->Reference, 1);
    EXPECT_EQ(i->Grupo, "1");
    EXPECT_EQ(i->GrupoDesc, "Mercadorias");
    EXPECT_EQ(i->FamiliaDesc, "Diversos");
    EXPECT_EQ(i->SubFamiliaDesc, "Geral");
    ASSERT_TRUE(i->Tax);
    EXPECT_EQ(i->Tax->Id, "01");
    EXPECT_EQ(i->Tax->TaxName, "Taxa normal");
    EXPECT_EQ(i->Tax->TaxRegion, "PT");
    EXPECT_EQ(i->Tax->TaxValue, Currency::fromInt(22)); // the item's rate, not the code's
    EXPECT_EQ(i->Tax->int_Incluido, 1);
    EXPECT_EQ(i->Tax->int_Portes, 1);
    EXPECT_EQ(i->Tax_Duties, Currency());
    ASSERT_TRUE(i->Reference_Mov);
    EXPECT_EQ(i->Quantity, Currency());
}

// The lines that count for S1 are 10 + 2 - 3 - 1 = 8. Each excluded line has a quantity of 100, so
// counting one by mistake could not go unnoticed.
TEST_F(ItemRead, StockCountsEntriesAndNegativeExitsOfTheUsersWarehouseUpToToday) {
    addItem("S1", "Stock");
    addItem("S0", "Sem movimento");
    move("S1", "E+", 10, day(-3));
    move("S1", "S-", 2, day(-2));                 // a negative exit adds
    move("S1", "S+", 3, day(0));                  // today counts
    move("S1", "E-", 1, day(0) + " 18:30:00");    // whatever its time of day
    move("S1", "E+", 100, day(1));                // tomorrow does not
    move("S1", "E+", 100, day(-1), "002");        // nor another warehouse
    move("S1", "NA", 100, day(-1));               // nor another effect
    EXPECT_EQ(byId("S1")->CurrentStock, Currency::fromInt(8));
    // An item without movements has a stock of zero, not a null or an error.
    EXPECT_EQ(byId("S0")->CurrentStock, Currency());
    move("S0", "S+", 4, day(-1));
    // Stock may go below zero: an exit without an entry is not cut off at 0.
    EXPECT_EQ(byId("S0")->CurrentStock, Currency::fromInt(-4));
}

TEST_F(ItemRead, PriceComesFromTheUsersPriceListAnEmptyOneBeingTheFirst) {
    addItem("P1", "Preço");
    exec("Update UtilConfGeral Set PVP='3'");
    EXPECT_EQ(byId("P1")->UnitPrice, Currency::fromInt(30));
    exec("Update UtilConfGeral Set PVP=''");
    EXPECT_EQ(byId("P1")->UnitPrice, Currency::fromInt(10));
    // The read leaves the list it used in the call state, where the empty setting has become "1".
    EXPECT_EQ(frame::callState().gPVP, "1");
    exec("Update UtilConfGeral Set PVP='8'");
    auto bad = byId("P1");
    // A price list of '8' makes the read fail; it does not fall back to the first list as an empty
    // setting does.
    EXPECT_TRUE(bad->int_Error);
    EXPECT_NE(bad->int_ErrorCode, 0);
}

TEST_F(ItemRead, OtherTaxesAreAddedOnlyWhenAsked) {
    addItem("T1", "Com imposto");
    exec("Insert Into ImpostosConfig (Codigo, Descricao) Values ('ECO', 'Ecovalor')");
    exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario) Values ('T1', 'ECO', 0.5)");
    // Without the flag the tax stays zero even though the item has one, so a zero here does not
    // mean that no tax is stored.
    EXPECT_EQ(byId("T1", false)->Tax_Duties, Currency());
    EXPECT_EQ(byId("T1", true)->Tax_Duties, Currency::fromDouble(0.5));
}

TEST_F(ItemRead, ItemsWithoutTheirLookupRowsOrCodesAreNotFound) {
    addItem("L1", "Sem grupo");
    exec("Update Produtos Set Grupo='9' Where Codigo='L1'");
    addItem("L2", "Sem IVA");
    exec("Update Produtos Set IvaTabVenda='99' Where Codigo='L2'");
    // An item whose group or VAT row is missing gets the same answer as an unknown code, by code
    // and by name alike. The code with quotes is matched as plain text, so it finds nothing.
    for (const auto& i : {byId("L1"), byId("L2"), byId(""), byId("NADA"), byId("x' Or '1'='1"), byName("Sem grupo")}) {
        expectError(*i, -1, "Produto não encontrado.");
        EXPECT_EQ(i->Id, "");
    }
}

TEST_F(ItemRead, ByNameFindsTheFirstCodeAndLeavesTheArgumentAlone) {
    // B2 is stored first, so getting B1 shows that the lowest code wins, not the oldest row.
    addItem("B2", "Repetido");
    addItem("B1", "Repetido");
    auto arg = std::make_shared<cItem>();
    arg->ProductName = "Repetido";
    auto i = produtos.Items_getItemByName(server(), login, password, db(), arg, false);
    expectNoError(*i);
    EXPECT_EQ(i->Id, "B1");
    // The answer is a new object; the caller's item serves only as the search key and its Id stays
    // empty.
    EXPECT_NE(i, arg);
    EXPECT_EQ(arg->Id, "");
    // A null argument is reported in the result, so the caller still gets an object to inspect.
    auto none = produtos.Items_getItemByName(server(), login, password, db(), nullptr, false);
    EXPECT_TRUE(none->int_Error);
}

TEST_F(ItemRead, ANullMappedColumnIsAFailureAndANullReferenceIsZero) {
    addItem("N1", "Nulos");
    exec("Update Produtos Set Referencia=Null Where Codigo='N1'");
    expectNoError(*byId("N1"));
    EXPECT_EQ(byId("N1")->Reference, 0);
    // Notes have no default for null, so the whole read fails, whereas a null reference is read as
    // 0.
    exec("Update Produtos Set Observa=Null Where Codigo='N1'");
    auto i = byId("N1");
    EXPECT_TRUE(i->int_Error);
    EXPECT_EQ(i->int_ErrorCode, err::InvalidUseOfNull);
}

TEST_F(ItemRead, AFailedSetUpOrConnectionIsToldInTheResult) {
    // The failure comes back as an item with its error set, not as an exception.
    auto i = produtos.Items_getItemByID(server(), login, password, "NOSUCHDB", "A1", false);
    expectError(*i, -100, "Erro ao ler a configuração do serviço.");
}

TEST(ItemRules, TheStockExpressionTakesOnlyColumnNames) {
    // Both forms of the expression must keep the same rules: one sums the movement lines, the
    // other starts from kept balances and takes more parameters.
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept balances" : "sum of lines");
        EXPECT_NE(stock::existenciaExpr("Produtos.Codigo", kept).find("MovExist.Codigo=Produtos.Codigo"),
                  std::string::npos);
        // The name becomes part of the SQL text, so it must be a plain column name, with a table
        // before the dot if there is one. Empty names, a missing part after the dot, blanks and
        // punctuation throw.
        for (const char* bad : {"Codigo); Drop Table Produtos --", "", "Produtos.", "a.b c"})
            EXPECT_THROW(stock::existenciaExpr(bad, kept), AutomationError) << bad;
        const auto params = stock::existenciaParams("001", *Date::fromParts(2024, 12, 31), kept);
        ASSERT_EQ(params.size(), kept ? 7u : 4u);
        // The dates sit at different positions in the two forms. Each holds the day after the one
        // asked for, here across the year's end, so that a line at 18:30 on the last day falls
        // before it. Changing the order of the parameters means changing these positions too.
        for (std::size_t i : kept ? std::vector<std::size_t>{2, 4, 6} : std::vector<std::size_t>{1, 3})
            EXPECT_EQ(params[i].value.toString(), "2025-01-01"); // every line of the day counts
    }
}
