// The draft writer (Docs.Doc_Create_Update) with its call frame, on the
// embedded database: kind and movement type, client, line checks, dates,
// writing, totals, the rewrite of a draft and every refusal.
#include <gtest/gtest.h>

#include "docs/create_update.hpp"
#include "docs_fixture.hpp"
#include "fake_partners.hpp"
#include "frame/record_helpers.hpp"
#include "frame/sql_helper.hpp"
#include "util/ediv.hpp"

using namespace wcv;
using namespace wcv::docs;

namespace {

Currency C(double v) { return Currency::fromDouble(v); }

class DraftWriter : public fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        exec("Insert Into TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion) "
             "Values ('05', 'Serviços', 23, 0, 'V', '1', 'PT')");
        exec("Update TabIva Set IvaServicos = 1 Where Codigo = '05'");
        exec("Insert Into TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion) "
             "Values ('06', 'Normal com IVA incluído', 23, 1, 'V', '1', 'PT')");
        item("P1", "Parafuso", "01", 10);
        item("P2", "Porca", "02", 20);
        item("INC", "Anilha", "06", 12.30);
        item("SVC", "Montagem", "05", 200);
        exec("Update Produtos Set Servico = 1 Where Codigo = 'SVC'");
        item("LOT", "Com lote", "01", 1);
        exec("Update Produtos Set Lote = 1 Where Codigo = 'LOT'");
        item("REF", "Com referências", "01", 1);
        exec("Update Produtos Set Referencia = '1' Where Codigo = 'REF'");
        item("FITO", "Herbicida", "01", 1);
        exec("Update Produtos Set FitoFarmaceutico = 1 Where Codigo = 'FITO'");
        client("C1", "Cliente Um");
        exec("Update Clientes Set decvalor = 2, arrevalor = 1, decdesc = 2, arredesc = 1, deciva = 2, arreiva = 1, "
             "decmerlin = 2, arremerlin = 1, decdesclin = 2, arredesclin = 1, DecIvaLin = 2, ArreIvaLin = 1, "
             "decmergeral = 2, arremergeral = 1, decdescgeral = 2, arredescgeral = 1, DecIvaGeral = 2, "
             "ArreIvaGeral = 1, dectotalgeral = 2, arretotalgeral = 1 Where Codigo = 'C1'");
    }

    void item(const std::string& code, const std::string& name, const std::string& rate, double price) {
        exec("Insert Into Produtos (Codigo, Descricao, UnidadeVenda, IvaTabVenda, PrecoVenda1, Peso) "
             "Values (?, ?, 'UN', ?, ?, 1.5)",
             {code, name, rate, C(price)});
    }

    static std::shared_ptr<cItem> line(const std::string& id, double qty, double price = 0, double discount = 0,
                                       const std::string& tax = "") {
        auto l = std::make_shared<cItem>();
        l->Id = id;
        l->Quantity = C(qty);
        l->UnitPrice = C(price);
        l->Discount = C(discount);
        l->Tax->Id = tax;
        return l;
    }

    // An invoice of client C1 (or of a new client when `client` is empty).
    static std::shared_ptr<cInvoice> invoice(std::vector<std::shared_ptr<cItem>> lines,
                                             const std::string& client = "C1") {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = client;
        inv->Client->ClientName = client.empty() ? "Cliente Novo" : "qualquer";
        inv->IDate = "2099-01-15";
        for (auto& l : lines) inv->Items->AddObject(l);
        return inv;
    }

    std::shared_ptr<cInvoice> create(std::shared_ptr<cInvoice> inv, std::string& id, std::string kind = "Invoice") {
        const ConnectionArgs args{server(), login, password, db()};
        fixture::FakePartners partners(conn, args);
        SQL sql;
        auto r = createOrUpdateDraft(sql, partners, args, id, kind, inv);
        clientsCreated += partners.clientsCreated;
        itemsCreated += partners.itemsCreated;
        return r;
    }
    std::shared_ptr<cInvoice> create(std::shared_ptr<cInvoice> inv) {
        std::string id;
        return create(inv, id);
    }

    std::int64_t lines() { return count("Select Count(*) From MovProduto"); }
    std::string serverDate() { return gEDiv().pData(Variant(frame::DataHoraServidor(conn)), false, false); }

    int clientsCreated = 0;
    int itemsCreated = 0;
};

