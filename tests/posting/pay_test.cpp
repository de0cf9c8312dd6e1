// Docs.Doc_Pay on the embedded database: receipts against a finalized
// invoice, their numbers, open amounts and allocations, the refusals, and two
// payments of one document at the same time.
#include <gtest/gtest.h>

#include <thread>

#include "wcorvelin/clients.hpp"

#include "posting_fixture.hpp"

using namespace wcv;
using wcv::posting::fixture::C;

namespace {

// Payments run through Doc_Pay against a fresh demo database, and the results are checked both in
// the returned object and in the rows left behind. A test first finalizes an invoice with a known
// open amount, then pays parts of it and reads the customer movements, cash movements, allocations
// and the last number used. A refusal has to leave those rows and the open amount as they were.
// The balance helper looks only at invoice number 00000001, so it fits tests whose first finalized
// invoice is the one being paid.
const std::string kDoc = "33333333-3333-3333-3333-333333333333";

class Pay : public posting::fixture::PostingDb {
protected:
    // The base SetUp must run first: it creates the schema and sets `year`, which the receipt
    // type's series need. The receipt type then starts at number 00000000, so a test's first
    // receipt is 00000001.
    void SetUp() override {
        PostingDb::SetUp();
        paymentReceiptType({year, "2024"});
    }

    // A finalized invoice of `total` (an exempt line, so the total is the net
    // value).
    void invoice(double total) {
        // With a rate of 0 the tax is total * 0 / 100 = 0, so the open amount after finalizing is
        // exactly `total`.
        draftLine(kDoc, total, "04", 0);
        // Payments are accepted only once the document is finalized. A failed ASSERT below leaves
        // this helper but not the calling test, which would then go on without an invoice.
        auto r = changeState(kDoc, "finalized");
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    }

    // Doc_Pay may write the settled amount back into its argument, so the call works on local
    // copies and `settled`, when given, receives the amount as it stands after the call.
    std::shared_ptr<cInvoice> pay(double amount, std::string id = kDoc, std::string mech = "NU",
                                  Currency* settled = nullptr) {
        std::string kind = "Invoice", obs = "pagamento";
        Currency a = C(amount);
        auto r = docs.Doc_Pay(server(), login, password, db(), kind, id, a, mech, obs);
        if (settled) *settled = a;
        return r;
    }

    // The cast to text gives the plain stored value, such as "60", so a leftover fraction would
    // show up in the comparison.
    std::string saldo() {
        return text("Select Cast(SaldoDoc As nvarchar(20)) From MovCliente Where Tipo = 'FA' And Numero = '00000001'");
    }
};

// The open amount goes 100 - 40 = 60, then 60 - 60 = 0, after which even 0.01 is too much.
TEST_F(Pay, TwoPartsSettleTheInvoiceAndAThirdIsRefused) {
    invoice(100);
    auto first = pay(40);
    ASSERT_FALSE(first->int_Error) << first->int_ErrorCode << " " << first->int_ErrorDesc;
    EXPECT_EQ(first->Status, "final");
    // The receipt's Id is type, eight-digit number and year run together, while the sequence
    // number puts the year before the number.
    EXPECT_EQ(first->Id, "RC00000001" + year);
    EXPECT_EQ(first->sequence_number, "RC " + year + "/00000001");
    EXPECT_EQ(first->Total, C(40));
    EXPECT_EQ(first->taxes, C(0));
    EXPECT_EQ(first->Observations, "pagamento");
    EXPECT_EQ(first->Client->Code, "C1");
    EXPECT_EQ(saldo(), "60");

    auto second = pay(60);
    ASSERT_FALSE(second->int_Error) << second->int_ErrorDesc;
    EXPECT_EQ(second->Id, "RC00000002" + year);
    EXPECT_EQ(saldo(), "0");
    EXPECT_EQ(text("Select UltNumero From TabTipoMov Where Codigo = 'RC'"), "00000002");
    // Each payment leaves one allocation to the invoice, one cash movement and one receipt whose
    // own open amount is 0.
    EXPECT_EQ(count("Select Count(*) From Atribui Where Tipo1 = 'FA' And Num1 = '00000001'"), 2);
    EXPECT_EQ(count("Select Count(*) From MovCaixa Where Tipo = 'RC'"), 2);
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC' And SaldoDoc = 0"), 2);

    auto third = pay(0.01);
    EXPECT_TRUE(third->int_Error);
    EXPECT_EQ(third->int_ErrorCode, -6);
    EXPECT_EQ(third->int_ErrorDesc, "Valor superior ao saldo do documento");
    // The refused third payment must not leave a receipt row behind.
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 2);
}

