// Docs.Order_Create_Update and Docs.Orders_Get through their public calls on
// the embedded database (nested calls of the VAT-rate class included).
#include <thread>

#include <gtest/gtest.h>

#include "orders_fixture.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/taxes.hpp"

using namespace wcv;

namespace {

class OrdersApi : public orders::fixture::OrdersDb {};

TEST_F(OrdersApi, ANewOrderIsNumberedWrittenAndReadBack) {
    std::string id;
    auto o = order({line("P1", 3, 2.5, "01", 10), line("P2", 2, 0, "02")});
    o->DueDate = "2000-01-01";
    o->Items->Item(1)->Line_Note = "primeira";
    auto r = create(id, o);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(id, "0000000001");
    EXPECT_EQ(r->Id, id);
    EXPECT_EQ(r->Status, "draft");
    EXPECT_EQ(r->typee, "Nota de Encomenda");
    EXPECT_EQ(r->IDate, o->IDate);
    EXPECT_EQ(o->DueDate, o->IDate); // a due date before the order date is raised to it
    ASSERT_EQ(r->Items->Count(), 2);
    const auto l1 = r->Items->Item(1);
    EXPECT_EQ(l1->Id, "P1");
    EXPECT_EQ(l1->ProductName, "Artigo um");
    EXPECT_EQ(l1->Line_Note, "primeira");
    EXPECT_EQ(l1->SubTotal, Currency::fromDouble(7.5));
    EXPECT_EQ(l1->DiscountAmount, Currency::fromDouble(0.75));
    EXPECT_EQ(l1->TaxAmount, Currency::fromDouble(1.55)); // the client rounds VAT to cents
    EXPECT_EQ(r->Items->Item(2)->UnitPrice, Currency::fromInt(5)); // the catalogue price
    EXPECT_EQ(r->sum_valorIliq, Currency::fromDouble(17.5));
    EXPECT_EQ(r->Discount, Currency::fromDouble(0.75));
    EXPECT_EQ(r->taxes, Currency::fromDouble(1.55 + 1.3));
    EXPECT_EQ(r->Total, Currency::fromDouble(17.5 - 0.75 + 2.85));
    EXPECT_EQ(r->CambioCurrency, "EUR");
    EXPECT_EQ(text("Select Tipo From CliMovEnc Where NumEnc = ?", {id}), "ENCOM");
    EXPECT_EQ(text("Select Deferencia From CliMovEnc Where NumEnc = ?", {id}), "REF-C1");
    EXPECT_EQ(text("Select NumOrdem From CliLinEnc Where CodProduto = 'P2'"), "000002");

    // The next order takes the next number.
    std::string id2;
    auto o2 = order({line("P1", 1)});
    ASSERT_FALSE(create(id2, o2)->int_Error);
    EXPECT_EQ(id2, "0000000002");

    auto all = orders();
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ(all->Item(1)->Items->Count(), 2);
    EXPECT_EQ(all->Item(2)->Items->Count(), 1);
    EXPECT_EQ(orders("", "draft")->Count(), 2);
    EXPECT_EQ(orders("", "finalized")->Count(), 0);
    EXPECT_EQ(orders("", "", "dois")->Item(1)->Items->Count(), 1);
}

// The client's rows of the discount table, read once for the order, give
// each line what its own read gave: a promotional price, a discount row that
// leaves the price, another client's row nothing, an item repeated the same.
TEST_F(OrdersApi, TheClientsDiscountRowsApplyToEachLine) {
    exec("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, PrecoDesc, PrecoDigit, Desc1Digit) "
         "Values ('C1', 'P1', '001;', '', 'P', 8, 0)");
    exec("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, PrecoDesc, PrecoDigit, Desc1Digit) "
         "Values ('C1', 'P2', '001;', '', 'D', 0, 10)");
    exec("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, PrecoDesc, PrecoDigit, Desc1Digit) "
         "Values ('C2', 'P2', '001;', '', 'P', 1, 0)");
    std::string id;
    auto o = order({line("P1", 1), line("P2", 2), line("P1", 3)});
    auto r = create(id, o);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    db::Recordset rs = conn.openRecordset("Select CodProduto, PrecoAplic, PrecoVenda, Promocao From CliLinEnc "
                                          "Where NumEnc = ? Order By NumOrdem",
                                          {id});
    struct Want {
        const char* codigo;
        double aplicado, venda;
        char promocao;
    };
    for (const Want& w : {Want{"P1", 8, 8, 'S'}, Want{"P2", 5, 5, 'S'}, Want{"P1", 8, 8, 'S'}}) {
        ASSERT_FALSE(rs.eof());
        SCOPED_TRACE(rs.value("CodProduto").toString());
        EXPECT_EQ(rs.value("CodProduto").toString(), w.codigo);
        EXPECT_EQ(rs.value("PrecoAplic").toCurrency(), Currency::fromDouble(w.aplicado));
        EXPECT_EQ(rs.value("PrecoVenda").toCurrency(), Currency::fromDouble(w.venda));
        EXPECT_EQ(rs.value("Promocao").toString().substr(0, 1), std::string(1, w.promocao));
        rs.moveNext();
    }
    EXPECT_TRUE(rs.eof());
}

TEST_F(OrdersApi, ARewriteKeepsTheNumberAndReplacesEveryLine) {
    std::string id;
    auto o = order({line("P1", 1), line("P2", 1)});
    ASSERT_FALSE(create(id, o)->int_Error);
    const std::string first = id;
    auto again = order({line("P2", 4)});
    auto r = create(id, again);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(id, first);
    EXPECT_EQ(count("Select Count(*) From CliMovEnc"), 1);
    EXPECT_EQ(count("Select Count(*) From CliLinEnc"), 1);
    EXPECT_EQ(r->Items->Item(1)->Quantity, Currency::fromInt(4));

    std::string missing = "0000000099";
    auto none = order({line("P1", 1)});
    auto m = create(missing, none);
    EXPECT_EQ(m->int_ErrorCode, -100);
    EXPECT_EQ(m->int_ErrorDesc, "Documento não encontrado.");

    exec("Update CliMovEnc Set Situacao = 'A'");
    auto closed = order({line("P1", 1)});
    auto c = create(id, closed);
    EXPECT_EQ(c->int_ErrorCode, -4);
    EXPECT_EQ(c->int_ErrorDesc, "Não é possível fazer alterações a documentos encerrados!");
    EXPECT_EQ(count("Select Count(*) From CliLinEnc"), 1);
}

TEST_F(OrdersApi, RefusalsOfTheLinesLeaveNothingWritten) {
    struct Case {
        std::shared_ptr<cItem> item;
        std::int32_t code;
        std::string text;
    } cases[] = {
        {line("P1", 1, 10, "01", 100.0001), -4, "Desconto fora dos limites aceitáveis (idx:2)"},
        {line("P1", 1, -2), -4, "Preço inferior a zero (idx:2)"},
        {line("P1", 0), -35, "Quantidade para a linha 2 menor ou igual que zero."},
        {line("", 1), -4, "Problema nas linhas do documento (idx:2)"},
        {line("NOPE", 1), -6, "Produto não encontrado ()"},
    };
    const auto products = count("Select Count(*) From Produtos");
    for (auto& c : cases) {
        std::string id;
        auto o = order({line("P1", 1, 10, "01", 100), c.item});
        auto r = create(id, o);
        EXPECT_TRUE(r->int_Error) << c.text;
        EXPECT_EQ(r->int_ErrorCode, c.code) << c.text;
        EXPECT_EQ(r->int_ErrorDesc, c.text);
        EXPECT_EQ(id, "") << c.text;
    }
    EXPECT_EQ(count("Select Count(*) From CliMovEnc"), 0);
    EXPECT_EQ(count("Select Count(*) From CliLinEnc"), 0);
    EXPECT_EQ(count("Select Count(*) From Produtos"), products); // no blank item made

    // A discount of 100 passes.
    std::string id;
    auto o = order({line("P1", 1, 10, "01", 100)});
    auto r = create(id, o);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(r->Total, Currency());
}

TEST_F(OrdersApi, FiveVatCodesAreRefusedOnTheHostsOwnOrder) {
    exec("Insert Into TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion) "
         "Values ('05', 'Madeira', 22, 0, 'V', '1', 'PT-MA')");
    for (auto [code, vat] : {std::pair{"P3", "03"}, {"P4", "04"}, {"P5", "05"}}) product(code, code, vat, 1);
    std::string id;
    auto o = order({line("P1", 1), line("P2", 1), line("P3", 1), line("P4", 1)});
    ASSERT_FALSE(create(id, o)->int_Error);
    std::string id2;
    auto five = order({line("P1", 1), line("P2", 1), line("P3", 1), line("P4", 1), line("P5", 1)});
    auto r = create(id2, five);
    EXPECT_EQ(r, five);
    EXPECT_EQ(r->int_ErrorCode, -103);
    EXPECT_EQ(r->int_ErrorDesc, "Existem mais do que quatro taxas do IVA no documento");
    EXPECT_EQ(id2, "");
    EXPECT_EQ(count("Select Count(*) From CliMovEnc"), 1);
}

TEST_F(OrdersApi, TheClientsOwnValuesUnlessItIsMiscellaneous) {
    std::string id;
    auto o = order({line("P1", 1)});
    o->Client->ClientName = "Outro Nome";
    o->Client->Address = "Rua Nova";
    auto r = create(id, o);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(r->Client->ClientName, "Cliente Um");
    EXPECT_EQ(r->Client->Address, "Rua Nova");

    exec("Update Clientes Set Diversos = 1 Where Codigo = 'C1'");
    std::string id2;
    auto o2 = order({line("P1", 1)});
    o2->Client->ClientName = "Outro Nome";
    auto r2 = create(id2, o2);
    EXPECT_EQ(r2->Client->ClientName, "Outro Nome");

    std::string id3;
    auto o3 = order({line("P1", 1)}, "NOPE");
    auto r3 = create(id3, o3);
    EXPECT_EQ(r3->int_ErrorCode, -2);
    EXPECT_EQ(r3->int_ErrorDesc, "Cliente não encontrado.");
}

TEST_F(OrdersApi, TheQueryTotalsAndEachOrdersOwnAdditionalData) {
    for (std::string n : {"0000000001", "0000000002"}) {
        exec("Insert Into CliMovEnc (NumEnc, Tipo, CodCliente, Descricao, Morada, Local, CodPostal, Contribuinte, "
             "DataPedido, DataPrevista, Situacao, Observa, WebSVar) Values (?, 'ENCOM', 'C1', 'Cliente Um', 'R', 'L', "
             "'1000-001', '5', '2024-05-01', '2024-05-30', '', '', ?)",
             {n, Docs::InfoAdd_Build({"M07", "", n == "0000000001" ? "2024-05-31" : "2024-06-30", {}, {}, {}, {}, {},
                                      {}})});
        exec("Insert Into CliLinEnc (NumEnc, NumOrdem, CodProduto, Descricao, ObsLinha, PrecoAplic, Quantidade, "
             "IvaTabVenda, IvaTaxaVenda, TotalIliquido, TotalDesconto, TotalIva, Desc1, UnidadeVenda, TipoMov, "
             "Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece) Values (?, '000001', 'P1', "
             "'Artigo', '', 100, 1, '01', 23, 100, 10, 20.7, 10, 'UN', 'P', 'V', '', '', '', '', '', '', '')",
             {n});
    }
    auto all = orders();
    ASSERT_EQ(all->Count(), 2);
    const auto l = all->Item(1)->Items->Item(1);
    EXPECT_EQ(l->Total, Currency::fromDouble(110.7));
    EXPECT_EQ(l->Reference_Mov->Season_Desc, "Verão");
    EXPECT_EQ(all->Item(1)->Total, Currency::fromDouble(110.7));
    EXPECT_EQ(all->Item(1)->DueDate, "2024-05-31");
    EXPECT_EQ(all->Item(2)->DueDate, "2024-06-30");
    EXPECT_EQ(all->Item(2)->TaxExemption, "M07");
    EXPECT_EQ(all->Item(2)->Client->Language, "PT");
    EXPECT_EQ(orders("42")->Count(), 0);
}

TEST_F(OrdersApi, TwoCreationsAtOnceNeverShareANumber) {
    std::string ids[2];
    std::shared_ptr<cInvoice> results[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            Docs d;
            std::string tipo;
            auto o = order({line("P1", 1), line("P2", 2)});
            results[t] = d.Order_Create_Update(server(), login, password, db(), ids[t], tipo, o);
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 2; ++t) ASSERT_FALSE(results[t]->int_Error) << results[t]->int_ErrorDesc;
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(count("Select Count(*) From CliMovEnc"), 2);
    EXPECT_EQ(count("Select Count(*) From CliLinEnc"), 4);
}

TEST_F(OrdersApi, ByNameTheNumberComesBackByReference) {
    using json::Json;
    Json o = {{"Client", {{"Code", "C1"}, {"ClientName", "x"}}},
              {"Items", Json::array({{{"Id", "P1"}, {"Quantity", 2}}})}};
    Json answer = json::call("Docs", "Order_Create_Update", Json::array({server(), login, password, db(), "", "", o}));
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["result"]["int_Error"], false) << answer.dump();
    EXPECT_EQ(answer["byRef"]["OrderID"], "0000000001");
    Json list = json::call("Docs", "Orders_Get",
                           Json::array({server(), login, password, db(), "", "0000000001", "", "", "", "", "", "",
                                        "", "", "", ""}));
    ASSERT_TRUE(list["result"].is_array()) << list.dump();
    EXPECT_EQ(list["result"][0]["Items"][0]["Id"], "P1") << list.dump();
    EXPECT_EQ(list["result"][0]["Status"], "draft");
}

} // namespace

