// Creating an item from the template item, updating and deleting items.
#include <gtest/gtest.h>

#include "items_fixture.hpp"

using namespace wcv;
using items::fixture::expectError;
using items::fixture::expectNoError;

namespace {

class ItemWrite : public items::fixture::ItemsDb {
protected:
    void SetUp() override {
        ItemsDb::SetUp();
        // A readable template item: its lookups exist and its texts are set.
        exec("Update Produtos Set DescricaoNorvik='Do modelo', Observa='', Peso=0, Portes=0, Servico=0, "
             "UltPrecoCompra=9, PrecoMedioCusto=8, Web_Exporta=1, Referencia='0' Where Codigo='MODELO'");
    }
    std::shared_ptr<cItem> arg(const std::string& name, const std::string& description, const std::string& vat = "01",
                               const std::string& id = "") {
        auto i = std::make_shared<cItem>();
        i->ProductName = name;
        i->ProductDescription = description;
        i->Tax->Id = vat;
        i->Id = id;
        i->UnitPrice = Currency::fromDouble(12.5);
        i->Weight = Currency::fromDouble(0.25);
        i->Unit = "Quilograma";
        return i;
    }
    std::shared_ptr<cItem> create(const std::shared_ptr<cItem>& i) {
        return produtos.Items_Create(server(), login, password, db(), i);
    }
    std::shared_ptr<cItem> update(const std::shared_ptr<cItem>& i) {
        return produtos.Items_Update(server(), login, password, db(), i);
    }
    std::string remove(const std::string& code) {
        return produtos.Items_Delete(server(), login, password, db(), code);
    }
    std::int64_t logs(const std::string& accao) { return rows("LogGeral", "Accao=?", {Variant(accao)}); }
};

} // namespace

TEST_F(ItemWrite, CreatesFromTheTemplateWithTheNextNumericCode) {
    addItem("41", "Quarenta e um");
    addItem("ABC", "Letras");
    auto made = create(arg("Novo artigo", "Notas do novo", "02"));
    expectNoError(*made);
    EXPECT_EQ(made->Id, "000000000000042");
    EXPECT_EQ(made->ProductName, "Novo artigo");
    EXPECT_EQ(made->ProductNotes, "Notas do novo");
    EXPECT_EQ(made->ProductDescription, "");
    EXPECT_EQ(made->UnitPrice, Currency::fromDouble(12.5));
    EXPECT_EQ(made->Unit, "KG");
    EXPECT_EQ(made->Weight, Currency::fromDouble(0.25));
    EXPECT_EQ(made->Tax->Id, "02");
    EXPECT_EQ(made->Tax->TaxValue, Currency::fromInt(13));
    EXPECT_EQ(made->Grupo, "1");
    db::Recordset rs = conn.openRecordset("Select * From Produtos Where Codigo='000000000000042'");
    EXPECT_EQ(rs.value("CodigoProForneceExterno").toString(), "000000000000042");
    EXPECT_EQ(rs.value("DataCriacao").toString(), day(0));
    EXPECT_EQ(rs.value("UltPrecoCompra").toCurrency(), Currency());
    EXPECT_EQ(rs.value("PrecoMedioCusto").toCurrency(), Currency());
    EXPECT_EQ(rs.value("PrecoVenda2").toCurrency(), Currency());
    EXPECT_EQ(rs.value("Situacao").toString(), "1");
    rs.close();
    EXPECT_EQ(logs("N"), 1);
    // The next one follows it; a given code is used as it is.
    EXPECT_EQ(create(arg("Outro", "x"))->Id, "000000000000043");
    EXPECT_EQ(create(arg("Com código", "x", "01", "A1"))->Id, "A1");
}

