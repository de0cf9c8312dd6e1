// Sums and upkeep of line taxes, sale prices with other taxes, and the tax
// texts, launched-tax check and grid values.
#include <gtest/gtest.h>

#include <string>

#include "impostos_fixture.hpp"

using namespace wcv;
using namespace wcv::taxes;
using namespace wcv::taxes::testing;

namespace {

// ---------------------------------------------------------------------------
// Sums over a document's line taxes
// ---------------------------------------------------------------------------

class LineSums : public ImpostosDb {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the rows below go into the database it prepares.
        ImpostosDb::SetUp();
        // Fields left out take the helper's defaults, which place this row on line L1 of product
        // P1 for client C1. A and C have a VAT code and B has none; that difference is what the
        // comIva argument selects on.
        imposto({.codigo = "A", .imposto = "1.11", .tabIva = "N", .taxaIva = "23", .valorIva = "0.26"});
        imposto({.codigo = "B", .imposto = "2.22", .identifica = "L2", .produto = "P2"});
        imposto({.codigo = "C", .imposto = "4.44", .tabIva = "N", .taxaIva = "23", .valorIva = "1.02",
                 .identifica = "L2", .produto = "P2"});
        // Supplier document: one tax that counts, one that enters the cost only.
        imposto({.codigo = "A", .imposto = "10", .processa = "S", .actUpc = "N", .terceiro = "F1", .cliFor = "F"});
        // The supplier rows carry opposite flags, so a sum that counts Processa "S" gives 10, one
        // that counts Act_UPC "S" gives 20, and one without a condition gives 30. The result tells
        // which condition was applied.
        imposto({.codigo = "B", .imposto = "20", .processa = "N", .actUpc = "S", .terceiro = "F1", .cliFor = "F"});
    }
    // A blank product or identifier means no filter on it. comIva chooses between taxes subject to
    // VAT and the others; it does not add the VAT to the sum. The empty braces stand for no extra
    // condition.
    Currency soma(const char* produto, const char* identifica, const char* cliFor, const char* terceiro, bool comIva,
                  bool anulado = false) {
        return impostos.Get_Imposto_ImpostosMovProduto(conn, produto, identifica, cliFor, terceiro, "FT", "00000001",
                                                       "2024", comIva, {}, anulado);
    }
};