TEST_F(Pay, AmountIsCheckedAsPassedAndPostedRounded) {
    invoice(10);
    // 10.004 would round to 10.00 and fit, so this refusal shows that the limit is compared with
    // the amount before rounding.
    auto over = pay(10.004);
    EXPECT_EQ(over->int_ErrorCode, -6);
    EXPECT_EQ(over->int_ErrorDesc, "Valor superior ao saldo do documento");
    Currency settled;
    // 9.996 is within the 10 open and is then rounded to 10.00. The caller's amount, the receipt,
    // the allocation and the balance must all use the rounded figure; subtracting 9.996 would
    // leave 0.004 open.
    auto r = pay(9.996, kDoc, "NU", &settled);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(settled, C(10));
    EXPECT_EQ(r->Total, C(10));
    EXPECT_EQ(saldo(), "0");
    EXPECT_EQ(text("Select Cast(AValor As nvarchar(20)) From Atribui"), "10");
}

// A cash box that rounds to whole euros would write 41.00 beside a receipt
// and an allocation of 40.50: the payment is refused and nothing stays. Only
// the exact code "NA" moves no cash: a receipt type whose code is written
// otherwise (" na") reaches the cash writer, which refuses it, and the payment
// is refused with nothing written. A payment that the client's rounding turns
// into 0.00 is refused before it takes a receipt number.
TEST_F(Pay, CashRoundingAndZeroSettlementsAreRefused) {
    invoice(100);
    exec("Update ParamGeral Set caidectotalgeral = 0");
    auto r = pay(40.5);
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, -11);
    EXPECT_EQ(r->int_ErrorDesc, "Falha no Lançamento no Caixa");
    // The cash entry fails as part of the payment, so the receipt, the allocation and the lower
    // balance must all be absent, not just the cash row.
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 0);
    EXPECT_EQ(count("Select Count(*) From MovCaixa"), 0);
    EXPECT_EQ(count("Select Count(*) From Atribui"), 0);
    EXPECT_EQ(saldo(), "100");
    // 40 is already a whole number, so the same cash rounding leaves it unchanged and the payment
    // passes. It leaves one receipt, one cash row and 60 open, the baseline for the refusals in
    // the loop.
    auto whole = pay(40);
    ASSERT_FALSE(whole->int_Error) << whole->int_ErrorCode << " " << whole->int_ErrorDesc;

    // These spellings differ from "NA" only by case or spaces. They catch a comparison that trims
    // or ignores case, which would skip the cash entry and accept the payment.
    for (const char* spelling : {" na", "na", "NA "}) {
        SCOPED_TRACE(spelling);
        exec("Update TabTipoMov Set AfectaCaixa = ? Where Codigo = 'RC'", {std::string(spelling)});
        auto s = pay(10);
        EXPECT_TRUE(s->int_Error);
        EXPECT_EQ(s->int_ErrorCode, -11);
        EXPECT_EQ(s->int_ErrorDesc, "Falha no Lançamento no Caixa");
        EXPECT_EQ(count("Select Count(*) From MovCaixa"), 1);
        EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 1);
        EXPECT_EQ(saldo(), "60");
    }
    // With the exact code the payment of 10 goes through, the cash rows stay at 1 and the open
    // amount falls from 60 to 50.
    exec("Update TabTipoMov Set AfectaCaixa = 'NA' Where Codigo = 'RC'");
    auto s = pay(10);
    ASSERT_FALSE(s->int_Error) << s->int_ErrorCode << " " << s->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovCaixa"), 1);

    // Both amounts are above zero as passed but become 0.00 at two decimals, so the zero check has
    // to be made on the rounded amount too.
    for (double tiny : {0.0001, 0.0049}) {
        SCOPED_TRACE(tiny);
        auto z = pay(tiny);
        EXPECT_TRUE(z->int_Error);
        EXPECT_EQ(z->int_ErrorCode, -6);
        EXPECT_EQ(z->int_ErrorDesc, "Valor igual ou inferior a zero");
    }
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 2);
    // Only the payments of 40 and 10 took numbers. The refused attempts between and after them
    // left no gap.
    EXPECT_EQ(text("Select UltNumero From TabTipoMov Where Codigo = 'RC'"), "00000002");
    EXPECT_EQ(saldo(), "50");
}

