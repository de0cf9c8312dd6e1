// Working documents made from orders: numbering, VAT slots, cascading
// discounts, the header with its signature, class, tax-authority number,
// ATCUD and control seal, and Docs.Order_ChangeState with its conversions.
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "fiscal/signature_text.hpp"
#include "frame/record_helpers.hpp"
#include "orders/conversion.hpp"
#include "orders/working_document.hpp"
#include "orders_fixture.hpp"
#include "platform/signing/signer.hpp"
#include "platform/signing/test_key.hpp"
#include "util/ciphers.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/items.hpp"

using namespace wcv;
using namespace wcv::orders;

namespace {

// Checks how an order becomes a signed working document, from the small rules (next number, VAT
// slots, discounts, seal text) up to whole conversions through Order_ChangeState. The fixture puts
// the signing key and the general key into the settings before the database is set up, then offers
// helpers that store an order, change its state and recompute a stored signature. Most database
// tests store an order, finalize or delete it, and then read the tables directly, so they check
// the rows as well as the reply. Signatures form a chain, which makes the order in which documents
// are written matter.
class WorkingDocs : public fixture::OrdersDb {
protected:
    void SetUp() override {
        settings_ = std::make_unique<test::ScopedSettings>(wcv::testing::testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
        OrdersDb::SetUp();
        // Finalized documents are numbered within the current year, so the expected texts take it
        // from the database clock instead of fixing one.
        year = text("Select strftime('%Y', 'now')");
    }
    void TearDown() override {
        OrdersDb::TearDown();
        // Dropped after the database is torn down, the reverse of SetUp, so the keys stay in place
        // as long as the database is in use.
        settings_.reset();
    }
    std::string newOrder(std::initializer_list<std::shared_ptr<cItem>> lines) {
        std::string id;
        auto o = order(lines);
        auto r = create(id, o);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value; on failure the test goes on with whatever id holds.
        EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
        return id;
    }
    // Taken by value so that tests can pass literals and the call works on copies of its own.
    std::shared_ptr<cInvoice> changeState(std::string id, std::string state) {
        return docs.Order_ChangeState(server(), login, password, db(), id, state);
    }
    // Whether a stored signature is the signature of its document's text,
    // chained to `previous`.
    bool signedAs(const std::string& numero, const std::string& total, const std::string& previous) {
        db::Recordset rs = conn.openRecordset(
            "Select Data, DataSys, NumDocAT, Hash From MovProcessos Where Tipo = 'WENCOM' And Numero = ?", {numero});
        if (rs.eof()) return false;
        const Variant d = rs.value("Data");
        // The column may come back as a date or as text; both are brought to text before signing,
        // because one differing character would change the signature.
        const std::string data = d.type() == VarType::Date ? d.toDate().isoDate() : d.toString();
        const std::string text = fiscal::TextoAssinatura(data, rs.value("DataSys").toDate().isoDateTime(),
                                                         rs.value("NumDocAT").toString(), total, previous);
        // Signing again and comparing works because the same text and key give the same signature.
        // The total is passed in by the test, so a wrong total shows up here as well.
        return platform::signing::sign(text, wcv::testing::testKey().texts) == rs.value("Hash").toString();
    }
    Currency money(const std::string& sql) {
        db::Recordset rs = conn.openRecordset(sql);
        return rs.field(0).value().toCurrency();
    }
    std::string year;

private:
    std::unique_ptr<test::ScopedSettings> settings_;
};

TEST_F(WorkingDocs, NextNumberOfATypeAndYear) {
    // With no rows of that type and year the numbering starts at 1, padded to ten digits.
    EXPECT_EQ(ProximoNumeroProcesso(conn, "WENCOM", "2024"), "0000000001");
    for (const char* n : {"0000000041", "0000000007", "ABC"})
        exec("Insert Into MovProcessos (Tipo, Numero, Ano) Values ('WENCOM', ?, '2024')", {std::string(n)});
    exec("Insert Into MovProcessos (Tipo, Numero, Ano) Values ('WENCOM', '0000000090', '2023')");
    exec("Insert Into MovProcessos (Tipo, Numero, Ano) Values ('ENCOM', '0000000095', '2024')");
    // The highest number counts, not the last one inserted: 41 gives 42 although 7 came later. ABC
    // is passed over, and 90 of another year and 95 of another type have no effect.
    EXPECT_EQ(ProximoNumeroProcesso(conn, "WENCOM", "2024"), "0000000042");
}

TEST(WorkingDocSlots, FourSlotsClaimedInTheOrderCodesAppear) {
    VatSlots s;
    const Currency one = Currency::fromInt(1);
    // The second NOR finds the slot the first one claimed and adds to it, so its valor is 1 + 1 =
    // 2 and RED gets the third slot, not the fourth.
    for (const char* c : {"NOR", "ISE", "NOR", "RED"}) EXPECT_TRUE(s.add(c, one, one, Currency(), one));
    EXPECT_EQ(s.slot[0].code, "NOR");
    EXPECT_EQ(s.slot[0].valor, Currency::fromInt(2));
    EXPECT_EQ(s.slot[1].code, "ISE");
    EXPECT_EQ(s.slot[2].code, "RED");
    EXPECT_EQ(s.slot[3].code, "");
    // INT takes the last empty slot. From then on a new code is refused through the return value,
    // which the caller has to look at.
    EXPECT_TRUE(s.add("INT", one, one, one, one));
    EXPECT_FALSE(s.add("OUT", one, one, one, one)); // a fifth code finds no slot
}

TEST(WorkingDocSlots, CascadingDiscountAmounts) {
    // Each percentage applies to what the one before it left: 10% of 200 is 20, 5% of the
    // remaining 180 is 9, and 2% of the remaining 171 is 3.42.
    auto c = DescontosCascata(Currency::fromInt(200), Currency::fromInt(10), Currency::fromInt(5), Currency::fromInt(2));
    EXPECT_EQ(c[0], Currency::fromInt(20));
    EXPECT_EQ(c[1], Currency::fromInt(9));
    EXPECT_EQ(c[2], Currency::fromDouble(3.42));
    // A zero step gives zero and leaves the base whole, so 5% is taken on the full 200 and gives
    // 10.
    c = DescontosCascata(Currency::fromInt(200), Currency(), Currency::fromInt(5), Currency());
    EXPECT_EQ(c[0], Currency());
    EXPECT_EQ(c[1], Currency::fromInt(10));
    EXPECT_EQ(c[2], Currency());
    EXPECT_FALSE(MotivoM08Recusado("2022-12-31", "M08"));
    // The refusal depends on both date and reason: M08 still passes on the last day of 2022 and is
    // refused from the first day of 2023, while M07 passes on that same day.
    EXPECT_TRUE(MotivoM08Recusado("2023-01-01", "M08"));
    EXPECT_FALSE(MotivoM08Recusado("2023-01-01", "M07"));
}

TEST(WorkingDocSeal, ValueForms) {
    // Seal amounts have a point as decimal mark, no trailing zeros and no grouping, and keep the
    // zero before the point. A stamp has a T between date and time. These forms must not drift, or
    // a seal rebuilt from the rows would no longer match the stored one.
    EXPECT_EQ(selo::framed(selo::money(Currency::fromDouble(1234.5))), "[1234.5]§");
    EXPECT_EQ(selo::framed(selo::money(Currency::fromDouble(-0.1))), "[-0.1]§");
    EXPECT_EQ(selo::framed(selo::money(Currency())), "[0]§");
    EXPECT_EQ(selo::framed(selo::stamp(*Date::fromParts({2024, 3, 5, 14, 7, 9}))), "[2024-03-05T14:07:09]§");
}

TEST_F(WorkingDocs, HeaderSignedWithItsTotalAndIrsStampedAndSealed) {
    // The registered series supplies the first half of the ATCUD: code ABCD1234 and number
    // 0000000001 give ABCD1234-0000000001.
    exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT) Values ('WENCOM', '2023', "
         "'W', 'ABCD1234')");
    exec("Insert Into Actualiza (Versao) Values ('000400000475')");
    ProcessLine l;
    l.Tipo = "WENCOM";
    l.Numero = "0000000001";
    l.Ano = "2023";
    // Blanks count as no identifier: the write puts a 38-character one into the line object
    // itself, as the size check below shows.
    l.Identifica = "  ";
    l.Produto = "P1";
    // Longer than is kept: of the 60 characters the first 50 are stored, and the write still
    // succeeds.
    l.Descricao = std::string(60, 'x');
    l.Preco = Currency::fromInt(100);
    l.Quantidade = Currency::fromInt(1);
    l.ValorIliquido = Currency::fromInt(100);
    // The line goes in before the header, because writing the header also builds the seal, whose
    // header part ends with the count of the document's lines.
    ASSERT_TRUE(GravaLinhaProcesso(conn, conn, l));
    EXPECT_EQ(l.Identifica.size(), 38u);
    EXPECT_EQ(text("Select Descricao From MovProcessosLinhas"), std::string(50, 'x'));