namespace {

class OrderReferences : public orders::fixture::OrdersDb {};

TEST_F(OrderReferences, AReferenceProductNeedsAMovementWithAKeyForItsCharacteristics) {
    product("R1", "Artigo com referências", "01", 10);
    exec("Update Produtos Set Referencia = '1' Where Codigo = 'R1'");
    exec("Insert Into MovProduto (Codigo, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, "
         "Chave) Values ('R1', 'V', '', '', '', 'AZ', '', '', '', 'Est V  Cor AZ  ')");
    exec("Insert Into MovProduto (Codigo, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, "
         "Chave) Values ('R1', 'I', '', '', '', 'AZ', '', '', '', Null)");
    auto withRef = [](const std::string& season, const std::string& color) {
        auto l = line("R1", 1);
        l->Reference_Mov->Season = season;
        l->Reference_Mov->Color = color;
        return l;
    };
    struct Case {
        std::shared_ptr<cItem> item;
        std::string text;
    } cases[] = {
        {line("R1", 1), "Não pode movimentar produtos com controlo de referências sem indicar a mesma."},
        {withRef("V", "XX"), "A referência fornecida para o produto da linha 2 tem referência inválida."},
        // A movement whose key is Null does not vouch for the reference.
        {withRef("I", "AZ"), "A referência fornecida para o produto da linha 2 tem referência inválida."},
    };
    for (auto& c : cases) {
        std::string id;
        auto o = order({line("P1", 1), c.item});
        auto r = create(id, o);
        EXPECT_EQ(r->int_ErrorCode, -6) << c.text;
        EXPECT_EQ(r->int_ErrorDesc, c.text);
    }
    EXPECT_EQ(count("Select Count(*) From CliLinEnc"), 0);

    std::string id;
    auto o = order({withRef("V", "AZ")});
    auto r = create(id, o);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(text("Select Chave From CliLinEnc"), "Est V  Cor AZ  ");
    EXPECT_EQ(r->Items->Item(1)->Reference_Mov->Color_Desc, "Azul");
    EXPECT_EQ(r->Items->Item(1)->Reference, 1);
}

} // namespace