// An automatic code is never handed out again once its item is deleted:
// deleting the newest item does not free its code, a deletion sent again
// finds nothing, and deletions that the activity log recorded before (by an
// earlier build or the desktop) count as well.
TEST_F(ItemWrite, AnAutomaticCodeIsNeverHandedOutAgainAfterItsItemIsDeleted) {
    addItem("41", "Quarenta e um");
    const std::string first = create(arg("Café moído – 250 g", "Lote nº 1"))->Id;
    EXPECT_EQ(first, "000000000000042");
    EXPECT_EQ(remove(first), "ok");
    const std::string second = create(arg("Chá verde – 100 g", "Lote nº 2"))->Id;
    EXPECT_EQ(second, "000000000000043");
    EXPECT_EQ(remove(first), "401Produto não encontrado!");
    EXPECT_EQ(rows("Produtos", "Codigo=?", {Variant(second)}), 1);
    EXPECT_EQ(logs("E"), 1);

    // A deletion of a higher code, logged before this item table was read.
    exec("Insert Into LogGeral (Utilizador, Modulo, Accao, Produto, Descricao) Values ('WS', 'TB', 'E', "
         "'000000000000077', 'WcWebService')");
    // An entry of another module or action raises nothing.
    exec("Insert Into LogGeral (Utilizador, Modulo, Accao, Produto, Descricao) Values ('WS', 'FC', 'E', "
         "'000000000000900', 'Outro'), ('WS', 'TB', 'A', '000000000000901', 'Outro')");
    EXPECT_EQ(create(arg("Bolacha de água e sal", "Lote nº 3"))->Id, "000000000000078");

    // A deletion whose log entry cannot be written is not made: nothing else
    // would keep its code from being handed out again.
    exec("Create Trigger NoLog Before Insert On LogGeral Begin Select Raise(Abort, 'sem registo'); End");
    const std::string answer = remove(second);
    EXPECT_EQ(answer, "Não foi possível registar a eliminação no registo de actividade: o produto não foi eliminado.");
    EXPECT_EQ(rows("Produtos", "Codigo=?", {Variant(second)}), 1);
}

