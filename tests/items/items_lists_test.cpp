// The item list and the customer item list.
#include <gtest/gtest.h>

#include <vector>

#include "items_fixture.hpp"

using namespace wcv;
using items::fixture::expectError;

namespace {

// Lists items under different filters and compares the result as a short string of item codes.
// SetUp stores five items that differ in stock, web export, situation, family or reference, so
// each filter leaves a recognisable set of letters. Filters holds the arguments shared by both
// list methods, with defaults that filter nothing, and list and customer pass them on in the order
// the methods take. The customer tests add promotions or movements of their own before listing.
struct Filters {
    std::string grupo{}, familia{}, subFamilia{};
    bool soComExist = false, comImpostos = false, soActivos = false, soWebExporta = false;
    std::string descricao{};
    std::int16_t filtroRef = -1;
};

class ItemLists : public items::fixture::ItemsDb {
protected:
    void SetUp() override {
        // The base goes first, because the statements below need its open connection.
        ItemsDb::SetUp();
        exec("Delete From Produtos"); // the template item plays no part here
        addItem("A", "Parafuso curto");
        // B is the one item kept out of web export.
        addItem("B", "Parafuso longo", ", Web_Exporta", ", 0");
        addItem("C", "Porca");
        exec("Update Produtos Set Situacao='2' Where Codigo='C'");
        addItem("D", "Anilha");
        exec("Insert Into TabFamPro (Codigo, Descricao) Values ('F2', 'Fixação')");
        // D alone has reference '1' and family F2; the others keep the '0' and '1' that addItem
        // writes.
        exec("Update Produtos Set Referencia='1', Familia='F2' Where Codigo='D'");
        addItem("E", "Sem situação");
        // No list expected in these tests contains E, not even the unfiltered one, which gives
        // "ABCD".
        exec("Update Produtos Set Situacao='9' Where Codigo='E'");
        move("A", "E+", 5, day(-1));
        // An outgoing line with nothing received before it takes B's stock to -1.
        move("B", "S+", 1, day(-1));
        exec("Insert Into Clientes (Codigo, Descricao) Values ('C1', 'Cliente um')");
    }
    std::shared_ptr<cItems> list(const Filters& f) {
        return produtos.Items_ListAll(server(), login, password, db(), f.grupo, f.familia, f.subFamilia, f.soComExist,
                                      f.comImpostos, f.soActivos, f.soWebExporta, f.descricao, f.filtroRef);
    }
    std::shared_ptr<cItems> customer(const std::string& cliente, const Filters& f = {}, bool soFacturados = false,
                                     const std::string& codigo = "", bool soPromo = false) {
        return produtos.Items_ListAllCustomer(server(), login, password, db(), f.grupo, f.familia, f.subFamilia,
                                              f.soComExist, f.comImpostos, f.soActivos, f.soWebExporta, f.descricao,
                                              f.filtroRef, cliente, soFacturados, codigo, soPromo);
    }
    // Joins the codes in list order and writes "!" for an element that carries an error, so order,
    // content and failures are checked in one comparison.
    static std::string codes(const cItems& l) {
        std::string s;
        for (const auto& i : l) s += i->int_Error ? "!" : i->Id;
        return s;
    }
    void promotion(const std::string& produto, const std::string& kind, double price, double d1, double d2,
                   const std::string& from, const std::string& to) {
        // The kind is bound to PrecoDesc, while Tipo stays empty. The order of the bound values
        // follows the question marks: item, dates, kind, price, then both discounts.
        exec("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, DataInicial, DataFinal, HoraIni, HoraFim, "
             "PrecoDesc, PrecoDigit, Desc1Digit, Desc2Digit) Values ('C1', ?, '001;', '', ?, ?, '00:00', '00:00', ?, ?, "
             "?, ?)",
             {Variant(produto), Variant(from), Variant(to), Variant(kind), Variant(Currency::fromDouble(price)),
              Variant(Currency::fromDouble(d1)), Variant(Currency::fromDouble(d2))});
    }
};

} // namespace

TEST_F(ItemLists, FiltersCombineAndEveryItemCarriesItsStock) {
    const struct {
        Filters f;
        const char* expected;
    } cases[] = {
        {{}, "ABCD"},
        {{.soComExist = true}, "A"},
        {{.soActivos = true}, "ABD"},
        {{.soWebExporta = true}, "ACD"},
        {{.familia = "F2"}, "D"},
        {{.descricao = "rafu"}, "AB"},
        {{.descricao = "P_r"}, "ABC"},
        {{.filtroRef = 1}, "D"},
        {{.filtroRef = 0}, "ABC"},
        {{.filtroRef = 2}, "ABCD"},
        {{.grupo = "1", .descricao = "longo"}, "B"},
        {{.grupo = "9"}, ""},
    };
    // "rafu" matches in the middle of a name, and "P_r" finds both "Par" and "Por", so the
    // underscore stands for any one character. A stock of -1 does not count as in stock, which
    // leaves only A. Reference filters 0 and 1 select that value, while 2 selects both, like the
    // default -1.
    for (const auto& c : cases) EXPECT_EQ(codes(*list(c.f)), c.expected) << c.expected;
    auto all = list({});
    ASSERT_EQ(all->Count(), 4);
    // Item counts from 1, so Item(1) is A and Item(2) is B.
    EXPECT_EQ(all->Item(1)->CurrentStock, Currency::fromInt(5));
    EXPECT_EQ(all->Item(2)->CurrentStock, Currency::fromInt(-1));
    EXPECT_EQ(all->Item(1)->UnitPrice, Currency::fromInt(10));
    EXPECT_EQ(all->Item(1)->Tax->Id, "01");
}

