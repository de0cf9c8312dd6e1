// Other taxes of one line: the three rules, the partner's allowed list and
// rounding, storage per document line and per working-document line, and the
// totals of a line that is not stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "taxes/impostos_internal.hpp"
#include "impostos_fixture.hpp"

using namespace wcv;
using namespace wcv::taxes;
using namespace wcv::taxes::testing;

namespace {

// One stored row of ImpostosMovProduto.
struct Guardado {
    // The amounts stay as Currency instead of text or floating point, so the tests compare them
    // exactly with values built by C("...").
    std::string codigo;
    Currency incidencia, imposto, valorIva, taxaIva, ultValor, f1, f2, f3;
    std::string tabIva, processa, actUpc, cliFor, utilizador;
};

// Reads back what CalculaImposto stored, so the assertions are on table contents and not on return
// values. The connection and the helpers that insert partners, taxes and lines come from
// ImpostosDb.
class LineTaxes : public ImpostosDb {
protected:
    // Sorting by CodigoImposto is what lets the tests address rows[0] and rows[1] as known taxes:
    // with A and C stored, rows[0] is A. The filter is on Identifica alone, so rows stored under
    // the same identifier by another document would be returned too.
    std::vector<Guardado> guardados(const std::string& identifica = "L1") {
        db::Recordset rs = conn.openRecordset(
            "Select * From ImpostosMovProduto Where Identifica = ? Order By CodigoImposto", {identifica});
        std::vector<Guardado> out;
        for (; !rs.eof(); rs.moveNext()) {
            Guardado g;
            g.codigo = rs.value("CodigoImposto").toString();
            g.incidencia = rs.value("Incidencia").toCurrency();
            g.imposto = rs.value("Imposto").toCurrency();
            g.valorIva = rs.value("ValorIVA").toCurrency();
            g.taxaIva = rs.value("TaxaIVA").toCurrency();
            g.ultValor = rs.value("UltValorComIVA").toCurrency();
            g.f1 = rs.value("Factor1").toCurrency();
            g.f2 = rs.value("Factor2").toCurrency();
            g.f3 = rs.value("Factor3").toCurrency();
            g.tabIva = rs.value("TabIVA").toString();
            g.processa = rs.value("Processa").toString();
            g.actUpc = rs.value("Act_UPC").toString();
            g.cliFor = rs.value("CliFor").toString();
            g.utilizador = rs.value("Utilizador").toString();
            // The time stamp cannot be predicted, so it is checked for presence and not copied
            // into the result. EXPECT lets the remaining rows still be read when one lacks it.
            EXPECT_FALSE(rs.value("DataSys").isNull());
            out.push_back(g);
        }
        return out;
    }
};

// ---------------------------------------------------------------------------
// The rules, one tax on one line
// ---------------------------------------------------------------------------

TEST_F(LineTaxes, RulesOfOneTax) {
    // Expected amounts are kept as text and converted by C() at the comparison. Cases that store
    // nothing leave them empty, which works because the loop moves on before converting them. The
    // two defaulted fields come last, so a row names them just when they differ from 0.
    struct Case {
        const char* name;
        Taxa taxa;
        Linha linha;
        bool stored;
        const char* incidencia;
        const char* imposto;
        const char* f1;
        const char* f2;
        const char* f3;
        const char* valorIva = "0";
        const char* ultValor = "0";
    };
    // After the code, a Taxa lists its unit value, three factors, then flags: value in the base,
    // discount in the base, subject to VAT, computed at price 0. A unit value other than 0 wins:
    // 0.5 x 3 = 1.5 whatever the factors. Otherwise an incidence flag makes the factors
    // percentages: 100 - 20 = 80, 10% gives 8, and 50% of that gives 4. With neither flag the
    // factors multiply the quantity: 5 x 2 x 1 x 1 = 10.
    const Case cases[] = {
        {"unit value ignores factors and incidence flags",
         {"A", "0.5", "10", "20", "0", 1, 1}, {.quantidade = "3"}, true, "0", "1.5", "0", "0", "0"},
        {"chained percentage on value less discount",
         {"A", "0", "10", "0", "0", 1, 1}, {.valorIliq = "100", .totalDesconto = "20"}, true, "80", "8", "0", "0", "0"},
        {"second percentage applies to the first result",
         {"A", "0", "10", "50", "0", 1, 1}, {.valorIliq = "100", .totalDesconto = "20"}, true, "80", "4", "0", "0", "0"},
        {"discount alone: the base is minus the discount",
         {"A", "0", "10", "0", "0", 0, 1}, {.valorIliq = "100", .totalDesconto = "20"}, true, "-20", "-2", "0", "0", "0"},
        {"no first percentage: base stored with tax 0",
         {"A", "0", "0", "50", "0", 1, 1}, {.valorIliq = "100", .totalDesconto = "20"}, true, "80", "0", "0", "0", "0"},
        {"no first percentage and base 0: nothing",
         {"A", "0", "0", "50", "0", 1, 1}, {.valorIliq = "0"}, false, "", "", "", "", ""},
        {"factor product, a factor of 0 stored as 1",
         {"A", "0", "2", "0", "0"}, {.quantidade = "5"}, true, "0", "10", "2", "1", "1"},
        {"factor product keeps a negative factor",
         {"A", "0", "3", "-1", "0"}, {.quantidade = "2"}, true, "0", "-6", "3", "-1", "1"},
        {"tax subject to VAT",
         {"A", "10", "0", "0", "0", 0, 0, 1}, {}, true, "0", "10", "0", "0", "0", "2.3"},
        {"price 0 and not computed at price 0: nothing",
         {"A", "1", "0", "0", "0", 0, 0, 0, 0}, {.preco = "0"}, false, "", "", "", "", ""},
        {"price 0 computed when asked",
         {"A", "1", "0", "0", "0", 0, 0, 0, 1}, {.preco = "0"}, true, "0", "1", "0", "0", "0"},
        {"last value with VAT times the quantity",
         {"A", "1", "0", "0", "0", 0, 0, 0, 1, "1.23"}, {.quantidade = "2"}, true, "0", "2", "0", "0", "0", "0", "2.46"},
        {"tax rounded by the partner (2 decimals, half away)",
         {"A", "0.3333", "0", "0", "0", 0, 0, 1}, {.taxaIva = "23"}, true, "0", "0.33", "0", "0", "0", "0.08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and reuse the codes A, C1 and L1, so the tables are emptied
        // first; rows left by the previous case would otherwise take part in this one.
        exec("Delete From ProdutosImpostos");
        exec("Delete From MovProduto");
        exec("Delete From ImpostosMovProduto");
        exec("Delete From Clientes");
        cliente("C1", "§A");
        taxa(c.taxa);
        linha(c.linha);
        // The calculation looks up the partner's list, the tax and the line in the database, so it
        // has to follow the three inserts.
        calcula(c.linha);
        auto rows = guardados();
        // No row and a row with tax 0 are different outcomes: a base of 80 without a first
        // percentage is still stored, while a base of 0 is not.
        if (!c.stored) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        // ASSERT ends the whole test here, because rows[0] below would be out of range on an empty
        // result. The cases after the failing one are then not run.
        ASSERT_EQ(rows.size(), 1u);
        const auto& g = rows[0];
        EXPECT_EQ(g.incidencia, C(c.incidencia));
        EXPECT_EQ(g.imposto, C(c.imposto));
        EXPECT_EQ(g.f1, C(c.f1));
        EXPECT_EQ(g.f2, C(c.f2));
        EXPECT_EQ(g.f3, C(c.f3));
        EXPECT_EQ(g.valorIva, C(c.valorIva));
        EXPECT_EQ(g.ultValor, C(c.ultValor));
        // The expected rate and VAT code follow from the tax's own flag: a tax not subject to VAT
        // stores rate 0 and a blank code, even though its line carries a VAT rate.
        const bool sujeito = c.taxa.sujeitoIva == 1;
        EXPECT_EQ(g.taxaIva, sujeito ? C("23") : Currency{});
        EXPECT_EQ(g.tabIva, sujeito ? "N" : "");
        // A client's list has no flags, so its rows get fixed values: Processa "S" and Act_UPC
        // "N". Supplier entries set these two themselves.
        EXPECT_EQ(g.processa, "S");
        EXPECT_EQ(g.actUpc, "N");
        EXPECT_EQ(g.cliFor, "C");
        EXPECT_EQ(g.utilizador, "WS");
    }
}

TEST_F(LineTaxes, VatIsComputedFromTheUnroundedTax) {
    // Tax 0.0249 x 3 = 0.0747, stored as 0.07; its VAT at 200% is 0.1494 -> 0.15, where the
    // rounded tax would give 0.14.
    cliente("C1", "§A");
    // The third flag makes the tax subject to VAT. Without it ValorIVA would be 0 and the order of
    // the two roundings could not be seen.
    taxa({"A", "0.0249", "0", "0", "0", 0, 0, 1});
    Linha l{.quantidade = "3", .taxaIva = "200"};
    linha(l);
    calcula(l);
    auto rows = guardados();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].imposto, C("0.07"));
    EXPECT_EQ(rows[0].valorIva, C("0.15"));
}