TEST_F(ItemWrite, CodesThatCannotBeTakenAreRefusedInOurOwnWords) {
    // The last numeric code of 15 digits is used: the next number would be
    // cut to a code that exists.
    addItem("999999999999999", "Último número");
    addItem("100000000000000", "Primeiro de quinze");
    addItem("Açúcar-1", "Açúcar mascavado");
    struct Case {
        const char* what;
        std::string id;
        const char* text;
    } cases[] = {
        {"numbers used up", "", "Não há código livre para o novo produto: os códigos têm 15 caracteres e o último "
                                "número foi usado"},
        {"code taken, other case", "açúcar-1", "O código fornecido já existe"},
        {"code taken with a trailing blank", "Açúcar-1 ", "O código fornecido já existe"},
        {"code too long", "ABCDEFGHIJKLMNOP", "O comprimento máximo do código (15 caracteres) foi excedido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = create(arg(std::string("Artigo ") + c.what, "x", "01", c.id));
        expectError(*refused, -13, c.text);
        EXPECT_EQ(refused->int_ErrorDesc.find("constraint"), std::string::npos);
    }
    EXPECT_EQ(rows("Produtos"), 4);
    EXPECT_EQ(logs("N"), 0);
    // A code of exactly 15 characters is taken as it is.
    EXPECT_EQ(create(arg("Quinze", "x", "01", "ABCDEFGHIJKLMNO"))->Id, "ABCDEFGHIJKLMNO");
}

TEST_F(ItemWrite, ThePriceGoesToTheUsersPriceListAndAnUnknownVatKeepsTheTemplates) {
    exec("Update UtilConfGeral Set PVP='3'");
    auto made = create(arg("Preço três", "x", "77"));
    expectNoError(*made);
    EXPECT_EQ(value("Select PrecoVenda3 From Produtos Where Codigo=?", {Variant(made->Id)}).toCurrency(),
              Currency::fromDouble(12.5));
    EXPECT_EQ(value("Select PrecoVenda1 From Produtos Where Codigo=?", {Variant(made->Id)}).toCurrency(), Currency());
    EXPECT_EQ(made->Tax->Id, "01");
}

TEST_F(ItemWrite, RefusesAVatCodeWhoseFlagsDifferFromTheTemplateAndAnEmptyDescription) {
    exec("Update TabIva Set IvaPortes=1 Where Codigo='03'");
    exec("Update TabIva Set IvaServicos=1 Where Codigo='04'");
    expectError(*create(arg("X", "   ", "03")), -10, "IVA especificado Portes=1 e Produto Template Portes = 0");
    expectError(*create(arg("X", "y", "04")), -10, "IVA especificado Servicos=1 e Produto Template Servicos = 0");
    expectError(*create(arg("X", "   ")), -11, "Descrição do produto vazia");
    EXPECT_EQ(rows("Produtos"), 1);
    EXPECT_EQ(logs("N"), 0);
}

TEST_F(ItemWrite, AnItemOfTheStoredNameIsAnsweredInsteadOfMakingAnother) {
    const std::string longName(60, 'n');
    auto first = create(arg(longName, "x"));
    expectNoError(*first);
    EXPECT_EQ(first->ProductName, std::string(50, 'n'));
    auto again = create(arg(longName, "x"));
    EXPECT_EQ(again->Id, first->Id);
    // An item that a read cannot find (its group has no row) does not stop
    // the creation of a readable item of that name, which later creations
    // then answer.
    addItem("H1", "Escondido");
    exec("Update Produtos Set Grupo='9' Where Codigo='H1'");
    auto made = create(arg("Escondido", "x"));
    expectNoError(*made);
    EXPECT_NE(made->Id, "H1");
    EXPECT_EQ(made->ProductName, "Escondido");
    auto answered = create(arg("Escondido", "y"));
    expectNoError(*answered);
    EXPECT_EQ(answered->Id, made->Id);
    EXPECT_EQ(rows("Produtos", "Descricao='Escondido'"), 2);
    EXPECT_EQ(rows("Produtos"), 4);
    EXPECT_EQ(logs("N"), 2);
}

TEST_F(ItemWrite, AMissingTemplateIsAnErrorNotANullAnswer) {
    exec("Update CorvelinWebS Set ProdutoTemplate=''");
    auto none = create(arg("Sem modelo", "x"));
    ASSERT_TRUE(none);
    expectError(*none, -12, "Não está definido o produto template nas configurações do serviço");
    exec("Update CorvelinWebS Set ProdutoTemplate='NAOHA'");
    auto missing = create(arg("Sem modelo", "x"));
    ASSERT_TRUE(missing);
    expectError(*missing, -12, "Produto template não encontrado: NAOHA");
    EXPECT_EQ(rows("Produtos"), 1);
}

TEST_F(ItemWrite, AStoredItemWhoseReadBackFailsIsStillASuccess) {
    exec("Insert Into TabGrupoPro (Codigo, Descricao) Values ('7', 'Temporário')");
    exec("Update Produtos Set Grupo='7' Where Codigo='MODELO'");
    exec("Delete From TabGrupoPro Where Codigo='7'");
    auto made = create(arg("Sem grupo", "x"));
    expectNoError(*made);
    EXPECT_EQ(made->Id, "000000000000001");
    EXPECT_EQ(made->ProductName, "Sem grupo");
    EXPECT_EQ(rows("Produtos", "Codigo='000000000000001'"), 1);
}

TEST_F(ItemWrite, UpdateChangesNotesVatUnitPriceWeightAndTheNameWhileUnmoved) {
    addItem("U1", "Antigo");
    auto i = arg("Novo nome", "Novas notas", "02", "U1");
    i->Id = "U1";
    auto changed = update(i);
    expectNoError(*changed);
    EXPECT_EQ(changed->ProductName, "Novo nome");
    EXPECT_EQ(changed->ProductNotes, "Novas notas");
    EXPECT_EQ(changed->Tax->Id, "02");
    EXPECT_EQ(changed->Unit, "KG");
    EXPECT_EQ(changed->UnitPrice, Currency::fromDouble(12.5));
    EXPECT_EQ(changed->Weight, Currency::fromDouble(0.25));
    EXPECT_EQ(changed->ProductDescription, "Segunda descrição");
    EXPECT_EQ(logs("A"), 1);

    move("U1", "E+", 1, day(-1));
    i->ProductName = "Não muda";
    i->ProductDescription = "";
    i->Unit = "sem unidade";
    changed = update(i);
    expectNoError(*changed);
    EXPECT_EQ(changed->ProductName, "Novo nome");
    EXPECT_EQ(changed->ProductNotes, "");
    EXPECT_EQ(changed->Unit, "KG");
}

TEST_F(ItemWrite, UpdateRefusesFlagMismatchesAndUnknownItems) {
    addItem("U2", "Flags");
    exec("Update TabIva Set IvaPortes=1 Where Codigo='03'");
    expectError(*update(arg("x", "y", "03", "U2")), -10, "IVA especificado Portes=1 e Definição Portes do Produto = 0");
    expectError(*update(arg("x", "y", "01", "NAOHA")), -2, "Produto não encontrado");
    EXPECT_EQ(value("Select Observa From Produtos Where Codigo='U2'").toString(), "Notas");
    EXPECT_EQ(logs("A"), 0);
}

TEST_F(ItemWrite, DeleteAnswersForUnknownUsedAndTemplateItems) {
    addItem("D1", "Movido");
    move("D1", "E+", 1, day(-1));
    addItem("D2", "Composto");
    exec("Insert Into Composicao (Produto, ProdutoComp) Values ('D2', 'X')");
    addItem("D3", "Componente");
    exec("Insert Into Composicao (Produto, ProdutoComp) Values ('X', 'D3')");
    addItem("D4", "Em promoção");
    exec("Insert Into TabDescontos (Cliente, Produto) Values ('C', 'D4')");
    EXPECT_EQ(remove("NAOHA"), "401Produto não encontrado!");
    for (const char* code : {"D1", "D2", "D3", "D4"})
        EXPECT_EQ(remove(code), "422Produto com Movimento. Não pode Eliminar.") << code;
    EXPECT_EQ(rows("Produtos"), 5);
    EXPECT_EQ(logs("E"), 0);
    // The template item is not protected: it is deleted like any other, and
    // a creation then answers that the template is missing.
    EXPECT_EQ(remove("MODELO"), "ok");
    EXPECT_EQ(rows("Produtos"), 4);
    EXPECT_EQ(logs("E"), 1);
    auto made = create(arg("Novo", "Notas"));
    EXPECT_TRUE(made->int_Error);
    EXPECT_NE(made->int_ErrorDesc.find("MODELO"), std::string::npos) << made->int_ErrorDesc;
    EXPECT_EQ(rows("Produtos"), 4);
}

TEST_F(ItemWrite, DeleteRemovesTheItemAndItsDependentRowsTogether) {
    addItem("D5", "Apagar");
    addItem("D6", "Fica");
    exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario) Values ('D5', 'ECO', 1)");
    exec("Insert Into ProdutosEquivalentes (ProdutoBase, ProdutoEquivalente, Ordem) Values ('D5', 'D6', 1)");
    exec("Insert Into ProdutosEquivalentes (ProdutoBase, ProdutoEquivalente, Ordem) Values ('D6', 'D5', 1)");
    EXPECT_EQ(remove("D5"), "ok");
    EXPECT_EQ(rows("Produtos", "Codigo='D5'"), 0);
    EXPECT_EQ(rows("ProdutosImpostos"), 0);
    // The equivalences stay, as the desktop ERP keeps them.
    EXPECT_EQ(rows("ProdutosEquivalentes"), 2);
    EXPECT_EQ(rows("LogGeral", "Accao='E' And Observa='Apagar'"), 1);

    // A deletion that fails part-way leaves everything as it was.
    addItem("D7", "Inteiro");
    exec("Insert Into ProdutosImpostos (Produto, Codigo, ValorUnitario) Values ('D7', 'ECO', 1)");
    exec("Create Trigger FalhaImpostos Before Delete On ProdutosImpostos Begin Select Raise(Abort, 'falha'); End");
    const std::string answer = remove("D7");
    EXPECT_NE(answer, "ok");
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(rows("Produtos", "Codigo='D7'"), 1);
    EXPECT_EQ(rows("ProdutosImpostos", "Produto='D7'"), 1);
}