TEST_F(LineSums, TaxesWithAndWithoutVat) {
    // With VAT the document gives 1.11 + 4.44 = 5.55, leaving out both the VAT amounts and B. The
    // supplier condition is tied to an upper-case "F": with "f" the rows still match the partner,
    // but both are summed, 10 + 20 = 30.
    struct {
        const char* name;
        const char* produto;
        const char* identifica;
        const char* cliFor;
        const char* terceiro;
        bool comIva;
        const char* expected;
    } cases[] = {
        {"document, with VAT", "", "", "C", "C1", true, "5.55"},
        {"document, without VAT", "", "", "C", "C1", false, "2.22"},
        {"one product", "P2", "", "C", "C1", true, "4.44"},
        {"one line", "", "L1", "C", "C1", true, "1.11"},
        {"supplier: only the taxes that count", "", "", "F", "F1", false, "10"},
        {"lower-case kind: no counting condition", "", "", "f", "F1", false, "30"},
        {"another partner", "", "", "C", "C9", true, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(soma(c.produto, c.identifica, c.cliFor, c.terceiro, c.comIva), C(c.expected));
    }
}

TEST_F(LineSums, AnnulledDocumentsReadTheKeptCopy) {
    // The current table does hold taxes of this document, so 0 shows that the annulled flag reads
    // the LOG_ table alone, which is still empty.
    EXPECT_EQ(soma("", "", "C", "C1", false, true), Currency{});
    imposto({.codigo = "X", .imposto = "7"}, "LOG_ImpostosMovProduto");
    EXPECT_EQ(soma("", "", "C", "C1", false, true), C("7"));
    // The current row of this line has VAT 0.26 while the kept row has none, so 0 shows that this
    // member changes table too.
    EXPECT_EQ(impostos.Get_IVA_ImpostosMovProduto(conn, "P1", "L1", "C", "C1", "FT", "00000001", "2024", true),
              Currency{});
}

TEST_F(LineSums, VatOfOneLine) {
    EXPECT_EQ(impostos.Get_IVA_ImpostosMovProduto(conn, "P2", "L2", "C", "C1", "FT", "00000001", "2024"), C("1.02"));
    // Here a blank product is not a wildcard as it is in the sums: it matches no row and gives 0.
    EXPECT_EQ(impostos.Get_IVA_ImpostosMovProduto(conn, "", "L2", "C", "C1", "FT", "00000001", "2024"), Currency{});
}

TEST_F(LineSums, TaxesAsCostOfIncomingGoods) {
    exec("Insert Into TabTipoMov (Codigo, AfectaStk) Values ('VFA', 'E+'), ('VFS', 'S-')");
    // Moves the two supplier rows to a document type whose stock effect is "E+", because the cost
    // is counted for incoming goods.
    exec("Update ImpostosMovProduto Set Tipo = 'VFA' Where CliFor = 'F'");
    auto despesa = [&](const char* tipo, const char* cliFor) {
        return impostos.Get_Imposto_ImpostosMovProduto_Como_Despesa(conn, "", "", cliFor, "F1", tipo, "00000001",
                                                                    "2024");
    };
    // Of the two supplier taxes just the one with Act_UPC "S" enters the cost, the opposite choice
    // to the ordinary sum, which takes Processa "S".
    EXPECT_EQ(despesa("VFA", "F"), C("20"));
    // A lower-case kind gives 0 here, while in the ordinary sum it merely drops the counting
    // condition.
    EXPECT_EQ(despesa("VFA", "f"), Currency{});
    EXPECT_EQ(despesa("VFS", "F"), Currency{});
    EXPECT_EQ(despesa("NOPE", "F"), Currency{});
}

TEST_F(LineSums, NullAmountIsAFailure) {
    // B is the client's one tax without VAT, so the sum below meets the Null. It must fail and not
    // quietly treat the amount as 0.
    exec("Update ImpostosMovProduto Set Imposto = Null Where CodigoImposto = 'B'");
    EXPECT_THROW(soma("", "", "C", "C1", false), AutomationError);
}

// ---------------------------------------------------------------------------
// Upkeep of one line's taxes
// ---------------------------------------------------------------------------

TEST_F(ImpostosDb, DeleteTheTaxesOfOneLine) {
    cliente("C1", "§A");
    taxa({"A", "1"});
    Linha l1, l2{.identifica = "L2"};
    const std::int32_t n1 = linha(l1);
    linha(l2);
    calcula(l1);
    calcula(l2);
    // A row number without a line removes nothing and raises nothing. The count of 2 guards
    // against a delete that loses its condition when the line is not found.
    impostos.Delete_Produto_ImpostosMovProduto(conn, 9999);
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 2);
    // The argument is the line's row number, while the taxes are stored by identifier, so the line
    // must still exist when its taxes are deleted.
    impostos.Delete_Produto_ImpostosMovProduto(conn, n1);
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto Where Identifica = 'L1'"), 0);
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto Where Identifica = 'L2'"), 1);
}

TEST_F(ImpostosDb, RecomputeAKeptDeliveryNoteLine) {
    cliente("C1", "§A");
    taxa({"A", "1.5"});
    const std::int32_t n = linha(Linha{.identifica = "G1", .quantidade = "2"}, "HistoricoGuias", "GR");
    // The first call creates the row and the second must replace it; the third names a line that
    // does not exist and has to pass quietly.
    impostos.Actualiza_Produto_ImpostosMovProduto_HistoricoGuias(conn, n);
    impostos.Actualiza_Produto_ImpostosMovProduto_HistoricoGuias(conn, n);
    impostos.Actualiza_Produto_ImpostosMovProduto_HistoricoGuias(conn, n + 100);
    db::Recordset rs = conn.openRecordset("Select Imposto, Tipo From ImpostosMovProduto Where Identifica = 'G1'");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("Imposto").toCurrency(), C("3"));
    EXPECT_EQ(rs.value("Tipo").toString(), "GR");
    // Moving on must reach the end: a second row would mean that the repeated call had added to
    // the first.
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

// ---------------------------------------------------------------------------
// Sale prices with other taxes
// ---------------------------------------------------------------------------

