// The company database of the tests (support/company_db.hpp) under a
// Portuguese account, with a private settings file holding a generated
// signing key and the general cipher key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/regional.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "support/company_db.hpp"
#include "util/scoped_settings.hpp"

namespace wcv::testing {

class FiscalDb : public wcv::testing::CompanyDbOn<wcv::test::RegionalTest> {
protected:
    void SetUp() override {
        CompanyDbOn::SetUp(); // under a Portuguese account
        settings_ = std::make_unique<test::ScopedSettings>(testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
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
        settings_.reset();
        CompanyDbOn::TearDown();
    }

    // A movement type: module, ControloHash, class; other flags 0.
    void tipoMov(const std::string& codigo, const std::string& modulo, int controloHash, const std::string& classe,
                 int recibo = 0) {
        exec("Insert Into TabTipoMov (Codigo, Modulo, ControloHash, CopiaDocumentoOriginal, "
             "CopiaDocumentoOriginal_Manual, TipoMovClassifica, Recibo, RecClassificaAnt2018, GuiaTransp, IvaCaixa) "
             "Values (?, ?, ?, 0, 0, ?, ?, '', 0, 0)",
             {codigo, modulo, controloHash, classe, recibo});
    }

private:
    std::unique_ptr<test::ScopedSettings> settings_;
};

} // namespace wcv::testing
