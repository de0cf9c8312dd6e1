// Docs.Order_Create_Update and Docs.Order_ChangeState given hostile texts in
// each text argument and in the text members of the order, its client and
// its lines: a refusal in the error triple that leaves every table as it was,
// or an order that keeps the text and reads it back as given.
#include <gtest/gtest.h>

#include "orders/orders_fixture.hpp"
#include "road_inputs/hostile.hpp"

using namespace wcv;
using namespace wcv::road_inputs;

namespace {

class OrderInputs : public orders::fixture::OrdersDb {
protected:
    void SetUp() override {
        OrdersDb::SetUp();
        // The client's postal code is known (a call adds one it does not
        // know, and keeps it when the order is refused).
        exec("Insert Into TabPostal (Codigo, Descricao, Utilizador, DataSys, Rua, Distrito) "
             "Values ('1000-001', 'Lisboa', 'WS', '2024-01-01', '', '')");
    }

    struct Call {
        std::string id;
        std::string kind;
        std::shared_ptr<cInvoice> order = OrdersDb::order({OrdersDb::line("P1", 2, 0, "01")});
        cItem& first() const { return *order->Items->Item(1); }
    };
    using Case = TextCase<Call>;

    void run(const Case& c) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            Call call;
            c.put(call, h.text);
            const auto before = tables(conn);
            auto r = docs.Order_Create_Update(server(), login, password, db(), call.id, call.kind, call.order);
            ASSERT_TRUE(r);
            const auto [expect, code] = expectFor(c.expect, c.refusedCode, c.storesText, h.text);
            judge(conn, expect, r->int_Error, r->int_ErrorCode, r->int_ErrorDesc, before, code, [&] {
                if (c.stored) c.stored(call, *r, h.text);
            });
        }
    }

    // The order as the order query reads it.
    std::shared_ptr<cInvoice> read(const std::string& id) {
        auto list = orders(id);
        EXPECT_EQ(list->Count(), 1);
        return list->Count() == 1 ? list->Item(1) : std::make_shared<cInvoice>();
    }
};

} // namespace

TEST_F(OrderInputs, TextsTheOrderKeeps) {
    const std::vector<Case> cases{
        {"Observations", Expect::Stored, {}, [](Call& c, const std::string& v) { c.order->Observations = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(text("Select Observa From CliMovEnc Where NumEnc = ?", {c.id}), v);
             EXPECT_EQ(read(c.id)->Observations, v);
         }},
        {"Line_Note", Expect::Stored, {}, [](Call& c, const std::string& v) { c.first().Line_Note = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(text("Select ObsLinha From CliLinEnc Where NumEnc = ?", {c.id}), v);
             EXPECT_EQ(read(c.id)->Items->Item(1)->Line_Note, v);
         }},
        // The exemption reason travels in the order's additional data.
        {"TaxExemption", Expect::Stored, {}, [](Call& c, const std::string& v) { c.order->TaxExemption = v; },
         [&](const Call& c, const cInvoice&, const std::string& v) {
             EXPECT_EQ(Docs::InfoAdd_Parse(text("Select WebSVar From CliMovEnc Where NumEnc = ?", {c.id})).IseIva,
                       xmlKept(v));
         }},
        // A rate code that names no rate leaves the line the item's own rate.
        {"Items.Tax.Id", Expect::Stored, {}, [](Call& c, const std::string& v) { c.first().Tax->Id = v; },
         [&](const Call& c, const cInvoice&, const std::string&) {
             EXPECT_EQ(text("Select IvaTabVenda From CliLinEnc Where NumEnc = ?", {c.id}), "01");
         },
         false},
        // The form of the due date is not tested: it is kept as given, or
        // raised to the order date when it sorts before it.
        {"DueDate", Expect::Stored, {}, [](Call& c, const std::string& v) { c.order->DueDate = v; },
         [&](const Call& c, const cInvoice& r, const std::string& v) {
             const std::string expected = v < r.IDate ? r.IDate : v;
             EXPECT_EQ(text("Select DataPrevista From CliMovEnc Where NumEnc = ?", {c.id}), expected);
             EXPECT_EQ(read(c.id)->DueDate, expected);
         }},
        // The kind is not used by the order writer.
        {"TipoDoc", Expect::Stored, {}, [](Call& c, const std::string& v) { c.kind = v; }, {}, false},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(OrderInputs, TextsThatNameNothingAreRefused) {
    const std::vector<Case> cases{
        {"OrderID", Expect::Refused, {}, [](Call& c, const std::string& v) { c.id = v; }, {}},
        {"Client.Code", Expect::Refused, {}, [](Call& c, const std::string& v) { c.order->Client->Code = v; }, {}},
        {"Items.Id", Expect::Refused, {}, [](Call& c, const std::string& v) { c.first().Id = v; }, {}},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(OrderInputs, ChangeStateTakesEachTextAsAValue) {
    std::string id;
    auto o = order({line("P1", 1)});
    ASSERT_FALSE(create(id, o)->int_Error);
    struct StateCase {
        const char* argument;
        std::function<void(std::string&, std::string&, const std::string&)> put;
    };
    const std::vector<StateCase> cases{
        {"OrderID", [](std::string& orderId, std::string&, const std::string& v) { orderId = v; }},
        {"NewState", [](std::string&, std::string& state, const std::string& v) { state = v; }},
        {"NewState after a word", [](std::string&, std::string& state, const std::string& v) { state = "deleted" + v; }},
    };
    for (const StateCase& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            std::string orderId = id, state = "deleted";
            c.put(orderId, state, h.text);
            const auto before = tables(conn);
            auto r = docs.Order_ChangeState(server(), login, password, db(), orderId, state);
            ASSERT_TRUE(r);
            judge(conn, Expect::Refused, r->int_Error, r->int_ErrorCode, r->int_ErrorDesc, before, {}, {});
        }
    }
    EXPECT_EQ(count("Select Count(*) From CliMovEnc Where NumEnc = ?", {id}), 1);
}
