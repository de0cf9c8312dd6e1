// A small embedded company database with only the tables and columns that the
// price, discount and cost rules read, filled per test, under a Portuguese
// account with the short date dd/MM/yyyy.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/call_state.hpp"
#include "platform/automation/regional_fixture.hpp"
#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::pricing::testing {

inline const char* const kPricesSchema[] = {
    "Create Table ParamGeral (NumRegisto Integer Primary Key, FormulaPrecoMedioCusto Text,"
    " TabDescontosMandaDataVazia Text)",
    "Create Table UtilConfGeral (NumRegisto Integer Primary Key, Utilizador Text, Precario Text, PVP Text,"
    " VendDef Text, VendedorUtil Text, Descontos Text, Desconto1 Text, Desconto2 Text, Desconto3 Text,"
    " DescFFpro Text)",
    "Create Table Clientes (NumRegisto Integer Primary Key, Codigo Text, Desconto1 Money, Desconto2 Money,"
    " Desconto3 Money, DescontoTabelado Text, Grupo Text, Familia Text, SubFamilia Text, PrecoStock Integer,"
    " TaxaAgravamento Float, Vendedor Text)",
    "Create Table Fornece (NumRegisto Integer Primary Key, Codigo Text, Desconto1 Money, Desconto2 Money,"
    " Desconto3 Money)",
    "Create Table Produtos (NumRegisto Integer Primary Key, Codigo Text, PrecoVenda1 Money, PrecoVenda2 Money,"
    " PrecoVenda3 Money, PrecoVenda4 Money, PrecoVenda5 Money, PrecoVenda6 Money, PrecoVenda7 Money,"
    " DescontoVenda1 Money, DescontoVenda2 Money, DescontoVenda3 Money, DescontoCompra1 Money,"
    " DescontoCompra2 Money, DescontoCompra3 Money, DescontoTabelado Text, UltPrecoCompra Money,"
    " UltPrecoCusto Money, PrecoMedioCusto Money, PrecoVendaArm Money, PrecoVendaArmPVP Money,"
    " PrecoVendaArmPVPMax Money, VendedorHabitual Text)",
    "Create Table TabDescontos (NumRegisto Integer Primary Key, Cliente Text, Produto Text, Armazem Text,"
    " Tipo Text, DataInicial Text, DataFinal Text, HoraIni Text, HoraFim Text, ControloQuant Money,"
    " PrecoDesc Text, PrecoDigit Money, PrecoPro Text, Desc1Digit Money, Desc2Digit Money, Desc3Digit Money,"
    " DescCli Text, DescPro Text, DescontoValor Integer)",
    "Create Table TabDescontosTabelados (NumRegisto Integer Primary Key, Codigo Text, Desconto1 Money,"
    " Desconto2 Money, Desconto3 Money)",
    "Create Table TabPatamaresDescontos (NumRegisto Integer Primary Key, TipoPatamarCliente Text,"
    " PatamarCliente Text, CodigoDesconto Text, TipoMovimento Text, LimiteMinimoPreco Money,"
    " LimiteMaximoPreco Money, DescontoVenda1 Money, DescontoVenda2 Money, DescontoVenda3 Money)",
    "Create Table MovProdutoAlteraPMC (NumRegisto Integer Primary Key, Produto Text, Data Text, IdentificaMP Text)",
    // Only the movement-line columns that these rules read.
    "Create Table MovProduto (NumRegisto Integer Primary Key, Codigo Text, Data Text, Armazem Text,"
    " AfectaStk Text, Estado Text, Identifica Text, QuantNormal Money, Preco Money, TotalDesconto Money,"
    " ValDespesa Money, CalculoFacturaDesconto Money, UPCompra Money, UPCusto Money, PMCusto Money,"
    " Armazem_UPCompra Money, Armazem_UPCusto Money, Armazem_PMCusto Money)",
};

class PricesDb : public wcv::test::RegionalTest {
protected:
    void SetUp() override {
        wcv::test::RegionalTest::SetUp();
        RegionalSettings& r = regional();
        r.gFormatoData = "dd/MM/yyyy";
        r.gSepData = "/";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("wcv-prices-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        db::sqlite::createEmptyDatabase((folder_ / "empresa.sqlite").string());
        conn.open("sqlite:" + folder_.string(), "", "", "empresa");
        for (const char* sql : kPricesSchema) conn.execute(sql);
        frame::callState() = frame::CallState{};
        frame::callState().gUtilizador = "WS";
        frame::callState().gCasaDecPreco = 2;
    }
    void TearDown() override {
        conn.close();
        frame::callState() = frame::CallState{};
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        wcv::test::RegionalTest::TearDown();
    }
    void exec(const std::string& sql, const db::Params& params = {}) { conn.execute(sql, params); }
    void exec(const std::vector<std::string>& statements) {
        for (const auto& sql : statements) conn.execute(sql);
    }

    db::Connection conn;

private:
    std::filesystem::path folder_;
};

inline Currency C(const char* text) { return *Currency::parse(text); }

} // namespace wcv::pricing::testing
