// Docs.Docs_Get through its public call: modes, filters, the grouping of
// rows into documents, lines, totals and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "docs/docs_query.hpp"
#include "docs_fixture.hpp"

using namespace wcv;
using namespace wcv::docs;

namespace {

// Inserts headers and lines directly, runs Docs_Get over them and compares the documents it
// assembles. Numbered documents need a header and lines with the same key, while drafts are lines
// without a number, grouped by DocID or, lacking one, by client. The keys helper turns a result
// into short texts, so that content, order and errors are compared in one step. The tests go from
// the small key functions through identifiers, grouping and totals to the filters and, last, the
// refusals and failures placed in the list.
const std::string kDraft = "11111111-2222-3333-4444-555555555555";
const std::string kOther = "AAAAAAAA-2222-3333-4444-555555555555";

// The error check comes first, so a refusal shows up as "error -101" in a comparison instead of
// passing for a document. Drafts have no number of their own, so they are told apart by their Id.
std::vector<std::string> keys(const cInvoices& list) {
    std::vector<std::string> out;
    for (const auto& d : list) {
        if (d->int_Error) out.push_back("error " + std::to_string(d->int_ErrorCode));
        else out.push_back(d->sequence_number == "draft" ? "draft " + d->Id : d->sequence_number);
    }
    return out;
}

class DocsGet : public fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        client("C1", "Cliente Um", "PT", "501111111");
        client("C2", "Cliente Dois", "ES", "B2222222");
    }

    // The small fixture of the filter table: two numbered invoices of C1
    // (one settled, one annulled), one of C2, a credit note of C1, and a
    // draft of C1.
    void smallFixture() {
        // A balance of 0 is what makes this invoice the settled one; the other headers keep a
        // balance above 0.
        header({.numero = "00000001", .data = "2024-01-10", .dataVenc = "2024-02-10", .valor = 100, .total = 123,
                .saldo = 0});
        line({.numero = "00000001", .data = "2024-01-10", .descricao = "Parafuso"});
        header({.numero = "00000002", .data = "2024-02-10", .dataVenc = "2024-03-10", .valor = 200, .total = 246,
                .saldo = 246});
        line({.numero = "00000002", .data = "2024-02-10", .descricao = "Porca", .valor = 200, .iva = 46});
        // No due date is given, so the default 2024-04-04 applies. The due-date case of the filter
        // table relies on it, since its range ends on 2024-04-30.
        header({.numero = "00000003", .data = "2024-03-10", .valor = 50, .total = 61.5, .estado = "A"});
        line({.numero = "00000003", .data = "2024-03-10", .valor = 50, .estado = "A"});
        header({.numero = "00000004", .data = "2024-03-15", .cliente = "C2", .dataVenc = "2024-05-01", .valor = 300,
                .total = 369, .pais = "ES", .contrib = "B2222222"});
        line({.numero = "00000004", .data = "2024-03-15", .cliente = "C2", .descricao = "Anilha", .valor = 300,
              .iva = 69});
        header({.tipo = "NCA", .numero = "00000001", .data = "2024-03-20", .valor = 10});
        line({.tipo = "NCA", .numero = "00000001", .data = "2024-03-20", .valor = 10});
        // Only a line is written for the draft, with no header, so its totals can come only from
        // the line.
        line({.data = "2024-03-25", .descricao = "Rascunho", .docId = kDraft, .valor = 40, .iva = 9.2});
    }
};

} // namespace

