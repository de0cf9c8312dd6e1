// Client update: the unchanged marker, the rules for country, tax number and
// login, the postal code and the activity log.
#include <gtest/gtest.h>

#include "clients/clientes_internal.hpp"
#include "clients_fixture.hpp"

using namespace wcv;
using namespace wcv::clients::fixture;
namespace c = wcv::clients;

namespace {

// Checks how Clients_Update decides, member by member, whether to write, keep or clear a column,
// and which rules stop the whole update. The prepared argument has the unchanged marker in ten
// members, so a test alters only the member it is about. Client C1 starts with a known user and
// date stamp: a successful update replaces them, and a refused one must leave them. The argument
// object is reused between calls, so values set earlier in a test stay in force.
class ClientUpdate : public ClientsDb {
protected:
    const std::string X = std::string(100, 'X');
    std::shared_ptr<cClient> arg;
    void SetUp() override {
        ClientsDb::SetUp();
        addClient("C1", "Ana");
        // Stamps that an update would not write itself, so that their survival proves nothing was
        // written.
        exec("Update Clientes Set Utilizador='ZZ', DataSys='2020-01-01' Where Codigo='C1'");
        arg = std::make_shared<cClient>();
        arg->Code = "C1";
        // ClientName and Login are left out because the marker does not apply to them: a blank
        // name keeps the old one, and the login has rules of its own.
        for (std::string* m : {&arg->Email, &arg->Address, &arg->City, &arg->Postal_Code, &arg->FiscalID,
                               &arg->WebSite, &arg->Phone, &arg->Fax, &arg->Observations, &arg->Country})
            *m = X;
    }
    std::shared_ptr<cClient> update() { return api.Clients_Update(server(), login, password, db(), arg); }
    std::string column(const std::string& name) { return text("Select " + name + " From Clientes Where Codigo='C1'"); }
};

} // namespace

TEST_F(ClientUpdate, TheMarkerLeavesEveryColumnAsItWas) {
    ASSERT_EQ(c::unchangedMarker(), X);
    // Counted beforehand, because the demo company may already have postal codes.
    const auto postal = count("Select Count(*) From TabPostal");
    auto r = update();
    expectOk(*r);
    EXPECT_EQ(r->Code, "C1");
    EXPECT_EQ(r->ClientName, "Ana");
    EXPECT_EQ(r->Email, "a@b.pt");
    EXPECT_EQ(r->Address, "Rua A");
    EXPECT_EQ(r->Postal_Code, "4700-001");
    EXPECT_EQ(r->Country, "PT");
    EXPECT_EQ(r->FiscalID, "500000000");
    EXPECT_EQ(r->Phone, "253000000");
    // Even with each marked column kept, the update still counts as one: user and date are stamped
    // and the log gets a row.
    EXPECT_EQ(column("Utilizador"), "WS");
    EXPECT_NE(column("DataSys").substr(0, 10), "2020-01-01");
    // The marker names no postal code.
    EXPECT_EQ(count("Select Count(*) From TabPostal"), postal);
    EXPECT_EQ(count("Select Count(*) From LogGeral Where Modulo='TB' And Accao='A' And Terceiro='C1' "
                    "And IfNull(Observa, '')='' And Descricao='RoduvEdiV'"),
              1);

    // One character less is a value like any other.
    arg->Email = std::string(99, 'X');
    arg->ClientName = X;
    auto n = update();
    expectOk(*n);
    EXPECT_EQ(n->Email, std::string(99, 'X'));
    EXPECT_EQ(n->ClientName, X); // the name has no marker
}

TEST_F(ClientUpdate, SuppliedValuesReplaceOrClearTheirColumns) {
    *arg = cClient();
    // The new object's texts are empty rather than marked, so members not set below clear their
    // columns; Email shows this at the end.
    arg->Code = "C1";
    arg->ClientName = "  ";     // blank: unchanged
    arg->Postal_Code = "4700-999";
    arg->City = "Braga Norte";
    arg->Country = "ES";
    arg->FiscalID = "ESX1";
    arg->Phone = "";             // empty: cleared
    auto r = update();
    expectOk(*r);
    EXPECT_EQ(r->ClientName, "Ana");
    EXPECT_EQ(r->Postal_Code, "4700-999");
    EXPECT_EQ(r->City, "Braga Norte");
    EXPECT_EQ(r->Country, "ES");
    EXPECT_EQ(r->FiscalID, "ESX1");
    EXPECT_EQ(r->Phone, "");
    EXPECT_EQ(r->Email, "");
    // A postal code the client newly brings is added to the postal table, with the city as its
    // description.
    EXPECT_EQ(count("Select Count(*) From TabPostal Where Codigo='4700-999' And Descricao='Braga Norte'"), 1);
}

TEST_F(ClientUpdate, AClientWithMovementsKeepsItsCountryAndTaxNumber) {
    // One account document is enough to freeze country and tax number.
    exec("Insert Into MovCliente (Codigo, Tipo, Numero, Ano, Data, Afecta, TotalDoc, Estado) "
         "Values ('C1', 'FT', '1', '2024', '2024-01-01', 'D+', 10, 'N')");
    arg->Country = "ES";
    arg->FiscalID = "ESX1";
    arg->City = "Madrid";
    auto r = update();
    expectOk(*r);
    // The frozen values are kept without an error, and the other changes of the same call, such as
    // the city, go through.
    EXPECT_EQ(r->Country, "PT");
    EXPECT_EQ(r->FiscalID, "500000000");
    EXPECT_EQ(r->City, "Madrid");
    arg->Country = "XX"; // still looked up
    expectError(*update(), c::kCountryNotFoundCode, c::kCountryNotFoundText);
    arg->Country = " PT"; // not trimmed
    expectError(*update(), c::kCountryNotFoundCode, c::kCountryNotFoundText);
}

TEST_F(ClientUpdate, TheLoginIsSetOnceAndMustBeFree) {
    addClient("C2", "Beto");
    exec("Update Clientes Set Login='beto' Where Codigo='C2'");
    arg->Login = "beto";
    // A login held by another client refuses the whole update, not just that column.
    expectError(*update(), c::kRefusedCode, c::kLoginTakenText);
    EXPECT_EQ(column("Utilizador"), "ZZ"); // nothing written

    // addClient stores an empty login, so this is the one time it can be set.
    arg->Login = "ana";
    expectOk(*update());
    EXPECT_EQ(column("Login"), "ana");
    arg->Login = "ana"; // its own row does not count ... and it is no longer empty
    expectOk(*update());
    arg->Login = "beto"; // a stored login is neither tested nor replaced
    expectOk(*update());
    EXPECT_EQ(column("Login"), "ana");

    // An empty login can be filled, but a Null one cannot. column() shows both as "", so the check
    // below means that "novo" was not written.
    exec("Update Clientes Set Login=Null Where Codigo='C1'");
    arg->Login = "novo";
    expectOk(*update());
    EXPECT_EQ(column("Login"), ""); // a Null login is left alone
}

TEST_F(ClientUpdate, RefusalsAndPermission) {
    arg->Code = "NOPE";
    expectError(*update(), c::kUpdateNotFoundCode, c::kUpdateNotFoundText);
    arg->Code = "C1";
    exec("Update CorvelinWebS Set ConsultaCli=0");
    expectError(*update(), c::kNoPermissionCode, c::kNoUpdatePermissionText);
    EXPECT_EQ(column("Utilizador"), "ZZ");
    // Neither refusal leaves a trace in the activity log.
    EXPECT_EQ(count("Select Count(*) From LogGeral"), 0);
}