// The result is the smaller of the partner's decimals and the company's cap, where a cap of 0 or
// less counts as 2. So 3 under a cap of 2 gives 2, 1 under 2 stays 1, and 4 with a cap of -1 gives
// 2. The function is pure, hence a plain TEST without the database.
TEST(LineDecimals, PartnerDecimalsUnderTheCompanyCap) {
    struct {
        int decIvaLin, casaDec, expected;
    } cases[] = {{3, 2, 2}, {3, 0, 2}, {1, 2, 1}, {2, 2, 2}, {4, -1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.decIvaLin) + "/" + std::to_string(c.casaDec));
        EXPECT_EQ(detail::casasDaLinha(c.decIvaLin, c.casaDec), c.expected);
    }
}

TEST_F(LineTaxes, DecimalsComeFromThePartnerAndTheCompany) {
    // The same 0.6667 goes through different settings. At one decimal, arreIvaLin 1 gives 0.7 and
    // 2 gives 0.6, so the pair shows that the partner's rounding mode is used as well as the
    // partner's decimals. With four decimals allowed on both sides the amount is stored unchanged.
    struct {
        int decIvaLin, arreIvaLin, casaDec;
        const char* expected;
    } cases[] = {{3, 1, 2, "0.67"}, {3, 1, 0, "0.67"}, {1, 1, 2, "0.7"}, {1, 2, 2, "0.6"}, {4, 4, 4, "0.6667"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        exec("Delete From Clientes");
        exec("Delete From ImpostosMovProduto");
        exec("Delete From ProdutosImpostos");
        exec("Delete From MovProduto");
        // The company's decimals live in the call state and not in a table, so the deletes above
        // do not touch them. They must be set before calcula for the case to take effect.
        frame::callState().gCasaDec = c.casaDec;
        cliente("C1", "§A", c.decIvaLin, c.arreIvaLin);
        taxa({"A", "0.6667"});
        Linha l;
        linha(l);
        calcula(l);
        auto rows = guardados();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].imposto, C(c.expected));
    }
}