// Part payments that binary doubles get wrong: each document is paid in its
// parts, and after every part the stored open amount is the exact decimal
// (compared in the database against the bound amount, not read back rounded);
// when the last part is in, the document is in the "settled" list and out of
// the open ones, the client's balance and statement and the totals that
// Docs_Get and a database Sum give agree to the last digit.
TEST_F(Pay, PartPaymentsLeaveExactOpenAmounts) {
    // Amounts are kept as text so that they reach Currency as exact decimals without passing
    // through a double.
    struct Case {
        const char* name;
        const char* total;
        std::vector<const char*> parts;
    };
    // In binary doubles 0.30 - 0.10 - 0.20 leaves about -0.000000000000000028 instead of 0. The
    // parts of a case must add up to its total, as in 0.10 + 3 * 2.13 = 6.49, or the checks for a
    // settled document fail.
    const std::vector<Case> cases = {
        {"0.10 + 0.20", "0.30", {"0.10", "0.20"}},
        {"118.48 + 177.71", "296.19", {"118.48", "177.71"}},
        {"ten of 0.10", "1.00", {"0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10"}},
        {"thirds of 100", "100.00", {"33.33", "33.33", "33.34"}},
        {"thirds of 6.49", "6.49", {"0.10", "2.13", "2.13", "2.13"}},
        {"largest amounts", "9999999999999.99", {"1234567890123.45", "8765432109876.53", "0.01"}},
    };
    auto amount = [](const char* t) { return *Currency::parse(t); };
    // The collection is numbered from 1. An entry counts as found only if it carries no error, so
    // a document that is listed but failed to load does not pass.
    auto has = [](const std::shared_ptr<cInvoices>& list, const std::string& id) {
        for (std::int32_t i = 1; i <= list->Count(); ++i)
            if (list->Item(Variant(i))->Id == id && !list->Item(Variant(i))->int_Error) return true;
        return false;
    };
    Clientes clientes;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char id[48];
        // The counter makes a different document id for each case, 55550001-... for the first,
        // because the cases share one database.
        std::snprintf(id, sizeof id, "5555%04d-5555-5555-5555-555555555555", ++n);
        const Currency total = amount(c.total);
        // The fixture takes the value as a double. The check on the finalized total below proves
        // that this detour did not change the decimal.
        draftLine(id, std::strtod(c.total, nullptr), "04", 0);
        auto fin = changeState(id, "finalized");
        ASSERT_FALSE(fin->int_Error) << fin->int_ErrorDesc;
        ASSERT_EQ(fin->Total, total);
        // The last eight characters of the sequence number are the document number under which the
        // movement rows are found. It tells this case's invoice from those of earlier cases.
        const std::string numero = fin->sequence_number.substr(fin->sequence_number.size() - 8);
        auto stored = [&](Currency expected) {
            return count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero = ? And SaldoDoc = ?",
                         {numero, expected});
        };
        // The expected open amount is kept in Currency, which subtracts decimals exactly: 296.19 -
        // 118.48 = 177.71.
        Currency open = total;
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            SCOPED_TRACE(k);
            Currency part = amount(c.parts[k]);
            // `part` can be overwritten by the call, so the amount asked for is kept apart. With
            // two decimals the rounding must leave it unchanged.
            const Currency asked = part;
            std::string kind = "Invoice", doc = id, mech = "NU", obs;
            auto r = docs.Doc_Pay(server(), login, password, db(), kind, doc, part, mech, obs);
            ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
            EXPECT_EQ(part, asked);
            open -= asked;
            EXPECT_EQ(stored(open), 1) << "open amount not stored as " << open.toString();
            auto receipt = get({.InvoiceID = r->Id});
            ASSERT_EQ(receipt->Count(), 1);
            EXPECT_EQ(receipt->Item(Variant(std::int32_t{1}))->Total, asked);
            // This checks both directions: the document must be missing from the settled list
            // while something is open and present once the open amount is 0.
            EXPECT_EQ(has(get({.wStatus = "settled"}), id), open == Currency()) << open.toString();
            // The client's balance equals this one document's open amount only because earlier
            // cases were paid in full. A case that left something open would break the cases after
            // it.
            auto saldo = clientes.getSaldoCliente(server(), login, password, db(), "C1");
            ASSERT_FALSE(saldo->int_Error) << saldo->int_ErrorDesc;
            EXPECT_EQ(saldo->Saldo, open);
        }
        EXPECT_EQ(stored(Currency()), 1);
        EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Numero = ? And "
                        "Round(IsNull(SaldoDoc, 0), 4) = 0",
                        {numero}),
                  1);
        // Having without Group By treats the matching allocations as one group, so a row comes
        // back only if their sum equals the total exactly. The count in it must then be the number
        // of parts.
        EXPECT_EQ(text("Select Count(*) From Atribui Where Tipo1 = 'FA' And Num1 = ? Having Sum(AValor) = ?",
                       {numero, total}),
                  std::to_string(c.parts.size()));
        auto doc = get({.InvoiceID = id});
        ASSERT_EQ(doc->Count(), 1);
        EXPECT_EQ(doc->Item(Variant(std::int32_t{1}))->Total, total);
        auto extracto = clientes.getExtractoCliente(server(), login, password, db(), "C1", "2000-01-01", "");
        ASSERT_FALSE(extracto->int_Error) << extracto->int_ErrorDesc;
        EXPECT_EQ(extracto->Saldo, Currency());
        // The statement also holds receipts and the invoices of earlier cases, which the loop
        // skips. The flag makes the test fail if this invoice is not there at all, when the loop
        // would otherwise check nothing.
        bool listed = false;
        for (std::int32_t i = 1; i <= extracto->Detalhe->Count(); ++i) {
            auto l = extracto->Detalhe->Item(Variant(i));
            if (l->Tipo != "FA" || l->Numero != numero) continue;
            listed = true;
            EXPECT_EQ(l->TotalDoc, total);
            EXPECT_EQ(l->SaldoDoc, Currency());
        }
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And Round(IsNull(SaldoDoc, 0), 4) <> 0"), 0);
}