class SalePrices : public ImpostosDb {
protected:
    void SetUp() override {
        ImpostosDb::SetUp();
        // Prices keep four decimals in these tests. With fewer, results such as 13.9729 or 8.123
        // would be rounded and the steps behind them could not be told apart.
        frame::callState().gCasaDecPreco = 4;
        // Both codes have the same rate and differ in whether the sale price already includes the
        // VAT, so a change of code in a test changes just that.
        exec("Insert Into TabIva (Codigo, Taxa, Incluido) Values ('N', 23, 0), ('NI', 23, 1)");
        // List 2 is given price 0 on purpose: it shows which members stop at a base of 0 and which
        // still add the taxes.
        exec("Update Produtos Set IvaTabVenda = 'N', IvaTaxaVenda = 23, PrecoVenda1 = 10, PrecoVenda2 = 0 "
             "Where Codigo = 'P1'");
    }
    // Each call adds another row with the same code T, and the price members sum them all. Only
    // the conversion factor of list 2 can be set here; the other lists keep the column defaults.
    void linhaPreco(const char* vu, const char* f1, const char* f2, const char* f3, int sujeito,
                    const char* converte2 = "1") {
        exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario, Factor1, Factor2, Factor3, "
             "ValorResulSujeitoIVA, ConvertePV2) Values ('P1', 'T', ?, ?, ?, ?, ?, ?)",
             {C(vu), C(f1), C(f2), C(f3), sujeito, C(converte2)});
    }
    Currency porUnidade(std::int16_t lista, bool comIva, const char* produto = "P1") {
        return impostos.Produto_Valor_Imposto_cur(conn, produto, Currency{}, lista, comIva);
    }
};

TEST_F(SalePrices, TaxPerUnitOfAPriceList) {
    EXPECT_EQ(porUnidade(1, false), Currency{}); // no tax rows
    linhaPreco("1.5", "3", "0", "0", 0, "2");    // fixed amount; factors ignored
    linhaPreco("0", "0", "2.5", "0", 0, "2");    // factor product, 0 counting as 1
    linhaPreco("0", "0", "0", "0", 0, "2");      // contributes 0
    linhaPreco("0.10", "0", "0", "0", 1);        // subject to VAT
    EXPECT_EQ(porUnidade(2, false), C("8.1"));   // (1.5 + 2.5) x 2 + 0.10
    EXPECT_EQ(porUnidade(2, true), C("8.123"));  // the last one with VAT: 0.123
    EXPECT_EQ(porUnidade(0, false), C("4.1"));   // outside 1 to 7: unconverted
    EXPECT_EQ(porUnidade(8, false), C("4.1"));
    EXPECT_EQ(porUnidade(2, false, "   "), Currency{});
    EXPECT_EQ(porUnidade(2, false, "NOPE"), Currency{});
    // The extra condition is SQL text with its values bound separately. It leaves the one row
    // subject to VAT, so the result is 0.10 x 1.
    EXPECT_EQ(impostos.Produto_Valor_Imposto_cur(conn, "P1", Currency{}, 2, false,
                                                 CondicaoExtra{"And ValorResulSujeitoIVA = ?", {1}}),
              C("0.1"));
}

TEST_F(SalePrices, ListPriceWithTaxes) {
    linhaPreco("1", "0", "0", "0", 1);
    auto preco = [&](std::int32_t lista, bool comIva, bool ficha, bool gfs) {
        return impostos.PrecoVenda_ComImposto_cur(conn, "P1", lista, comIva, "", ficha, gfs);
    };
    EXPECT_EQ(preco(1, false, false, false), C("11"));      // VAT code excludes VAT: 10 + 1
    EXPECT_EQ(preco(1, true, false, false), C("13.53"));    // 12.3 + 1.23
    EXPECT_EQ(preco(1, true, true, false), C("11"));        // stored list price, taxes without VAT
    // A base of 0 makes the whole price 0 and the tax of 1 is not added. The label price differs
    // on this point.
    EXPECT_EQ(preco(2, false, false, false), Currency{});   // base 0
    // A list outside 1 to 7 raises here, whereas the tax per unit merely goes unconverted.
    EXPECT_THROW(preco(8, false, false, false), AutomationError);
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_cur(conn, " ", 1, false, "", false, false), Currency{});
}

