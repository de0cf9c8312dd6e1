// The item class through the calls by name that hosts make: the published
// member order, wcv::json::call, the C entry point and `wcorvelin call`.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "items_fixture.hpp"
#include "platform/automation/json.hpp"
#include "wcorvelin/wcorvelin.h"
#include "support/bounded_command.hpp"

using namespace wcv;
using json::Json;

namespace {

// Calls the item class by name with JSON, as a host would, and checks the answers as JSON. The
// fixture's callC puts the connection strings before a method's own arguments, sends the request
// through the C entry point and parses the reply. The other tests look at the registered method
// table and run the command line program as a separate process on the same database.
class ItemsByName : public items::fixture::ItemsDb {
protected:
    Json args(std::initializer_list<Json> own = {}) {
        Json a = Json::array({server(), login, password, db()});
        for (const auto& o : own) a.push_back(o);
        return a;
    }
    Json callC(const std::string& target, std::initializer_list<Json> own = {}) {
        Json req = {{"call", target}, {"args", args(own)}};
        // The answer belongs to the library's allocator, so the pointer carries wcorvelin_free;
        // parsing takes place before it is released.
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(req.dump().c_str()), &wcorvelin_free);
        EXPECT_TRUE(out);
        return Json::parse(out.get());
    }
};

} // namespace

TEST(ItemsPublished, MethodsInThePublishedOrder) {
    const ClassInfo* ci = ClassRegistry::instance().find("Produtos");
    ASSERT_NE(ci, nullptr);
    const char* order[] = {"Items_getItemByName", "Items_Create",          "Items_getItemByID",
                           "Items_Update",        "Items_Delete",          "Items_ListAll",
                           "Items_UpdatePic",     "Items_GetPic",          "Items_GetEquivalentItemsBase",
                           "Items_GetReferences", "Items_ListAllCustomer"};
    // Stops the test on a different size, as the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(ci->methods.size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(ci->methods[i].name, order[i]);
    // Position 10 is Items_ListAllCustomer: four connection strings, nine filters shared with
    // Items_ListAll, then customer, invoiced only, code and promotion only make 17.
    EXPECT_EQ(ci->methods[10].params.size(), 17u);
    EXPECT_TRUE(static_cast<bool>(ci->create));
}

TEST_F(ItemsByName, CreatesReadsListsAndDeletesThroughTheCEntryPoint) {
    Json item = {{"ProductName", "Pelo nome"}, {"ProductDescription", "Notas"}, {"UnitPrice", 4.5},
                 {"Tax", {{"Id", "01"}}}};
    // Gives the template item empty texts before an item is created.
    exec("Update Produtos Set DescricaoNorvik='', Observa='' Where Codigo='MODELO'");
    Json made = callC("WCorvelinService.Produtos.Items_Create", {item});
    ASSERT_FALSE(made.contains("error")) << made.dump();
    EXPECT_EQ(made["result"]["int_Error"], false) << made.dump();
    const std::string code = made["result"]["Id"];
    // The first code is 1 padded with zeros to 15 digits, even though the template row is already
    // in the table.
    EXPECT_EQ(code, "000000000000001");

    Json read = callC("WCorvelinService.Produtos.Items_getItemByID", {code, false});
    EXPECT_EQ(read["result"]["ProductName"], "Pelo nome");
    // Compares the written text, so 4.50 or a quoted "4.5" would fail.
    EXPECT_EQ(json::dump(read["result"]["UnitPrice"]), "4.5");
    EXPECT_EQ(read["result"]["Tax"]["Id"], "01");

    // Only the description filter is in use: "nome" is found inside "Pelo nome", and -1 leaves the
    // reference unfiltered.
    Json list = callC("WCorvelinService.Produtos.Items_ListAll", {"", "", "", false, false, false, false, "nome", -1});
    ASSERT_FALSE(list.contains("error")) << list.dump();
    ASSERT_TRUE(list["result"].is_array()) << list.dump();
    EXPECT_EQ(list["result"].size(), 1u) << list.dump();

    Json refs = callC("WCorvelinService.Produtos.Items_GetReferences", {code});
    EXPECT_EQ(refs["result"]["int_ErrorCode"], 422);

    // Delete answers with a plain string, not an object: "ok", or the error code and its message
    // run together, as the second call shows.
    Json gone = callC("WCorvelinService.Produtos.Items_Delete", {code});
    EXPECT_EQ(gone["result"], "ok");
    EXPECT_EQ(callC("WCorvelinService.Produtos.Items_Delete", {code})["result"], "401Produto não encontrado!");
}

TEST_F(ItemsByName, TheCommandLineCallsTheClass) {
    addItem("CLI1", "Pela linha de comandos");
    // Server and database go in as options, so the JSON array holds only the method's own
    // arguments. Joining stderr to stdout lets a failed run show its message in the assertion.
    const std::string cmd = wcv::testing::bounded(WCORVELIN_CLI_PATH) + " call --server '" + server() + "' --database " + db() +
                            " Produtos.Items_getItemByID '[\"CLI1\", false]' 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // The pipe is read to its end first, so the child cannot block on a full pipe while pclose
    // waits for it. Zero means a normal exit with status 0.
    EXPECT_EQ(::pclose(pipe), 0) << out;
    EXPECT_NE(out.find("\"Pela linha de comandos\""), std::string::npos) << out;
}
