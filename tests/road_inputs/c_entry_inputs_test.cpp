// The document methods through the C entry point (wcorvelin_call): a request
// text that is not valid JSON (bytes that are not UTF-8 inside a string
// included) is refused as a whole before any call; hostile texts inside a
// valid request reach the methods as values and come back exactly.
#include <gtest/gtest.h>

#include <memory>

#include "docs/docs_fixture.hpp"
#include "platform/automation/json.hpp"
#include "road_inputs/hostile.hpp"
#include "wcorvelin/wcorvelin.h"

using namespace wcv;
using namespace wcv::road_inputs;
using json::Json;

namespace {

// Requests are built here as raw text rather than through the JSON library, so bytes the library
// would not write still reach wcorvelin_call. The rows seeded in SetUp give a draft a client, an
// item and a postal code to name, which leaves the text under test as the reason for a refusal.
class CEntryInputs : public docs::fixture::DocsDb {
protected:
    void SetUp() override {
        DocsDb::SetUp();
        client("C1", "Cliente Um");
        exec("Insert Into Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, "
             "UnidadeVenda, IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Peso, Situacao, Referencia, Utilizador, DataSys) "
             "Values ('P1', 'Artigo um', '', '', '1', '1', '1', 'UN', '01', 0, 10, 0, '1', '0', 'WS', '2024-01-01')");
        // A draft call adds a postal code it does not know, even when the draft is refused.
        // Without this row such an addition would make the unchanged-tables checks fail.
        exec("Insert Into TabPostal (Codigo, Descricao, Utilizador, DataSys, Rua, Distrito) "
             "Values ('1000-001', 'Lisboa', 'WS', '2024-01-01', '', '')");
    }

    // Reaches the fixture's connection from a test whose own local named `conn` hides it.
    db::Connection& conn_() { return conn; }

    // The answer to a request text, as JSON (it must be JSON).
    static Json callText(const std::string& request) {
        // The answer's text belongs to the caller and goes back through wcorvelin_free on every
        // path, the early return included. The checks are EXPECT and not ASSERT because a gtest
        // ASSERT cannot be used in a function that returns a value.
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(request.c_str()), &wcorvelin_free);
        EXPECT_TRUE(out);
        if (!out) return {};
        // With exceptions turned off, unreadable text gives a discarded value, which the next
        // check reports along with the text itself.
        Json answer = Json::parse(out.get(), nullptr, false);
        EXPECT_FALSE(answer.is_discarded()) << out.get();
        return answer;
    }

    // A draft request whose observations and line note are the JSON text
    // `quoted` (a JSON string with its quotes, written as it stands).
    std::string draftRequest(const std::string& quoted) const {
        // The text must end with the args array, because the last two characters, `]}`, are cut
        // off below to let the invoice in as one more argument and are then written again after
        // it.
        const std::string head = Json({{"call", "Docs.Doc_Create_Update"},
                                       {"args", Json::array({server(), login, password, db(), "", "Invoice"})}})
                                     .dump();
        // `quoted` is pasted in twice without escaping or checking, so the caller must supply the
        // surrounding quotes.
        const std::string invoice = "{\"Client\":{\"Code\":\"C1\",\"ClientName\":\"x\"},\"Observations\":" + quoted +
                                    ",\"Items\":[{\"Id\":\"P1\",\"Quantity\":1,\"Line_Note\":" + quoted +
                                    ",\"Tax\":{\"Id\":\"01\"}}]}";
        // The invoice goes in as the last argument.
        return head.substr(0, head.size() - 2) + "," + invoice + "]}";
    }
};

} // namespace