// ---------------------------------------------------------------------------
// Allowed-tax lists
// ---------------------------------------------------------------------------

TEST_F(LineTaxes, ClientListNamesTheTaxesCharged) {
    // An entry begins at its separator, so in "A§B" the leading A is no entry and B alone is
    // charged. Blanks around a code, letter case and empty entries are ignored: "§ a §§B" charges
    // A and B. A code in the list without a tax row, as in "§C", adds nothing.
    struct {
        const char* lista;
        const char* expected; // stored codes joined
    } cases[] = {
        {"§A§B", "AB"}, {"A§B", "B"}, {"A", ""}, {"§A§B§", "AB"}, {"§ a §§B", "AB"}, {"", ""}, {"§C", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lista);
        exec("Delete From Clientes");
        exec("Delete From ImpostosMovProduto");
        exec("Delete From ProdutosImpostos");
        exec("Delete From MovProduto");
        cliente("C1", c.lista);
        taxa({"A", "1"});
        taxa({"B", "2"});
        Linha l;
        linha(l);
        calcula(l);
        // The rows come back sorted by code, so the joined text shows which taxes were stored, not
        // their order in the list.
        std::string codes;
        for (const auto& g : guardados()) codes += g.codigo;
        EXPECT_EQ(codes, c.expected);
    }
}

