// Test support: a fresh embedded company database with the schema, a private
// settings file holding a generated signing key and the general cipher key,
// and a connection to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/automation/regional_fixture.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "util/scoped_settings.hpp"

namespace wcv::testing {

class FiscalDb : public wcv::test::RegionalTest {
protected:
    void SetUp() override {
        wcv::test::RegionalTest::SetUp(); // a Portuguese account
        char tmpl[] = "/tmp/wcv-fiscal-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        settings_ = std::make_unique<test::ScopedSettings>(testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
        db::createCompanyDatabase(dir_, "Empresa");
        conn.open("sqlite:" + dir_, "", "", "Empresa");
        // Print layouts and receipt lines, with the record columns the ERP
        // gives them, when the schema does not hold them yet.
        exec("Create Table If Not Exists PDocumentos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Codigo "
             "nvarchar(10) COLLATE CI_AS, Descricao nvarchar(100) COLLATE CI_AS, Imagem text COLLATE CI_AS)");
        exec("Create Table If Not Exists PCampos (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodigoDoc nvarchar(10) "
             "COLLATE CI_AS, FieldID nvarchar(50) COLLATE CI_AS, Command text COLLATE CI_AS, FName nvarchar(50) "
             "COLLATE CI_AS, FSize float, X float, Y float, X1 float, Y1 float, X2 float, Y2 float, Comprimento "
             "float, Enabled smallint, Decimais smallint)");
        exec("Create Table If Not Exists LinRec (NumRegsito INTEGER PRIMARY KEY AUTOINCREMENT, TipoRec nvarchar(10) "
             "COLLATE CI_AS, NumRec nvarchar(10) COLLATE CI_AS, AnoRec nvarchar(4) COLLATE CI_AS)");
    }
    void TearDown() override {
        conn.close();
        settings_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        wcv::test::RegionalTest::TearDown();
    }
    void exec(const std::string& sql, const db::Params& p = {}) { conn.execute(sql, p); }

    // A movement type: module, ControloHash, class; other flags 0.
    void tipoMov(const std::string& codigo, const std::string& modulo, int controloHash, const std::string& classe,
                 int recibo = 0) {
        exec("Insert Into TabTipoMov (Codigo, Modulo, ControloHash, CopiaDocumentoOriginal, "
             "CopiaDocumentoOriginal_Manual, TipoMovClassifica, Recibo, RecClassificaAnt2018, GuiaTransp, IvaCaixa) "
             "Values (?, ?, ?, 0, 0, ?, ?, '', 0, 0)",
             {codigo, modulo, controloHash, classe, recibo});
    }

    db::Connection conn;
    // The folder of the database (server "sqlite:" + folder, database "Empresa").
    const std::string& folder() const { return dir_; }

private:
    std::string dir_;
    std::unique_ptr<test::ScopedSettings> settings_;
};

} // namespace wcv::testing