    ProcessHeader h;
    h.Tipo = "WENCOM";
    h.Numero = "0000000001";
    // The header is given no year of its own here; the 2023 in its number and in the refusal
    // message further down comes from this date.
    h.Data = "2023-07-01";
    h.Entidade = "C1";
    h.Valor = Currency::fromInt(100);
    h.TotalDoc = Currency::fromInt(100);
    h.ValorIRS = Currency::fromInt(5);
    h.Utilizador = "WS";
    // The header is written on a second connection inside a transaction, while the first
    // connection does the reading, as the two connection arguments of the write allow.
    db::Connection trans = another();
    trans.beginTrans();
    ASSERT_TRUE(GravaCabecalhoProcesso(conn, trans, h)) << frame::callState().gMsgErro;
    // Read uncommitted on the reading connection, as the seal itself was.
    const std::string plain = TextoSeloProcesso(conn, "WENCOM", "0000000001", "2023");
    trans.commitTrans();

    EXPECT_EQ(text("Select NumDocAT From MovProcessos"), "NE WENCOM2023/0000000001");
    EXPECT_EQ(text("Select ATCUD From MovProcessos"), "ABCD1234-0000000001");
    EXPECT_EQ(text("Select TipoMovClassifica From MovProcessos"), "NE");
    EXPECT_EQ(text("Select Estado From MovProcessos"), "N");
    EXPECT_EQ(text("Select HashControl From MovProcessos"), "1");
    EXPECT_EQ(text("Select Hash From MovProcessos").size(), 172u);
    EXPECT_EQ(money("Select TotalDoc From MovProcessos"), Currency::fromInt(100));
    // The signed total is TotalDoc plus ValorIRS, 100 + 5 = 105.00, although the stored TotalDoc
    // stays 100. The previous signature is empty because this is the first document of its chain.
    EXPECT_TRUE(signedAs("0000000001", "105.00", ""));