void expectRefused(const std::shared_ptr<cInvoice>& r, std::int32_t code, const std::string& text) {
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, code);
    EXPECT_EQ(r->int_ErrorDesc, text);
}

} // namespace

TEST_F(DraftWriter, WritesADraftWithItsLinesTotalsAndIdentifier) {
    auto inv = invoice({line("P1", 2), line("P2", 1, 20, 10), line("INC", 1, 12.30)}, "");
    inv->TaxExemption = "M07";
    inv->Observations = "Entregar & <já>";
    inv->Client->Address = "Rua Nova";
    inv->Client->Postal_Code = "4000-123";
    inv->Client->City = "Porto";
    std::string id;
    auto r = create(inv, id);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(r, inv); // the host's own object
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(r->Id, id);
    EXPECT_EQ(r->Status, "draft");
    EXPECT_EQ(r->sequence_number, "draft");
    EXPECT_EQ(r->SequenceID, "draft");
    EXPECT_EQ(r->archived, "false");
    EXPECT_EQ(r->typee, "Fatura");
    EXPECT_EQ(r->IDate, "2099-01-15");
    EXPECT_EQ(r->DueDate, "2099-01-15");
    EXPECT_EQ(r->CambioCurrency, "EUR");
    EXPECT_EQ(clientsCreated, 1);
    EXPECT_EQ(r->Client->Code, "N1");
    EXPECT_EQ(r->Client->Address, "Rua Nova");
    EXPECT_EQ(text("Select Descricao From TabPostal Where Codigo = '4000-123'"), "Porto");

    // 20 + 20 - 2 + 10 of merchandise; VAT 4.60 + 2.34 + 2.30.
    EXPECT_EQ(r->sum_valorIliq, C(50));
    EXPECT_EQ(r->Discount, C(2));
    EXPECT_EQ(r->before_taxes, C(48));
    EXPECT_EQ(r->taxes, C(9.24));
    EXPECT_EQ(r->Total, C(57.24));
    EXPECT_EQ(r->Retention, C(0));

    const auto l1 = inv->Items->Item(1);
    EXPECT_EQ(l1->UnitPrice, C(10)); // the item's price
    EXPECT_EQ(l1->ProductName, "Parafuso");
    EXPECT_EQ(l1->Unit, "UN");
    EXPECT_EQ(l1->Weight, C(1.5));
    EXPECT_EQ(l1->SubTotal, C(20));
    EXPECT_EQ(l1->TaxAmount, C(4.6));
    EXPECT_EQ(l1->Total, C(24.6));
    const auto l2 = inv->Items->Item(2);
    EXPECT_EQ(l2->DiscountAmount, C(2));
    EXPECT_EQ(l2->TaxAmount, C(2.34));
    EXPECT_EQ(l2->Total, C(20.34));

    // The stored lines: marked as the draft's, with the additional data.
    EXPECT_EQ(count("Select Count(*) From MovProduto Where DocID = ? And GuiaRef = '' And Fechado = 'N' "
                    "And IsNull(Numero, '') = '' And Terceiro = 'N1' And Tipo = 'FA'",
                    {id}),
              3);
    EXPECT_EQ(text("Select ProdutoCarregado From MovProduto Where Codigo = 'P2'"), "P2");
    const InfoAddValues add = Docs::InfoAdd_Parse(text("Select WebSVar From MovProduto Where Codigo = 'P1'"));
    EXPECT_EQ(add.IseIva, "M07");
    EXPECT_EQ(add.Obs, "Entregar & <já>");
    // 12.30 with 23 % included: stored at 10.00 net, charged at 12.30.
    db::Recordset inc = conn.openRecordset("Select Preco, PrecoAplicado, PVPAplicado, IvaTabela From MovProduto "
                                           "Where Codigo = 'INC'");
    EXPECT_EQ(inc.value("Preco").toCurrency(), C(10));
    EXPECT_EQ(inc.value("PrecoAplicado").toCurrency(), C(12.30));
    EXPECT_EQ(inc.value("PVPAplicado").toString(), "D");
    EXPECT_EQ(inc.value("IvaTabela").toString(), "06");
}

