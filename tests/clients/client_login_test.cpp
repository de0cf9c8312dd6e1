// The portal login of a client: checking a login and password, and changing
// the password, stored through the installation's password cipher.
#include <gtest/gtest.h>

#include "clients/clientes_internal.hpp"
#include "clients_fixture.hpp"
#include "util/ciphers.hpp"

using namespace wcv;
using namespace wcv::clients::fixture;
namespace c = wcv::clients;

namespace {

// Checks the portal login through ValidaPassword, MudaPassword and setPortalPassword, with the
// results compared to the column the database really holds. Set-up gives client C1 the login "ana"
// and the enciphered text of "Segredo1", so a test starts from one known pair. validate goes in by
// login name, while change goes in by client code. Refusals are paired with stored(), since an
// error answer alone would not show that the row was left untouched. Some tests put other settings
// in force for a while, which changes the cipher key or permits a first password.
class ClientLogin : public ClientsDb {
protected:
    void SetUp() override {
        // The base goes first: it opens the database that addClient writes to and puts in force
        // the settings holding the key that cifraTexto needs below.
        ClientsDb::SetUp();
        addClient("C1", "Ana");
        exec("Update Clientes Set Login='ana', Password=? Where Codigo='C1'",
             {Variant(*util::cifraTexto(Variant("Segredo1")))});
    }
    std::shared_ptr<cClient> validate(const std::string& user, const std::string& pass) {
        return api.ValidaPassword(server(), login, password, db(), user, pass);
    }
    std::shared_ptr<cTable> change(const std::string& code, const std::string& oldPass, const std::string& newPass) {
        return api.MudaPassword(server(), login, password, db(), code, oldPass, newPass);
    }
    // The raw column, still enciphered. Null and the empty text both come back as "", because
    // text() maps Null to an empty string.
    std::string stored() { return text("Select Password From Clientes Where Codigo='C1'"); }
};

} // namespace

TEST_F(ClientLogin, AValidLoginAnswersTheClient) {
    auto r = validate("ana", "Segredo1");
    expectOk(*r);
    EXPECT_EQ(r->Code, "C1");
    EXPECT_EQ(r->Login, "ana");
    EXPECT_EQ(r->Language, r->Country);

    // The match is exact: another letter case or one trailing space is refused like a wrong
    // password. An empty login or password is told apart from a wrong one by its own code and
    // text.
    struct { const char* user; const char* pass; std::int32_t code; std::string_view text; } refused[] = {
        {"ana", "segredo1", c::kAccessRefusedCode, c::kBadCredentialsText},
        {"ana", "Segredo1 ", c::kAccessRefusedCode, c::kBadCredentialsText},
        {"beto", "Segredo1", c::kAccessRefusedCode, c::kUnknownLoginText},
        {"", "Segredo1", c::kMissingArgumentCode, c::kLoginRequiredText},
        {"ana", "", c::kMissingArgumentCode, c::kPasswordRequiredText},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(std::string(k.user) + "/" + k.pass);
        expectError(*validate(k.user, k.pass), k.code, k.text);
    }

    // The read permission applies to the login too, so even the right pair is refused once
    // ConsultaCli is 0.
    exec("Update CorvelinWebS Set ConsultaCli=0");
    expectError(*validate("ana", "Segredo1"), c::kNoPermissionCode, c::kNoReadPermissionText);

    // Login and password are empty here as well, yet the answer is -100 and not the missing
    // argument code: the failure to open the database is reported before the arguments are
    // checked.
    auto failed = api.ValidaPassword(server(), login, password, "NOSUCHDB", "", "");
    EXPECT_EQ(failed->int_ErrorCode, -100);
}

