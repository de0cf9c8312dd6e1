// Docs.Doc_Pay on the embedded database: receipts against a finalized
// invoice, their numbers, open amounts and allocations, the refusals, and two
// payments of one document at the same time.
#include <gtest/gtest.h>

#include <thread>

#include "posting_fixture.hpp"

using namespace wcv;
using wcv::posting::fixture::C;

namespace {

const std::string kDoc = "33333333-3333-3333-3333-333333333333";

class Pay : public posting::fixture::PostingDb {
protected:
    void SetUp() override {
        PostingDb::SetUp();
        paymentReceiptType({year, "2024"});
    }

    // A finalized invoice of `total` (an exempt line, so the total is the net
    // value).
    void invoice(double total) {
        draftLine(kDoc, total, "04", 0);
        auto r = changeState(kDoc, "finalized");
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    }

    std::shared_ptr<cInvoice> pay(double amount, std::string id = kDoc, std::string mech = "NU",
                                  Currency* settled = nullptr) {
        std::string kind = "Invoice", obs = "pagamento";
        Currency a = C(amount);
        auto r = docs.Doc_Pay(server(), login, password, db(), kind, id, a, mech, obs);
        if (settled) *settled = a;
        return r;
    }

    std::string saldo() {
        return text("Select Cast(SaldoDoc As nvarchar(20)) From MovCliente Where Tipo = 'FA' And Numero = '00000001'");
    }
};

TEST_F(Pay, TwoPartsSettleTheInvoiceAndAThirdIsRefused) {
    invoice(100);
    auto first = pay(40);
    ASSERT_FALSE(first->int_Error) << first->int_ErrorCode << " " << first->int_ErrorDesc;
    EXPECT_EQ(first->Status, "final");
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
    EXPECT_EQ(count("Select Count(*) From Atribui Where Tipo1 = 'FA' And Num1 = '00000001'"), 2);
    EXPECT_EQ(count("Select Count(*) From MovCaixa Where Tipo = 'RC'"), 2);
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC' And SaldoDoc = 0"), 2);

    auto third = pay(0.01);
    EXPECT_TRUE(third->int_Error);
    EXPECT_EQ(third->int_ErrorCode, -6);
    EXPECT_EQ(third->int_ErrorDesc, "Valor superior ao saldo do documento");
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 2);
}

TEST_F(Pay, AmountIsCheckedAsPassedAndPostedRounded) {
    invoice(10);
    auto over = pay(10.004);
    EXPECT_EQ(over->int_ErrorCode, -6);
    EXPECT_EQ(over->int_ErrorDesc, "Valor superior ao saldo do documento");
    Currency settled;
    auto r = pay(9.996, kDoc, "NU", &settled);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    EXPECT_EQ(settled, C(10));
    EXPECT_EQ(r->Total, C(10));
    EXPECT_EQ(saldo(), "0");
    EXPECT_EQ(text("Select Cast(AValor As nvarchar(20)) From Atribui"), "10");
}

TEST_F(Pay, CashRoundingAndLowerCaseNaDoNotRefuseAValidPayment) {
    invoice(100);
    exec("Update ParamGeral Set caidectotalgeral = 0");
    auto r = pay(40.5);
    ASSERT_FALSE(r->int_Error) << r->int_ErrorCode << " " << r->int_ErrorDesc;
    exec("Update TabTipoMov Set AfectaCaixa = ' na' Where Codigo = 'RC'");
    auto s = pay(10);
    ASSERT_FALSE(s->int_Error) << s->int_ErrorCode << " " << s->int_ErrorDesc;
    EXPECT_EQ(count("Select Count(*) From MovCaixa"), 1);
}

TEST_F(Pay, Refusals) {
    draftLine("44444444-4444-4444-4444-444444444444", 10);
    struct Case {
        std::string id;
        double amount;
        std::string mech;
        std::int32_t code;
        std::string text;
    };
    invoice(50);
    const std::vector<Case> cases = {
        {"nada", 10, "NU", -3, "Documento não encontrado"},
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
    exec("Update CorvelinWebS Set Payment = ''");
    EXPECT_EQ(pay(10)->int_ErrorCode, -5);
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 0);
    EXPECT_EQ(saldo(), "50");
}

TEST_F(Pay, ConcurrentPaymentsNeverExceedTheOpenAmount) {
    invoice(100);
    std::shared_ptr<cInvoice> a, b;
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
    EXPECT_NE(a->int_Error, b->int_Error) << a->int_ErrorDesc << " / " << b->int_ErrorDesc;
    const auto& refused = a->int_Error ? a : b;
    EXPECT_EQ(refused->int_ErrorCode, -6);
    EXPECT_EQ(saldo(), "40");
    EXPECT_EQ(count("Select Count(*) From MovCliente Where Tipo = 'RC'"), 1);

    // Two payments that fit both go through, each with its own number.
    std::thread t3([&] {
        Docs d;
        std::string kind = "Invoice", id = kDoc, mech = "NU", obs;
        Currency amount = C(20);
        a = d.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
    });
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
    EXPECT_EQ(count("Select Count(Distinct Numero) From MovCliente Where Tipo = 'RC'"), 3);
}

} // namespace
