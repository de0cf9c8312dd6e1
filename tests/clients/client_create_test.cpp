// Client creation: the copy of the template client, the next code drawn under
// the lock, the country, tax-number and login checks, the postal code and the
// activity log.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "clients/clientes_internal.hpp"
#include "clients_fixture.hpp"

using namespace wcv;
using namespace wcv::clients::fixture;
namespace c = wcv::clients;

namespace {

// Each test starts from a complete, valid client in arg and alters just what it is about. Code and
// Login are left unset, so by default a code is drawn and no login can clash. The template that
// creation copies is the MODELO row, which tests change through SQL before calling create().
class ClientCreate : public ClientsDb {
protected:
    std::shared_ptr<cClient> arg;
    void SetUp() override {
        ClientsDb::SetUp();
        arg = std::make_shared<cClient>();
        arg->ClientName = "Novo Cliente";
        arg->Country = "PT";
        arg->FiscalID = "123456789";
        arg->Address = "Rua Nova 1";
        arg->City = "Porto";
        arg->Postal_Code = "4000-100";
        arg->Email = "novo@exemplo.pt";
        arg->Phone = "220000000";
        arg->Fax = "220000001";
        arg->WebSite = "novo.pt";
        arg->Observations = "Criado por teste";
    }
    // Passes the same arg each time, so whatever a call writes back into it, such as a trimmed
    // country, is still there for the next call in the test.
    std::shared_ptr<cClient> create() { return api.Clients_Create(server(), login, password, db(), arg); }
    std::int64_t clients() { return count("Select Count(*) From Clientes"); }
};

} // namespace

TEST_F(ClientCreate, CopiesTheTemplateAndLaysTheSuppliedValuesOverIt) {
    // Vendedor, PagaComo, DescontoPP and Telemovel must reach the new client. Template,
    // TemplateDescricao, DataNascimento, Diversos and Password are given values so that the checks
    // below can show they are cleared, not copied.
    exec("Update Clientes Set Vendedor='7', PagaComo='3', DescontoPP=2.5, Telemovel='911111111', Template=1, "
         "TemplateDescricao='Modelo', DataNascimento='1990-01-01', Diversos=1, Password='x' Where Codigo='MODELO'");
    auto r = create();
    expectOk(*r);
    EXPECT_EQ(r->Code, "0000000001"); // no numeric code yet
    EXPECT_EQ(r->ClientName, "Novo Cliente");
    EXPECT_EQ(r->Country, "PT");
    EXPECT_EQ(r->Language, "PT");
    EXPECT_EQ(r->Grupo, ""); // read back as by code

    db::Recordset row = conn.openRecordset("Select * From Clientes Where Codigo='0000000001'");
    ASSERT_FALSE(row.eof());
    // Read from the table because the answer does not show everything: Grupo is 1 in the row but
    // empty in r.
    struct { const char* column; const char* value; } expected[] = {
        {"Descricao", "Novo Cliente"}, {"Morada", "Rua Nova 1"}, {"Local", "Porto"}, {"CodPost", "4000-100"},
        {"Pais", "PT"}, {"Contribuinte", "123456789"}, {"Email", "novo@exemplo.pt"}, {"Telefone", "220000000"},
        {"Fax", "220000001"}, {"Site", "novo.pt"}, {"Observa", "Criado por teste"}, {"Vendedor", "7"},
        {"PagaComo", "3"}, {"Telemovel", "911111111"}, {"Grupo", "1"}, {"Situacao", "1"}, {"Utilizador", "WS"},
        {"TemplateDescricao", ""}, {"DataNascimento", ""}, {"Login", ""}, {"Password", ""},
    };
    for (const auto& e : expected) EXPECT_EQ(row.value(e.column).toString(), e.value) << e.column;
    EXPECT_EQ(row.value("Template").toInt32(), 0);
    EXPECT_EQ(row.value("Diversos").toInt32(), 0);
    EXPECT_DOUBLE_EQ(row.value("DescontoPP").toDouble(), 2.5);
    EXPECT_FALSE(row.value("DataSys").isNull());

    // The supplied postal code is registered with the city as its description, and exactly once.
    EXPECT_EQ(count("Select Count(*) From TabPostal Where Codigo='4000-100' And Descricao='Porto'"), 1);
    EXPECT_EQ(count("Select Count(*) From LogGeral Where Modulo='TB' And Accao='N' And Terceiro='0000000001' "
                    "And Observa='Novo Cliente' And Descricao='RoduvEdiV' And Utilizador='WS'"),
              1);
}