TEST_F(ClientLogin, AChangedPasswordOpensTheLoginAndTheOldOneNoLonger) {
    // Thirty characters is the longest password accepted; the next test shows 31 being refused.
    const std::string thirty(30, 'p');
    auto r = change("C1", "Segredo1", thirty);
    expectOk(*r);
    EXPECT_EQ(r->Code, "");
    EXPECT_NE(stored(), thirty); // kept enciphered
    EXPECT_EQ(util::decifraTexto(Variant(stored())), thirty);
    expectOk(*validate("ana", thirty));
    expectError(*validate("ana", "Segredo1"), c::kAccessRefusedCode, c::kBadCredentialsText);

    // Spaces at either end belong to the password and must survive both storing and checking; the
    // trimmed text no longer opens the login. Only a new password made wholly of blanks is
    // refused.
    expectOk(*change("C1", thirty, "  com espaços  "));
    expectOk(*validate("ana", "  com espaços  "));
    expectError(*validate("ana", "com espaços"), c::kAccessRefusedCode, c::kBadCredentialsText);
}

TEST_F(ClientLogin, ChangesThatAreRefusedKeepTheStoredPassword) {
    const std::string before = stored();
    // The rows with a bad new password carry a correct old one, and the others carry a good new
    // one, so a single rule can cause each refusal. An empty client code answers the "login
    // required" text, although this method takes a code.
    struct { const char* code; const char* oldPass; std::string newPass; std::int32_t err; std::string_view text; } cases[] = {
        {"C1", "Segredo1", std::string(31, 'p'), c::kMissingArgumentCode, c::kPasswordTooLongText},
        {"C1", "Segredo1", "   ", c::kMissingArgumentCode, c::kNewPasswordRequiredText},
        {"", "Segredo1", "Nova", c::kMissingArgumentCode, c::kLoginRequiredText},
        {"C1", "segredo1", "Nova", c::kAccessRefusedCode, c::kBadCredentialsText},
        {"C1", "", "Nova", c::kAccessRefusedCode, c::kBadCredentialsText},
        {"NOPE", "Segredo1", "Nova", c::kAccessRefusedCode, c::kUnknownLoginText},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.newPass);
        expectError(*change(k.code, k.oldPass, k.newPass), k.err, k.text);
        // Checked after each row, so a write is pinned to the case that made it.
        EXPECT_EQ(stored(), before);
    }
}

TEST_F(ClientLogin, AClientWithoutAStoredPasswordOpensNothing) {
    // Both forms of "no password" must behave alike. They are spliced into the statement as SQL
    // literals because Null has to arrive as the keyword, not as a text.
    for (const char* value : {"''", "Null"}) {
        exec(std::string("Update Clientes Set Password=") + value + " Where Codigo='C1'");
        // An empty old password must not count as equal to an empty stored one; the fixture's
        // settings have no AllowFirstPassword.
        expectError(*change("C1", "", "Nova"), c::kAccessRefusedCode, c::kBadCredentialsText);
        // A single space is used because an empty password would stop earlier, at the missing
        // argument check, and never reach the comparison.
        expectError(*validate("ana", " "), c::kAccessRefusedCode, c::kBadCredentialsText);
    }
    EXPECT_EQ(stored(), "");
}

TEST_F(ClientLogin, AFirstPasswordIsChosenOnlyWhereTheInstallationAllowsIt) {
    addClient("C2", "Bruno");
    exec("Update Clientes Set Login='bruno', Password=Null Where Codigo='C2'");
    // Allowed: the empty text opens a client that has no password, once.
    test::ScopedSettings allowed("[keys]\nChaveCifraCSSL=Chave-De-Teste;1234567890\n[portal]\nAllowFirstPassword=1\n");
    // C2's Null column plus AllowFirstPassword=1 lets the empty old password through. This call
    // fills the column, which is why the same empty text is refused two lines further on.
    expectOk(*change("C2", "", "Primeira-Ção"));
    expectOk(*validate("bruno", "Primeira-Ção"));
    expectError(*change("C2", "", "Outra"), c::kAccessRefusedCode, c::kBadCredentialsText);
    // A client that has a password is never claimed with the empty text.
    const std::string before = stored();
    expectError(*change("C1", "", "Roubada"), c::kAccessRefusedCode, c::kBadCredentialsText);
    EXPECT_EQ(stored(), before);
}

