// The client reads: one client by code and by name, and the filtered list.
#include <gtest/gtest.h>

#include "clients/clientes_internal.hpp"
#include "clients_fixture.hpp"

using namespace wcv;
using namespace wcv::clients::fixture;
namespace c = wcv::clients;

namespace {

// Checks what the client reads return and what they leave blank, when they refuse, and how the
// list narrows, orders and reports errors. Single reads answer one client object that carries its
// own error state, whereas the list answers a vector in which a failure is one element with the
// error set. Both kinds take a fromDocument flag that lifts the permission check. The helpers
// supply the connection arguments, and codes() reduces a list to its client codes for comparison.
class ClientReads : public ClientsDb {
protected:
    std::shared_ptr<cClient> byId(const std::string& code, bool fromDocument = false) {
        return api.getClientByID(server(), login, password, db(), code, fromDocument);
    }
    std::shared_ptr<cClient> byName(const std::string& name, bool fromDocument = false) {
        return api.getClientByName(server(), login, password, db(), name, fromDocument);
    }
    // The defaults mean "no filter". The order of the members matters, because the case table
    // further down fills them by position.
    struct Filters {
        bool fromDocument = false;
        std::string grupo, familia, subFamilia;
        bool soActivos = false;
        std::string nameLike, country, fiscalIdLike;
    };
    // Takes the caller's own object, so that a test can see whether the call altered the filter
    // texts it was handed.
    std::vector<std::shared_ptr<cClient>> list(Filters& f) {
        return api.Clients_ListAll(server(), login, password, db(), f.fromDocument, f.grupo, f.familia,
                                   f.subFamilia, f.soActivos, f.nameLike, f.country, f.fiscalIdLike);
    }
    // Works on a copy of the filters. An error element fails the test here with its code and text,
    // rather than turning up as an odd client code in the comparison.
    std::vector<std::string> codes(Filters f) {
        std::vector<std::string> out;
        for (const auto& e : list(f)) {
            EXPECT_FALSE(e->int_Error) << e->int_ErrorCode << " " << e->int_ErrorDesc;
            out.push_back(e->Code);
        }
        return out;
    }
};

} // namespace

TEST_F(ClientReads, ByCodeAndByNameFillTheirOwnMembers) {
    addClient("C1", "Ana Lda");
    exec("Update Clientes Set Login='ana', Observa='Notas', Fax='253111111', Site='ana.pt' Where Codigo='C1'");

    auto a = byId("C1");
    expectOk(*a);
    EXPECT_EQ(a->Code, "C1");
    EXPECT_EQ(a->ClientName, "Ana Lda");
    EXPECT_EQ(a->pref_Name, "Ana Lda");
    EXPECT_EQ(a->Address, "Rua A");
    EXPECT_EQ(a->City, "Braga");
    EXPECT_EQ(a->Postal_Code, "4700-001");
    EXPECT_EQ(a->Country, "PT");
    EXPECT_EQ(a->Language, "PT"); // the country again
    EXPECT_EQ(a->FiscalID, "500000000");
    EXPECT_EQ(a->Email, "a@b.pt");
    EXPECT_EQ(a->pref_Email, "a@b.pt");
    EXPECT_EQ(a->Phone, "253000000");
    EXPECT_EQ(a->pref_Phone, "253000000");
    EXPECT_EQ(a->Fax, "253111111");
    EXPECT_EQ(a->WebSite, "ana.pt");
    EXPECT_EQ(a->Observations, "Notas");
    EXPECT_EQ(a->Login, "ana");
    EXPECT_EQ(a->SendOptions, "");
    // The row does have group "1", but a read by code does not fill the classification members;
    // the list does.
    EXPECT_EQ(a->Grupo, "");
    EXPECT_EQ(a->SubFamiliaDesc, "");

    auto n = byName("Ana Lda");
    expectOk(*n);
    EXPECT_EQ(n->Code, "C1");
    EXPECT_EQ(n->Country, "PT");
    EXPECT_EQ(n->Language, "");
    EXPECT_EQ(n->Login, ""); // not read by name
}

