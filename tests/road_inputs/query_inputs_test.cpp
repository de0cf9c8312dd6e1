// Docs.Docs_Get and Docs.Orders_Get given hostile texts in each filter: a
// query writes nothing, answers a clear error element or a list, and a text
// that is a value (never a statement) selects only what holds that value,
// which here is nothing.
#include <gtest/gtest.h>

#include "orders/orders_fixture.hpp"
#include "road_inputs/hostile.hpp"

using namespace wcv;
using namespace wcv::road_inputs;

namespace {

// What a hostile text given to a filter may select: nothing (the filter
// compares a column with the text), or anything (a bound compared as text,
// a state filter that ignores an unknown word).
enum class Selects { Nothing, Any };

// Judges one query answer: an error element is the last one and carries a
// code and a text; without one, the documents are at most `all`.
void judgeList(const cInvoices& list, Selects selects, std::int32_t all, std::int32_t errorCode, bool& refused) {
    // The count is tested first because Item counts from 1: on an empty list Item(0) would be
    // asked for. An empty list is thus an answer without an error, and rows may stand in front of
    // the error element.
    refused = list.Count() > 0 && list.Item(list.Count())->int_Error;
    if (refused) {
        const auto& e = *list.Item(list.Count());
        EXPECT_NE(e.int_ErrorCode, 0);
        EXPECT_FALSE(e.int_ErrorDesc.empty());
        // A code of 0 leaves the refusal open: an error element with a nonzero code and a text
        // passes, even for a filter marked Nothing. With 13, as the amount filters give, no other
        // code passes.
        if (errorCode != 0) {
            EXPECT_EQ(e.int_ErrorCode, errorCode) << e.int_ErrorDesc;
        }
        return;
    }
    // Reached only when the list ends without an error element, so a case that names a code fails
    // here if the text was accepted.
    EXPECT_EQ(errorCode, 0) << "a refusal was expected";
    if (selects == Selects::Nothing) EXPECT_EQ(list.Count(), 0);
    else EXPECT_LE(list.Count(), all);
}

// Fills the database with three document lines under distinct docId values, which the query
// without filters lists as three documents. That number is the upper bound for each filtered
// answer, so a line added here changes the count the test asserts.
class DocsGetInputs : public docs::fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        client("C1", "Cliente Um");
        line({.descricao = "Artigo", .docId = "11111111-1111-1111-1111-111111111111"});
        line({.descricao = "Outro", .docId = "22222222-2222-2222-2222-222222222222"});
        line({.numero = "00000001", .docId = "33333333-3333-3333-3333-333333333333"});
        header({.numero = "00000001"});
    }

    struct Case {
        const char* argument;
        Selects selects;
        std::int32_t errorCode; // the refusal every hostile text gets, or 0
        // Writes the text into the filter under test, and sets the flag that goes with it where
        // the case needs one.
        std::function<void(Query&, const std::string&)> put;
    };
};

} // namespace