namespace {

class OrderNestedCalls : public orders::fixture::OrdersDb {};

// The VAT-rate lookup that the order writer makes for each line while its
// transaction holds the order tables, with a set-up of its own.
TEST_F(OrderNestedCalls, AVatLookupWithItsOwnSetUpWhileAWriteTransactionIsOpen) {
    db::Connection writer = another();
    writer.beginTrans();
    writer.execute("Update LockMovProcessos Set Tmp = 1");
    writer.execute("Insert Into CliMovEnc (NumEnc, Tipo) Values ('0000000001', 'ENCOM')");
    writer.execute("Insert Into CliLinEnc (NumEnc, TipoMov) Values ('0000000001', 'P')");
    Iva iva;
    auto t = iva.getTaxByCodigo(server(), login, password, db(), "02");
    writer.commitTrans();
    ASSERT_FALSE(t->int_Error) << t->int_ErrorCode << " " << t->int_ErrorDesc;
    EXPECT_EQ(t->TaxValue, Currency::fromInt(13));
}

} // namespace

namespace {

class OrderQueryFailures : public orders::fixture::OrdersDb {};

TEST_F(OrderQueryFailures, AnAmountThatIsNoNumberIsTheOnlyElementAndCarriesTheError) {
    std::string id;
    auto o = order({line("P1", 1)});
    ASSERT_FALSE(create(id, o)->int_Error);
    std::string tipo, none, from = "abc", e;
    Variant like{std::string()};
    auto r = docs.Orders_Get(server(), login, password, db(), tipo, none, e, e, e, e, e, e, from, e, e, like);
    ASSERT_EQ(r->Count(), 1);
    EXPECT_TRUE(r->Item(1)->int_Error);
    EXPECT_EQ(r->Item(1)->int_ErrorCode, err::TypeMismatch);

    std::string to = "1000";
    auto none2 = docs.Orders_Get(server(), login, password, db(), tipo, none, e, e, e, e, e, e, e, to, e, like);
    EXPECT_EQ(none2->Count(), 0); // an amount bound selects converted orders only
}

} // namespace