// With the last argument set, VAT is applied to the running total after each tax, so T bears it
// twice: 1 x 1.23 = 1.23, plus 2 = 3.23, times 1.23 = 3.9729. The result depends on the order of
// the rows; with U first the taxes would be (2 x 1.23 + 1) x 1.23 = 4.2558.
TEST_F(SalePrices, IncludedVatOnTheRunningTotalOfTaxes) {
    exec("Update Produtos Set IvaTabVenda = 'NI', PrecoVenda1 = 12.3 Where Codigo = 'P1'");
    linhaPreco("1", "0", "0", "0", 1);
    exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario, ValorResulSujeitoIVA) Values ('P1', 'U', 2, 1)");
    // Base 12.3 net of its included VAT = 10; taxes (1 x 1.23 + 2) x 1.23 = 3.9729.
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_cur(conn, "P1", 1, false, "", false, true), C("13.9729"));
}

TEST_F(SalePrices, LabelPrice) {
    // The factor of 3 for list 2 tells a converted tax (3) from an unconverted one (1) in the
    // results below.
    linhaPreco("1", "0", "0", "0", 1, "3");
    auto etiqueta = [&](std::int32_t lista, bool comIva, const char* fixo) {
        return impostos.PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(conn, "P1", lista, comIva, "", C(fixo));
    };
    EXPECT_EQ(etiqueta(2, false, "0"), C("3"));  // base 0 still gets the taxes
    // Outside the seven lists there is a base only if a fixed price is given. Without one the
    // label is 0, and the tax is not added to it.
    EXPECT_EQ(etiqueta(9, false, "0"), Currency{});
    EXPECT_EQ(etiqueta(9, false, "2"), C("3"));  // fixed price 2 + unconverted 1
    // VAT is added to both parts: 10 becomes 12.3 and the tax of 1 becomes 1.23.
    EXPECT_EQ(etiqueta(1, true, "0"), C("12.3") + C("1.23"));
    EXPECT_EQ(etiqueta(1, false, "0"), C("11"));
}

// A blank or unknown product gives 0 from both price members without a read
// that could fail; a product without tax rows gives its base price alone.
TEST_F(SalePrices, PriceMembersForMissingProductsAndProductsWithoutTaxes) {
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_cur(conn, "NOPE", 1, true, "", false, false), Currency{});
    // A fixed price of 2 does not rescue an unknown product: the answer is 0, not 2.
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(conn, "NOPE", 1, true, "", C("2")),
              Currency{});
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(conn, "   ", 1, true, "", C("2")),
              Currency{});
    // Blank codes answer before any statement: even without the tables.
    exec("Drop Table ProdutosImpostos");
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_cur(conn, "  ", 1, false, "", false, false), Currency{});
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(conn, "", 1, false, "", Currency{}),
              Currency{});
    EXPECT_EQ(porUnidade(1, false, " "), Currency{});
    // The table is put back empty, because the calls below are for a real product and do read it.
    exec("Create Table ProdutosImpostos (Produto Text, Codigo Text, ValorUnitario Money, Factor1 Money, "
         "Factor2 Money, Factor3 Money, ValorResulSujeitoIVA Integer, ConvertePV1 Money, ConvertePV2 Money, "
         "ConvertePV3 Money, ConvertePV4 Money, ConvertePV5 Money, ConvertePV6 Money, ConvertePV7 Money)");
    // No tax rows: the base price alone.
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_cur(conn, "P1", 1, false, "", false, false), C("10"));
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_cur(conn, "P1", 1, true, "", false, false), C("12.3"));
    EXPECT_EQ(impostos.PrecoVenda_ComImposto_Apenas_Para_Etiquetas_cur(conn, "P1", 1, false, "", Currency{}),
              C("10"));
}

// A Null conversion factor of a tax row cannot be made into an amount: the
// call fails rather than take it for 0.
TEST_F(SalePrices, NullConversionFactorFails) {
    linhaPreco("1", "0", "0", "0", 0);
    // The Null is in list 5 while the call below asks for list 1, so the factors of the other
    // lists are read too and one bad column is enough to fail.
    exec("Update ProdutosImpostos Set ConvertePV5 = Null");
    EXPECT_THROW(porUnidade(1, false), AutomationError);
}

// ---------------------------------------------------------------------------
// Tax texts, launched-tax check, grid values
// ---------------------------------------------------------------------------

