// The money rules on the company database that the service creates: every
// setting they read must be there, or a rule quietly falls back to its
// neutral value (whole units, no discount, no refusal).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frame/call_state.hpp"
#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "pricing/client_kinds.hpp"
#include "pricing/conversion.hpp"
#include "pricing/financial_discount.hpp"
#include "pricing/partner_rounding.hpp"
#include "support/company_template.hpp"

using wcv::Currency;
using namespace wcv::pricing;

namespace {

Currency C(const char* text) { return *Currency::parse(text); }

class MoneySchema : public ::testing::Test {
protected:
    std::filesystem::path folder;
    wcv::db::Connection conn;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wcvmoneyXXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
        wcv::testing::makeCompanyDatabase(folder.string(), "Empresa", true);
        conn.open("sqlite:" + folder.string(), "", "", "Empresa");
        wcv::frame::callState().clearSettings();
        wcv::frame::callState().gCasaDec = 2;
        wcv::frame::callState().gCasaDecPreco = 2;
        wcv::frame::callState().gUtilizador = "WS";
    }
    void TearDown() override {
        if (conn.isOpen()) conn.close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        wcv::frame::callState().clearSettings();
    }
    void exec(const std::string& sql) { conn.execute(sql); }
};

// Each kind of amount reads its own pair of the client's and the supplier's
// row: a pair of (1 decimal, up) on every kind rounds 12.341 to 12.4, where a
// setting that cannot be read would cut it to 12.
TEST_F(MoneySchema, EveryPartnerRoundingPairIsStored) {
    for (const char* tabela : {"Clientes", "Fornece"}) {
        exec(std::string("Insert Into ") + tabela + " (Codigo) Values ('P1')");
        for (int tipo = 1; tipo <= 10; ++tipo)
            exec(std::string("Update ") + tabela + " Set " + decimalsColumn(tipo) + " = 1, " + modeColumn(tipo) +
                 " = 3 Where Codigo = 'P1'");
    }
    for (const char* cliFor : {"C", "F"}) {
        for (int tipo = 1; tipo <= 10; ++tipo) {
            SCOPED_TRACE(std::string(cliFor) + " kind " + std::to_string(tipo));
            EXPECT_EQ(ArredondaTerceiro(conn, cliFor, "P1", C("12.341"), tipo, -1), C("12.4"));
        }
    }
}

TEST_F(MoneySchema, NetPriceInherentTaxAndConversionReadTheirSettings) {
    exec("Insert Into TabIva (Codigo, Taxa, Incluido, TaxaInerente) Values ('NI', 23, 1, 10)");
    EXPECT_EQ(RetiraIvaPreco(conn, "NI", C("12.30"), "MODELO", 2), C("10"));

    exec("Insert Into Clientes (Codigo, deciva, arreiva) Values ('C1', 2, 1)");
    exec("Insert Into Fornece (Codigo, deciva, arreiva) Values ('F1', 1, 3)");
    EXPECT_EQ(CalculaTaxaInerente(conn, "NI", C("12.34"), "C", "C1"), C("1.23"));
    EXPECT_EQ(CalculaTaxaInerente(conn, "NI", C("12.34"), "F", "F1"), C("1.3"));

    // Formula B read from the company's row.
    auto& cs = wcv::frame::callState();
    cs.gCambioDef = "PTE";
    cs.gCambioEuro = "EUR";
    exec("Update Cambios Set Valor = 200.482 Where Codigo = 'EUR'");
    exec("Update ParamGeral Set FormulaCalcCambioB = 1");
    std::string moeda = "EUR";
    EXPECT_EQ(ConverteCambio(conn, C("1"), moeda, "-"), C("200.482"));
}

TEST_F(MoneySchema, DiscountsAndClientKindsReadTheirSettings) {
    exec("Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('FT', 'D+', 'NA', 0)");
    exec("Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('VFA', 'NA', 'C+', 0)");
    exec("Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('VD', 'S+', 'S+', 0)");
    exec("Insert Into Clientes (Codigo, DescontoPP, DescontoFinanceiroPERC, decdescgeral, arredescgeral, TipoCli)"
         " Values ('C1', 2.5, 2, 2, 1, 'X')");
    exec("Insert Into Fornece (Codigo, DescontoPP, TipoFor) Values ('F1', 3, 'D')");
    EXPECT_EQ(ObtemDescontoPP(conn, "C", "C1", C("100"), "FT"), C("2.5"));
    EXPECT_EQ(ObtemDescontoPP(conn, "F", "F1", C("100"), "VFA"), C("3"));

    // Both financial-discount tables exist and are empty: the flat percentage.
    Currency perc, valor;
    CalculaDescontoFinanceiro(conn, "C1", "FT", "00000001", "2024", perc, valor, C("1234.56"));
    EXPECT_EQ(perc, C("2"));
    EXPECT_EQ(valor, C("24.69"));

    std::string msg;
    EXPECT_FALSE(ValidaTipoEntidadeDocumento(conn, "C", "C1", "VD", msg));
    EXPECT_EQ(msg, "Não pode utilizar um cliente que apenas pode movimentar documentos a crédito para um tipo de "
                   "movimento a pronto!");
    EXPECT_FALSE(ValidaTipoEntidadeDocumento(conn, "F", "F1", "VFA", msg));
    EXPECT_EQ(msg, "Não pode utilizar um fornecedor a pronto para um tipo de movimento a crédito!");
}

} // namespace