TEST_F(DraftWriter, TheDraftReadsBackThroughTheQuery) {
    std::string id;
    auto inv = invoice({line("P1", 2), line("P2", 1, 20, 10)});
    inv->DueDate = "2099-02-15";
    ASSERT_FALSE(create(inv, id)->int_Error);
    auto list = get({.InvoiceID = id});
    ASSERT_EQ(list->Count(), 1);
    const auto d = list->Item(1);
    EXPECT_EQ(d->Id, id);
    EXPECT_EQ(d->Status, "draft");
    EXPECT_EQ(d->Total, inv->Total);
    EXPECT_EQ(d->taxes, inv->taxes);
    EXPECT_EQ(d->DueDate, "2099-02-15");
    EXPECT_EQ(d->Items->Count(), 2);
}

TEST_F(DraftWriter, ARewriteReplacesTheLinesAndKeepsTheIdentifier) {
    std::string id;
    ASSERT_FALSE(create(invoice({line("P1", 1), line("P2", 1)}), id)->int_Error);
    const std::string first = id;
    exec("Insert Into ImpostosMovProduto (Identifica, Imposto, TabIVA) "
         "Select Identifica, 1, '' From MovProduto Where Codigo = 'P1'");
    auto again = invoice({line("P2", 3)});
    auto r = create(again, id);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(id, first);
    EXPECT_EQ(r->Id, first);
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(count("Select Count(*) From ImpostosMovProduto"), 0);
    EXPECT_EQ(r->sum_valorIliq, C(60));

    // A refused rewrite leaves the old lines.
    auto bad = create(invoice({line("P1", 1), line("NOPE", 1)}), id);
    expectRefused(bad, -6, "Produto não encontrado ()");
    EXPECT_EQ(lines(), 1);

    // Only the draft's own lines: another client's lines with the same
    // identifier are neither deleted nor taken as the draft.
    client("C2", "Cliente Dois");
    auto other = create(invoice({line("P1", 1)}, "C2"), id);
    expectRefused(other, -100, texts::DocumentNotFound);
    EXPECT_EQ(lines(), 1);

    // A closed document cannot be rewritten.
    exec("Update MovProduto Set Numero = '00000001', Fechado = 'S'");
    expectRefused(create(invoice({line("P1", 1)}), id), -4, texts::ClosedDocument);

    std::string unknown = "00000000-0000-0000-0000-000000000000";
    auto missing = create(invoice({line("P1", 1)}), unknown);
    expectRefused(missing, -100, texts::DocumentNotFound);
    EXPECT_EQ(lines(), 1);
}

TEST_F(DraftWriter, DatesFollowTheServerClock) {
    const std::string today = serverDate();
    struct Case {
        std::string date, due, expectedDate, expectedDue;
    };
    for (const Case& c : {Case{"", "", today, today}, Case{"2020-01-31", "", today, today},
                          Case{"2099-01-15", "2099-01-01", "2099-01-15", "2099-01-15"},
                          Case{"2099-01-15", "   ", "2099-01-15", "2099-01-15"},
                          Case{"2099-01-15", "2099-03-01", "2099-01-15", "2099-03-01"}}) {
        auto inv = invoice({line("P1", 1)});
        inv->IDate = c.date;
        inv->DueDate = c.due;
        auto r = create(inv);
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
        EXPECT_EQ(r->IDate, c.expectedDate) << c.date;
        EXPECT_EQ(r->DueDate, c.expectedDue) << c.due;
        EXPECT_EQ(Docs::InfoAdd_Parse(text("Select WebSVar From MovProduto Where DocID = ?", {r->Id})).DataVenc,
                  c.due.find_first_not_of(' ') == std::string::npos ? "" : c.due);
    }
    for (const char* bad : {"31/01/2024", "2024-02-30", "2024/01/31", "2099/01/31"}) {
        auto inv = invoice({line("P1", 1)});
        inv->IDate = bad;
        expectRefused(create(inv), -4, texts::DateFormat);
    }
    auto inv = invoice({line("P1", 1)});
    inv->DueDate = "2099/12/31";
    expectRefused(create(inv), -4, texts::DueDateFormat);
    EXPECT_EQ(inv->DueDate, "2099/12/31");
}