TEST(DocsQueryParts, KeysHashesAndExemptions) {
    // The key is type, number and year joined without separators. The number keeps its own width:
    // ten digits give a key two characters longer than eight.
    EXPECT_EQ(keyIdentifier("FAC", "00000012", "2024"), "FAC000000122024");
    EXPECT_EQ(keyIdentifier("FT", "00000012", "2024"), "FT000000122024");
    EXPECT_EQ(keyIdentifier("FT", "0000000012", "2024"), "FT00000000122024");
    // The result takes characters 1, 11, 21 and 31 of the hash: here A, K, U and 4.
    EXPECT_EQ(saftHash("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdef"), "AKU4");
    // With 11 characters only positions 1 and 11 exist, so the answer is two characters long; an
    // empty hash gives an empty answer.
    EXPECT_EQ(saftHash("0123456789x"), "0x");
    EXPECT_EQ(saftHash(""), "");
    // The first code wins when both are filled, and the second is used only when the first is
    // empty.
    EXPECT_EQ(taxExemptionOf("M07", "M10", "", ""), "M07");
    EXPECT_EQ(taxExemptionOf("", "M1", "", ""), "M1");
}

TEST_F(DocsGet, ANumberedDocumentWithoutDocIdIsNamedByItsKey) {
    exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo, Situacao) Values ('FAC', 'Fatura A', 'CL', '1')");
    // The kind passed to Docs_Get names a column of CorvelinWebS, and that column holds the
    // movement type. Here CreditNote therefore means FAC.
    exec("Update CorvelinWebS Set CreditNote = 'FAC'");
    header({.tipo = "FAC", .numero = "00000012", .hash = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdef", .m1 = "M07",
            .m2 = "M10"});
    line({.tipo = "FAC", .numero = "00000012"});
    // This second line makes the lines add up to 100 + 23 + 5 = 128, while the header says 123.
    // The Total expected below is 123, so a numbered document takes its total from the header.
    line({.tipo = "FAC", .numero = "00000012", .produto = "P2", .ivaTabela = "04", .ivaTaxa = 0, .valor = 5,
          .iva = 0});
    auto list = get({.TipoDoc = "CreditNote"});
    ASSERT_EQ(list->Count(), 1) << keys(*list)[0];
    const auto d = list->Item(1);
    EXPECT_EQ(d->sequence_number, "FAC 2024/00000012");
    EXPECT_EQ(d->SequenceID, "FAC 2024/00000012");
    EXPECT_EQ(d->Id, "FAC000000122024");
    EXPECT_EQ(d->Status, "final");
    EXPECT_EQ(d->Saft_Hash, "AKU4");
    EXPECT_EQ(d->TaxExemption, "M07");
    EXPECT_EQ(d->Items->Count(), 2);
    EXPECT_EQ(d->Total, Currency::fromDouble(123));
    EXPECT_EQ(d->Client->ClientName, "Cliente Um"); // the header's name is empty
    EXPECT_EQ(d->Client->Language, "PT");

    // The key form is read back as InvoiceID; a two-character type too.
    auto again = get({.TipoDoc = "CreditNote", .InvoiceID = d->Id});
    EXPECT_EQ(keys(*again), std::vector<std::string>{"FAC 2024/00000012"});
    // The default kind Invoice stands for FA, so this pair checks the key form for a type of two
    // characters.
    header({.numero = "00000007"});
    line({.numero = "00000007"});
    auto ft = get({.InvoiceID = "FA000000072024"});
    ASSERT_EQ(ft->Count(), 1);
    EXPECT_EQ(ft->Item(1)->Id, "FA000000072024");
}

// A key is looked up through the key's columns when it has the usual widths
// (eight-digit number, four-digit year) and as the whole text otherwise: both
// name their own document and no other.
TEST_F(DocsGet, AKeyOfAnyWidthNamesItsDocument) {
    // One number has the usual eight digits; the others have ten, three and seven. All four are
    // stored together, so a lookup that matched loosely would find too many documents.
    for (const char* numero : {"00000007", "0000000012", "123", "0000001"}) {
        header({.numero = numero});
        line({.numero = numero});
    }
    const std::vector<std::string> found = {"FA000000072024", "FA00000000122024", "FA1232024", "FA00000012024"};
    for (const auto& id : found) {
        SCOPED_TRACE(id);
        auto list = get({.InvoiceID = id});
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->Item(1)->Id, id);
        EXPECT_EQ(list->Item(1)->Items->Count(), 1);
    }
    // Each of these is a near miss: a number not stored, a year cut to three digits, another year,
    // the type in lower case, and no type. The lower-case one shows that the match respects case.
    for (const std::string id : {"FA000000082024", "FA00000007202", "FA000000072025", "fa000000072024", "000000072024"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get({.InvoiceID = id})->Count(), 0);
    }
}