TEST_F(DocsGetInputs, EachFilterTakesAHostileTextAsAValue) {
    // The baseline is taken before any filter is set. Asserting 3 gives the later checks their
    // worth: on an empty database every Nothing case would pass without the filter having excluded
    // a row.
    const std::int32_t all = get({})->Count();
    ASSERT_EQ(all, 3);
    const std::vector<Case> cases{
        {"TipoDoc", Selects::Nothing, -101, [](Query& q, const std::string& v) { q.TipoDoc = v; }},
        {"InvoiceID", Selects::Nothing, 0, [](Query& q, const std::string& v) { q.InvoiceID = v; }},
        {"InvoiceID linked", Selects::Nothing, 0,
         [](Query& q, const std::string& v) {
             // Same text in the same filter as the case before, but with wReturnAtrib set, so the
             // query is tried under both values of the flag.
             q.InvoiceID = v;
             q.wReturnAtrib = true;
         }},
        {"wText", Selects::Nothing, 0, [](Query& q, const std::string& v) { q.wText = v; }},
        {"wStatus", Selects::Any, 0, [](Query& q, const std::string& v) { q.wStatus = v; }},
        {"wDateFrom", Selects::Any, 0, [](Query& q, const std::string& v) { q.wDateFrom = v; }},
        {"wDateTo", Selects::Any, 0, [](Query& q, const std::string& v) { q.wDateTo = v; }},
        {"wDueDateFrom", Selects::Any, 0, [](Query& q, const std::string& v) { q.wDueDateFrom = v; }},
        {"wDueDateTo", Selects::Any, 0, [](Query& q, const std::string& v) { q.wDueDateTo = v; }},
        // Not a number: the conversion error.
        {"wValorFrom", Selects::Nothing, 13, [](Query& q, const std::string& v) { q.wValorFrom = v; }},
        {"wValorTo", Selects::Nothing, 13, [](Query& q, const std::string& v) { q.wValorTo = v; }},
        {"wCustomerCountry", Selects::Nothing, 0, [](Query& q, const std::string& v) { q.wCustomerCountry = v; }},
        {"wCustomerFiscalIDLike", Selects::Nothing, 0,
         [](Query& q, const std::string& v) { q.wCustomerFiscalIDLike = v; }},
        {"wCustomerID", Selects::Nothing, 0,
         [](Query& q, const std::string& v) {
             q.wCustomerID = v;
             q.wListCustomerDocs = true;
         }},
    };
    for (const Case& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            // A new Query for each pair of filter and text, so no text from an earlier round
            // remains and a failure belongs to the one filter named in the trace.
            Query q;
            c.put(q, h.text);
            // Taken directly before the call, so a difference found afterwards comes from this
            // query and not from the set-up or an earlier round.
            const auto before = tables(conn);
            auto list = get(q);
            // judgeList takes a reference, so a null answer has to end the test here.
            ASSERT_TRUE(list);
            bool refused = false;
            judgeList(*list, c.selects, all, c.errorCode, refused);
            // Runs for refused and answered queries alike, and with no table allowed to change.
            expectUnchanged(conn, before);
        }
    }
}

namespace {

// Stores two orders through the document call itself, instead of inserting rows, and then queries
// them with one filter at a time.
class OrdersGetInputs : public orders::fixture::OrdersDb {
protected:
    void SetUp() override {
        OrdersDb::SetUp();
        for (int n = 0; n < 2; ++n) {
            // The id starts empty in each round, so each create makes a new order; the line's
            // second argument is 1 in the first and 2 in the second.
            std::string id;
            auto o = order({line("P1", 1 + n)});
            auto r = create(id, o);
            // A fatal failure in SetUp keeps the test body from running, so no filter is judged
            // against a half-filled database.
            ASSERT_FALSE(r->int_Error) << r->int_ErrorDesc;
        }
    }

    struct Filters {
        std::string TipoDoc, OrderID, wText, wStatus, wDateFrom, wDateTo, wDueDateFrom, wDueDateTo, wValorFrom,
            wValorTo, wCustomerCountry;
        // Starts as a Variant holding an empty text, not as an Empty one; the tax number test
        // below puts Null and Empty here itself.
        Variant wCustomerFiscalIDLike{std::string()};
    };
    // Takes a copy, so the caller's Filters stay as set whatever the call does with its arguments.
    // The first eleven are passed by position and are all std::string, so two swapped by mistake
    // would not show as a type error.
    std::shared_ptr<cInvoices> query(Filters f) {
        return docs.Orders_Get(server(), login, password, db(), f.TipoDoc, f.OrderID, f.wText, f.wStatus, f.wDateFrom,
                               f.wDateTo, f.wDueDateFrom, f.wDueDateTo, f.wValorFrom, f.wValorTo, f.wCustomerCountry,
                               f.wCustomerFiscalIDLike);
    }

    struct Case {
        const char* argument;
        Selects selects;
        std::int32_t errorCode;
        std::function<void(Filters&, const std::string&)> put;
    };
};

} // namespace

