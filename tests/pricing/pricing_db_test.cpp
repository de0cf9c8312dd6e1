// The pricing rules that read their settings from the company database, each
// with a small fixture of the rows it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/call_memo.hpp"
#include "platform/db/statement_trace.hpp"
#include "pricing/client_kinds.hpp"
#include "pricing/conversion.hpp"
#include "pricing/financial_discount.hpp"
#include "pricing/partner_rounding.hpp"
#include "pricing_db.hpp"

using wcv::Currency;
using namespace wcv::pricing;
using wcv::pricing::testing::PricingDb;

namespace {

Currency C(const char* text) { return *Currency::parse(text); }

// ---------------------------------------------------------------------------
// Rounding by the trading partner
// ---------------------------------------------------------------------------

class ArredondaTerceiroDb : public PricingDb {
protected:
    void SetUp() override {
        PricingDb::SetUp();
        exec(std::vector<std::string>{
            "Insert Into Clientes (Codigo, decmerlin, arremerlin, decvalor, arrevalor, decdescgeral, arredescgeral)"
            " Values ('C1', 2, 3, 2, 1, 1, 2)",
            "Insert Into Clientes (Codigo, decmerlin, arremerlin) Values ('C2', 3, 3)",
            "Insert Into Clientes (Codigo, decmerlin, arremerlin) Values ('C3', 0, 1)",
            "Insert Into Clientes (Codigo, decvalor, arrevalor) Values ('CNEG', -2, 1)",
            "Insert Into Clientes (Codigo, decvalor, arrevalor) Values ('CNULL', Null, Null)",
            "Insert Into Fornece (Codigo, decvalor, arrevalor) Values ('F1', 1, 3)",
        });
        wcv::frame::callState().gCasaDec = 2;
    }
};

TEST_F(ArredondaTerceiroDb, Cases) {
    struct {
        const char* name;
        const char* cliFor;
        const char* codigo;
        const char* valor;
        int tipoValor;
        int casas;
        const char* expected;
    } cases[] = {
        {"client pair of kind 4 (2, up)", "C", "C1", "12.341", 4, -1, "12.35"},
        {"partner decimals above the company's: half away from zero", "C", "C2", "12.3411", 4, -1, "12.34"},
        {"partner pair (0, half away from zero)", "C", "C3", "12.5", 4, -1, "13"},
        {"client without a row is cut to whole units", "C", "NOROW", "12.75", 4, -1, "12"},
        {"client without a row, negative amount", "C", "NOROW", "-12.75", 4, -1, "-12"},
        {"zero amount", "C", "NOROW", "0", 4, -1, "0"},
        {"lower-case c reads the clients", "c", "C1", "12.341", 4, -1, "12.35"},
        {"lower-case f reads the suppliers", "f", "F1", "12.341", 1, -1, "12.4"},
        {"supplier pair", "F", "F1", "-12.341", 1, -1, "-12.4"},
        {"discount-total kind", "C", "C1", "24.6999", 8, -1, "24.6"},
        {"kind outside 1 to 10 counts as (0, 0)", "C", "C1", "12.341", 11, -1, "12"},
        {"unknown partner kind counts as (0, 0)", "X", "C1", "12.341", 4, -1, "12"},
        {"blank settings count as (0, 0)", "C", "CNULL", "12.99", 1, -1, "12"},
        {"negative partner decimals count as 0", "C", "CNEG", "12.75", 1, -1, "13"},
        {"caller's own cap", "C", "C1", "12.345", 1, 1, "12.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArredondaTerceiro(conn, c.cliFor, c.codigo, C(c.valor), c.tipoValor, c.casas), C(c.expected));
    }
}

// Within a document call a partner's pairs are read together in one
// statement; each pair must be the one the statement of that pair alone
// reads (outside a call), for every kind, partner table and partner.
TEST_F(ArredondaTerceiroDb, PairsReadTogetherInACallAreThoseReadOneByOne) {
    exec("Update Clientes Set decvalor = 2, arrevalor = 1, decdesc = 3, arredesc = 2, deciva = 1, arreiva = 3, "
         "decmerlin = 4, arremerlin = 1, decdesclin = 0, arredesclin = 2, decivalin = 2, arreivalin = 3, "
         "decmergeral = 3, arremergeral = 1, decdescgeral = 1, arredescgeral = 2, decivageral = 4, "
         "arreivageral = 3, dectotalgeral = 2, arretotalgeral = 2 Where Codigo = 'C2'");
    struct Partner {
        const char* cliFor;
        const char* codigo;
    } partners[] = {{"C", "C1"}, {"C", "C2"}, {"C", "CNULL"}, {"C", "CNEG"}, {"C", "NOROW"}, {"F", "F1"}};
    int differentPairs = 0;
    for (const Partner& p : partners) {
        std::vector<RoundingPair> alone;
        for (int kind = 1; kind <= 10; ++kind) alone.push_back(parDoTerceiro(conn, p.cliFor, p.codigo, kind));
        wcv::frame::CallMemoScope call;
        wcv::db::StatementTrace trace;
        for (int kind = 10; kind >= 1; --kind) {
            SCOPED_TRACE(std::string(p.cliFor) + " " + p.codigo + " kind " + std::to_string(kind));
            const RoundingPair together = parDoTerceiro(conn, p.cliFor, p.codigo, kind);
            EXPECT_EQ(together, alone[kind - 1]);
            if (!(together == RoundingPair{})) ++differentPairs;
        }
        EXPECT_EQ(trace.statements(), 1u) << p.codigo << ": one statement for the ten pairs";
    }
    EXPECT_GT(differentPairs, 12) << "the table compared too few pairs that are not the default";
}

// A partner table that lacks one of the columns: the pairs are read one by
// one, as before.
TEST_F(ArredondaTerceiroDb, APartnerTableWithoutOneOfThePairsIsReadPairByPair) {
    exec("Alter Table Fornece Rename To FornTodos");
    exec("Create Table Fornece (Codigo nvarchar(10), decvalor int, arrevalor int)");
    exec("Insert Into Fornece (Codigo, decvalor, arrevalor) Values ('F1', 1, 3)");
    wcv::frame::CallMemoScope call;
    EXPECT_EQ(parDoTerceiro(conn, "F", "F1", 1), (RoundingPair{1, 3}));
    EXPECT_EQ(parDoTerceiro(conn, "F", "F1", 3), RoundingPair{});
}

TEST_F(ArredondaTerceiroDb, ReadFailureCutsToWholeUnits) {
    exec("Drop Table Clientes");
    EXPECT_EQ(ArredondaTerceiro(conn, "C", "C1", C("12.99"), 1, -1), C("12"));
}

TEST_F(ArredondaTerceiroDb, CascadeUsesCompanyDecimals) {
    Currency valor = C("100.005");
    EXPECT_EQ(CalculaDescontoCascata(valor, C("10"), C("5"), C("2"), 4), C("16.2116"));
    EXPECT_EQ(valor, C("100.01"));
}

// ---------------------------------------------------------------------------
// Net prices
// ---------------------------------------------------------------------------

class RetiraIvaPrecoDb : public PricingDb {
protected:
    void SetUp() override {
        PricingDb::SetUp();
        exec(std::vector<std::string>{
            "Insert Into Produtos (Codigo, Medic, Medic_RetiraIvaCompras, IvaTaxaCompra) Values ('MED1', '1', 1, 6)",
            "Insert Into Produtos (Codigo, Medic, Medic_RetiraIvaCompras, IvaTaxaCompra) Values ('MED0', '1', 0, 6)",
            "Insert Into Produtos (Codigo, Medic, Medic_RetiraIvaCompras, IvaTaxaCompra) Values ('NOTMED', '0', 1, 6)",
            "Insert Into TabIva (codigo, Incluido, Taxa) Values ('23', 1, 23)",
            "Insert Into TabIva (codigo, Incluido, Taxa) Values ('N', 0, 23)",
            "Insert Into TabIva (codigo, Incluido, Taxa) Values ('B', Null, 23)",
        });
        wcv::frame::callState().gCasaDecPreco = 3;
    }
};

TEST_F(RetiraIvaPrecoDb, Cases) {
    struct {
        const char* name;
        const char* codigoIva;
        const char* valor;
        const char* produto;
        int casas;
        const char* expected;
    } cases[] = {
        {"medicine with its own purchase rate", "N", "10.60", "MED1", 2, "10"},
        {"medicine rule off falls back to the VAT code", "23", "12.30", "MED0", 2, "10"},
        {"item not marked as a medicine", "N", "10.60", "NOTMED", 2, "10.6"},
        {"VAT included at 23", "23", "12.30", "", 2, "10"},
        {"VAT included at 23, odd price", "23", "10", "", 2, "8.13"},
        {"VAT not included: only rounded", "N", "12.345", "", 2, "12.35"},
        {"blank Incluido: only rounded", "B", "12.345", "", 2, "12.35"},
        {"VAT code without a row: unchanged", "NOROW", "12.345", "", 2, "12.345"},
        {"decimals -1 use the company's price decimals", "23", "10", "", -1, "8.13"},
        {"price decimals of the company", "23", "1", "", -1, "0.813"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RetiraIvaPreco(conn, c.codigoIva, C(c.valor), c.produto, c.casas), C(c.expected));
    }
}

TEST_F(RetiraIvaPrecoDb, FailedReadOnlyRounds) {
    exec("Drop Table TabIva");
    EXPECT_EQ(RetiraIvaPreco(conn, "23", C("12.345"), "", 2), C("12.35"));
}

// ---------------------------------------------------------------------------
// Inherent tax
// ---------------------------------------------------------------------------

class CalculaTaxaInerenteDb : public PricingDb {
protected:
    void SetUp() override {
        PricingDb::SetUp();
        exec(std::vector<std::string>{
            "Insert Into TabIva (codigo, Incluido, Taxa, TaxaInerente) Values ('IN10', 0, 23, 10)",
            "Insert Into TabIva (codigo, Incluido, Taxa, TaxaInerente) Values ('23', 1, 23, 0)",
            "Insert Into TabIva (codigo, Incluido, Taxa, TaxaInerente) Values ('NUL', 1, 23, Null)",
            "Insert Into Clientes (Codigo, deciva, arreiva) Values ('C1', 2, 1)",
            "Insert Into Fornece (Codigo, deciva, arreiva) Values ('F1', 2, 3)",
            "Insert Into ParamGeral (CaiDecIvaGeral, CaiArreIvaGeral) Values (1, 2)",
        });
    }
};

TEST_F(CalculaTaxaInerenteDb, Cases) {
    struct {
        const char* name;
        const char* codigoIva;
        const char* valor;
        const char* cliFor;
        const char* terceiro;
        const char* expected;
    } cases[] = {
        {"client pair (2, half away from zero)", "IN10", "12.34", "C", "C1", "1.23"},
        {"client without a row: whole units", "IN10", "12.34", "C", "NOROW", "1"},
        {"supplier pair (2, up)", "IN10", "12.35", "f", "F1", "1.24"},
        {"cash settings (1, cut)", "IN10", "12.34", "cx", "", "1.2"},
        {"unknown partner kind: whole units", "IN10", "12.34", "Z", "C1", "1"},
        {"inherent rate 0", "23", "12.34", "C", "C1", "0"},
        {"inherent rate blank", "NUL", "12.34", "C", "C1", "0"},
        {"VAT code without a row", "NOROW", "12.34", "C", "C1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalculaTaxaInerente(conn, c.codigoIva, C(c.valor), c.cliFor, c.terceiro), C(c.expected));
    }
}

// A header's four VAT codes read in one statement give each code the rate
// its own read gives (a code in another letter case or with trailing blanks,
// a blank rate, a code without a row, an empty code, a code twice), and the
// inherent tax of each is then worked out without reading the rate again.
TEST_F(CalculaTaxaInerenteDb, TheHeadersCodesReadAtOnce) {
    const std::string headers[][4] = {
        {"IN10", "", "", ""}, {"in10 ", "23", "NUL", "NOROW"}, {"IN10", "IN10", "23", ""}, {"", "", "", ""},
        {"23", "nul", "", "IN10"},
    };
    for (const auto& codigos : headers) {
        SCOPED_TRACE(codigos[0] + "|" + codigos[1] + "|" + codigos[2] + "|" + codigos[3]);
        Currency each[4];
        {
            wcv::frame::CallMemoScope memo;
            for (int n = 0; n < 4; ++n) each[n] = CalculaTaxaInerente(conn, codigos[n], C("12.34"), "C", "C1");
        }
        wcv::frame::CallMemoScope memo;
        wcv::db::StatementTrace trace;
        LeTaxasInerentes(conn, codigos);
        std::size_t distintos = 0;
        for (int n = 0; n < 4; ++n)
            distintos += std::find(codigos, codigos + n, codigos[n]) == codigos + n;
        EXPECT_EQ(trace.statements(), distintos >= 2 ? 1u : 0u);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(CalculaTaxaInerente(conn, codigos[n], C("12.34"), "C", "C1"), each[n]) << n;
        // No rate is read again (only the client's rounding pair may be).
        if (distintos >= 2) {
            std::size_t rates = 0;
            for (const auto& e : trace.entries()) rates += e.text.find("From TabIva") != std::string::npos;
            EXPECT_EQ(rates, 1u);
        }
    }
}

TEST_F(CalculaTaxaInerenteDb, FailedPartnerReadCountsAsMissingRow) {
    exec("Drop Table Clientes");
    EXPECT_EQ(CalculaTaxaInerente(conn, "IN10", C("12.34"), "C", "C1"), C("1"));
}

// ---------------------------------------------------------------------------
// Currency conversion
// ---------------------------------------------------------------------------

class ConverteCambioDb : public PricingDb {
protected:
    void setUpCompany(const char* def, const char* euro, const char* euroRate, int formulaB) {
        auto& cs = wcv::frame::callState();
        cs.gCambioDef = def;
        cs.gCambioEuro = euro;
        exec(std::vector<std::string>{
            "Delete From Cambios",
            "Delete From ParamGeral",
            std::string("Insert Into Cambios (codigo, valor) Values ('") + euro + "', " + euroRate + ")",
            "Insert Into Cambios (codigo, valor) Values ('USD', 1.1)",
            "Insert Into Cambios (codigo, valor) Values ('ZERO', 0)",
            "Insert Into Cambios (codigo, valor) Values ('NUL', Null)",
            "Insert Into ParamGeral (FormulaCalcCambioB) Values (" + std::to_string(formulaB) + ")",
        });
    }
};

TEST_F(ConverteCambioDb, Cases) {
    struct {
        const char* name;
        const char* def;
        const char* euro;
        const char* euroRate;
        int formulaB;
        const char* moeda;
        const char* sentido;
        const char* valor;
        const char* expected;
        const char* moedaAfter;
    } cases[] = {
        {"default is the reference, formula A, out", "EUR", "EUR", "1", 0, "USD", "-", "100", "110", "USD"},
        {"default is the reference, formula A, in", "EUR", "EUR", "1", 0, "USD", "+", "110", "100", "USD"},
        {"reference out, formula A", "PTE", "EUR", "200.482", 0, "EUR", "-", "1000", "4.988", "EUR"},
        {"reference in, formula A", "PTE", "EUR", "200.482", 0, "EUR", "+", "4.988", "1000.0042", "EUR"},
        {"reference out, formula B", "PTE", "EUR", "200.482", 5, "EUR", "-", "1", "200.482", "EUR"},
        {"blank currency is the default", "EUR", "EUR", "1", 0, "  ", "-", "12.5", "12.5", "EUR"},
        {"default currency in other letters", "EUR", "EUR", "1", 0, "eur", "-", "12.5", "12.5", "eur"},
        {"currency without a row converts at 1", "EUR", "EUR", "1", 0, "XYZ", "-", "12.5", "12.5", "XYZ"},
        {"other direction gives 0", "EUR", "EUR", "1", 0, "USD", "*", "12.5", "0", "USD"},
        {"other direction in the default currency", "EUR", "EUR", "1", 0, "EUR", "*", "12.5", "12.5", "EUR"},
        {"reference in other letters, out: one step", "PTE", "EUR", "200.482", 0, "eur", "-", "1000", "4.988", "eur"},
        {"reference in other letters, in: one step", "PTE", "EUR", "200.482", 0, "eur", "+", "4.988", "1000.0042",
         "eur"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUpCompany(c.def, c.euro, c.euroRate, c.formulaB);
        std::string moeda = c.moeda;
        EXPECT_EQ(ConverteCambio(conn, C(c.valor), moeda, c.sentido), C(c.expected));
        EXPECT_EQ(moeda, c.moedaAfter);
    }
}

TEST_F(ConverteCambioDb, MissingFormulaMeansFormulaA) {
    setUpCompany("PTE", "EUR", "200.482", 0);
    exec("Delete From ParamGeral");
    std::string moeda = "EUR";
    EXPECT_EQ(ConverteCambio(conn, C("1000"), moeda, "-"), C("4.988"));
}

// A rate of 0 or a blank rate is reported to the caller instead of a 0 amount.
TEST_F(ConverteCambioDb, BadRateIsReported) {
    for (const char* moedaBad : {"ZERO", "NUL"}) {
        for (const char* sentido : {"-", "+"}) {
            SCOPED_TRACE(std::string(moedaBad) + sentido);
            setUpCompany("EUR", "EUR", "1", 0);
            std::string moeda = moedaBad;
            try {
                ConverteCambio(conn, C("100"), moeda, sentido);
                ADD_FAILURE() << "expected a conversion error";
            } catch (const wcv::AutomationError& e) {
                EXPECT_EQ(e.number(), ErroCambio);
                EXPECT_NE(e.description().find(moedaBad), std::string::npos);
            }
        }
    }
    setUpCompany("EUR", "EUR", "1", 0);
    exec("Drop Table Cambios");
    std::string moeda = "USD";
    EXPECT_THROW(ConverteCambio(conn, C("100"), moeda, "-"), wcv::AutomationError);
}

// ---------------------------------------------------------------------------
// Prompt-payment percentage
// ---------------------------------------------------------------------------

class ObtemDescontoPPDb : public PricingDb {
protected:
    void SetUp() override {
        PricingDb::SetUp();
        exec(std::vector<std::string>{
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor) Values ('FT', 'D+', 'NA')",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor) Values ('NC', 'D-', 'NA')",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor) Values ('CR', 'C+', 'NA')",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor) Values ('VD', 'S+', 'NA')",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor) Values ('NA', 'NA', 'NA')",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor) Values ('FC', 'NA', 'C+')",
            "Insert Into Clientes (Codigo, DescontoPP) Values ('C1', 2.5)",
            "Insert Into Clientes (Codigo, DescontoPP) Values ('CNULL', Null)",
            "Insert Into Fornece (Codigo, DescontoPP) Values ('F1', 3)",
        });
    }
};

TEST_F(ObtemDescontoPPDb, Cases) {
    struct {
        const char* name;
        const char* cliFor;
        const char* terceiro;
        const char* valor;
        const char* tipoMov;
        const char* expected;
    } cases[] = {
        {"invoice of a client with 2.5", "C", "C1", "100", "FT", "2.5"},
        {"lower-case c", "c", "C1", "100", "FT", "2.5"},
        {"total 0", "C", "C1", "0", "FT", "0"},
        {"negative total", "C", "C1", "-100", "FT", "0"},
        {"type D-", "C", "C1", "100", "NC", "0"},
        {"type C+", "C", "C1", "100", "CR", "0"},
        {"type S+", "C", "C1", "100", "VD", "0"},
        {"type NA", "C", "C1", "100", "NA", "0"},
        {"type without a row", "C", "C1", "100", "ZZ", "0"},
        {"client without a row", "C", "NOROW", "100", "FT", "0"},
        {"client with a blank percentage", "C", "CNULL", "100", "FT", "0"},
        {"supplier on a C+ type", "F", "F1", "100", "FC", "3"},
        {"supplier on a type that does not credit it", "f", "F1", "100", "FT", "0"},
        {"other partner kind", "X", "C1", "100", "FT", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ObtemDescontoPP(conn, c.cliFor, c.terceiro, C(c.valor), c.tipoMov), C(c.expected));
    }
}

// ---------------------------------------------------------------------------
// Financial discount
// ---------------------------------------------------------------------------

class CalculaDescontoFinanceiroDb : public PricingDb {
protected:
    void SetUp() override {
        PricingDb::SetUp();
        wcv::frame::callState().gUtilizador = "svc";
        wcv::frame::callState().gCasaDec = 2;
        exec(std::vector<std::string>{
            "Insert Into Clientes (Codigo, decdescgeral, arredescgeral, DescontoFinanceiroPERC, Grupo, Familia,"
            " SubFamilia) Values ('C1', 2, 1, 2, 'G1', 'F1', 'S1')",
            "Insert Into Clientes (Codigo, decdescgeral, arredescgeral, DescontoFinanceiroPERC) Values"
            " ('CNEG', 2, 1, -1)",
            "Insert Into Produtos (Codigo, Grupo, Familia, SubFamilia) Values ('P1', 'PG1', 'PF1', 'PS1')",
            "Insert Into Produtos (Codigo, Grupo, Familia, SubFamilia) Values ('P2', 'PG2', 'PF2', 'PS2')",
            // The document's two lines ...
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'C', 'C1', 'svc', 1, 'P1', 100, 10)",
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'C', 'C1', 'svc', 1, 'P2', 50, 0)",
            // ... and lines that are not part of it.
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'C', 'C1', 'svc', 0, 'P1', 1000, 0)",
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'C', 'C1', 'svc', Null, 'P1', 1000, 0)",
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'C', 'C1', 'other', 1, 'P1', 1000, 0)",
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000002', '2026', 'C', 'C1', 'svc', 1, 'P1', 1000, 0)",
            "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
            " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'F', 'C1', 'svc', 1, 'P1', 1000, 0)",
        });
    }
};