TEST_F(DocsGet, A36CharacterIdentifierIsADocIdAndA35CharacterOneAKey) {
    header({.tipo = "NCA", .numero = "00000001"});
    line({.tipo = "NCA", .numero = "00000001", .docId = kDraft});
    // The kind is FA: the line statement finds nothing; the lookup by the
    // DocID finds the numbered credit note.
    auto byDocId = get({.InvoiceID = kDraft});
    EXPECT_EQ(keys(*byDocId), std::vector<std::string>{"NCA 2024/00000001"});
    // A document that has a DocID is named by it even when numbered; the key serves as Id only
    // without one.
    EXPECT_EQ(byDocId->Item(1)->Id, kDraft);
    // 35 characters: a key, which no header has.
    auto byKey = get({.InvoiceID = kDraft.substr(0, 35)});
    // The missing character must not turn into a partial match on the DocID, so the list is empty.
    EXPECT_EQ(byKey->Count(), 0);
}

TEST_F(DocsGet, RowsBecomeDocumentsByKey) {
    header({.numero = "00000001"});
    line({.numero = "00000001"});
    line({.numero = "00000001", .produto = "P2"});
    line({.docId = kDraft, .valor = 10, .iva = 2.3});
    line({.docId = kOther, .valor = 20, .iva = 4.6});
    // The second line of this draft is inserted after a line of another draft, so rows must be
    // joined by DocID and not by the order of insertion.
    line({.produto = "P2", .docId = kDraft, .valor = 30, .iva = 6.9});
    // Desktop drafts without DocID of two clients, interleaved.
    line({.cliente = "C1", .valor = 1, .iva = 0.23});
    line({.cliente = "C2", .valor = 2, .iva = 0.46});
    line({.cliente = "C1", .valor = 3, .iva = 0.69});
    auto list = get({});
    // Nine rows, one header and eight lines, give five documents. The numbered one comes first,
    // then the drafts without DocID by client, then those with one in DocID order.
    ASSERT_EQ(list->Count(), 5) << ::testing::PrintToString(keys(*list));
    EXPECT_EQ(list->Item(1)->sequence_number, "FA 2024/00000001");
    EXPECT_EQ(list->Item(1)->Items->Count(), 2);
    EXPECT_EQ(list->Item(2)->Client->Code, "C1");
    EXPECT_EQ(list->Item(2)->Items->Count(), 2);
    // The two lines of C1 are 1 + 3 = 4; the C2 line inserted between them stays out.
    EXPECT_EQ(list->Item(2)->sum_valorIliq, Currency::fromInt(4));
    EXPECT_EQ(list->Item(3)->Client->Code, "C2");
    EXPECT_EQ(list->Item(4)->Id, kDraft);
    EXPECT_EQ(list->Item(4)->Items->Count(), 2);
    EXPECT_EQ(list->Item(4)->sum_valorIliq, Currency::fromInt(40));
    EXPECT_EQ(list->Item(5)->Id, kOther);
    // The comparison is of pointers, so it holds only for the first element, the one document with
    // a number.
    for (const auto& d : *list) EXPECT_EQ(d->Status, d == list->Item(1) ? "final" : "draft");
}