TEST_F(ItemLists, AFailureIsTheLastElement) {
    exec("Update Produtos Set Observa=Null Where Codigo='C'");
    auto l = list({});
    // A and B were read before the Null in C, so they stay in the list; the error takes C's place
    // and D is not reached.
    EXPECT_EQ(codes(*l), "AB!");
    EXPECT_EQ(l->Item(3)->int_ErrorCode, err::InvalidUseOfNull);
    auto bad = produtos.Items_ListAll(server(), login, password, "NOSUCHDB", "", "", "", false, false, false, false,
                                      "", -1);
    // A failure before any item is read still gives a list, with the error as its single element.
    ASSERT_EQ(bad->Count(), 1);
    expectError(*bad->Item(1), -100, "Erro ao ler a configuração do serviço.");
}

TEST_F(ItemLists, CustomerListNeedsACustomer) {
    // A customer of blanks only is refused like an empty one.
    for (const char* c : {"", "   "}) {
        auto l = customer(c);
        ASSERT_EQ(l->Count(), 1);
        expectError(*l->Item(1), -200, "Não indicou o cliente");
    }
}

TEST_F(ItemLists, CustomerListCarriesThePricePromotionAndCombinedDiscount) {
    // With PVP '2' the base price is PrecoVenda2, which addItem sets to 20, and not the 10 that
    // the plain list shows.
    exec("Update UtilConfGeral Set Precario='P', PVP='2', Descontos='P'");
    promotion("A", "P", 7, 0, 0, day(-1), day(1));
    promotion("B", "D", 0, 10, 5, day(-1), day(1));
    promotion("D", "T", 3, 50, 50, day(-5), day(-1)); // over: no longer applies
    auto l = customer("C1");
    ASSERT_EQ(codes(*l), "ABCD");
    auto a = l->Item(1), b = l->Item(2), d = l->Item(4);
    // Kind "P" replaces the price: 7 in place of 20, with no discount.
    EXPECT_EQ(a->UnitPrice, Currency::fromInt(7));
    EXPECT_EQ(a->Pro_Promotion, "S");
    EXPECT_EQ(a->Pro_Discount, Currency());
    EXPECT_EQ(b->UnitPrice, Currency::fromInt(20));
    EXPECT_EQ(b->Pro_Promotion, "S");
    // The discounts apply one after the other: 0.90 * 0.95 = 0.855 is left to pay, so the discount
    // is 14.5 and not 15. The unit price stays at 20 and the ordinary Discount at zero.
    EXPECT_EQ(b->Pro_Discount, Currency::fromDouble(14.5));
    EXPECT_EQ(b->Discount, Currency());
    EXPECT_EQ(d->UnitPrice, Currency::fromInt(20));
    EXPECT_EQ(d->Pro_Promotion, "");

    // Promotion only drops C, which has none, and D, whose promotion has ended.
    EXPECT_EQ(codes(*customer("C1", {}, false, "", true)), "AB");
    EXPECT_EQ(codes(*customer("C1", {}, false, "B")), "B");
    // An unknown code gives an empty list, not an error element.
    EXPECT_EQ(codes(*customer("C1", {}, false, "NAOHA")), "");
}

TEST_F(ItemLists, CustomerListCanKeepToItemsTheCustomerHadBefore) {
    // Each of the three movements names C1, but B differs in Afecta and D in CliFor, so only A
    // counts as invoiced to the customer.
    exec("Insert Into MovProduto (Codigo, CliFor, Terceiro, Afecta, Data) Values ('A', 'C', 'C1', 'CC', ?)",
         {Variant(day(-10))});
    exec("Insert Into MovProduto (Codigo, CliFor, Terceiro, Afecta, Data) Values ('B', 'C', 'C1', 'NA', ?)",
         {Variant(day(-10))});
    exec("Insert Into MovProduto (Codigo, CliFor, Terceiro, Afecta, Data) Values ('D', 'F', 'C1', 'CC', ?)",
         {Variant(day(-10))});
    EXPECT_EQ(codes(*customer("C1", {}, true)), "A");
    // C2 has no movements, which gives an empty list and no error.
    EXPECT_EQ(codes(*customer("C2", {}, true)), "");
}
