// Default price, surcharge, salesperson and default, tabled and tier
// discounts, after the acting user's policies.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pricing/default_discounts.hpp"
#include "pricing/default_price.hpp"
#include "prices_db.hpp"

using wcv::Currency;
using namespace wcv::pricing;
using wcv::pricing::testing::C;
using wcv::pricing::testing::PricesDb;

namespace {

// Exercises the default price, salesperson and discount lookups against a seeded database. SetUp
// adds items, clients and a supplier after the base fixture's own set-up, and a test then rewrites
// policy columns of user 'WS' through user() before calling the function it checks. Most tests
// walk a table of cases on one database, so settings written for one case stay until the next
// user() call replaces them. Descontos inherits the same rows and adds expect(), which checks the
// three discounts of one call together.
class Defeitos : public PricesDb {
protected:
    // The base set-up has to come first: the inserts below need its tables and go through its
    // exec.
    void SetUp() override {
        PricesDb::SetUp();
        // The values are distinct so that a result tells which column it came from: 12.5 can only
        // be PrecoVenda4 of P1, and 21 the first discount of F1. User 'XX' holds policy 'P'
        // everywhere, so a lookup that picked the wrong user's row would show up in the cases with
        // other policies. P2 leaves most columns unset and CNEG points at list 9, for which there
        // is no price column, to reach the fallbacks.
        exec(std::vector<std::string>{
            "Insert Into UtilConfGeral (Utilizador) Values ('WS')",
            "Insert Into UtilConfGeral (Utilizador, Precario, Descontos, VendDef) Values ('XX', 'P', 'P', 'P')",
            "Insert Into Produtos (Codigo, PrecoVenda1, PrecoVenda2, PrecoVenda3, PrecoVenda4, PrecoVenda7,"
            " UltPrecoCompra, VendedorHabitual, DescontoVenda1, DescontoVenda2, DescontoVenda3, DescontoCompra1,"
            " DescontoCompra2, DescontoCompra3, DescontoTabelado)"
            " Values ('P1', 10, 20, 30, 12.5, 70, 6.25, 'V1', 1, 2, 3, 11, 12, 13, 'TP')",
            "Insert Into Produtos (Codigo, PrecoVenda1, DescontoTabelado) Values ('P2', 10.005, Null)",
            "Insert Into Clientes (Codigo, PrecoStock, TaxaAgravamento, Vendedor, Desconto1, Desconto2, Desconto3,"
            " DescontoTabelado, Grupo) Values ('C4', 4, 10, 'VC', 4, 5, 6, 'TC', 'G1')",
            "Insert Into Clientes (Codigo, PrecoStock, TaxaAgravamento, Vendedor) Values ('C0', 2, 0, '')",
            "Insert Into Clientes (Codigo, PrecoStock, TaxaAgravamento) Values ('CNEG', 9, -5)",
            "Insert Into Clientes (Codigo, TaxaAgravamento) Values ('CNULL', Null)",
            "Insert Into Fornece (Codigo, Desconto1, Desconto2, Desconto3) Values ('F1', 21, 22, Null)",
        });
    }
    // The argument is pasted into the statement as the Set list, so text values need their own
    // quotes. Columns it does not name keep what an earlier call in the same test gave them.
    void user(const std::string& sets) { exec("Update UtilConfGeral Set " + sets + " Where Utilizador = 'WS'"); }
};

// Under 'D' the price is list 1 plus the client's surcharge: 10 for P1 with 10 percent gives 11,
// and 10.005 for P2 with 0 percent still passes through rounding and gives 10.01. Under 'C' the
// list number comes from the client's PrecoStock, so C4 reads PrecoVenda4. A list number without a
// column gives price 0 yet is still reported, as with 8 and 9.
TEST_F(Defeitos, DefaultPriceByPolicy) {
    struct {
        const char* name;
        const char* precario;
        const char* pvp;
        const char* cliFor;
        const char* cliente;
        const char* produto;
        const char* expected;
        // The list number the call must report through its last argument. An unrecognised policy
        // sets it to 0, while suppliers and other partner kinds leave it as it was, which the
        // value -7 makes visible.
        int indice;
    } cases[] = {
        {"P: the user's list", "P", "3", "C", "C4", "P1", "30", 3},
        {"P: a list without a column", "P", "8", "C", "C4", "P1", "0", 8},
        {"P: a list that is not a number", "P", "x", "C", "C4", "P1", "0", 0},
        {"C: the client's list", "C", "", "C", "C4", "P1", "12.5", 4},
        {"C: a client's list without a column", "C", "", "C", "CNEG", "P1", "0", 9},
        {"C: no client: list 1", "C", "", "C", " ", "P1", "10", 1},
        {"D: list 1 raised by the surcharge", "D", "", "C", "C4", "P1", "11", 1},
        {"D: no surcharge, rounded to the price decimals", "D", "", "C", "C0", "P2", "10.01", 1},
        {"D: negative surcharge counts as none", "D", "", "C", "CNEG", "P2", "10.01", 1},
        {"D: Null surcharge counts as none", "D", "", "C", "CNULL", "P1", "10", 1},
        {"lower-case policy gives nothing", "p", "3", "C", "C4", "P1", "0", 0},
        {"blank policy gives nothing", "", "3", "C", "C4", "P1", "0", 0},
        {"supplier: last purchase price", "D", "", "F", "F1", "P1", "6.25", -7},
        {"other partner kind", "D", "", "X", "C4", "P1", "0", -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both columns are written for each case, even when blank, so that no list number is left
        // over from the case before.
        user(std::string("Precario = '") + c.precario + "', PVP = '" + c.pvp + "'");
        // Reset inside the loop to a number that is no list, so an untouched output can be told
        // from one set to 0.
        std::int16_t indice = -7;
        EXPECT_EQ(ObtemPrecoDefeito(conn, c.cliFor, c.cliente, c.produto, indice), C(c.expected));
        EXPECT_EQ(indice, c.indice);
    }
}

// With the surcharge column renamed, the read of the surcharge fails. The default price swallows
// that failure and returns the plain list price, 10.005 and not 10.01, so the rounding that
// belongs to the surcharge step is skipped too. The surcharge function called directly lets the
// same failure out as an AutomationError.
TEST_F(Defeitos, SurchargeFailureKeepsTheListPrice) {
    user("Precario = 'D'");
    exec("Alter Table Clientes Rename Column TaxaAgravamento To Outra");
    std::int16_t indice = 0;
    EXPECT_EQ(ObtemPrecoDefeito(conn, "C", "C4", "P2", indice), C("10.005"));
    EXPECT_THROW(AplicaAgravamentoCliente(conn, "C4", C("10")), wcv::AutomationError);
}

// The policy picks the first source, and a blank answer from the item or the user falls through to
// the client's salesperson. P2 has no VendedorHabitual, so under 'P' it gives 'VC' for C4 and an
// empty text when there is no client either. Policies are matched by exact case: 'p' behaves like
// a blank one.
TEST_F(Defeitos, Salesperson) {
    struct {
        const char* name;
        const char* vendDef;
        const char* vendedorUtil;
        const char* cliente;
        const char* produto;
        const char* expected;
    } cases[] = {
        {"P: the item's", "P", "", "C4", "P1", "V1"},
        {"P: item without one falls back to the client's", "P", "", "C4", "P2", "VC"},
        {"P: item without one and no client", "P", "", "", "P2", ""},
        {"C: the client's", "C", "", "C4", "P1", "VC"},
        {"U: the user's", "U", "VU", "C4", "P1", "VU"},
        {"U: blank user's falls back to the client's", "U", "", "C4", "P1", "VC"},
        {"blank policy: the client's", "", "", "C4", "P1", "VC"},
        {"lower-case policy: the client's", "p", "", "C4", "P1", "VC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user(std::string("VendDef = '") + c.vendDef + "', VendedorUtil = '" + c.vendedorUtil + "'");
        EXPECT_EQ(ObtemVendedor(conn, c.cliente, c.produto), c.expected);
    }
}

using Tres = std::array<const char*, 3>;

class Descontos : public Defeitos {
protected:
    // Failures are reported at the lines in here, so callers that loop over cases set a
    // SCOPED_TRACE to show which case failed. The defaults for type and price suit the policies
    // that don't look at bands.
    void expect(const char* cliFor, const char* cliente, const char* produto, Tres expected, const char* tipo = "",
                const char* preco = "0") {
        // Starts from 99 so that an output the call forgets to write fails the check where 0 is
        // expected.
        Currency d1 = C("99"), d2 = C("99"), d3 = C("99");
        ObtemDescontosDefeito(cliFor, cliente, produto, tipo, C(preco), d1, d2, d3, conn);
        EXPECT_EQ(d1, C(expected[0]));
        EXPECT_EQ(d2, C(expected[1]));
        EXPECT_EQ(d3, C(expected[2]));
    }
};

// Each setting holds the number of the column to read for that position, so '3', '2', '1' turns
// the item's 1, 2, 3 round. A blank or unknown number gives 0 for its own position and leaves the
// others alone. 'Tabelado' after Desconto would spell a real column holding the code 'TC', and it
// must give 0 as well.
TEST_F(Descontos, ItemAndClientColumnsNamedBySettings) {
    struct {
        const char* name;
        const char* politica;
        const char* s1;
        const char* s2;
        const char* s3;
        Tres expected;
    } cases[] = {
        {"P: 1, blank, 3", "P", "1", "", "3", {"1", "0", "3"}},
        {"P: in reverse", "P", "3", "2", "1", {"3", "2", "1"}},
        {"C: a setting 4 names no column", "C", "1", "4", "2", {"4", "0", "5"}},
        {"C: a setting that is a column name of another kind", "C", "1", "Tabelado", "2", {"4", "0", "5"}},
        {"other policy: zeros", "X", "1", "2", "3", {"0", "0", "0"}},
        {"lower-case t: zeros", "t", "1", "2", "3", {"0", "0", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user(std::string("Descontos = '") + c.politica + "', Desconto1 = '" + c.s1 + "', Desconto2 = '" + c.s2 +
             "', Desconto3 = '" + c.s3 + "'");
        expect("C", "C4", "P1", c.expected);
    }
}

// The client's code 'TC' and the item's code 'TP' each name a set, and the sets are weighed by
// what they take off 100000. Two discounts of 5 cascade to 5000 + 4750 = 9750, not 10000, which is
// why the order of applying them matters to the choice.
TEST_F(Descontos, TabledSetWithTheSmallerTotal) {
    user("Descontos = 'T'");
    exec("Insert Into TabDescontosTabelados (Codigo, Desconto1, Desconto2, Desconto3) Values ('TC', 10, 0, 0)");
    exec("Insert Into TabDescontosTabelados (Codigo, Desconto1, Desconto2, Desconto3) Values ('TP', 5, 5, 0)");
    // 10000 against 9750 on 100000: the item's set.
    expect("C", "C4", "P1", {"5", "5", "0"});
    // The client's set when its total is smaller.
    exec("Update TabDescontosTabelados Set Desconto1 = 9 Where Codigo = 'TC'");
    // 9 percent takes 9000, below the item's 9750.
    expect("C", "C4", "P1", {"9", "0", "0"});
    // Equal totals: the item's set.
    exec("Update TabDescontosTabelados Set Desconto1 = 10, Desconto2 = 0 Where Codigo = 'TP'");
    exec("Update TabDescontosTabelados Set Desconto1 = 10, Desconto2 = 0, Desconto3 = 0 Where Codigo = 'TC'");
    // The extra 0.0001 percent on the remaining 90000 makes the item's total 10000.09 against the
    // client's 10000. The 0 expected in third place therefore comes from the client's set.
    exec("Update TabDescontosTabelados Set Desconto3 = 0.0001 Where Codigo = 'TP'");
    expect("C", "C4", "P1", {"10", "0", "0"});
    // A client without a set.
    expect("C", "C0", "P1", {"0", "0", "0"});
    // A code without a row counts as 0, 0, 0, the smaller total.
    exec("Delete From TabDescontosTabelados Where Codigo = 'TC'");
    expect("C", "C4", "P1", {"0", "0", "0"});
}

// The sets must differ in position, because two identical sets could not show which one was
// returned.
TEST_F(Descontos, TabledSetsWithEqualTotalsGiveTheItems) {
    user("Descontos = 'T'");
    // 10000 on 100000 either way; the two sets differ in their order.
    exec("Insert Into TabDescontosTabelados (Codigo, Desconto1, Desconto2, Desconto3) Values ('TC', 10, 0, 0)");
    exec("Insert Into TabDescontosTabelados (Codigo, Desconto1, Desconto2, Desconto3) Values ('TP', 0, 0, 10)");
    expect("C", "C4", "P1", {"0", "0", "10"});
}

// A row is chosen by client group, item discount code, movement type and a price range whose two
// limits are both included. The policy is accepted here as 'z' and further down as 'Z', unlike 't'
// and 'p'.
TEST_F(Descontos, TierBands) {
    user("Descontos = 'z'");
    // The row for 0 to 10 comes before the one for 10 to 20 both in insertion order and by lower
    // limit, and the check at price 10 relies on it coming first.
    exec(std::vector<std::string>{
        "Insert Into TabPatamaresDescontos (TipoPatamarCliente, PatamarCliente, CodigoDesconto, TipoMovimento,"
        " LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
        " Values ('TABGRUPOCLI', 'G1', 'TP', '', 0, 10, 1, 1, 1)",
        "Insert Into TabPatamaresDescontos (TipoPatamarCliente, PatamarCliente, CodigoDesconto, TipoMovimento,"
        " LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
        " Values ('TABGRUPOCLI', 'G1', 'TP', '', 10, 20, 2, 2, 2)",
        "Insert Into TabPatamaresDescontos (TipoPatamarCliente, PatamarCliente, CodigoDesconto, TipoMovimento,"
        " LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
        " Values ('TABGRUPOCLI', 'G1', 'TP', 'FAC', 0, 100, 3, 3, 3)",
        "Insert Into TabPatamaresDescontos (TipoPatamarCliente, PatamarCliente, CodigoDesconto, TipoMovimento,"
        " LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
        " Values ('TABGRUPOCLI', '', '', '', 0, 100, 4, 4, 4)",
        "Insert Into TabPatamaresDescontos (TipoPatamarCliente, PatamarCliente, CodigoDesconto, TipoMovimento,"
        " LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
        " Values ('TABGRUPOCLI', 'G1', 'TP', 'NC', Null, 100, 5, 5, 5)",
        "Insert Into TabDescontosTabelados (Codigo, Desconto1, Desconto2, Desconto3) Values ('TP', 7, 8, 9)",
    });
    expect("C", "C4", "P1", {"1", "1", "1"}, "", "5");
    // Both bands hold 10: the first one.
    expect("C", "C4", "P1", {"1", "1", "1"}, "", "10");
    // 15 falls in the second band alone; 25 is above both, and without a matching row the
    // discounts are zeros.
    expect("C", "C4", "P1", {"2", "2", "2"}, "", "15");
    expect("C", "C4", "P1", {"0", "0", "0"}, "", "25");
    expect("C", "C4", "P1", {"3", "3", "3"}, "FAC", "50");
    // A band with a Null limit never holds.
    expect("C", "C4", "P1", {"0", "0", "0"}, "NC", "50");
    // A client without a group and an item without a code match the rows
    // with neither.
    expect("C", "C0", "P2", {"4", "4", "4"}, "", "50");
    // A supplier under the tier policy gets the item's tabled set.
    user("Descontos = 'Z', DescFFpro = '1'");
    // DescFFpro '1' would otherwise select the item's purchase discounts 11, 12, 13, so 7, 8, 9
    // shows that the tier policy is looked at first.
    expect("F", "F1", "P1", {"7", "8", "9"});
}

// The discounts are taken in order up to the first Null: 6 is kept, and the 6 after the Null is
// not reached. The row's kind is spelled 'TabGrupoCli' here and in capitals in the test above, so
// the match must ignore case.
TEST_F(Descontos, TierBandWithNullDiscountKeepsWhatWasTaken) {
    user("Descontos = 'Z'");
    exec("Insert Into TabPatamaresDescontos (TipoPatamarCliente, PatamarCliente, CodigoDesconto, TipoMovimento,"
         " LimiteMinimoPreco, LimiteMaximoPreco, DescontoVenda1, DescontoVenda2, DescontoVenda3)"
         " Values ('TabGrupoCli', 'G1', 'TP', '', 0, 10, 6, Null, 6)");
    expect("C", "C4", "P1", {"6", "0", "0"}, "", "5");
}

// DescFFpro chooses between the item's purchase discounts and the supplier's own, where the Null
// third one counts as 0. A supplier without a row and a partner kind other than 'C' or 'F' both
// end in zeros, not in an error.
TEST_F(Descontos, Suppliers) {
    user("Descontos = '', DescFFpro = '1'");
    expect("F", "F1", "P1", {"11", "12", "13"});
    user("Descontos = '', DescFFpro = '0'");
    expect("F", "F1", "P1", {"21", "22", "0"});
    expect("F", "NOROW", "P1", {"0", "0", "0"});
    expect("X", "F1", "P1", {"0", "0", "0"});
}

} // namespace