TEST_F(DocsGet, DraftTotalsPerVatCodeWithTheWithholdingReported) {
    InfoAddValues add;
    // Longer than a code on purpose: the answer is expected to be M07 alone.
    add.IseIva = "M07xx";
    add.Obs = "Entregar de manhã";
    add.DataVenc = "2024-06-30";
    add.CliCodPost = "4000-001";
    const std::string xml = Docs::InfoAdd_Build(add);
    // Each rounding setting of the client is fixed here, because the totals below depend on two
    // decimals at every stage.
    exec("Update Clientes Set decvalor = 2, arrevalor = 1, decdesc = 2, arredesc = 1, decmergeral = 2, "
         "arremergeral = 1, decdescgeral = 2, arredescgeral = 1, DecIvaGeral = 2, ArreIvaGeral = 1, "
         "dectotalgeral = 2, arretotalgeral = 1 Where Codigo = 'C1'");
    // WebSVar is first stored as empty text, not Null; the update that follows replaces it. That
    // update has no filter, so it must run while this is the only line.
    line({.docId = kDraft, .valor = 100.004, .desconto = 10, .iva = 20.7, .irs = 25, .websNull = false});
    exec("Update MovProduto Set WebSVar = ?", {xml});
    line({.produto = "P2", .docId = kDraft, .valor = 100.004, .iva = 23, .webs = xml, .websNull = false});
    line({.produto = "P3", .docId = kDraft, .ivaTabela = "02", .ivaTaxa = 13, .valor = 50, .iva = 6.5,
          .webs = xml, .websNull = false});
    auto list = get({.InvoiceID = kDraft});
    ASSERT_EQ(list->Count(), 1);
    const auto d = list->Item(1);
    // Lines of one VAT code are added before rounding: 200.008 -> 200.01.
    EXPECT_EQ(d->sum_valorIliq, Currency::fromDouble(250.01));
    EXPECT_EQ(d->Discount, Currency::fromInt(10));
    EXPECT_EQ(d->before_taxes, Currency::fromDouble(240.01));
    // VAT is added over both codes: 20.7 + 23 + 6.5 = 50.2.
    EXPECT_EQ(d->taxes, Currency::fromDouble(50.2));
    EXPECT_EQ(d->Retention, Currency::fromInt(25));
    // The withholding is taken off at the end: 240.01 + 50.20 - 25 = 265.21.
    EXPECT_EQ(d->Total, Currency::fromDouble(265.21));
    EXPECT_EQ(d->Observations, "Entregar de manhã");
    EXPECT_EQ(d->TaxExemption, "M07");
    EXPECT_EQ(d->DueDate, "2024-06-30");
    // The postal code kept with the draft goes before the client's own 1000-001. The name was not
    // set there, so it still comes from the client's record.
    EXPECT_EQ(d->Client->Postal_Code, "4000-001");
    EXPECT_EQ(d->Client->ClientName, "Cliente Um");
    EXPECT_EQ(d->IDate, "2024-03-05");
    EXPECT_EQ(d->CambioCurrency, "EUR");
    const auto first = d->Items->Item(1);
    // A line's total is value less discount plus VAT, 110.704, with no rounding to cents and
    // without taking off the line's withholding of 25.
    EXPECT_EQ(first->Total, Currency::fromDouble(100.004 - 10 + 20.7));
    EXPECT_EQ(first->Tax->Id, "01");
    EXPECT_EQ(first->Tax->TaxName, "Taxa normal");
    EXPECT_EQ(first->Tax->TaxRegion, "PT");
}

