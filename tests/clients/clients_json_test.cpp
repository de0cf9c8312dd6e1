// The client class through the calls by name that hosts make: the C entry
// point, with the arguments handed back by reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "clients_fixture.hpp"
#include "platform/automation/json.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/wcorvelin.h"

using namespace wcv;
using json::Json;

namespace {

// Drives the client class as a host would, by method name through the C function, with JSON going
// in and out. callC puts the connection arguments ahead of the method's own, sends the request and
// parses the reply. The reply separates the method's answer, under "result", from the arguments
// handed back, under "byRef". The tests check both halves, along with the shape of lists and
// numbers in JSON.
class ClientsByName : public clients::fixture::ClientsDb {
protected:
    Json callC(const std::string& target, std::initializer_list<Json> own = {}) {
        Json a = Json::array({server(), login, password, db()});
        for (const auto& o : own) a.push_back(o);
        Json req = {{"call", target}, {"args", a}};
        // The reply is text allocated by the library and must be released with wcorvelin_free. The
        // smart pointer does so even if parsing throws.
        std::unique_ptr<char, void (*)(char*)> out(wcorvelin_call(req.dump().c_str()), &wcorvelin_free);
        EXPECT_TRUE(out);
        return Json::parse(out.get());
    }
};

} // namespace

TEST_F(ClientsByName, CreatesReadsAndListsThroughTheEntryPoint) {
    // The spaces around country and tax number are there to be trimmed, which is checked on the
    // object handed back.
    Json client = {{"ClientName", "Cliente JSON"}, {"Country", "  PT "}, {"FiscalID", " 999 "}, {"City", "Faro"}};
    Json made = callC("Clientes.Clients_Create", {client});
    ASSERT_FALSE(made.contains("error")) << made.dump();
    // The request has no code, so the library assigns one: ten digits, counting from 1 in this
    // database.
    EXPECT_EQ(made["result"]["Code"], "0000000001");
    EXPECT_EQ(made["result"]["int_Error"], false);
    // The caller's object comes back trimmed.
    EXPECT_EQ(made["byRef"]["Client"]["Country"], "PT");
    EXPECT_EQ(made["byRef"]["Client"]["FiscalID"], "999");

    // The target may also carry the service name in front of the class.
    Json byId = callC("WCorvelinService.Clientes.getClientByID", {"0000000001", false});
    EXPECT_EQ(byId["result"]["ClientName"], "Cliente JSON");
    EXPECT_EQ(byId["result"]["Language"], "PT");

    Json list = callC("Clientes.Clients_ListAll", {false, "", "", "", false, "Cliente J%", "", ""});
    ASSERT_TRUE(list["result"].is_array()) << list.dump();
    ASSERT_EQ(list["result"].size(), 1u);
    EXPECT_EQ(list["result"][0]["Code"], "0000000001");
    // No group was given on creation, so this shows that a new client receives a default
    // classification that lets it appear in lists.
    EXPECT_EQ(list["result"][0]["GrupoDesc"], "Clientes nacionais");
    EXPECT_EQ(list["byRef"]["ClientNameLike"], "Cliente J%");

    Json none = callC("Clientes.Clients_ListAll", {false, "", "", "", false, "Ninguém%", "", ""});
    // No match must be an empty JSON array, not null, so that hosts can loop over it without a
    // special case.
    EXPECT_TRUE(none["result"].is_array());
    EXPECT_TRUE(none["result"].empty());
}

TEST_F(ClientsByName, BalanceStatementAndPortalLogin) {
    addClient("C1", "Ana");
    exec("Insert Into TabTipoMov (Codigo, Descricao) Values ('FT', 'Factura')");
    // A single "D+" document of 12.5 makes the expected balance the same 12.5.
    addDocument("C1", "FT", "1", "2024-03-01", "D+", 12.5);
    exec("Update Clientes Set Login='ana', Password=? Where Codigo='C1'", {Variant(*util::cifraTexto(Variant("pw")))});

    Json saldo = callC("Clientes.getSaldoCliente", {"C1"})["result"];
    // Compared as dumped text to fix the written form of the amount as well as its value.
    EXPECT_EQ(json::dump(saldo["Saldo"]), "12.5");
    // The end date is empty, and the document of March is still listed.
    Json extracto = callC("Clientes.getExtractoCliente", {"C1", "2024-01-01", ""})["result"];
    ASSERT_EQ(extracto["Detalhe"].size(), 1u) << extracto.dump();
    EXPECT_EQ(extracto["Detalhe"][0]["Numero"], "1");

    Json valid = callC("Clientes.ValidaPassword", {"ana", "pw"});
    EXPECT_EQ(valid["result"]["Code"], "C1");
    EXPECT_FALSE(valid["byRef"].contains("ClientPassword")); // by value: nothing handed back
    Json changed = callC("Clientes.MudaPassword", {"C1", "pw", "novo"});
    EXPECT_EQ(changed["result"]["int_Error"], false);
    // The old password is tried once more after the change and is now refused.
    EXPECT_EQ(callC("Clientes.ValidaPassword", {"ana", "pw"})["result"]["int_ErrorCode"], -15);
}