// A database written before open amounts were exact still reads: its
// leftovers count as settled, and the next payment stores the rounded value.
TEST_F(Pay, LeftoversOfOlderDatabasesReadRounded) {
    invoice(6.49);
    // The stored value exceeds 6.39 by a binary leftover. Paying 6.29 must store exactly 0.1, not
    // 0.100000000000001.
    exec("Update MovCliente Set SaldoDoc = 6.390000000000001 Where Tipo = 'FA'");
    auto r = pay(6.29);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'FA' And SaldoDoc = ?", {C(0.1)}), 1);
    // This is the residue that 0.30 - 0.10 - 0.20 leaves in doubles. Although not equal to 0 and
    // even negative, it must read as settled.
    exec("Update MovCliente Set SaldoDoc = -0.000000000000000028 Where Tipo = 'FA'");
    auto settled = get({.wStatus = "settled"});
    ASSERT_EQ(settled->Count(), 1);
    EXPECT_FALSE(settled->Item(Variant(std::int32_t{1}))->int_Error);
}

TEST_F(Pay, Refusals) {
    // This document stays a draft and takes no invoice number, so the one finalized below is still
    // 00000001, the number saldo() reads.
    draftLine("44444444-4444-4444-4444-444444444444", 10);
    struct Case {
        std::string id;
        double amount;
        std::string mech;
        std::int32_t code;
        std::string text;
    };
    invoice(50);
    // An id that does not exist gets the same answer as a draft. The unknown payment method comes
    // with an amount that would fit, so the method alone causes that refusal.
    const std::vector<Case> cases = {
        {"nada", 10, "NU", -3, "Documento em aberto. Não pode fazer pagamentos"},
        {"44444444-4444-4444-4444-444444444444", 10, "NU", -3, "Documento em aberto. Não pode fazer pagamentos"},
        {kDoc, 0, "NU", -6, "Valor igual ou inferior a zero"},
        {kDoc, -5, "NU", -6, "Valor igual ou inferior a zero"},
        {kDoc, 10, "XX", -1, "Forma de pagamento não encontrada."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + std::to_string(c.amount));
        auto r = pay(c.amount, c.id, c.mech);
        EXPECT_TRUE(r->int_Error);
        EXPECT_EQ(r->int_ErrorCode, c.code);
        EXPECT_EQ(r->int_ErrorDesc, c.text);
    }
    exec("Update CorvelinWebS Set PaymentAct = 0");
    EXPECT_EQ(pay(10)->int_ErrorDesc, "Não pode efetuar pagamentos!");
    // PaymentAct is still 0 here, so this call runs with payments switched off and no receipt type
    // configured.
    exec("Update CorvelinWebS Set Payment = ''");
    EXPECT_EQ(pay(10)->int_ErrorCode, -5);
    // None of the refusals above may have left a receipt or changed the open amount.
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 0);
    EXPECT_EQ(saldo(), "50");
}