// Every line that names an item keeps it: the lines of working documents (by
// either item column) and order lines count as document lines do, for the
// deletion and for the name an update would change.
TEST_F(ItemWrite, WorkingDocumentAndOrderLinesKeepTheirItemAndItsName) {
    const struct {
        const char* code;
        const char* line;
    } cases[] = {
        {"W1", "Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Identifica, Produto) "
               "Values ('WENCOM', '0000000008', '2026', '1', 'W1')"},
        {"W3", "Insert Into CliLinEnc (NumEnc, NumOrdem, CodProduto) Values ('0000000003', '000001', 'W3')"},
        {"W4", "Insert Into MovProduto (Codigo, Tipo, Numero, Ano) Values ('W4', 'FT', '1', '2026')"},
    };
    for (const auto& c : cases) {
        addItem(c.code, std::string("Usado ") + c.code);
        exec(c.line);
        EXPECT_EQ(remove(c.code), "422Produto com Movimento. Não pode Eliminar.") << c.code;
        EXPECT_EQ(rows("Produtos", "Codigo=?", {Variant(std::string(c.code))}), 1) << c.code;
        auto changed = update(arg("Outro nome", "Notas novas", "01", c.code));
        expectNoError(*changed);
        EXPECT_EQ(changed->ProductName, std::string("Usado ") + c.code) << c.code;
        EXPECT_EQ(changed->ProductNotes, "Notas novas") << c.code;
    }
    EXPECT_EQ(logs("E"), 0);
    // Creating the code again is refused while the item is there.
    expectError(*create(arg("Different thing", "99", "01", "W1")), -13, "O código fornecido já existe");
}