TEST_F(DocsGet, FiltersOfEveryMode) {
    smallFixture();
    struct Case {
        const char* what;
        fixture::DocsDb::Query q;
        std::vector<std::string> expected;
    };
    const std::string d = "draft " + kDraft;
    // Expected lists include the order, which depends on the mode. With a blank kind the FA draft
    // comes before the credit note, but in the customer mode the draft comes last. A status in
    // another case, such as "Draft", filters nothing, and an identifier makes the status and
    // country filters ineffective. Of the due dates, 2024-03-10 and 2024-04-04 fall in the range,
    // while 2024-02-10 and 2024-05-01 do not.
    const std::vector<Case> cases = {
        {"kind only", {}, {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000003", "FA 2024/00000004", d}},
        {"blank kind: every type", {.TipoDoc = " "},
         {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000003", "FA 2024/00000004", d, "NCA 2024/00000001"}},
        {"text in the line", {.wText = "porc"}, {"FA 2024/00000002"}},
        {"text in the draft", {.wText = "rascunho"}, {d}},
        {"drafts", {.wStatus = "draft"}, {d}},
        {"finalized", {.wStatus = "finalized"}, {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000004"}},
        {"final", {.wStatus = "final"}, {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000004"}},
        {"settled", {.wStatus = "settled"}, {"FA 2024/00000001"}},
        {"canceled", {.wStatus = "canceled"}, {"FA 2024/00000003"}},
        {"other case", {.wStatus = "Draft"},
         {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000003", "FA 2024/00000004", d}},
        {"dates", {.wDateFrom = "2024-02-01", .wDateTo = "2024-03-10"}, {"FA 2024/00000002", "FA 2024/00000003"}},
        {"due dates", {.wDueDateFrom = "2024-03-01", .wDueDateTo = "2024-04-30"},
         {"FA 2024/00000002", "FA 2024/00000003"}},
        {"amounts", {.wValorFrom = "150", .wValorTo = "250"}, {"FA 2024/00000002"}},
        {"country", {.wCustomerCountry = "ES"}, {"FA 2024/00000004"}},
        {"tax number", {.wCustomerFiscalIDLike = "B2%"}, {"FA 2024/00000004"}},
        {"identifier: other filters ignored", {.InvoiceID = kDraft, .wStatus = "final", .wCustomerCountry = "ES"},
         {d}},
        {"customer", {.wCustomerID = "C1", .wListCustomerDocs = true},
         {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000003", d}},
        {"customer, any kind", {.TipoDoc = "", .wCustomerID = "C1", .wListCustomerDocs = true},
         {"FA 2024/00000001", "FA 2024/00000002", "FA 2024/00000003", "NCA 2024/00000001", d}},
        {"customer drafts", {.wStatus = "draft", .wCustomerID = "C1", .wListCustomerDocs = true}, {d}},
        {"customer finalized", {.wStatus = "finalized", .wCustomerID = "C1", .wListCustomerDocs = true},
         {"FA 2024/00000001", "FA 2024/00000002"}},
        {"customer canceled", {.wStatus = "canceled", .wCustomerID = "C1", .wListCustomerDocs = true},
         {"FA 2024/00000003"}},
        {"customer settled", {.wStatus = "settled", .wCustomerID = "C1", .wListCustomerDocs = true},
         {"FA 2024/00000001"}},
        {"customer and country", {.wCustomerID = "C2", .wListCustomerDocs = true, .wCustomerCountry = "ES"},
         {"FA 2024/00000004"}},
        {"customer beats linked", {.wCustomerID = "C2", .wReturnAtrib = true, .wListCustomerDocs = true},
         {"FA 2024/00000004"}},
        {"nothing found", {.wText = "nada"}, {}},
    };
    // The whole table runs over one set of rows, since reading changes nothing a later case needs.
    // The case's text is printed because a mismatch alone would not tell which filter failed.
    for (const Case& c : cases) EXPECT_EQ(keys(*get(c.q)), c.expected) << c.what;
}

TEST_F(DocsGet, LinkedDocumentsComeThroughTheAllocations) {
    header({.numero = "00000001"});
    line({.numero = "00000001"});
    exec("Insert Into TabTipoMov (Codigo, Descricao, Modulo, Situacao) Values ('RE', 'Recibo', 'CL', '1')");
    header({.tipo = "RE", .numero = "00000001", .valor = 123, .iva = 0, .total = 123});
    // The receipt is on the 0 side of the allocation and the invoice on the 1 side. Asking for the
    // invoice's key with wReturnAtrib answers the receipt, not the invoice itself.
    exec("Insert Into Atribui (CliFor, Terceiro, Tipo0, Num0, Ano0, Tipo1, Num1, Ano1, AValor) "
         "Values ('C', 'C1', 'RE', '00000001', '2024', 'FA', '00000001', '2024', 123)");
    auto linked = get({.TipoDoc = "", .InvoiceID = "FA000000012024", .wReturnAtrib = true});
    ASSERT_EQ(keys(*linked), std::vector<std::string>{"RE 2024/00000001"});
    EXPECT_EQ(linked->Item(1)->Items->Count(), 0); // a receipt has no lines
    EXPECT_EQ(linked->Item(1)->Total, Currency::fromInt(123));
    // This key reads as number 00000009 of year 9999. With no allocation for it, the answer is an
    // empty list and not an error.
    EXPECT_EQ(get({.TipoDoc = "", .InvoiceID = "FA000000099999", .wReturnAtrib = true})->Count(), 0);
}

TEST_F(DocsGet, RefusalsAndFailuresComeAsTheLastElement) {
    // Only the last element is examined, since documents already read may stand before the error.
    // An empty text means that the description is not compared.
    auto one = [&](fixture::DocsDb::Query q, std::int32_t code, const std::string& text) {
        auto list = get(q);
        ASSERT_GE(list->Count(), 1);
        const auto e = list->Item(list->Count());
        EXPECT_TRUE(e->int_Error);
        EXPECT_EQ(e->int_ErrorCode, code);
        if (!text.empty()) {
            EXPECT_EQ(e->int_ErrorDesc, text);
        }
    };
    one({.TipoDoc = "NoSuchKind"}, -101, "Tipo de movimento não encontrado");
    // A text that holds more than a kind's name gets the same refusal as an unknown kind.
    one({.TipoDoc = "UtilConfig; Drop Table Clientes"}, -101, "Tipo de movimento não encontrado");
    exec("Update CorvelinWebS Set InvoiceAct = 0");
    one({}, -101, "Não pode movimentar Invoice!");
    // Null counts as not allowed, just like 0.
    exec("Update CorvelinWebS Set InvoiceAct = Null");
    one({}, -101, "Não pode movimentar Invoice!");
    // InvoiceAct must be 1 again here, or the amount check below would stop at the refusal of
    // Invoice. An empty type in the CreditNote column counts as no type at all.
    exec("Update CorvelinWebS Set InvoiceAct = 1, CreditNote = ''");
    one({.TipoDoc = "CreditNote"}, -101, "Tipo de movimento não encontrado");
    // 13 is the classic Visual Basic number for a type mismatch, raised because the amount is not
    // a number.
    one({.wValorFrom = "abc"}, 13, "");

    auto missing = get({}, "NOPE");
    ASSERT_EQ(missing->Count(), 1);
    EXPECT_EQ(missing->Item(1)->int_ErrorCode, -100);
}

TEST_F(DocsGet, AFailureWhileReadingFollowsTheDocumentsAlreadyRead) {
    header({.numero = "00000001"});
    line({.numero = "00000001"});
    header({.numero = "00000002"});
    line({.numero = "00000002"});
    // The unit is set to Null only in the second invoice, so the failure comes after the first one
    // is complete.
    exec("Update MovProduto Set Unidade = Null Where Numero = '00000002'");
    auto list = get({});
    // The error takes the place of the document being read: two elements, not three, and the first
    // stays usable.
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(1)->sequence_number, "FA 2024/00000001");
    EXPECT_FALSE(list->Item(1)->int_Error);
    EXPECT_TRUE(list->Item(2)->int_Error);
    // 94 is the classic Visual Basic number for an invalid use of Null.
    EXPECT_EQ(list->Item(2)->int_ErrorCode, 94);
}