TEST_F(CEntryInputs, AnInvalidRequestIsRefusedBeforeAnyCall) {
    struct Case {
        const char* name;
        std::string quoted; // the JSON string as written in the request
    };
    const std::vector<Case> cases{
        {"lone continuation byte", "\"a\x80" "b\""},
        {"overlong slash", "\"\xC0\xAF\""},
        {"overlong quote", "\"\xE0\x80\xA7\""},
        {"truncated sequence", "\"\xE2\x82\""},
        {"encoded surrogate", "\"\xED\xA0\x80\""},
        {"escaped lone surrogate", "\"\\ud800\""},
        {"escaped NUL", "\"a\\u0000b\""},
        {"raw control character", "\"a\x01" "b\""},
        {"unterminated string", "\"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = tables(conn);
        const Json answer = callText(draftRequest(c.quoted));
        // A refused request answers with an `error` member and no method result. The assertion
        // stops the test before the lookups below, which need that member to exist.
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_NE(answer["error"]["number"], 0);
        EXPECT_FALSE(answer["error"]["description"].get<std::string>().empty());
        expectUnchanged(conn, before);
    }
    // The comparisons above show that nothing changed; this shows that no draft line exists at
    // all.
    EXPECT_EQ(count("Select Count(*) From MovProduto"), 0);
}

TEST_F(CEntryInputs, HostileTextsInsideAValidRequestComeBackExactly) {
    for (const Hostile& h : hostileTexts()) {
        // Texts that are not UTF-8 cannot be written in JSON at all.
        if (!xml::acceptsText(h.text) && h.text.find_first_of("\x01\x1F\x7F") == std::string::npos) continue;
        SCOPED_TRACE(h.name);
        const Json answer = callText(draftRequest(Json(h.text).dump()));
        ASSERT_TRUE(answer.contains("result")) << answer.dump().substr(0, 300);
        const Json& r = answer["result"];
        // The request itself is valid here, so the refusal comes inside `result`, in the method's
        // own error members, and not as the `error` of a malformed request.
        if (!heldByDatabase(h.text)) { // refused where it enters
            EXPECT_EQ(r["int_Error"], true);
            EXPECT_EQ(r["int_ErrorCode"], frame::kEntryTextRefusedCode) << r["int_ErrorDesc"];
            continue;
        }
        ASSERT_EQ(r["int_Error"], false) << r["int_ErrorDesc"];
        // InvoiceID was sent empty; the id given to the new draft comes back under `byRef` and
        // must match the one in the result.
        const std::string id = answer["byRef"]["InvoiceID"].get<std::string>();
        EXPECT_EQ(r["Id"], id);
        // The line note has a column of its own and must match byte for byte, while the
        // observations sit in the additional-data text and are compared in the form xmlKept gives.
        EXPECT_EQ(text("Select ObsLinha From MovProduto Where DocID = ?", {id}), h.text);
        EXPECT_EQ(r["Items"][0]["Line_Note"], h.text);
        EXPECT_EQ(Docs::InfoAdd_Parse(text("Select WebSVar From MovProduto Where DocID = ?", {id})).Obs,
                  xmlKept(h.text));

        // Read back through the entry point as well.
        Json get = {{"call", "Docs.Docs_Get"},
                    {"args", Json::array({server(), login, password, db(), "Invoice", id, "", "", "", "", "", "", "",
                                          "", false, "", false, "", ""})}};
        // Drafts from earlier passes of the loop stay in the database, so the id filter is what
        // makes one result the right count.
        const Json list = callText(get.dump());
        ASSERT_TRUE(list["result"].is_array()) << list.dump().substr(0, 300);
        ASSERT_EQ(list["result"].size(), 1u);
        EXPECT_EQ(list["result"][0]["Observations"], xmlKept(h.text));
        EXPECT_EQ(list["result"][0]["Items"][0]["Line_Note"], h.text);
    }
}

// Either answer is accepted, an `error` or a `result`, because some values may be converted and
// then fail inside the method. What each case must hold to is that no table changes.
TEST_F(CEntryInputs, ValuesOfTheWrongKindAreRefusedOrConverted) {
    struct Case {
        const char* name;
        std::string call;
        // The arguments after the four connection texts, as JSON text.
        std::string args;
    };
    const std::string getArgs = R"("Invoice", "", "", "", "", "", "", "", "", "", %s, "", false, "", "")";
    auto get = [&](const std::string& flag) {
        std::string a = getArgs;
        // The flag goes in as JSON text: get("2") sends a number, while "talvez" has to bring its
        // own quotes to arrive as a string.
        a.replace(a.find("%s"), 2, flag);
        return a;
    };
    // Arguments are kept as text so that literals such as 1e300 or 12345678901234567890, which is
    // beyond a signed 64-bit integer, reach the parser exactly as written.
    const std::vector<Case> cases{
        {"amount as a word", "Docs.Doc_Pay", R"("Invoice", "x", "abc", "NU", "")"},
        {"amount past the currency range", "Docs.Doc_Pay", R"("Invoice", "x", 1e300, "NU", "")"},
        {"amount text past the range", "Docs.Doc_Pay", R"("Invoice", "x", "99999999999999999999", "NU", "")"},
        {"amount with too many decimals", "Docs.Doc_Pay", R"("Invoice", "x", 0.000001, "NU", "")"},
        {"amount as an array", "Docs.Doc_Pay", R"("Invoice", "x", [1], "NU", "")"},
        {"amount as an object", "Docs.Doc_Pay", R"("Invoice", "x", {"v": 1}, "NU", "")"},
        {"text as a number", "Docs.Doc_Pay", R"("Invoice", 12345678901234567890, 1, "NU", "")"},
        {"text as an object", "Docs.Doc_Pay", R"("Invoice", {"a": "b"}, 1, "NU", "")"},
        {"text as null", "Docs.Doc_Pay", R"("Invoice", null, 1, null, null)"},
        {"flag as a word", "Docs.Docs_Get", get(R"("talvez")")},
        {"flag as a number", "Docs.Docs_Get", get("2")},
        {"flag as an array", "Docs.Docs_Get", get("[true]")},
        {"invoice as a text", "Docs.Doc_Create_Update", R"("", "Invoice", "invoice")"},
        {"invoice as an array", "Docs.Doc_Create_Update", R"("", "Invoice", [])"},
        {"invoice with an unknown member", "Docs.Doc_Create_Update", R"("", "Invoice", {"Nope": 1})"},
        {"lines as an object", "Docs.Doc_Create_Update", R"("", "Invoice", {"Items": {"a": 1}})"},
        {"a line as null", "Docs.Doc_Create_Update", R"("", "Invoice", {"Items": [null]})"},
        {"pattern as an array", "Docs.Orders_Get", R"("", "", "", "", "", "", "", "", "", "", "", [1, 2])"},
        {"pattern as an object", "Docs.Orders_Get", R"("", "", "", "", "", "", "", "", "", "", "", {"a": 1})"},
        {"too many arguments", "Docs.Order_ChangeState", R"("1", "deleted", "extra")"},
    };
    // The closing bracket of this array is dropped when the request is built, so each case's
    // arguments continue the same list after the four connection texts.
    const std::string conn = Json::array({server(), login, password, db()}).dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string request =
            "{\"call\":\"" + c.call + "\",\"args\":" + conn.substr(0, conn.size() - 1) + "," + c.args + "]}";
        const auto before = tables(conn_());
        const Json answer = callText(request);
        // Also stops on the null value callText returns when the entry point gives no answer.
        ASSERT_TRUE(answer.is_object());
        if (answer.contains("error")) {
            EXPECT_NE(answer["error"]["number"], 0);
            EXPECT_FALSE(answer["error"]["description"].get<std::string>().empty());
        } else {
            ASSERT_TRUE(answer.contains("result")) << answer.dump();
        }
        expectUnchanged(conn_(), before);
    }
}