// Automatic codes stay above every code that a stored line still names,
// whatever the activity log holds: an item deleted long ago (its log entry
// purged) whose code a working-document or order line carries is never
// reached by a new item.
TEST_F(ItemWrite, AutomaticCodesStayAboveEveryCodeAStoredLineNames) {
    exec("Delete From LogGeral");
    addItem("000000000000010", "Dez");
    EXPECT_EQ(create(arg("Primeiro", "x"))->Id, "000000000000011");
    const struct {
        const char* line;
        const char* next;
    } cases[] = {
        {"Insert Into MovProduto (Codigo, Tipo, Numero, Ano) Values ('000000000000020', 'FT', '1', '2026')",
         "000000000000021"},
        {"Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Identifica, Produto) "
         "Values ('WENCOM', '0000000008', '2026', '1', '000000000000030')",
         "000000000000031"},
        {"Insert Into CliLinEnc (NumEnc, NumOrdem, CodProduto) Values ('0000000001', '000001', '000000000000050')",
         "000000000000051"},
    };
    int n = 0;
    for (const auto& c : cases) {
        exec(c.line);
        EXPECT_EQ(create(arg("Artigo " + std::to_string(++n), "x"))->Id, c.next) << c.line;
    }
    // An item in an order line is kept; the newest item deleted with its log
    // entry purged leaves its code handed out all the same (the library's
    // own mark of the last automatic code).
    const std::string last = create(arg("Último", "x"))->Id;
    EXPECT_EQ(last, "000000000000052");
    exec("Insert Into CliLinEnc (NumEnc, NumOrdem, CodProduto) Values ('0000000001', '000002', ?)", {Variant(last)});
    EXPECT_EQ(remove(last), "422Produto com Movimento. Não pode Eliminar.");
    exec("Delete From CliLinEnc Where CodProduto=?", {Variant(last)});
    EXPECT_EQ(remove(last), "ok");
    exec("Delete From LogGeral");
    EXPECT_EQ(create(arg("Depois", "x"))->Id, "000000000000053");
    EXPECT_EQ(value("Select Ultimo From WcvNumerosEmitidos Where Serie='Produtos.Codigo'").toString(),
              "000000000000053");
    // A code supplied by the host moves no mark.
    expectNoError(*create(arg("Fornecido", "x", "01", "000000000000090")));
    EXPECT_EQ(value("Select Ultimo From WcvNumerosEmitidos Where Serie='Produtos.Codigo'").toString(),
              "000000000000053");
    EXPECT_EQ(create(arg("Acima", "x"))->Id, "000000000000091");
}

// The name is an item's identity, as creation treats it: an update refuses a
// name that another item holds (compared as stored: the first 50 characters,
// without regard to case) and changes nothing.
TEST_F(ItemWrite, UpdateRefusesANameAnotherItemHolds) {
    addItem("N1", "UniqueName1");
    addItem("N2", "Outro");
    for (const std::string& name : {std::string("UniqueName1"), std::string("uniquename1"),
                                    "UniqueName1" + std::string(45, ' ')}) {
        expectError(*update(arg(name, "Notas novas", "01", "N2")), -14, "Já existe outro produto com o nome indicado");
        EXPECT_EQ(value("Select Descricao From Produtos Where Codigo='N2'").toString(), "Outro");
        EXPECT_EQ(value("Select Observa From Produtos Where Codigo='N2'").toString(), "Notas");
    }
    EXPECT_EQ(logs("A"), 0);
    // Its own name, and a name nobody holds, are taken.
    expectNoError(*update(arg("Outro", "a", "01", "N2")));
    expectNoError(*update(arg("Livre", "b", "01", "N2")));
    EXPECT_EQ(value("Select Descricao From Produtos Where Codigo='N2'").toString(), "Livre");
    // Without a description the name is not written, so it is not checked.
    expectNoError(*update(arg("UniqueName1", "", "01", "N2")));
    EXPECT_EQ(value("Select Descricao From Produtos Where Codigo='N2'").toString(), "Livre");
    EXPECT_EQ(rows("Produtos", "Descricao='UniqueName1'"), 1);
    // An empty name is no item's identity: it empties the name even when
    // other items have none.
    addItem("N3", "");
    expectNoError(*update(arg("", "Sem nome", "01", "N2")));
    EXPECT_EQ(value("Select Descricao From Produtos Where Codigo='N2'").toString(), "");
    EXPECT_EQ(value("Select Observa From Produtos Where Codigo='N2'").toString(), "Sem nome");
}