TEST_F(DraftWriter, RetentionOfServiceLinesIsClampedAndReported) {
    exec("Update Clientes Set ClienteIRS = 1 Where Codigo = 'C1'");
    for (auto [rate, withheld] : {std::pair{25.0, 50.0}, std::pair{150.0, 200.0}}) {
        auto inv = invoice({line("SVC", 1), line("P1", 1)});
        inv->Retention = C(rate);
        auto r = create(inv);
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
        EXPECT_EQ(r->Retention, C(withheld));
        EXPECT_EQ(r->Total, C(200 + 46 + 10 + 2.3 - withheld));
        db::Recordset rs = conn.openRecordset(
            "Select TaxaIRS, IncidIRS, ValorIRS From MovProduto Where Codigo = 'SVC' And DocID = ?", {r->Id});
        EXPECT_EQ(rs.value("IncidIRS").toCurrency(), C(200));
        EXPECT_EQ(rs.value("ValorIRS").toCurrency(), C(withheld));
        EXPECT_EQ(count("Select Count(*) From MovProduto Where Codigo = 'P1' And ValorIRS = 0 And DocID = ?",
                        {r->Id}),
                  1);
    }
}

TEST_F(DraftWriter, LinesWithoutCodeAreFoundByNameOrCreated) {
    auto byName = line("", 1);
    byName->ProductName = "Porca";
    auto fresh = line("", 2, 7.5);
    fresh->ProductName = "Artigo novo";
    auto r = create(invoice({byName, fresh}));
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(byName->Id, "P2");
    EXPECT_EQ(fresh->Id, "A1");
    EXPECT_EQ(itemsCreated, 1);
    EXPECT_EQ(fresh->SubTotal, C(15));
}