TEST_F(ImpostosDb, TaxCodesOfAProduct) {
    EXPECT_EQ(impostos.Produto_Descricoes_Impostos_str(conn, "P1"), "");
    taxa({"T1", "0.5"});
    // T2 has neither a unit value nor a factor, so it must not show up in the text.
    taxa({"T2"});
    EXPECT_EQ(impostos.Produto_Descricoes_Impostos_str(conn, "P1"), "T1");
    // A negative unit value still counts as an amount: the test is for a value other than 0, not
    // for one above it.
    taxa({"T3", "-1", "2"});
    EXPECT_EQ(impostos.Produto_Descricoes_Impostos_str(conn, "P1"), "T1/T3");
    EXPECT_EQ(impostos.Produto_Descricoes_Impostos_str(conn, "  "), "");
    EXPECT_EQ(impostos.Produto_Descricoes_Impostos_str(conn, "NOPE"), "");
    exec("Insert Into Produtos (Codigo) Values ('P3')");
    // The blank code is skipped together with its separator, so the text is "B" and not "/B".
    taxa({" ", "1"}, "P3");
    taxa({"B", "1"}, "P3");
    EXPECT_EQ(impostos.Produto_Descricoes_Impostos_str(conn, "P3"), "B");
}

TEST_F(ImpostosDb, LaunchedTaxesCheck) {
    // This supplier tax is stored with Processa "N". It is there to be found when no counting
    // condition applies and to be missed when one does.
    imposto({.codigo = "A", .imposto = "1", .processa = "N", .terceiro = "F1", .cliFor = "F"});
    imposto({.codigo = "A", .imposto = "1"});
    // As in the sums, a blank product or identifier widens the check to the whole document.
    auto tem = [&](const char* produto, const char* identifica, const char* cliFor, const char* terceiro) {
        return impostos.Ver_Se_Tem_Impostos_Lancados(conn, produto, identifica, cliFor, terceiro, "FT", "00000001",
                                                     "2024");
    };
    EXPECT_TRUE(tem("", "", "C", "C1"));
    EXPECT_TRUE(tem("P1", "L1", "C", "C1"));
    EXPECT_FALSE(tem("P2", "", "C", "C1"));
    EXPECT_FALSE(tem("", "L9", "C", "C1"));
    EXPECT_FALSE(tem("", "", "F", "F1")); // the supplier's tax does not count
    EXPECT_TRUE(tem("", "", "f", "F1"));  // no counting condition
    // A count that cannot be read is reported, never taken for "has taxes".
    EXPECT_THROW(impostos.Ver_Se_Tem_Impostos_Lancados(conn, "", "", "C", "C1", "FT", "00000001", "2024",
                                                       CondicaoExtra{"And Nonsense ((", {}}),
                 AutomationError);
    // A missing table is the second kind of failure, and it must raise as well; answering false
    // would read as a document without taxes.
    exec("Drop Table ImpostosMovProduto");
    EXPECT_THROW(tem("", "", "C", "C1"), AutomationError);
}

TEST_F(ImpostosDb, GridValuesOfALine) {
    imposto({.codigo = "A", .imposto = "1.5", .tabIva = "N", .taxaIva = "23", .valorIva = "0.35"});
    imposto({.codigo = "B", .imposto = "0.25", .tabIva = "N", .taxaIva = "23", .valorIva = "0.06"});
    imposto({.codigo = "C", .imposto = "0.7"});
    imposto({.codigo = "A", .imposto = "9", .identifica = "L2"});
    // The starting 9s would show up in the results if the call added to its output arguments or
    // left one of them alone.
    Currency comIva = C("9"), iva = C("9"), semIva = C("9");
    impostos.OutrosImpostosMovPro_GetValoresGrelha(conn, "L1", comIva, iva, semIva);
    // The first value is the sum of the taxes subject to VAT, 1.5 + 0.25, without the VAT itself,
    // which comes apart as 0.35 + 0.06. C has no VAT code and goes to the third value; the 9
    // belongs to line L2 and is left out.
    EXPECT_EQ(comIva, C("1.75"));
    EXPECT_EQ(iva, C("0.41"));
    EXPECT_EQ(semIva, C("0.7"));
    // A procedure that fails leaves 0 and raises nothing.
    exec("Drop Table ImpostosMovProduto");
    // The three variables still hold the totals of the first call, so the zeros below show that a
    // failure clears them and old values do not stay in the grid.
    impostos.OutrosImpostosMovPro_GetValoresGrelha(conn, "L1", comIva, iva, semIva);
    EXPECT_EQ(comIva, Currency{});
    EXPECT_EQ(iva, Currency{});
    EXPECT_EQ(semIva, Currency{});
}

} // namespace