TEST_F(LineTaxes, SupplierEntriesCarryTheirFlags) {
    // After the dash come two flags: the first is stored as Act_UPC and the second as Processa.
    // "A-SN" therefore gives Act_UPC "S" and Processa "N".
    fornecedor("F1", "§A-SN§B-NN§C-NS");
    taxa({"A", "1"});
    taxa({"B", "1"});
    taxa({"C", "1"});
    Linha l{.terceiro = "F1", .cliFor = "F"};
    linha(l);
    calcula(l);
    auto rows = guardados();
    // B is missing although it is listed and has a tax row: with both flags "N" nothing is stored
    // for it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].codigo, "A");
    EXPECT_EQ(rows[0].actUpc, "S");
    EXPECT_EQ(rows[0].processa, "N");
    EXPECT_EQ(rows[1].codigo, "C");
    EXPECT_EQ(rows[1].actUpc, "N");
    EXPECT_EQ(rows[1].processa, "S");
    EXPECT_EQ(rows[1].cliFor, "F");
}

TEST_F(LineTaxes, MalformedSupplierListsAndKindsRefuseBeforeWriting) {
    std::string longa, vazias;
    // Builds exactly twenty entries, the highest number accepted; one more entry appended to this
    // text is the failing case.
    for (int i = 1; i <= 20; ++i) longa += "§X" + std::to_string(i) + "-SS";
    // With 21 separators and nothing between them, the A-SS appended below falls in position 21,
    // so it is refused although it is the one entry with text.
    for (int i = 1; i <= 21; ++i) vazias += "§";
    struct {
        const char* name;
        std::string lista;
        std::string cliFor;
        bool fails;
    } cases[] = {
        {"twenty entries", longa, "F", false},
        {"an entry in position 21", longa + "§A-SS", "F", true},
        {"empty positions count", vazias + "A-SS", "F", true},
        {"an entry shorter than three characters", "§A-SS§SN", "F", true},
        {"unknown partner kind", "§A", "X", true},
        {"lower-case kind is a client", "§A", "c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From Clientes");
        exec("Delete From Fornece");
        exec("Delete From ImpostosMovProduto");
        exec("Delete From ProdutosImpostos");
        exec("Delete From MovProduto");
        // Client and supplier share the code C1 and the list, so the partner kind alone decides
        // which of them is read and which list format applies.
        cliente("C1", c.lista);
        fornecedor("C1", c.lista);
        taxa({"A", "1"});
        Linha l{.cliFor = c.cliFor};
        linha(l);
        if (c.fails) {
            EXPECT_THROW(calcula(l), AutomationError);
            // In the short-entry case the valid A-SS stands before the bad entry and has a tax
            // row. A count of 0 shows that the good part of a bad list leaves nothing behind.
            EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
        } else {
            // The entries X1 to X20 match no tax row, so this branch checks acceptance of the list
            // and not the stored rows.
            EXPECT_NO_THROW(calcula(l));
        }
    }
}