TEST_F(ClientLogin, APasswordOnlyTheErpCanReadIsRefusedSayingSoUntilTheAdministratorSetsOne) {
    // The desktop ERP's component stores its own form (not this library's).
    exec("Update Clientes Set Password='8FE9CD4B492CFA08' Where Codigo='C1'");
    // The right password gets a code of its own here instead of "bad credentials", so the user
    // learns that retyping it will not help. MudaPassword answers the same, so the client cannot
    // get out of this state alone.
    expectError(*validate("ana", "Segredo1"), c::kErpPasswordCode, c::kErpPasswordText);
    expectError(*change("C1", "Segredo1", "Nova"), c::kErpPasswordCode, c::kErpPasswordText);
    EXPECT_EQ(stored(), "8FE9CD4B492CFA08");

    // setPortalPassword takes no old password. Its answers for the code differ from
    // MudaPassword's: an unknown client is "not found" rather than an access refusal, and an empty
    // code asks for the client code. The limits on the new password are the same.
    struct {
        const char* code;
        std::string newPass;
        std::int32_t err;
        std::string_view text;
    } refused[] = {
        {"NOPE", "Nova", c::kNotFoundCode, c::kNotFoundText},
        {"", "Nova", c::kMissingArgumentCode, c::kClientCodeRequiredText},
        {"C1", "  ", c::kMissingArgumentCode, c::kNewPasswordRequiredText},
        {"C1", std::string(31, 'x'), c::kMissingArgumentCode, c::kPasswordTooLongText},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.code);
        expectError(*c::setPortalPassword(server(), login, password, db(), k.code, k.newPass), k.err, k.text);
    }
    EXPECT_EQ(stored(), "8FE9CD4B492CFA08");
    // Replaces the unreadable value without needing to decipher it, after which the ordinary login
    // works again.
    expectOk(*c::setPortalPassword(server(), login, password, db(), "C1", "Nova senha ç"));
    expectOk(*validate("ana", "Nova senha ç"));
    // The log says the password was set, and never holds it.
    EXPECT_EQ(text("Select Count(*) From LogGeral Where Terceiro='C1' And Accao='A'"), "1");
    // The wildcards find the password anywhere inside the log text, not just where it is the whole
    // text.
    EXPECT_EQ(text("Select Count(*) From LogGeral Where Observa Like '%Nova senha%'"), "0");
}

TEST_F(ClientLogin, ACipherThatFailsRefusesAndKeepsTheStoredPassword) {
    const std::string before = stored();
    {
        // Another key: the stored password cannot be deciphered.
        test::ScopedSettings other("[keys]\nChaveCifraCSSL=Outra-Chave;0987654321\n");
        // An empty old password is tried as well: a stored value that fails to decipher must not
        // be taken for a client without a password.
        expectError(*change("C1", "", "Nova"), c::kAccessRefusedCode, c::kBadCredentialsText);
        expectError(*change("C1", "Segredo1", "Nova"), c::kAccessRefusedCode, c::kBadCredentialsText);
        expectError(*validate("ana", "Segredo1"), c::kAccessRefusedCode, c::kBadCredentialsText);
    }
    {
        // With no key at all the change is refused in the same way, instead of storing the new
        // password in the clear.
        test::ScopedSettings none("[keys]\n");
        expectError(*change("C1", "Segredo1", "Nova"), c::kAccessRefusedCode, c::kBadCredentialsText);
    }
    EXPECT_EQ(stored(), before);
    // Both scopes have ended, so the fixture's key is in force again and the untouched value
    // deciphers as before.
    expectOk(*validate("ana", "Segredo1"));
}
