// Docs through the calls by name that hosts make: the arguments come back
// by reference, refusals in the result's error triple.
#include <gtest/gtest.h>

#include "docs_fixture.hpp"
#include "platform/automation/json.hpp"

using namespace wcv;
using json::Json;

namespace {

// Calls Docs by class and method name with JSON arguments, as a host would, and checks the
// published method list and the shape of the answers. The args helper puts the four connection
// strings before a method's own arguments, so each test lists only the latter, in their published
// order.
class DocsByName : public docs::fixture::DocsDb {
protected:
    Json args(std::initializer_list<Json> own) {
        Json a = Json::array({server(), login, password, db()});
        for (const auto& o : own) a.push_back(o);
        return a;
    }
};

} // namespace

TEST_F(DocsByName, TheTenMethodsArePublishedInOrder) {
    const ClassInfo& ci = Docs::info();
    std::vector<std::string> names;
    for (const auto& m : ci.methods) names.push_back(m.name);
    // The comparison covers order as well as names, so inserting or moving a method fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"Doc_Create_Update", "Docs_Get", "Doc_ChangeState", "Doc_Pay",
                                               "CreatePDF", "OrderCreatePDF", "SendByEmail", "Order_Create_Update",
                                               "Orders_Get", "Order_ChangeState"}));
    // The 19 are the four connection strings and 15 of the method's own, the number passed to
    // Docs_Get in the next test.
    EXPECT_EQ(ci.findMethod("Docs_Get")->params.size(), 19u);
    // Parameters count from 0, so index 4 is the first after the connection strings: the
    // document's identifier.
    EXPECT_TRUE(ci.findMethod("Doc_Create_Update")->params[4].byRef);
}

TEST_F(DocsByName, ARefusedDraftAnswersInItsTripleAndTheQueryListsDocuments) {
    Json invoice = {{"Client", {{"ClientName", "Cliente"}}}, {"Items", Json::array()}};
    Json answer = json::call("Docs", "Doc_Create_Update", args({"", "Nope", invoice}));
    // A refusal is an ordinary result: the top-level error key must be absent, and the code is
    // found inside the result.
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["result"]["int_ErrorCode"], -11);
    EXPECT_EQ(answer["result"]["int_ErrorDesc"], "Tipo de Documento inválido (Nope)!");
    // The argument is returned even on refusal, still empty because no document was made.
    EXPECT_EQ(answer["byRef"]["InvoiceID"], "");

    client("C1", "Cliente Um");
    line({.docId = "11111111-2222-3333-4444-555555555555"});
    Json list = json::call("Docs", "Docs_Get",
                           args({"Invoice", "", "", "", "", "", "", "", "", "", false, "", false, "", ""}));
    ASSERT_TRUE(list["result"].is_array()) << list.dump();
    // Only the line inserted directly is listed, so the refused draft left no document behind.
    ASSERT_EQ(list["result"].size(), 1u);
    EXPECT_EQ(list["result"][0]["Id"], "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(list["result"][0]["Status"], "draft");

    Json pending = json::call("Docs", "Doc_Pay", args({"Invoice", "x", 1, "NU", ""}));
    // Only the error flag is compared; the code and text are left open.
    EXPECT_EQ(pending["result"]["int_Error"], true);
}