TEST_F(OrdersGetInputs, EachFilterTakesAHostileTextAsAValue) {
    // With both orders listed when no filter is set, an empty answer to a hostile text shows that
    // the filter excluded them.
    const std::int32_t all = query({})->Count();
    ASSERT_EQ(all, 2);
    const std::vector<Case> cases{
        // The kind is not used by the order query.
        {"TipoDoc", Selects::Any, 0, [](Filters& f, const std::string& v) { f.TipoDoc = v; }},
        {"OrderID", Selects::Nothing, 0, [](Filters& f, const std::string& v) { f.OrderID = v; }},
        {"wText", Selects::Nothing, 0, [](Filters& f, const std::string& v) { f.wText = v; }},
        {"wStatus", Selects::Any, 0, [](Filters& f, const std::string& v) { f.wStatus = v; }},
        {"wDateFrom", Selects::Any, 0, [](Filters& f, const std::string& v) { f.wDateFrom = v; }},
        {"wDateTo", Selects::Any, 0, [](Filters& f, const std::string& v) { f.wDateTo = v; }},
        {"wDueDateFrom", Selects::Any, 0, [](Filters& f, const std::string& v) { f.wDueDateFrom = v; }},
        {"wDueDateTo", Selects::Any, 0, [](Filters& f, const std::string& v) { f.wDueDateTo = v; }},
        {"wValorFrom", Selects::Nothing, 13, [](Filters& f, const std::string& v) { f.wValorFrom = v; }},
        {"wValorTo", Selects::Nothing, 13, [](Filters& f, const std::string& v) { f.wValorTo = v; }},
        {"wCustomerCountry", Selects::Nothing, 0, [](Filters& f, const std::string& v) { f.wCustomerCountry = v; }},
        {"wCustomerFiscalIDLike", Selects::Nothing, 0,
         [](Filters& f, const std::string& v) { f.wCustomerFiscalIDLike = Variant(v); }},
    };
    for (const Case& c : cases) {
        for (const Hostile& h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.argument) + " <- " + h.name);
            Filters f;
            c.put(f, h.text);
            const auto before = tables(conn);
            auto list = query(f);
            ASSERT_TRUE(list);
            bool refused = false;
            // For example, the amount filters expect 13: a list without an error element fails, as
            // does one whose last element carries another code.
            judgeList(*list, c.selects, all, c.errorCode, refused);
            expectUnchanged(conn, before);
        }
    }
}

// Null, Empty and the empty text each leave the filter off and list both orders. The full number
// 500000000 and the pattern 5% select both as well, while the integer 5 gives an empty list and no
// error.
TEST_F(OrdersGetInputs, TheTaxNumberPatternMayBeNullEmptyOrNotAText) {
    struct VariantCase {
        const char* name;
        Variant value;
        std::int32_t count; // orders listed, or -1 for a refusal
    };
    const std::vector<VariantCase> cases{
        {"Null", Variant(Null), 2},
        {"Empty", Variant(), 2},
        {"empty text", Variant(std::string()), 2},
        {"the client's number", Variant(std::string("500000000")), 2},
        {"a pattern", Variant(std::string("5%")), 2},
        {"a number", Variant(std::int32_t{5}), 0},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        Filters f;
        // Assigned as a Variant, without passing through a text, since the kind of value is what
        // tells Null, Empty and the integer apart.
        f.wCustomerFiscalIDLike = c.value;
        const auto before = tables(conn);
        auto list = query(f);
        ASSERT_TRUE(list);
        if (c.count < 0) {
            ASSERT_GE(list->Count(), 1);
            EXPECT_TRUE(list->Item(list->Count())->int_Error);
        } else {
            // An error element counts as an entry, so a refusal fails a case that expects 0. The
            // assertion also stops the test before Item(1) is read from a shorter list.
            ASSERT_EQ(list->Count(), c.count);
            if (c.count > 0) {
                EXPECT_FALSE(list->Item(1)->int_Error) << list->Item(1)->int_ErrorDesc;
            }
        }
        expectUnchanged(conn, before);
    }
}