TEST_F(ClientReads, UnknownClientsPermissionAndSetUpFailures) {
    addClient("C1", "Ana");
    expectError(*byId("NOPE"), c::kNotFoundCode, c::kNotFoundText);
    expectError(*byName("Ninguém"), c::kNotFoundCode, c::kNotFoundText);

    exec("Update CorvelinWebS Set ConsultaCli=0");
    expectError(*byId("C1"), c::kNoPermissionCode, c::kNoReadPermissionText);
    expectError(*byName("Ana"), c::kNoPermissionCode, c::kNoReadPermissionText);
    // The permission is still off here: true as the last argument is what lets these two reads
    // pass.
    expectOk(*byId("C1", true)); // a document's client is always read
    expectOk(*byName("Ana", true));

    // fromDocument lifts only the permission check, so a database that cannot be opened still
    // answers -100.
    auto missing = api.getClientByID(server(), login, password, "NOSUCHDB", "C1", true);
    EXPECT_TRUE(missing->int_Error);
    EXPECT_EQ(missing->int_ErrorCode, -100);
}

TEST_F(ClientReads, AnApostropheIsSearchedAsGiven) {
    addClient("C1", "O'Neill & Filhos");
    // This name has an acute accent where C1 has an apostrophe. It must stay out of the results,
    // which shows that the two signs are not folded into one.
    addClient("C2", "O´Neill");
    auto a = byName("O'Neill & Filhos");
    expectOk(*a);
    EXPECT_EQ(a->Code, "C1");

    Filters f;
    f.nameLike = "O'Neill%";
    EXPECT_EQ(codes(f), std::vector<std::string>{"C1"});
    EXPECT_EQ(f.nameLike, "O'Neill%"); // the caller's variable is not changed
    // The quotes are matched as plain characters. Were the text read as SQL, the Or would hold for
    // each row and the list would not be empty.
    f.nameLike = "x' Or '1'='1";
    EXPECT_TRUE(list(f).empty());
}