    // The stored seal deciphers to the plain text built from the rows.
    const auto deciphered = util::decryptNovo(text("Select Hash_Varno From MovProcessos"));
    ASSERT_TRUE(deciphered);
    EXPECT_EQ(*deciphered, plain);
    // rfind from position 0 can match at the start alone, so this checks how the text begins:
    // type, number, date and client, in that order.
    EXPECT_EQ(plain.rfind("[WENCOM]§[0000000001]§[2023-07-01]§[C1]§", 0), 0u) << plain;
    // The marker ends the header's values; the counts below look at the part in front of it.
    const std::string head = plain.substr(0, plain.find("#§§§§§#"));
    auto values = [](const std::string& s) {
        std::size_t n = 0;
        // Each value closes with the same two signs, so counting the closings counts the values,
        // empty ones included.
        for (std::size_t p = s.find("]§"); p != std::string::npos; p = s.find("]§", p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(values(head), 59u);
    EXPECT_NE(head.find("[NE WENCOM2023/0000000001]§[1]§"), std::string::npos) << head;
    // The number of header values follows the version stored in the row: 59 at 000400000475 and 58
    // at 000400000474. Changing that column therefore changes the text the seal is compared with.
    exec("Update MovProcessos Set VersaoApp = '000400000474'");
    const std::string older = TextoSeloProcesso(conn, "WENCOM", "0000000001", "2023");
    EXPECT_EQ(values(older.substr(0, older.find("#§§§§§#"))), 58u);

    // The same key again is refused and nothing is added.
    frame::callState().gMsgErro.clear();
    // The refusal is by type, number and year and comes back as false with the message left in the
    // call state, which is why that was cleared first.
    EXPECT_FALSE(GravaCabecalhoProcesso(conn, conn, h));
    EXPECT_EQ(frame::callState().gMsgErro, "Documento já existente!\r\nTipo: WENCOM\r\n Número: 0000000001\r\nAno: 2023");
    EXPECT_EQ(count("Select Count(*) From MovProcessos"), 1);
}

// The seal counts a document's lines in its header's statement: the count
// is the one the separate count of the lines gave, on lines of neighbouring
// keys (another type, number or year, a type in other case or with trailing
// blanks) and on a header without lines.
TEST_F(WorkingDocs, TheSealsLineCountIsTheSeparateCountOfTheLines) {
    struct Key {
        const char *tipo, *numero, *ano;
    };
    // The headers differ from the first in one part of the key at a time; 0000000003 has no line
    // and must give a count of 0.
    const Key headers[] = {{"WENCOM", "0000000001", "2023"}, {"WENCOM", "0000000002", "2023"},
                           {"WENCOM", "0000000001", "2024"}, {"ENCOM", "0000000001", "2023"},
                           {"WENCOM", "0000000003", "2023"}};
    // The last number is 0000000001 with one more 0 behind it, so a match by prefix would count it
    // too. The lower-case type and the one with a trailing blank show whether both counts compare
    // text alike.
    const Key lines[] = {{"WENCOM", "0000000001", "2023"}, {"WENCOM", "0000000001", "2023"},
                         {"WENCOM", "0000000002", "2023"}, {"WENCOM", "0000000001", "2024"},
                         {"wencom", "0000000001", "2023"}, {"WENCOM ", "0000000002", "2023"},
                         {"ENCOM", "0000000001", "2023"},  {"WENCOM", "00000000010", "2023"}};
    for (const Key& k : headers)
        exec("Insert Into MovProcessos (Tipo, Numero, Ano, Data, Entidade, DataSys, Estado_DataSys, HashControl, "
             "VersaoApp) Values (?, ?, ?, '2023-07-01', 'C1', '2023-07-01 10:00:00', '2023-07-01 10:00:00', 1, "
             "'000400000475')",
             {std::string(k.tipo), std::string(k.numero), std::string(k.ano)});
    for (const Key& k : lines)
        exec("Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Produto, Descricao) Values (?, ?, ?, 'P1', 'x')",
             {std::string(k.tipo), std::string(k.numero), std::string(k.ano)});
    // Amounts of 0 where the rows were given none.
    for (const char* c : {"Valor", "IVA", "Desconto", "TotalDoc", "Valor1", "Valor2", "Valor3", "Valor4", "Desconto1",
                          "Desconto2", "Desconto3", "Desconto4", "ValIva1", "ValIva2", "ValIva3", "ValIva4", "TaxIva1",
                          "TaxIva2", "TaxIva3", "TaxIva4", "IncidIRS", "ValorIRS", "SujeitoPassivo"})
        exec("Update MovProcessos Set " + std::string(c) + " = 0 Where " + c + " Is Null");
    // A column name can't be a bound parameter, so it is joined into the statement; the names come
    // from the fixed list here. Where leaves amounts that already have a value untouched.
    for (const char* c : {"Preco", "Quantidade", "ValorIliquido", "ValorDesconto", "ValorIva", "TaxaIva",
                          "DescontoPer1", "DescontoPer2", "DescontoPer3", "ValDesconto1", "ValDesconto2",
                          "ValDesconto3", "TaxaIRS", "IncidIRS", "ValorIRS"})
        exec("Update MovProcessosLinhas Set " + std::string(c) + " = 0 Where " + c + " Is Null");
    for (const Key& k : headers) {
        SCOPED_TRACE(std::string(k.tipo) + " " + k.numero + " " + k.ano);
        // The expected figure comes from a separate count with the same bound key, not from a
        // number written here, so the test holds whichever way the database compares case and
        // blanks.
        const std::int32_t own = frame::ContaRegistos(conn, "MovProcessosLinhas", "",
                                                      " and Tipo = ? and Numero = ? and Ano = ?", "", false,
                                                      {std::string(k.tipo), std::string(k.numero), std::string(k.ano)});
        const std::string plain = TextoSeloProcesso(conn, k.tipo, k.numero, k.ano);
        const std::string head = plain.substr(0, plain.find("#§§§§§#"));
        // The count is the last value of the header part, so the text from the last opening
        // bracket on is the whole of it, for example [0]§ for the header without lines.
        const std::string last = head.substr(head.rfind('['));
        EXPECT_EQ(last, "[" + std::to_string(own) + "]§") << head;
    }
}

TEST_F(WorkingDocs, FinalizeMakesASignedWorkingDocumentAndDeleteRemovesTheOrder) {
    // The two lines carry different VAT codes, 01 given on the line and 02 left to the item, so
    // that two slots are filled, in line order.
    const std::string id = newOrder({line("P1", 3, 2.5, "01", 10), line("P2", 2)});
    // The state is accepted whatever its case: Finalized here, finalized further down.
    auto r = changeState(id, "Finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(r->typee, "WENCOM");
    EXPECT_EQ(r->sequence_number, "WENCOM " + year + "/0000000001");
    EXPECT_EQ(r->IDate.substr(0, 4), year);
    // Finalizing also changes the order: Situacao becomes A and Tipo takes the document's type,
    // while the document keeps the order's number as its origin.
    EXPECT_EQ(text("Select Situacao From CliMovEnc"), "A");
    EXPECT_EQ(text("Select Tipo From CliMovEnc"), "WENCOM");
    EXPECT_EQ(text("Select OrigemNumero From MovProcessos"), id);
    EXPECT_EQ(text("Select ATCUD From MovProcessos"), "DEMOENC1-0000000001");
    EXPECT_EQ(count("Select Count(*) From MovProcessosLinhas Where Numero = '0000000001'"), 2);
    EXPECT_EQ(text("Select TabIva1 From MovProcessos"), "01");
    EXPECT_EQ(text("Select TabIva2 From MovProcessos"), "02");
    EXPECT_FALSE(text("Select Hash_Varno From MovProcessos").empty());

    auto listed = orders(id);
    ASSERT_EQ(listed->Count(), 1);
    EXPECT_EQ(listed->Item(1)->Status, "final");
    EXPECT_EQ(listed->Item(1)->sequence_number, "WENCOM " + year + "/0000000001");
    // The listing gives four characters for the signature, not the whole stored text.
    EXPECT_EQ(listed->Item(1)->Saft_Hash.size(), 4u);

    // A second finalize is refused with its own code, so one order does not yield two documents.
    auto again = changeState(id, "finalized");
    EXPECT_EQ(again->int_ErrorCode, -10);
    EXPECT_EQ(again->int_ErrorDesc, "Documento já encerrado");

    // The state is checked ahead of the order's own condition: this order is already closed, yet
    // the answer is the list of permitted operations.
    auto bad = changeState(id, "cancelled");
    EXPECT_EQ(bad->int_ErrorDesc, "As operações permitidas são deleted e finalized");
    // A blank number and an unknown one are refused by different messages, told apart by the full
    // stop at the end.
    EXPECT_EQ(changeState("   ", "deleted")->int_ErrorDesc, "Documento não encontrado.");
    EXPECT_EQ(changeState("0000000099", "deleted")->int_ErrorDesc, "Documento não encontrado");

    const std::string open = newOrder({line("P1", 1)});
    // The listing shows final as a status, but it is not accepted as an operation; the order is
    // still open, so that can't be the cause of the refusal.
    auto final = changeState(open, "final");
    EXPECT_TRUE(final->int_Error);
    EXPECT_NE(final->int_ErrorCode, 0);

    // A finalized order can still be deleted: its header and lines go, and the document made from
    // it stays.
    auto del = changeState(id, "deleted");
    EXPECT_FALSE(del->int_Error) << del->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From CliMovEnc Where NumEnc = ?", {id}), 0);
    EXPECT_EQ(count("Select Count(*) From CliLinEnc Where NumEnc = ?", {id}), 0);
    EXPECT_EQ(count("Select Count(*) From MovProcessos"), 1);
}

TEST_F(WorkingDocs, TotalsOfTheDocumentAndItsExemptionReasons) {
    // A line stored as 100 before discount, 10 discount and 20.7 VAT.
    const std::string id = newOrder({line("P1", 1)});
    // Sets the stored amounts by hand, away from what price and quantity give, to show that the
    // document's total is built from them: 100 - 10 + 20.7 = 110.7.
    exec("Update CliLinEnc Set TotalIliquido = 100, TotalDesconto = 10, TotalIva = 20.7");
    ASSERT_FALSE(changeState(id, "finalized")->int_Error);
    EXPECT_EQ(money("Select TotalDoc From MovProcessos"), Currency::fromDouble(110.7));

    // A zero rate without a reason refuses, and nothing stays written.
    exec("Update TabIva Set MotivoIseIva = '' Where Codigo = '04'");
    product("P4", "Isento", "04", 3);
    const std::string exempt = newOrder({line("P4", 1)});
    auto r = changeState(exempt, "finalized");
    EXPECT_EQ(r->int_ErrorCode, -100);
    EXPECT_EQ(r->int_ErrorDesc, "ex_Motivos de Isenção não preenchidos!");
    // The one document and one line are those of the first order. The refused order also keeps an
    // empty Situacao, which is what lets it be finalized below once the reason is there.
    EXPECT_EQ(count("Select Count(*) From MovProcessos"), 1);
    EXPECT_EQ(count("Select Count(*) From MovProcessosLinhas"), 1);
    EXPECT_EQ(text("Select Situacao From CliMovEnc Where NumEnc = ?", {exempt}), "");

    // With the code's own reason it passes and the slot carries it.
    exec("Update TabIva Set MotivoIseIva = 'M07' Where Codigo = '04'");
    ASSERT_FALSE(changeState(exempt, "finalized")->int_Error);
    // Code 04 is the sole code of this order and so claims slot 1, where its reason is looked for.
    EXPECT_EQ(text("Select TabIva1MotivoIse From MovProcessos Where OrigemNumero = ?", {exempt}), "M07");
    EXPECT_EQ(orders(exempt)->Item(1)->TaxExemption, "M07");
}

TEST_F(WorkingDocs, AMissingOrderOrOneConvertedAlreadyIsRefusedAndRolledBack) {
    db::Connection trans = another();
    std::string msg;
    EXPECT_FALSE(ConverteEncomendaEmProcesso(conn, trans, "0000000077", true, msg, ""));
    EXPECT_EQ(msg, "Não foi possível encontrar a encomenda nº 0000000077");
    // The refusal must leave no transaction open, since the same connection is used for the next
    // conversion below.
    EXPECT_FALSE(trans.inTransaction());

    const std::string id = newOrder({line("P1", 1)});
    ASSERT_FALSE(changeState(id, "finalized")->int_Error);
    // Makes the order look open again, so the refusal has to come from the document that already
    // names it as origin and not from the order's own state.
    exec("Update CliMovEnc Set Situacao = ''");
    EXPECT_FALSE(ConverteEncomendaEmProcesso(conn, trans, id, true, msg, ""));
    EXPECT_EQ(msg, "Encomenda já existente no processo de conferência!");
    EXPECT_FALSE(trans.inTransaction());
    EXPECT_EQ(count("Select Count(*) From MovProcessos"), 1);
    EXPECT_EQ(count("Select Count(*) From MovProcessosLinhas"), 1);
}

TEST_F(WorkingDocs, TwoConversionsAtOnceShareNeitherNumberNorChainLink) {
    const std::string a = newOrder({line("P1", 1)});
    const std::string b = newOrder({line("P2", 2)});
    // Without its row, both threads may find the lock missing at the same time; the count of 1 at
    // the end shows that just one row is made.
    exec("Delete From LockMovProcessos"); // the lock's row is made when missing
    std::shared_ptr<cInvoice> results[2];
    std::thread threads[2];
    const std::string ids[2] = {a, b};
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            // Each thread has its own Docs object, its own strings for the reference arguments and
            // its own result slot, so the two share nothing but the database. t is captured by
            // value because the loop goes on changing it.
            Docs d;
            std::string id = ids[t], state = "finalized";
            results[t] = d.Order_ChangeState(server(), login, password, db(), id, state);
        });
    // Both threads are joined before any result is read.
    for (auto& t : threads) t.join();
    for (auto& r : results) ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    // Either order may come first, so the numbers are checked for being different, not for which
    // order got which.
    EXPECT_NE(results[0]->sequence_number, results[1]->sequence_number);
    EXPECT_EQ(count("Select Count(*) From LockMovProcessos"), 1);

    // The second document chains on the first one's signature.
    const std::string first = text("Select Hash From MovProcessos Where Numero = '0000000001'");
    const std::string total1 =
        fiscal::GrossTotalText(money("Select TotalDoc From MovProcessos Where Numero = '0000000001'"));
    const std::string total2 =
        fiscal::GrossTotalText(money("Select TotalDoc From MovProcessos Where Numero = '0000000002'"));
    EXPECT_TRUE(signedAs("0000000001", total1, ""));
    // Had both conversions read the chain before either wrote, the second would be signed over an
    // empty previous signature and this check would fail.
    EXPECT_TRUE(signedAs("0000000002", total2, first));
}

TEST_F(WorkingDocs, TheTaxAuthorityReceivesTheDocumentUnlessSwitchedOff) {
    // No authority is configured here: a document handed over is recorded in
    // the registration's log with the reason it could not be sent.
    exec("Update ParamGeral Set ModoEnvioAT = 1, DesactivaEnvioTempoReal = 1");
    // DesactivaEnvioTempoReal wins over ModoEnvioAT: with both at 1 the document is made and
    // nothing is logged.
    ASSERT_FALSE(changeState(newOrder({line("P1", 1)}), "finalized")->int_Error);
    EXPECT_EQ(count("Select Count(*) From WebsAT_Log"), 0);

    exec("Update ParamGeral Set DesactivaEnvioTempoReal = 0");
    auto r = changeState(newOrder({line("P1", 1)}), "finalized");
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc; // whatever the authority's answer
    EXPECT_EQ(count("Select Count(*) From WebsAT_Log Where Tipo = 'WENCOM' And Numero = '0000000002'"), 1);
    // The document made while sending was off is not caught up when the next one is handed over.
    EXPECT_EQ(count("Select Count(*) From WebsAT_Log Where Numero = '0000000001'"), 0);
    EXPECT_EQ(count("Select Count(*) From MovProcessos"), 2);
}

} // namespace

namespace {

// Every column of the rows a statement reads, as one text.
std::string rowsText(db::Connection& c, const std::string& sql) {
    std::string out;
    db::Recordset rs = c.openRecordset(sql);
    // Values are taken by position, so columns added to a table later are compared too. Rows come
    // in the order the statement gives, so a read of several rows needs an Order By.
    for (; !rs.eof(); rs.moveNext())
        for (int i = 0; i < rs.fieldCount(); ++i) out += db::textOrEmpty(rs.field(i).value()) + "|";
    return out;
}

} // namespace

// A converted order may still be deleted: its signed working document keeps
// all it needs (its header, lines and signature, the order number as its
// origin, the items of its lines), that number is never given to another
// order, and neither is the number of the newest open order once deleted.
TEST_F(WorkingDocs, ADeletedOrderLeavesItsSignedDocumentWholeAndItsNumberUnused) {
    const std::string converted = newOrder({line("P1", 3, 2.5, "01", 10), line("P2", 2)});
    ASSERT_FALSE(changeState(converted, "finalized")->int_Error);
    // Taken after finalizing and before deleting, so a change to any column made by the delete
    // shows up as a difference.
    const std::string header = rowsText(conn, "Select * From MovProcessos");
    const std::string lines = rowsText(conn, "Select * From MovProcessosLinhas Order By NumRegisto");
    ASSERT_FALSE(changeState(converted, "deleted")->int_Error);
    EXPECT_EQ(rowsText(conn, "Select * From MovProcessos"), header);
    EXPECT_EQ(rowsText(conn, "Select * From MovProcessosLinhas Order By NumRegisto"), lines);
    EXPECT_EQ(text("Select OrigemNumero From MovProcessos"), converted);
    // The items of the signed lines stay.
    Produtos produtos;
    // The order's own lines are already gone, so what keeps P1 from being deleted here are the
    // lines of the signed document.
    EXPECT_EQ(produtos.Items_Delete(server(), login, password, db(), "P1"),
              "422Produto com Movimento. Não pode Eliminar.");

    // The newest open order deleted: its number is not given again, though
    // no row names it any more.
    const std::string open = newOrder({line("P1", 1)});
    // The first order is deleted by now, yet its 0000000001 is not handed out again.
    EXPECT_EQ(open, "0000000002");
    ASSERT_FALSE(changeState(open, "deleted")->int_Error);
    EXPECT_EQ(count("Select Count(*) From CliMovEnc"), 0);
    const std::string next = newOrder({line("P1", 1)});
    EXPECT_EQ(next, "0000000003");
    // The mark kept for the series, not the highest row, decides the next number; no order is left
    // at the time of the third, and it still gets 3.
    EXPECT_EQ(text("Select Ultimo From WcvNumerosEmitidos Where Serie = 'CliMovEnc.NumEnc'"), "0000000003");
    // A refused order moves no mark.
    std::string none;
    // No item NAOHA exists, so the create fails and the mark has to stay at 3, leaving no gap.
    auto refused = order({line("NAOHA", 1)});
    EXPECT_TRUE(create(none, refused)->int_Error);
    EXPECT_EQ(text("Select Ultimo From WcvNumerosEmitidos Where Serie = 'CliMovEnc.NumEnc'"), "0000000003");
}

// An item deleted while an order is being written (between the lines' read of
// it and the commit) refuses the order: no line is stored naming no item.
TEST_F(WorkingDocs, AnItemDeletedWhileTheOrderIsWrittenRefusesTheOrder) {
    product("P9", "Apagado a meio", "01", 4);
    // The trigger already fires on the line of P1, so P9 disappears inside the order's own write,
    // without a second connection or any timing.
    exec("Create Trigger ApagaP9 After Insert On CliLinEnc Begin Delete From Produtos Where Codigo = 'P9'; End");
    std::string id;
    auto o = order({line("P1", 1), line("P9", 1)});
    auto r = create(id, o);
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, -6);
    EXPECT_EQ(r->int_ErrorDesc, "Produto não encontrado (P9)");
    // Neither the header nor the line of P1 that was already inserted may remain, though P1 itself
    // is a good item.
    EXPECT_EQ(count("Select Count(*) From CliMovEnc"), 0);
    EXPECT_EQ(count("Select Count(*) From CliLinEnc"), 0);
    // P9 is back because the trigger's delete belonged to the same transaction and was rolled back
    // with the order.
    EXPECT_EQ(count("Select Count(*) From Produtos Where Codigo = 'P9'"), 1);
}
