// A small embedded company database holding only the tables and columns that
// the pricing rules read, filled per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::pricing::testing {

inline const char* const kPricingSchema[] = {
    "Create Table ParamGeral (CaiDecIvaGeral Integer, CaiArreIvaGeral Integer, FormulaCalcCambioB Integer,"
    " CliDiversos Text, FornDiversos Text)",
    "Create Table Cambios (codigo Text Collate CI_AS, valor Money)",
    "Create Table TabIva (codigo Text, Incluido Integer, Taxa Money, TaxaInerente Money)",
    "Create Table Produtos (Codigo Text, Medic Text, Medic_RetiraIvaCompras Integer, IvaTaxaCompra Money,"
    " Grupo Text, Familia Text, SubFamilia Text)",
    "Create Table TabTipoMov (Codigo Text, AfectaCli Text, AfectaFor Text, GuiaTransp Integer)",
    "Create Table Clientes (Codigo Text, decvalor Integer, arrevalor Integer, decdesc Integer, arredesc Integer,"
    " deciva Integer, arreiva Integer, decmerlin Integer, arremerlin Integer, decdesclin Integer,"
    " arredesclin Integer, decivalin Integer, arreivalin Integer, decmergeral Integer, arremergeral Integer,"
    " decdescgeral Integer, arredescgeral Integer, decivageral Integer, arreivageral Integer,"
    " dectotalgeral Integer, arretotalgeral Integer, DescontoPP Money, DescontoFinanceiroPERC Money,"
    " Grupo Text, Familia Text, SubFamilia Text, Diversos Integer, TipoCli Text)",
    "Create Table Fornece (Codigo Text, decvalor Integer, arrevalor Integer, deciva Integer, arreiva Integer,"
    " DescontoPP Money, TipoFor Text)",
    "Create Table MovProduto (NumRegisto Integer Primary Key, Tipo Text, Numero Text, Ano Text, CliFor Text,"
    " Terceiro Text, Utilizador Text, SelecFecha Integer, Codigo Text, ValorIliq Money, TotalDesconto Money)",
    "Create Table TabDescontosFinanceiros (NumRegisto Integer Primary Key, Cliente Text, Produto Text,"
    " DescontoFinanceiro Money)",
    "Create Table TabDescontosFinanceirosPatamares (NumRegisto Integer Primary Key, GrupoCli Text, FamiliaCli Text,"
    " SubFamiliaCli Text, GrupoPro Text, FamiliaPro Text, SubFamiliaPro Text, DescontoFinanceiro Money)",
};

class PricingDb : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("wcv-pricing-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        db::sqlite::createEmptyDatabase((folder_ / "empresa.sqlite").string());
        conn.open("sqlite:" + folder_.string(), "", "", "empresa");
        for (const char* sql : kPricingSchema) conn.execute(sql);
        frame::callState() = frame::CallState{};
    }
    void TearDown() override {
        conn.close();
        frame::callState() = frame::CallState{};
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void exec(const std::string& sql) { conn.execute(sql); }
    void exec(const std::vector<std::string>& statements) {
        for (const auto& sql : statements) conn.execute(sql);
    }

    db::Connection conn;

private:
    std::filesystem::path folder_;
};

} // namespace wcv::pricing::testing