TEST_F(ClientReads, ListFiltersOrderAndClassification) {
    // Group "2" gets its row so that C3 can be listed under it. E5 is later put in group "9",
    // which gets none, and that keeps it out of even the unfiltered list.
    exec("Insert Into TabGrupoCli (Codigo, Descricao) Values ('2', 'Exportação')");
    addClient("B2", "Beta");
    addClient("A1", "Alfa");
    addClient("C3", "Gama Espanha");
    exec("Update Clientes Set Pais='ES', Grupo='2', Contribuinte='ESB123' Where Codigo='C3'");
    addClient("D4", "Delta inactivo");
    exec("Update Clientes Set Situacao='2' Where Codigo='D4'");
    addClient("E5", "Épsilon sem grupo");
    exec("Update Clientes Set Grupo='9' Where Codigo='E5'");

    Filters all;
    // The clients were added as B2, A1, C3, so this also proves the order by code. MODELO is the
    // template client of the demo company and comes after the letters A to D.
    EXPECT_EQ(codes(all), (std::vector<std::string>{"A1", "B2", "C3", "D4", "MODELO"}));
    auto first = list(all).front();
    EXPECT_EQ(first->Language, "PT");
    EXPECT_EQ(first->Grupo, "1");
    EXPECT_EQ(first->GrupoDesc, "Clientes nacionais");
    EXPECT_EQ(first->FamiliaDesc, "Retalho");
    EXPECT_EQ(first->SubFamiliaDesc, "Geral");

    // The filter values stand in the order of the members of Filters. "%a" keeps Alfa, Beta and
    // Gama Espanha but drops "Delta inactivo", which ends in "o". A group of one space is not
    // trimmed to "no filter": it is compared as given and matches nobody.
    struct Case { const char* what; Filters f; std::vector<std::string> expected; };
    Case cases[] = {
        {"group", {false, "2", "", "", false, "", "", ""}, {"C3"}},
        {"family", {false, "", "1", "", false, "", "", ""}, {"A1", "B2", "C3", "D4", "MODELO"}},
        {"active only", {false, "", "", "", true, "", "", ""}, {"A1", "B2", "C3", "MODELO"}},
        {"name like", {false, "", "", "", false, "%a", "", ""}, {"A1", "B2", "C3"}},
        {"country", {false, "", "", "", false, "", "ES", ""}, {"C3"}},
        {"fiscal id like", {false, "", "", "", false, "", "", "ESB%"}, {"C3"}},
        {"blank group is a filter", {false, " ", "", "", false, "", "", ""}, {}},
        {"no match", {false, "", "", "", false, "Zzz%", "", ""}, {}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(codes(k.f), k.expected);
    }
    // A client outside every list is still read by its code.
    expectOk(*byId("E5"));
}

TEST_F(ClientReads, AnEmptyListHasNoElementAndAFailedOneCarriesTheError) {
    Filters none;
    none.nameLike = "Ninguém%";
    EXPECT_TRUE(list(none).empty());

    exec("Update CorvelinWebS Set ConsultaCli=0");
    Filters f;
    auto refused = list(f);
    // Callers must look at the first element's error state: a refused list is one element long,
    // not empty. The assertion stops the test before the index below could run past the end.
    ASSERT_EQ(refused.size(), 1u);
    expectError(*refused[0], c::kNoPermissionCode, c::kNoReadPermissionText);
    // The same filters now pass although the permission is still off.
    f.fromDocument = true;
    EXPECT_EQ(list(f).size(), 1u); // the template client

    Filters g;
    auto failed = api.Clients_ListAll(server(), login, password, "NOSUCHDB", true, g.grupo, g.familia, g.subFamilia,
                                      false, g.nameLike, g.country, g.fiscalIdLike);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->int_ErrorCode, -100);
}

TEST_F(ClientReads, AListIsNotLimitedTo32768Clients) {
    // One transaction holds the whole bulk insert.
    conn.beginTrans();
    // The recursive query counts from 1 to 32800, just past what a signed 16-bit counter can hold.
    // Codes are padded to ten digits, so 2 becomes "0000000002" and text order equals number
    // order.
    exec("With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 32800) "
         "Insert Into Clientes (Codigo, Descricao, Pais, Grupo, Familia, SubFamilia, Situacao, Login, Morada, Local, "
         "CodPost, Contribuinte, Email, Telefone, Fax, Site, Observa) "
         "Select Printf('%010d', i), 'Cliente', 'PT', '1', '1', '1', '1', '', '', '', '', '', '', '', '', '', '' From n");
    conn.commitTrans();
    Filters f;
    auto all = list(f);
    // 32800 inserted clients plus the template. Digits sort before letters, so MODELO has to be
    // last, which also shows that the end of the list was not cut off.
    ASSERT_EQ(all.size(), 32801u);
    EXPECT_FALSE(all.back()->int_Error);
    EXPECT_EQ(all.back()->Code, "MODELO");
}

TEST_F(ClientReads, NullColumnsReadAsEmptyTexts) {
    // The template client of the demo company has no e-mail, phone or login.
    addClient("C1", "Ana");
    exec("Update Clientes Set Login=Null, Fax=Null, Observa=Null Where Codigo='C1'");
    auto a = byId("C1");
    expectOk(*a);
    EXPECT_EQ(a->Login, "");
    EXPECT_EQ(a->Fax, "");
    Filters f;
    // codes() also checks that no element carries an error, so the Null columns do not break the
    // list either.
    EXPECT_EQ(codes(f), (std::vector<std::string>{"C1", "MODELO"}));
}