TEST_F(Pay, ConcurrentPaymentsNeverExceedTheOpenAmount) {
    invoice(100);
    std::shared_ptr<cInvoice> a, b;
    // Each thread has its own Docs and its own argument variables, since the call can write to its
    // amount. The results go to separate pointers that are read only after both joins.
    auto payIn = [&](std::shared_ptr<cInvoice>& out) {
        Docs d;
        std::string kind = "Invoice", id = kDoc, mech = "NU", obs;
        Currency amount = C(60);
        out = d.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
    };
    std::thread t1([&] { payIn(a); });
    std::thread t2([&] { payIn(b); });
    t1.join();
    t2.join();
    // 60 + 60 = 120 is more than 100, so exactly one payment must succeed. Which one depends on
    // timing, so the test picks the refused result afterwards.
    EXPECT_NE(a->int_Error, b->int_Error) << a->int_ErrorDesc << " / " << b->int_ErrorDesc;
    const auto& refused = a->int_Error ? a : b;
    EXPECT_EQ(refused->int_ErrorCode, -6);
    // 100 - 60 = 40. A balance of -20, or a second receipt, would mean both payments had read the
    // open amount before either wrote it.
    EXPECT_EQ(saldo(), "40");
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 1);

    // Two payments that fit both go through, each with its own number.
    std::thread t3([&] {
        Docs d;
        std::string kind = "Invoice", id = kDoc, mech = "NU", obs;
        Currency amount = C(20);
        a = d.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
    });
    // 20 + 20 uses up the remaining 40 exactly, so neither payment has a reason to be refused,
    // whatever the order.
    std::thread t4([&] {
        Docs d;
        std::string kind = "Invoice", id = kDoc, mech = "NU", obs;
        Currency amount = C(20);
        b = d.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
    });
    t3.join();
    t4.join();
    EXPECT_FALSE(a->int_Error) << a->int_ErrorDesc;
    EXPECT_FALSE(b->int_Error) << b->int_ErrorDesc;
    EXPECT_NE(a->Id, b->Id);
    EXPECT_EQ(saldo(), "0");
    // One receipt from the first round and two from this one must carry three different numbers. A
    // number read twice before it was advanced would lower the distinct count.
    EXPECT_EQ(count("Select Count(Distinct Numero) From MovCliente Where Tipo = 'RC'"), 3);
}

} // namespace