TEST_F(DraftWriter, EveryRefusalWritesNothing) {
    struct Case {
        std::string what;
        std::function<void(std::shared_ptr<cInvoice>&, std::string& kind)> change;
        std::int32_t code;
        std::string text;
    };
    auto lineAt = [](std::shared_ptr<cInvoice>& inv, int n) { return inv->Items->Item(n); };
    const std::vector<Case> cases = {
        {"unknown kind", [](auto&, std::string& k) { k = "Nope"; }, -11, "Tipo de Documento inválido (Nope)!"},
        {"empty kind", [](auto&, std::string& k) { k = ""; }, -11, "Tipo de Documento inválido ()!"},
        {"kind with blanks", [](auto&, std::string& k) { k = " Invoice"; }, -11,
         "Tipo de Documento inválido ( Invoice)!"},
        {"receipt kind",
         [&](auto&, std::string& k) {
             exec("Update CorvelinWebS Set Payment = 'RC', PaymentAct = 1");
             k = "Payment";
         },
         -11, "Tipo de Documento inválido (Payment)!"},
        {"kind switched off", [&](auto&, auto&) { exec("Update CorvelinWebS Set InvoiceAct = 0"); }, -11,
         "Não pode movimentar Invoice!"},
        {"kind without type", [&](auto&, auto&) { exec("Update CorvelinWebS Set InvoiceAct = 1, Invoice = ''"); },
         -11, "Tipo de Documento inválido (Invoice)!"},
        {"blocked type",
         [&](auto&, auto&) {
             exec("Update CorvelinWebS Set Invoice = 'FA'");
             exec("Update TabTipoMov Set Situacao = '2' Where Codigo = 'FA'");
         },
         -10, "Tipo de Movimento Bloqueado (FA)!"},
        {"missing type",
         [&](auto&, auto&) {
             exec("Update TabTipoMov Set Situacao = '1'");
             exec("Update CorvelinWebS Set Invoice = 'ZZ'");
         },
         -10, "Tipo de Movimento Bloqueado (ZZ)!"},
        {"no client name",
         [&](auto& inv, auto&) {
             exec("Update CorvelinWebS Set Invoice = 'FA'");
             inv->Client->ClientName = "";
         },
         -1, "Cliente não definido!"},
        {"no lines", [](auto& inv, auto&) { inv->Items = std::make_shared<cItems>(); }, -2,
         "Documento sem produtos!"},
        {"client refused", [](auto& inv, auto&) { inv->Client->Code = ""; inv->Client->ClientName = "RECUSADO"; },
         -2, "País inválido"},
        {"unknown client", [](auto& inv, auto&) { inv->Client->Code = "ZZZ"; }, -3,
         "O cliente indicado não foi encontrado"},
        {"quantity of line 2", [&](auto& inv, auto&) { lineAt(inv, 2)->Quantity = Currency(); }, -35,
         "Quantidade para a linha 2 menor ou igual que zero."},
        {"discount", [&](auto& inv, auto&) { lineAt(inv, 1)->Discount = C(100.0001); }, -4,
         "Desconto fora dos limites aceitáveis (idx:1)"},
        {"negative price", [&](auto&, auto&) { exec("Update Produtos Set PrecoVenda1 = -1 Where Codigo = 'P2'"); },
         -4, "Preço inferior a zero (idx:2)"},
        {"unknown VAT code",
         [&](auto& inv, auto&) {
             exec("Update Produtos Set PrecoVenda1 = 20 Where Codigo = 'P2'");
             lineAt(inv, 2)->Tax->Id = "99";
         },
         -4, "Taxa de IVA não encontrada (99) (idx:2)"},
        {"freight flags", [&](auto&, auto&) { exec("Update Produtos Set Portes = 1 Where Codigo = 'P1'"); }, -25,
         "IVA do Produto Portes = 0 e definição de Portes do Produto = 1"},
        {"service flags",
         [&](auto& inv, auto&) {
             exec("Update Produtos Set Portes = 0");
             lineAt(inv, 1)->Tax->Id = "05";
         },
         -25, "IVA do Produto Serviços = 1 e definição de Serviços do Produto = 0"},
        {"no item made for a nameless line", [&](auto& inv, auto&) { lineAt(inv, 2)->Id = ""; }, -3,
         "Não foi possível criar o produto (idx:2)"},
        {"unknown product", [&](auto& inv, auto&) { lineAt(inv, 2)->Id = "ZZ"; }, -6, "Produto não encontrado ()"},
        {"lot control", [&](auto& inv, auto&) { lineAt(inv, 2)->Id = "LOT"; }, -6,
         "Não pode movimentar produtos com controlo de lotes."},
        {"reference control", [&](auto& inv, auto&) { lineAt(inv, 2)->Id = "REF"; }, -6,
         "Não pode movimentar produtos com controlo de referências."},
        {"plant protection", [&](auto& inv, auto&) { lineAt(inv, 2)->Id = "FITO"; }, -6,
         "Não pode movimentar produtos fito-farmacêuticos."},
        {"five VAT codes", [&](auto& inv, auto&) {
             exec("Insert Into TabIva (Codigo, Descricao, Taxa, CompraVenda, Situacao) Values ('07', 'Sete', 7, 'V', '1')");
             item("P7", "Sete", "07", 1);
             for (const char* p : {"INC", "P7"}) inv->Items->AddObject(line(p, 1));
             lineAt(inv, 2)->Tax->Id = "03";
             lineAt(inv, 3)->Id = "P2";
         },
         -6, texts::TooManyRates},
    };
    for (const Case& c : cases) {
        auto inv = invoice({line("P1", 1), line("P2", 1), line("P1", 1)});
        std::string kind = "Invoice";
        c.change(inv, kind);
        std::string id;
        auto r = create(inv, id, kind);
        expectRefused(r, c.code, c.text);
        if (c.text != texts::TooManyRates) {
            EXPECT_NE(r, inv) << c.what; // a new result before the read-back
        }
        EXPECT_EQ(lines(), 0) << c.what;
    }
}