// The highest code is found by number, not as text, where 99 would sort after 123: 123 + 1 gives
// 124, padded with zeros to ten digits. Codes with letters do not take part; 1E5 read as a number
// would have made the next code 100001.
TEST_F(ClientCreate, TheNextCodeFollowsTheHighestNumericCode) {
    addClient("123", "Cento e vinte e três");
    addClient("99", "Noventa e nove");
    addClient("ABC", "Letras");
    addClient("1E5", "Não é um código numérico");
    auto r = create();
    expectOk(*r);
    EXPECT_EQ(r->Code, "0000000124");
    EXPECT_EQ(arg->Code, ""); // the caller's code is not changed
    // As arg->Code stayed empty, the second call draws a code again, one above the client just
    // made.
    EXPECT_EQ(create()->Code, "0000000125");
}

TEST_F(ClientCreate, ASuppliedCodeIsUsedAsGivenAndMustBeFreeAndFit) {
    // The leading space must survive: a supplied code is neither trimmed nor padded.
    arg->Code = " 7";
    auto r = create();
    expectOk(*r);
    EXPECT_EQ(r->Code, " 7");

    // Counted after the first creation, so the three refusals below must leave the number of
    // clients as it is.
    const auto before = clients();
    arg->Login = "";
    expectError(*create(), c::kRefusedCode, c::kCodeTakenText); // " 7" again
    arg->Code = "MODELO";
    expectError(*create(), c::kRefusedCode, c::kCodeTakenText);
    // Eleven characters, one more than the ten of a drawn code.
    arg->Code = "12345678901";
    expectError(*create(), c::kRefusedCode, c::kCodeTooLongText);
    EXPECT_EQ(clients(), before);
}

TEST_F(ClientCreate, NoFreeCodeIsRefusedRatherThanCut) {
    // The next number, 10000000000, has eleven digits. Cutting it to ten would give 1000000000, a
    // code that does not follow the highest one, so creation is refused.
    addClient("9999999999", "Último");
    const auto before = clients();
    expectError(*create(), c::kRefusedCode, c::kNoFreeCodeText);
    EXPECT_EQ(clients(), before);
}

TEST_F(ClientCreate, CountryAndTaxNumberAreTrimmedInTheCallersObject) {
    // Blanks alone count as no country once trimmed, so the template's country is taken and also
    // written back into arg.
    arg->Country = "   ";
    arg->FiscalID = "  123  ";
    exec("Update Clientes Set Pais='ES' Where Codigo='MODELO'");
    auto r = create();
    expectOk(*r);
    EXPECT_EQ(arg->Country, "ES"); // the template's, not looked up
    EXPECT_EQ(arg->FiscalID, "123");
    EXPECT_EQ(r->Country, "ES");
    EXPECT_EQ(r->FiscalID, "123");

    arg->Country = " XX ";
    const auto before = clients();
    expectError(*create(), c::kCountryNotFoundCode, c::kCountryNotFoundText);
    // The trimmed value is written back even when the country is then refused.
    EXPECT_EQ(arg->Country, "XX");
    EXPECT_EQ(clients(), before);
}

TEST_F(ClientCreate, RefusalsComeInTheirOrderAndWriteNothing) {
    const auto before = clients();
    const auto postal = count("Select Count(*) From TabPostal");

    // Two faults at once, an unknown country and no template setting, show which is reported
    // first. Correcting the country then brings out the second.
    exec("Update CorvelinWebS Set ClienteTemplate=''");
    arg->Country = "XX";
    expectError(*create(), c::kCountryNotFoundCode, c::kCountryNotFoundText); // country first
    arg->Country = "PT";
    expectError(*create(), c::kRefusedCode, c::kNoTemplateSettingText);

    exec("Update CorvelinWebS Set ClienteTemplate='MODELO', ValidaCliContrib=1");
    arg->FiscalID = "";
    expectError(*create(), c::kRefusedCode, c::kFiscalIdRequiredText);
    // Switched off again because FiscalID stays empty for the rest of the test and would otherwise
    // be refused before the checks that follow.
    exec("Update CorvelinWebS Set ValidaCliContrib=0");

    addClient("L1", "Com login");
    exec("Update Clientes Set Login='portal' Where Codigo='L1'");
    arg->Login = "portal";
    expectError(*create(), c::kRefusedCode, c::kLoginTakenText);
    // The one extra client is L1, added by the test itself.
    EXPECT_EQ(clients(), before + 1);
    EXPECT_EQ(count("Select Count(*) From TabPostal"), postal);

    // With the login cleared, the missing template is the only reason left to refuse.
    arg->Login = "";
    exec("Update CorvelinWebS Set ClienteTemplate='NINGUEM'");
    expectError(*create(), c::kTemplateNotFoundCode, c::kTemplateNotFoundText);
    EXPECT_EQ(clients(), before + 1);
    EXPECT_EQ(count("Select Count(*) From LogGeral Where Accao='N'"), 0);
}