TEST_F(CalculaDescontoFinanceiroDb, Cases) {
    struct {
        const char* name;
        std::vector<std::string> rows;
        const char* cliente;
        const char* base;
        const char* percentagem;
        const char* valor;
    } cases[] = {
        {"one classification row for everything, rate 2",
         {"Insert Into TabDescontosFinanceirosPatamares (DescontoFinanceiro) Values (2)"},
         "C1", "0", "0", "2.8"},
        {"classification rows that match nothing: no flat fallback",
         {"Insert Into TabDescontosFinanceirosPatamares (GrupoCli, DescontoFinanceiro) Values ('ZZ', 2)"},
         "C1", "1234.56", "0", "0"},
        {"both tables empty: the client's flat percentage", {}, "C1", "1234.56", "2", "24.69"},
        {"flat percentage below 0", {}, "CNEG", "1234.56", "-1", "0"},
        {"flat percentage of a client without a row", {}, "NOROW", "1234.56", "0", "0"},
        {"client-and-item rates",
         {"Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C1', 'P1', 2)",
          "Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C1', 'P2', 0)",
          "Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C2', 'P2', 50)"},
         "C1", "1234.56", "0", "1.8"},
        {"client-and-item rate Null adds nothing",
         {"Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C1', 'P1', Null)",
          "Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C1', 'P2', 3)"},
         "C1", "0", "0", "1.5"},
        {"a line matching two classification rows adds both rates",
         {"Insert Into TabDescontosFinanceirosPatamares (GrupoPro, DescontoFinanceiro) Values ('PG1', 1)",
          "Insert Into TabDescontosFinanceirosPatamares (DescontoFinanceiro) Values (2)"},
         "C1", "0", "0", "3.7"},
        {"classification by client and item criteria",
         {"Insert Into TabDescontosFinanceirosPatamares (GrupoCli, FamiliaCli, SubFamiliaCli, GrupoPro, FamiliaPro,"
          " SubFamiliaPro, DescontoFinanceiro) Values ('G1', 'F1', 'S1', 'PG2', 'PF2', 'PS2', 5)",
          "Insert Into TabDescontosFinanceirosPatamares (GrupoCli, FamiliaPro, DescontoFinanceiro)"
          " Values ('G1', 'PF1', 1)",
          "Insert Into TabDescontosFinanceirosPatamares (GrupoCli, SubFamiliaCli, DescontoFinanceiro)"
          " Values ('G1', 'S2', 50)"},
         "C1", "0", "0", "3.4"},
        {"classification wins over the client-and-item table",
         {"Insert Into TabDescontosFinanceirosPatamares (DescontoFinanceiro) Values (1)",
          "Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values ('C1', 'P1', 50)"},
         "C1", "0", "0", "1.4"},
        {"sum rounded by the client's discount-total pair",
         {"Insert Into TabDescontosFinanceirosPatamares (DescontoFinanceiro) Values (2.345)"},
         "C1", "0", "0", "3.28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("Delete From TabDescontosFinanceiros");
        exec("Delete From TabDescontosFinanceirosPatamares");
        exec(c.rows);
        Currency percentagem = C("99"), valor = C("99");
        CalculaDescontoFinanceiro(conn, c.cliente, "FT", "00000001", "2026", percentagem, valor, C(c.base));
        EXPECT_EQ(percentagem, C(c.percentagem));
        EXPECT_EQ(valor, C(c.valor));
    }
}

// The two tables' counts read in one statement equal each table's own count,
// for every mix of empty and filled tables (rows of Null rates count too).
TEST_F(CalculaDescontoFinanceiroDb, BothTablesCountedInOneStatement) {
    const char* tiers[] = {"Insert Into TabDescontosFinanceirosPatamares (DescontoFinanceiro) Values (Null)",
                           "Insert Into TabDescontosFinanceirosPatamares (GrupoCli, DescontoFinanceiro) Values "
                           "('G1', 2)"};
    const char* pairs[] = {"Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values "
                           "('C1', 'P1', Null)",
                           "Insert Into TabDescontosFinanceiros (Cliente, Produto, DescontoFinanceiro) Values "
                           "('C2', 'P2', 3)"};
    auto count = [&](const char* sql) { return conn.openRecordset(sql).field(0).value().toDouble(); };
    for (int nTiers = 0; nTiers <= 2; ++nTiers)
        for (int nPairs = 0; nPairs <= 2; ++nPairs) {
            SCOPED_TRACE(std::to_string(nTiers) + " tiers, " + std::to_string(nPairs) + " pairs");
            exec("Delete From TabDescontosFinanceiros");
            exec("Delete From TabDescontosFinanceirosPatamares");
            for (int i = 0; i < nTiers; ++i) exec(tiers[i]);
            for (int i = 0; i < nPairs; ++i) exec(pairs[i]);
            wcv::db::Recordset both = conn.openRecordset(wcv::pricing::kContagemDescontosFinanceiros);
            ASSERT_FALSE(both.eof());
            EXPECT_EQ(both.value("Patamares").toDouble(),
                      count("Select Count(*) From TabDescontosFinanceirosPatamares With (NoLock)"));
            EXPECT_EQ(both.value("Descontos").toDouble(),
                      count("Select Count(*) From TabDescontosFinanceiros With (NoLock)"));
            EXPECT_EQ(both.value(0).toDouble(), nTiers);
            EXPECT_EQ(both.value(1).toDouble(), nPairs);
        }
}

// A line whose amount cannot be read stops the discount: the failure reaches
// the caller and no partial discount is handed back.
TEST_F(CalculaDescontoFinanceiroDb, FailureIsReportedWithoutPartialDiscount) {
    exec(std::vector<std::string>{
        "Insert Into TabDescontosFinanceirosPatamares (DescontoFinanceiro) Values (2)",
        "Insert Into MovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Utilizador, SelecFecha, Codigo,"
        " ValorIliq, TotalDesconto) Values ('FT', '00000001', '2026', 'C', 'C1', 'svc', 1, 'P1', Null, 0)",
    });
    Currency percentagem = C("99"), valor = C("99");
    EXPECT_THROW(CalculaDescontoFinanceiro(conn, "C1", "FT", "00000001", "2026", percentagem, valor, C("0")),
                 wcv::AutomationError);
    EXPECT_EQ(percentagem, C("0"));
    EXPECT_EQ(valor, C("0"));

    exec("Drop Table MovProduto");
    EXPECT_THROW(CalculaDescontoFinanceiro(conn, "C1", "FT", "00000001", "2026", percentagem, valor, C("0")),
                 wcv::AutomationError);
    EXPECT_EQ(valor, C("0"));
}

// ---------------------------------------------------------------------------
// Kinds of client a movement type accepts
// ---------------------------------------------------------------------------

class ValidaTipoEntidadeDb : public PricingDb {
protected:
    void SetUp() override {
        PricingDb::SetUp();
        exec(std::vector<std::string>{
            "Insert Into ParamGeral (CliDiversos, FornDiversos) Values ('999', '888')",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('FT', 'D+', 'NA', 0)",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('VD', 'S+', 'NA', 0)",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('VDN', 'S-', 'NA', 0)",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('GT', 'NA', 'NA', 1)",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('NUL', Null, Null, Null)",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('FC', 'NA', 'C+', 0)",
            "Insert Into TabTipoMov (Codigo, AfectaCli, AfectaFor, GuiaTransp) Values ('CP', 'NA', 'S+', 0)",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('999', 0, 'N')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('DIV', 1, 'N')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('PRONTO', 0, 'D')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('DIVPRONTO', 1, 'D')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('CREDITO', 0, 'X')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('MINUSC', 0, 'd')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('SEMFLAG', Null, 'N')",
            "Insert Into Clientes (Codigo, Diversos, TipoCli) Values ('SEMTIPO', 0, Null)",
            "Insert Into Fornece (Codigo, TipoFor) Values ('888', 'N')",
            "Insert Into Fornece (Codigo, TipoFor) Values ('FPRONTO', 'D')",
            "Insert Into Fornece (Codigo, TipoFor) Values ('FCREDITO', 'X')",
        });
    }
};

TEST_F(ValidaTipoEntidadeDb, Cases) {
    struct {
        const char* name;
        const char* cliFor;
        const char* codigo;
        const char* tipo;
        const char* msg; // "" when allowed
    } cases[] = {
        {"company's miscellaneous client on an invoice", "C", "999", "FT",
         "Não pode utilizar um cliente diversos para um tipo de movimento a crédito!"},
        {"flagged miscellaneous client on a cash sale", "C", "DIV", "VD", ""},
        {"flagged miscellaneous client on a guide type", "C", "DIV", "GT",
         "Não pode utilizar um cliente diversos para um tipo com tratamento de guias!"},
        {"cash client on a guide type", "C", "PRONTO", "GT",
         "Não pode utilizar um cliente a pronto para um tipo com tratamento de guias!"},
        {"miscellaneous cash client on credit: cash message", "C", "DIVPRONTO", "FT",
         "Não pode utilizar um cliente a pronto para um tipo de movimento a crédito!"},
        {"credit-only client on S-", "C", "CREDITO", "VDN",
         "Não pode utilizar um cliente que apenas pode movimentar documentos a crédito para um tipo de movimento a "
         "pronto!"},
        {"credit-only client on D+", "C", "CREDITO", "FT", ""},
        {"type without a row", "C", "PRONTO", "ZZ", ""},
        {"type with Null settings", "C", "PRONTO", "NUL", ""},
        {"client without a row", "C", "NOROW", "FT", ""},
        {"lower-case d is no cash client", "C", "MINUSC", "FT", ""},
        {"Null miscellaneous flag is not set", "C", "SEMFLAG", "FT", ""},
        {"blank code", "C", "  ", "FT", ""},
        {"blank type", "C", "999", " ", ""},
        {"blank partner kind", " ", "999", "FT", ""},
        {"other partner kind", "X", "999", "FT", ""},
        {"company's miscellaneous supplier on a credit type", "F", "888", "FC",
         "Não pode utilizar um fornecedor diversos para um tipo de movimento a crédito!"},
        {"cash supplier on a credit type", "F", "FPRONTO", "FC",
         "Não pode utilizar um fornecedor a pronto para um tipo de movimento a crédito!"},
        {"credit-only supplier on a cash type", "F", "FCREDITO", "CP",
         "Não pode utilizar um fornecedor que apenas pode movimentar documentos a crédito para um tipo de movimento "
         "a pronto!"},
        {"supplier effect is AfectaFor", "F", "FPRONTO", "FT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string msg = "old";
        EXPECT_EQ(ValidaTipoEntidadeDocumento(conn, c.cliFor, c.codigo, c.tipo, msg), std::string(c.msg).empty());
        EXPECT_EQ(msg, c.msg);
    }
}

TEST_F(ValidaTipoEntidadeDb, CompanyWithoutMiscellaneousCode) {
    exec("Update ParamGeral Set CliDiversos = Null");
    std::string msg;
    EXPECT_TRUE(ValidaTipoEntidadeDocumento(conn, "C", "999", "FT", msg));
    EXPECT_EQ(msg, "");
}

TEST_F(ValidaTipoEntidadeDb, FailuresReachTheCaller) {
    std::string msg;
    EXPECT_THROW(ValidaTipoEntidadeDocumento(conn, "C", "SEMTIPO", "FT", msg), wcv::AutomationError);
    exec("Drop Table TabTipoMov");
    EXPECT_THROW(ValidaTipoEntidadeDocumento(conn, "C", "999", "FT", msg), wcv::AutomationError);
}

} // namespace