TEST_F(DraftWriter, ADiscountAmountPerUnitIsTakenOfThePriceCharged) {
    for (const char* p : {"P1", "INC"})
        exec("Insert Into TabDescontos (Cliente, Produto, Armazem, Tipo, PrecoDesc, Desc1Digit, DescontoValor) "
             "Values ('C1', ?, '001;', '', 'D', 1, 1)",
             {std::string(p)});
    auto r = create(invoice({line("P1", 1), line("INC", 1)}));
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    db::Recordset rs = conn.openRecordset("Select Codigo, DescontoPer1, TotalDesconto, Promocao From MovProduto "
                                          "Order By NumRegisto");
    // 1.00 off 10.00 without VAT is 10 %; off 12.30 with VAT included, 8.1301 %.
    EXPECT_EQ(rs.value("DescontoPer1").toCurrency(), C(10));
    EXPECT_EQ(rs.value("TotalDesconto").toCurrency(), C(1));
    EXPECT_EQ(rs.value("Promocao").toString(), "S");
    rs.moveNext();
    EXPECT_EQ(rs.value("DescontoPer1").toCurrency(), C(8.1301));
    EXPECT_EQ(rs.value("TotalDesconto").toCurrency(), C(0.81));
}

TEST_F(DraftWriter, TheClientsVatEquivalenceWinsOverTheLinesRate) {
    exec("Insert Into ClientesTabIVA (Cliente, TabIva, TabIvaEquivalente) Values ('C1', '01', '04')");
    auto r = create(invoice({line("P1", 1, 0, 0, "01")}));
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(text("Select IvaTabela From MovProduto"), "04");
    EXPECT_EQ(r->taxes, Currency());
    EXPECT_EQ(r->Total, C(10));
}

