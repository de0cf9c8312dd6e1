// Docs.Doc_ChangeState and Docs.Doc_Pay given hostile texts in each text
// argument: a refusal in the error triple that leaves every table as it was,
// or a document finalized or paid that keeps the text as given.
#include <gtest/gtest.h>

#include "posting/posting_fixture.hpp"
#include "road_inputs/hostile.hpp"

using namespace wcv;
using namespace wcv::road_inputs;
using wcv::posting::fixture::C;

namespace {

class StateInputs : public posting::fixture::PostingDb {
protected:
    // A new draft of client C1 for each call.
    std::string draft() {
        char id[40];
        std::snprintf(id, sizeof id, "44444444-4444-4444-4444-%012d", ++drafts_);
        draftLine(id, 10, "04", 0);
        return id;
    }

    struct Call {
        std::string kind = "Invoice";
        std::string id;
        std::string state = "finalized";
        std::string pagaComo;
    };
    using Case = TextCase<Call>;

    void run(const Case& c) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            Call call;
            call.id = draft();
            c.put(call, h.text);
            const auto before = tables(conn);
            auto r = docs.Doc_ChangeState(server(), login, password, db(), call.kind, call.id, call.state,
                                          call.pagaComo);
            ASSERT_TRUE(r);
            judge(conn, c.expect, r->int_Error, r->int_ErrorCode, r->int_ErrorDesc, before, c.refusedCode, [&] {
                if (c.stored) c.stored(call, *r, h.text);
            });
        }
    }

private:
    int drafts_ = 0;
};

} // namespace

TEST_F(StateInputs, ChangeStateTakesEachTextAsAValue) {
    const std::vector<Case> cases{
        {"InvoiceID", Expect::Refused, -10, [](Call& c, const std::string& v) { c.id = v; }, {}},
        // Any state but the two words (compared exactly) is refused with code 0.
        {"NewState", Expect::Refused, 0, [](Call& c, const std::string& v) { c.state = v; }, {}},
        {"NewState deleted", Expect::Refused, 0,
         [](Call& c, const std::string& v) { c.state = "deleted" + v; }, {}},
        // A payment way that names none is the client's own.
        {"PagaComo", Expect::Stored, {}, [](Call& c, const std::string& v) { c.pagaComo = v; },
         [&](const Call& c, const cInvoice& r, const std::string&) {
             EXPECT_EQ(r.Status, "final");
             EXPECT_EQ(text("Select PagaComo From MovCliente Where Numero = (Select Numero From MovProduto "
                            "Where DocID = ?) And Tipo = 'FA'",
                            {c.id}),
                       "1");
         },
         false},
    };
    for (const Case& c : cases) run(c);
    // The kind does not choose the document, its lines do: the draft is
    // finalized, and the read that answers it, which needs a kind, answers
    // that no such kind exists.
    for (const Hostile& h : hostileTexts()) {
        SCOPED_TRACE("TipoDoc <- " + std::string(h.name));
        std::string kind = h.text, id = draft(), state = "finalized", pagaComo;
        auto r = docs.Doc_ChangeState(server(), login, password, db(), kind, id, state, pagaComo);
        EXPECT_TRUE(r->int_Error);
        EXPECT_EQ(r->int_ErrorCode, -101) << r->int_ErrorDesc;
        EXPECT_NE(text("Select Numero From MovProduto Where DocID = ?", {id}), "");
    }
}

namespace {

class PayInputs : public posting::fixture::PostingDb {
protected:
    const std::string kDoc = "55555555-5555-5555-5555-555555555555";

    void SetUp() override {
        PostingDb::SetUp();
        paymentReceiptType({year});
        draftLine(kDoc, 1000, "04", 0);
        auto r = changeState(kDoc, "finalized");
        ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
    }

    struct Call {
        std::string kind = "Invoice";
        std::string id;
        std::string mechanism = "NU";
        std::string observa = "pagamento";
    };
    struct Case {
        const char* argument;
        Expect expect;
        std::optional<std::int32_t> refusedCode;
        std::function<void(Call&, const std::string&)> put;
        std::function<void(const cInvoice&, const std::string&)> stored;
        bool storesText = true;
    };
};

} // namespace

TEST_F(PayInputs, PayTakesEachTextAsAValue) {
    const std::vector<Case> cases{
        {"InvoiceID", Expect::Refused, -3, [](Call& c, const std::string& v) { c.id = v; }, {}},
        {"PaymentMechanism", Expect::Refused, -1, [](Call& c, const std::string& v) { c.mechanism = v; }, {}},
        // The receipt keeps the observations as given.
        {"Observa", Expect::Stored, {}, [](Call& c, const std::string& v) { c.observa = v; },
         [&](const cInvoice& r, const std::string& v) {
             EXPECT_EQ(r.Observations, v);
             EXPECT_EQ(text("Select Observa From MovCliente Where Tipo = 'RC' And Concat(Tipo, Numero, Ano) = ?",
                            {r.Id}),
                       v);
         }},
        {"TipoDoc", Expect::Stored, {}, [](Call& c, const std::string& v) { c.kind = v; }, {}, false},
    };
    for (const Case& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            Call call;
            call.id = kDoc;
            c.put(call, h.text);
            Currency amount = C(1);
            const auto before = tables(conn);
            auto r = docs.Doc_Pay(server(), login, password, db(), call.kind, call.id, amount, call.mechanism,
                                  call.observa);
            ASSERT_TRUE(r);
            const auto [expect, code] = expectFor(c.expect, c.refusedCode, c.storesText, h.text);
            judge(conn, expect, r->int_Error, r->int_ErrorCode, r->int_ErrorDesc, before, code, [&] {
                if (c.stored) c.stored(*r, h.text);
            });
        }
    }
}