TEST_F(ClientCreate, ClientsIdentifiedByTaxNumberAreAnsweredNotCreated) {
    exec("Update CorvelinWebS Set ValidaCliContrib=1");
    addClient("E1", "Existente");
    exec("Update Clientes Set Contribuinte='123456789', Login='x' Where Codigo='E1'");
    arg->Login = "x"; // not tested: nothing is written
    const auto before = clients();
    auto r = create();
    expectOk(*r);
    EXPECT_EQ(r->Code, "E1");
    EXPECT_EQ(r->ClientName, "Existente");
    EXPECT_EQ(clients(), before);
    // Answering an existing client leaves no log entry of any kind, not merely none for a
    // creation.
    EXPECT_EQ(count("Select Count(*) From LogGeral"), 0);

    // Another country with the same number is another client.
    arg->Country = "ES";
    // This call does create a client, so the login x, held by E1, would now be refused as taken.
    arg->Login = "";
    auto other = create();
    expectOk(*other);
    EXPECT_NE(other->Code, "E1");
}

TEST_F(ClientCreate, EmptyValuesKeepTheTemplatesWhereTheRuleSaysSo) {
    arg->ClientName = "";
    arg->Postal_Code = "";
    arg->FiscalID = "";
    arg->Email = "";
    exec("Update Clientes Set CodPost='1000-001', Email='modelo@x.pt' Where Codigo='MODELO'");
    const auto postal = count("Select Count(*) From TabPostal");
    auto r = create();
    expectOk(*r);
    EXPECT_EQ(r->ClientName, "Cliente modelo");
    EXPECT_EQ(r->Postal_Code, "1000-001");
    EXPECT_EQ(r->FiscalID, "999999990");
    EXPECT_EQ(r->Email, "");
    // No empty postal code is registered.
    EXPECT_EQ(count("Select Count(*) From TabPostal"), postal);
    // The log records the name as supplied, here empty, and not the template's name that the
    // client ends up with.
    EXPECT_EQ(count("Select Count(*) From LogGeral Where Accao='N' And IfNull(Observa, '')=''"), 1);
}

// The failure comes back in the result's error fields; no exception leaves the call.
TEST_F(ClientCreate, AMissingClientObjectIsAnError) {
    std::shared_ptr<cClient> none;
    auto r = api.Clients_Create(server(), login, password, db(), none);
    EXPECT_TRUE(r->int_Error);
    EXPECT_EQ(r->int_ErrorCode, 91);
}

TEST_F(ClientCreate, SimultaneousCreationsNeverShareACode) {
    addClient("123", "Cento e vinte e três");
    constexpr int kThreads = 4, kEach = 5;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the outer vector never moves and each thread appends only
    // to its own list, without a lock.
    std::vector<std::vector<std::shared_ptr<cClient>>> made(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            Clientes own;
            for (int k = 0; k < kEach; ++k) {
                auto a = std::make_shared<cClient>();
                a->ClientName = "Cliente " + std::to_string(i) + "." + std::to_string(k);
                a->Country = "PT";
                // The threads share the same five postal codes, 4000-100 to 4000-104, so
                // registering a postal code is also put under contention.
                a->Postal_Code = "4000-" + std::to_string(100 + k);
                a->City = "Porto";
                made[i].push_back(own.Clients_Create(server(), login, password, db(), a));
            }
        });
    }
    // The lists may be read only once all threads have ended.
    for (auto& th : threads) th.join();
    std::set<std::string> codes;
    for (const auto& list : made)
        for (const auto& r : list) {
            expectOk(*r);
            codes.insert(r->Code);
        }
    // The set drops duplicates, so 20 entries mean 20 different codes. With the first at 124 and
    // the last at 143 there are no gaps either; zero padding makes the set's text order the
    // numeric order.
    EXPECT_EQ(codes.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*codes.begin(), "0000000124");
    EXPECT_EQ(*codes.rbegin(), "0000000143");
    EXPECT_EQ(count("Select Count(*) From LogGeral Where Accao='N'"), kThreads * kEach);
}
