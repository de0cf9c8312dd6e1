// A fresh demo company database for the tests of the client class, with the
// four connection strings its methods take, the password key of the
// installation, and small builders of clients and account documents.
#pragma once

#include <memory>
#include <string>

#include "support/company_db.hpp"
#include "util/scoped_settings.hpp"
#include "wcorvelin/clients.hpp"

namespace wcv::clients::fixture {

// Gives the client tests a ready company database, the arguments the client methods take and short
// ways to run SQL and add rows. Set-up builds the database first and then puts in force settings
// that hold the cipher key; tear-down undoes this in reverse. A derived fixture that overrides
// SetUp must call this one before it touches the database or the cipher. The free functions below
// check the error members that the results share.
class ClientsDb : public wcv::testing::CompanyDb {
protected:
    const std::string login = "sa";
    const std::string password = "secret";
    // Held by pointer so that the settings start and end at chosen moments of set-up and
    // tear-down, not with the fixture object.
    std::unique_ptr<test::ScopedSettings> settings;
    Clientes api;

    void SetUp() override {
        CompanyDb::SetUp();
        settings = std::make_unique<test::ScopedSettings>("[keys]\nChaveCifraCSSL=Chave-De-Teste;1234567890\n");
    }
    void TearDown() override {
        settings.reset();
        CompanyDb::TearDown();
    }

    std::string db() const { return kDatabase; }
    void exec(const std::string& sql, const db::Params& params = {}) { conn.execute(sql, params); }
    // First column of the first row, as text. No row and a Null both give "", so a test that must
    // tell them apart needs another query.
    std::string text(const std::string& sql, const db::Params& params = {}) {
        db::Recordset rs = conn.openRecordset(sql, params);
        return rs.eof() || rs.field(0).isNull() ? std::string() : rs.field(0).value().toString();
    }

    // A client row of the demo classification (group, family, sub-family "1",
    // situation "1").
    void addClient(const std::string& code, const std::string& name) {
        // Login is stored empty, not Null, which matters to the update rules. Password is not
        // named here, so tests that log in set it themselves.
        exec("Insert Into Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Email, Telefone, "
             "Fax, Site, Observa, Grupo, Familia, SubFamilia, Situacao, Login) "
             "Values (?, ?, 'Rua A', 'Braga', '4700-001', 'PT', '500000000', 'a@b.pt', '253000000', '', '', "
             "'', '1', '1', '1', '1', '')",
             {Variant(code), Variant(name)});
    }

    // One client-account document.
    void addDocument(const std::string& client, const std::string& tipo, const std::string& numero,
                     const std::string& data, const std::string& afecta, double total, const std::string& estado = "N",
                     double open = 0) {
        // The year is cut from the date, which must therefore start with it: "2024-03-01" gives
        // "2024". The document number is built from type and number, so FT and 1 give "FT A/1".
        exec("Insert Into MovCliente (Codigo, Tipo, Numero, Ano, Data, Afecta, TotalDoc, SaldoDoc, Estado, NumDocAT) "
             "Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {Variant(client), Variant(tipo), Variant(numero), Variant(data.substr(0, 4)), Variant(data),
              Variant(afecta), Variant(Currency::fromDouble(total)), Variant(Currency::fromDouble(open)),
              Variant(estado), Variant(tipo + " A/" + numero)});
    }
};

// Success means all three members are clean; a code or text left behind without the flag fails
// too.
inline void expectNoError(bool error, std::int32_t code, const std::string& text) {
    EXPECT_FALSE(error) << code << " " << text;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "");
}
template <class R> void expectOk(const R& r) { expectNoError(r.int_Error, r.int_ErrorCode, r.int_ErrorDesc); }
// A template because results of different classes carry the same three error members.
template <class R> void expectError(const R& r, std::int32_t code, std::string_view text) {
    EXPECT_TRUE(r.int_Error);
    EXPECT_EQ(r.int_ErrorCode, code);
    EXPECT_EQ(r.int_ErrorDesc, text);
}

} // namespace wcv::clients::fixture