TEST_F(LineTaxes, NothingWithoutPartnerListOrOriginLine) {
    taxa({"A", "1"});
    Linha l;
    linha(l);
    calcula(l); // no client row
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
    cliente("C1", "§A");
    // From here on the client and its list exist, so the empty result can only come from the
    // origin line: first an unknown identifier, then a known identifier asked for under another
    // document number.
    impostos.CalculaImposto(conn, "C", "C1", "P1", "MovProduto", 0, "NOLINE", "FT", "00000001", "2024");
    impostos.CalculaImposto(conn, "C", "C1", "P1", "MovProduto", 0, "L1", "FT", "00000002", "2024");
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
    // A table that is not an origin of lines is an error, unlike a line that is not found, which
    // is passed over quietly.
    EXPECT_THROW(impostos.CalculaImposto(conn, "C", "C1", "P1", "Clientes", 0, "L1", "FT", "00000001", "2024"),
                 AutomationError);
}

// ---------------------------------------------------------------------------
// Storage: one set of rows per line, whole or not at all
// ---------------------------------------------------------------------------

TEST_F(LineTaxes, ComputingALineAgainReplacesItsRows) {
    cliente("C1", "§A§B");
    taxa({"A", "1"});
    taxa({"B", "2"});
    Linha l1, l2{.identifica = "L2", .quantidade = "3"};
    linha(l1);
    linha(l2);
    calcula(l1);
    calcula(l2);
    // L1 is computed a second time after L2. Adding instead of replacing would give L1 four rows,
    // and clearing more than the one line would lose those of L2.
    calcula(l1);
    EXPECT_EQ(guardados("L1").size(), 2u);
    EXPECT_EQ(guardados("L2").size(), 2u);
    // A configuration change is reflected, not added.
    exec("Update ProdutosImpostos Set ValorUnitario = 5 Where Codigo = 'A'");
    calcula(l1);
    auto rows = guardados("L1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].imposto, C("5"));
    // L2 was not computed again after the change, so it keeps 3 x 1 = 3 from the old unit value,
    // whereas L1 now has 1 x 5 = 5.
    EXPECT_EQ(guardados("L2")[0].imposto, C("3"));
}

TEST_F(LineTaxes, AFailedInsertLeavesNoRowOfTheLine) {
    cliente("C1", "§A§B");
    taxa({"A", "1"});
    taxa({"B", "2"});
    Linha l;
    linha(l);
    // The trigger refuses tax B alone, so the line has one tax that can be stored and one that
    // cannot. Abort undoes just the failing insert in SQLite and keeps the transaction open, so it
    // would not remove a row of A already written.
    exec("Create Trigger falhaB Before Insert On ImpostosMovProduto When New.CodigoImposto = 'B' "
         "Begin Select Raise(Abort, 'refused'); End");
    conn.beginTrans();
    EXPECT_THROW(calcula(l), db::DbError);
    // The count is taken before the rollback below. The rows must therefore have been undone by
    // the calculation itself, not by the caller's transaction.
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
    conn.rollbackTrans();
}

TEST_F(LineTaxes, RowsAreWrittenInTheCallersTransaction) {
    cliente("C1", "§A");
    taxa({"A", "1"});
    Linha l;
    conn.beginTrans();
    linha(l);
    calcula(l); // sees the uncommitted line
    EXPECT_EQ(guardados().size(), 1u);
    // The calculation may neither commit nor roll back the caller's transaction. If it did, the
    // rollback below could no longer take the line and its taxes back together.
    EXPECT_TRUE(conn.inTransaction());
    conn.rollbackTrans();
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
}

TEST_F(LineTaxes, OriginLineByRowNumberInKeptDeliveryNotes) {
    cliente("C1", "§A");
    taxa({"A", "1"});
    linha(Linha{.identifica = "G1", .quantidade = "2"}, "HistoricoGuias", "GR");
    const std::int32_t n = linha(Linha{.identifica = "G2", .quantidade = "7"}, "HistoricoGuias", "GR");
    // With a blank identifier the line is found by its row number. G1 belongs to the same
    // document, so the tax of 7 (quantity 7 x 1) shows that the number picked G2, and the row is
    // stored under that line's own identifier.
    impostos.CalculaImposto(conn, "C", "C1", "P1", "HistoricoGuias", n, "", "GR", "00000001", "2024");
    auto rows = guardados("G2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].imposto, C("7"));
    EXPECT_TRUE(guardados("G1").empty());
}

// ---------------------------------------------------------------------------
// Working-document lines
// ---------------------------------------------------------------------------

class WorkingDocTaxes : public ImpostosDb {
protected:
    // The type, number and year written here are the ones calculaProcesso asks for, and both must
    // change together or the line is not found.
    void linhaProcesso(const std::string& identifica, const char* quantidade, const char* iliq, const char* desconto,
                       const char* preco = "10") {
        exec("Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Identifica, Produto, Quantidade, Preco, "
             "ValorIliquido, ValorDesconto, TabIva, TaxaIva) Values ('OR', '0000000001', '2024', ?, 'P1', ?, ?, ?, "
             "?, 'N', 23)",
             {identifica, C(quantidade), C(preco), C(iliq), C(desconto)});
    }
    // Takes the second connection as a parameter so that a test can pass conn for both roles, or
    // one with its own open transaction.
    void calculaProcesso(db::Connection& save, const std::string& identifica) {
        impostos.CalculaImposto_MovProcessos(conn, save, "C", "C1", "OR", "0000000001", "2024", "P1", identifica);
    }
    Currency imposto(const std::string& identifica) {
        db::Recordset rs = conn.openRecordset("Select Imposto From MovProcessosImpostos Where Identifica = ?",
                                              {identifica});
        // Returns -999 when there is no row, so that a missing tax cannot be mistaken for a stored
        // tax of 0.
        return rs.eof() ? Currency::fromInt(-999) : rs.value("Imposto").toCurrency();
    }
};

TEST_F(WorkingDocTaxes, LinesGetTheirOwnRowsOnceEach) {
    cliente("C1", "§A");
    taxa({"A", "0", "2", "0", "0", 1, 1, 1});
    linhaProcesso("W1", "1", "200", "50");
    linhaProcesso("W2", "1", "100", "0");
    calculaProcesso(conn, "W1");
    calculaProcesso(conn, "W2");
    // Repeating W1 after W2 must leave two rows in total. W1 is (200 - 50) x 2% = 3 with VAT 3 x
    // 23% = 0.69, and W2 is 100 x 2% = 2.
    calculaProcesso(conn, "W1");
    EXPECT_EQ(imposto("W1"), C("3"));
    EXPECT_EQ(imposto("W2"), C("2"));
    EXPECT_EQ(count("Select Count(*) From MovProcessosImpostos"), 2);
    db::Recordset rs = conn.openRecordset("Select * From MovProcessosImpostos Where Identifica = 'W1'");
    EXPECT_EQ(rs.value("ValorIVA").toCurrency(), C("0.69"));
    EXPECT_EQ(rs.value("TabIVA").toString(), "N");
}

TEST_F(WorkingDocTaxes, FactorProductStoresNoFactors) {
    cliente("C1", "§A");
    taxa({"A", "0", "3"});
    linhaProcesso("W1", "4", "40", "0");
    // The line is written in the caller's transaction on its own connection.
    db::Connection save;
    save.open("sqlite:" + folder.string(), "", "", kDatabase);
    save.beginTrans();
    // The quantity is already 4, so no amount changes; the update makes save hold an uncommitted
    // write while the tax is computed.
    save.execute("Update MovProcessosLinhas Set Quantidade = 4");
    calculaProcesso(save, "W1");
    // imposto() reads through conn, which does not see what save has not committed, so the commit
    // has to come first. The tax is 4 x 3 = 12.
    save.commitTrans();
    EXPECT_EQ(imposto("W1"), C("12"));
}

// ---------------------------------------------------------------------------
// Lines without storage; income tax
// ---------------------------------------------------------------------------

class VirtualTaxes : public ImpostosDb {
protected:
    // Splits the taxes in two: imposto sums those subject to VAT and iva is the VAT on them, while
    // semIva sums those not subject to it.
    struct Totais {
        Currency imposto, iva, semIva;
    };
    Totais virtual_(const std::string& cliFor, const std::string& terceiro, const char* iliq) {
        // The totals start at 9 so that a call which leaves one of them untouched is noticed; a
        // start at 0 would hide that in the tests that expect zeros.
        Totais t{C("9"), C("9"), C("9")};
        impostos.CalculaImposto_Virtual(conn, cliFor, terceiro, "P1", C("2"), C(iliq), C("0"), C("23"), t.imposto,
                                        t.iva, t.semIva);
        return t;
    }
};

TEST_F(VirtualTaxes, TotalsOfAnOrderLine) {
    cliente("C1", "§A§B");
    taxa({"A", "1", "0", "0", "0", 0, 0, 1, 0});
    taxa({"B", "0.1234", "0", "0", "0", 0, 0, 0, 1});
    Totais t = virtual_("C", "C1", "100");
    // A is subject to VAT: 2 x 1 = 2, with 2 x 23% = 0.46. B is not: 2 x 0.1234 = 0.2468.
    EXPECT_EQ(t.imposto, C("2"));
    EXPECT_EQ(t.iva, C("0.46"));
    EXPECT_EQ(t.semIva, C("0.2468")); // not rounded
    // With a value of 0, A drops out because its last flag is 0, while B has that flag set and
    // keeps its amount, which depends on the quantity.
    t = virtual_("C", "C1", "0");
    EXPECT_EQ(t.imposto, Currency{});
    EXPECT_EQ(t.iva, Currency{});
    EXPECT_EQ(t.semIva, C("0.2468"));
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
}

TEST_F(VirtualTaxes, SupplierEntriesThatDoNotCountAddNothing) {
    fornecedor("F1", "§A-SN§B-NS§C-NN");
    taxa({"A", "1", "0", "0", "0", 0, 0, 1});
    taxa({"B", "3", "0", "0", "0", 0, 0, 1});
    taxa({"C", "5"});
    // Processa, the second flag, decides what counts, so B alone remains: 2 x 3 = 6 and 6 x 23% =
    // 1.38. Counting C would have put 10 in semIva.
    Totais t = virtual_("F", "F1", "100");
    EXPECT_EQ(t.imposto, C("6"));
    EXPECT_EQ(t.iva, C("1.38"));
    EXPECT_EQ(t.semIva, Currency{});
}

TEST_F(VirtualTaxes, NoPartnerGivesZerosAndBadKindRaises) {
    taxa({"A", "1"});
    Totais t = virtual_("C", "NOBODY", "100");
    EXPECT_EQ(t.imposto, Currency{});
    EXPECT_EQ(t.iva, Currency{});
    EXPECT_EQ(t.semIva, Currency{});
    // An unknown partner means no taxes, but an unknown partner kind is a wrong call and raises.
    EXPECT_THROW(virtual_("Z", "C1", "100"), AutomationError);
}

TEST_F(VirtualTaxes, IncomeTaxOfASupplier) {
    exec("Insert Into Fornece (Codigo, FornecedorIRS, TaxaIRS_Integra) Values ('F1', 1, 25), ('F2', 0, 25), "
         "('F3', 1, 0)");
    // F1 is found among the suppliers although the kind passed is "C". The tax is 1000 x 25% =
    // 250.
    EXPECT_EQ(impostos.CalculaImposto_IRS_Integracao(conn, "C", "F1", C("1000")), C("250"));
    // 0.01 x 25% keeps its four decimals; rounding to cents would have turned it into 0.
    EXPECT_EQ(impostos.CalculaImposto_IRS_Integracao(conn, "C", "F1", C("0.01")), C("0.0025"));
    // Three ways to owe nothing: F2 is not marked for the tax, F3 has rate 0, and the last code
    // has no supplier row. None of them raises.
    EXPECT_EQ(impostos.CalculaImposto_IRS_Integracao(conn, "F", "F2", C("1000")), Currency{});
    EXPECT_EQ(impostos.CalculaImposto_IRS_Integracao(conn, "F", "F3", C("1000")), Currency{});
    EXPECT_EQ(impostos.CalculaImposto_IRS_Integracao(conn, "F", "NONE", C("1000")), Currency{});
}

} // namespace