TEST_F(DraftWriter, TheLocationIsSoughtAmongTheItemsLinesWithoutAWarehouse) {
    // Each case on an item of its own, written twice in one draft (the
    // second line looks its location up by itself); the lines stay in the
    // user's warehouse whatever their location.
    struct Line {
        Variant armazem, localizacao, afecta;
        int quant;
        const char* data;
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;
        Variant defaultLocation; // of the empty warehouse; Null: none
        std::string expected;
    } cases[] = {
        {"a line in the user's warehouse does not count", {{"001", "A1", "E+", 5, "2024-03-05"}}, Null, "0"},
        {"nor one whose warehouse is missing", {{Variant(Null), "A1", "E+", 5, "2024-03-05"}}, Null, "0"},
        {"the most stock among lines without a warehouse",
         {{"", "B1", "E+", 2, "2024-03-01"}, {"  ", "B2", "E+", 3, "2024-03-01"}, {"001", "A1", "E+", 9, "2024-03-01"}},
         Null, "B2"},
        {"a location's stock counts in every warehouse",
         {{"", "B1", "E+", 2, "2024-03-01"}, {"", "B2", "E+", 3, "2024-03-01"}, {"001", "B1", "E+", 9, "2024-03-01"}},
         Null, "B1"},
        {"without stock, the latest line",
         {{"", "L1", "S+", 1, "2024-03-02"}, {"", "L2", "S+", 1, "2024-03-01"}}, Null, "L1"},
        {"a default location of the empty warehouse does not answer", {{"", "B2", "E+", 3, "2024-03-01"}}, "D1",
         "B2"},
    };
    int n = 0;
    auto check = [&](const Case& c) {
        const std::string code = "LOC" + std::to_string(++n);
        item(code, "Artigo " + code, "01", 1);
        for (const Line& l : c.lines)
            exec("Insert Into MovProduto (Codigo, Tipo, Ano, Data, AfectaStk, QuantNormal, Armazem, Localizacao, "
                 "Estado) Values (?, 'FT', '2024', ?, ?, ?, ?, ?, 'N')",
                 {code, std::string(l.data), l.afecta, l.quant, l.armazem, l.localizacao});
        if (!c.defaultLocation.isNull())
            exec("Insert Into ProdutosLocalizacoes (Produto, Armazem, Localizacao) Values (?, '', ?)",
                 {code, c.defaultLocation});
        std::string id;
        auto r = create(invoice({line(code, 1), line(code, 1)}), id);
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
        db::Recordset rs = conn.openRecordset(
            "Select Localizacao, Armazem From MovProduto Where DocID = ? Order By NumRegisto", {id});
        int lines = 0;
        for (; !rs.eof(); rs.moveNext(), ++lines) {
            EXPECT_EQ(rs.value("Localizacao").toString(), c.expected) << c.what;
            EXPECT_EQ(rs.value("Armazem").toString(), "001") << c.what;
        }
        EXPECT_EQ(lines, 2) << c.what;
    };
    for (const Case& c : cases) check(c);
    // A movement type whose code is the text of true, and that enters
    // stock, makes the default location answer.
    exec("Insert Into TabTipoMov (Codigo, AfectaStk) Values ('True', 'E+')");
    check({"the default location under a type of that code", {{"", "B2", "E+", 3, "2024-03-01"}}, "D1", "D1"});
}

TEST_F(DraftWriter, ALineTheWriterRefusesReportsItsOwnReason) {
    exec("Update TabTipoMov Set AfectaStk = 'S+' Where Codigo = 'FA'");
    exec("Update Produtos Set CtrlExistencia = '1' Where Codigo = 'P2'");
    frame::callState().gErroNumero = 99;
    frame::callState().gErroDescricao = "uma falha antiga";
    auto r = create(invoice({line("P1", 1), line("P2", 1)}));
    EXPECT_TRUE(r->int_Error);
    EXPECT_NE(r->int_ErrorDesc, "uma falha antiga");
    EXPECT_NE(r->int_ErrorDesc.find("P2"), std::string::npos) << r->int_ErrorDesc;
    EXPECT_EQ(lines(), 0);
}

TEST_F(DraftWriter, AnItemLookupThatFailsIsToldAsItFailed) {
    // A Null flag makes the item's read fail (94).
    exec("Update Produtos Set Portes = Null Where Codigo = 'P2'");
    auto r = create(invoice({line("P1", 1), line("P2", 1)}));
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, 94);
    EXPECT_NE(r->int_ErrorDesc.find("(idx:2)"), std::string::npos) << r->int_ErrorDesc;
    EXPECT_EQ(lines(), 0);
}

TEST_F(DraftWriter, KindNamesAndRatesByName) {
    // The kind's column is found without regard to case; a Null switch lets
    // the kind be used.
    exec("Update CorvelinWebS Set InvoiceAct = Null");
    std::string id;
    auto byName = line("P1", 1);
    byName->Tax->TaxName = "Taxa intermédia";
    auto r = create(invoice({byName}), id, "invoice");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(byName->Tax->Id, "02");
    EXPECT_EQ(text("Select IvaTabela From MovProduto Where DocID = ?", {id}), "02");
    EXPECT_EQ(r->taxes, C(1.3));

    auto unknown = line("P1", 1);
    unknown->Tax->TaxName = "Taxa que não existe";
    expectRefused(create(invoice({unknown})), -4, "Taxa de IVA não encontrada (Taxa que não existe) (idx:1)");
}
