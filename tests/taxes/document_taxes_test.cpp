// Other taxes per document: grouping of a document's line taxes by tax code
// and VAT code, partner rounding, replacement on a second run, and the sums
// that the client-account header reads back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "impostos_fixture.hpp"
#include "platform/db/statement_trace.hpp"
#include "util/text_chars.hpp"

using namespace wcv;
using namespace wcv::taxes;
using namespace wcv::taxes::testing;

namespace {

struct Linha4 {
    std::string tabIva;
    Currency taxaIva, incid, valIva;
};
struct Documento {
    std::string codigo;
    Currency incidencia, imposto, valorIva;
    Linha4 b[4];
};

class DocumentTaxes : public ImpostosDb {
protected:
    void calcula(const std::string& terceiro = "C1", const std::string& guiaTipo = "",
                 const std::string& guiaNumero = "", const std::string& guiaAno = "") {
        impostos.Calcula_Impostos_MovTerceiro(conn, "C", terceiro, "FT", "00000001", "2024", guiaTipo, guiaNumero,
                                              guiaAno);
    }
    std::map<std::string, Documento> linhas(const std::string& terceiro = "C1") {
        db::Recordset rs = conn.openRecordset(
            "Select * From ImpostosMovTerceiro Where Tipo = 'FT' And Numero = '00000001' And Ano = '2024' And "
            "CliFor = 'C' And Terceiro = ?",
            {terceiro});
        std::map<std::string, Documento> out;
        for (; !rs.eof(); rs.moveNext()) {
            Documento d;
            d.codigo = rs.value("CodigoImposto").toString();
            d.incidencia = rs.value("Incidencia").toCurrency();
            d.imposto = rs.value("Imposto").toCurrency();
            d.valorIva = rs.value("ValorIVA").toCurrency();
            for (int k = 0; k < 4; ++k) {
                const std::string n = std::to_string(k + 1);
                d.b[k] = {rs.value("TabIVA" + n).toString(), rs.value("TaxaIVA" + n).toCurrency(),
                          rs.value("IncidIVA" + n).toCurrency(), rs.value("ValIVA" + n).toCurrency()};
            }
            EXPECT_EQ(rs.value("Utilizador").toString(), "WS");
            EXPECT_FALSE(rs.value("DataSys").isNull());
            EXPECT_TRUE(out.emplace(d.codigo, d).second) << "code stored twice: " << d.codigo;
        }
        return out;
    }
    // A document of client C1 with three tax codes over two VAT codes, a tax
    // without VAT, a code written in another case, and rows that must not
    // count (another partner, a supplier tax that does not count).
    void documento() {
        cliente("C1", "§ECO§SELO", 2, 2, 1, 1); // general VAT: 1 decimal, half away
        imposto({.codigo = "ECO", .imposto = "1.04", .tabIva = "N", .taxaIva = "23", .valorIva = "0.24",
                 .incidencia = "0"});
        imposto({.codigo = "eco ", .imposto = "2.02", .tabIva = "I", .taxaIva = "6", .valorIva = "0.12",
                 .incidencia = "0", .identifica = "L2"});
        imposto({.codigo = "ECO", .imposto = "0.5", .tabIva = "N", .taxaIva = "23", .valorIva = "0.12",
                 .incidencia = "0", .identifica = "L3"});
        imposto({.codigo = "SELO", .imposto = "3.33", .tabIva = "", .taxaIva = "0", .valorIva = "0",
                 .incidencia = "33.3"});
        imposto({.codigo = "SELO", .imposto = "1.11", .tabIva = "N", .taxaIva = "23", .valorIva = "0.26",
                 .incidencia = "11.1", .identifica = "L2"});
        // Not this partner's: another client on the same document key.
        imposto({.codigo = "ECO", .imposto = "100", .tabIva = "N", .taxaIva = "23", .valorIva = "23",
                 .terceiro = "C2"});
        imposto({.codigo = "IRR", .imposto = "100", .tabIva = "N", .taxaIva = "23", .valorIva = "23",
                 .terceiro = "C2"});
        // Does not count.
        imposto({.codigo = "ECO", .imposto = "50", .tabIva = "N", .taxaIva = "23", .valorIva = "11.5",
                 .processa = "N"});
    }
};

TEST_F(DocumentTaxes, GroupsByTaxCodeAndVatCode) {
    documento();
    calcula();
    auto rows = linhas();
    ASSERT_EQ(rows.size(), 2u);
    const Documento& eco = rows.at("ECO");
    EXPECT_EQ(eco.imposto, C("3.6")); // 3.56 rounded once, on the sum
    EXPECT_EQ(eco.incidencia, Currency{});
    EXPECT_EQ(eco.valorIva, C("0.48"));
    EXPECT_EQ(eco.b[0].tabIva, "N");
    EXPECT_EQ(eco.b[0].taxaIva, C("23"));
    EXPECT_EQ(eco.b[0].incid, C("1.54"));
    EXPECT_EQ(eco.b[0].valIva, C("0.36"));
    EXPECT_EQ(eco.b[1].tabIva, "I");
    EXPECT_EQ(eco.b[1].incid, C("2.02"));
    EXPECT_EQ(eco.b[1].valIva, C("0.12"));
    EXPECT_EQ(eco.b[2].tabIva, "");
    EXPECT_EQ(eco.b[3].incid, Currency{});
    const Documento& selo = rows.at("SELO");
    EXPECT_EQ(selo.imposto, C("4.4"));
    EXPECT_EQ(selo.incidencia, C("44.4"));
    EXPECT_EQ(selo.b[0].tabIva, "N");
    EXPECT_EQ(selo.b[0].incid, C("1.11"));
    EXPECT_EQ(selo.b[1].tabIva, "");
    // Another partner's rows give no row to this one, and get none themselves.
    EXPECT_TRUE(linhas("C2").empty());
}

TEST_F(DocumentTaxes, HeaderSumsReadBack) {
    documento();
    calcula();
    auto imp = [&](const char* tab, std::int16_t col) {
        return impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", tab, col);
    };
    auto iva = [&](const char* tab, std::int16_t col) {
        return impostos.Get_IVA_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", tab, col);
    };
    EXPECT_EQ(imp("", 0), C("8")); // 3.6 + 4.4
    EXPECT_EQ(imp("", 1), Currency{});
    EXPECT_EQ(imp("", 4), Currency{});
    EXPECT_EQ(imp("N", 1), C("2.65")); // 1.54 (ECO) + 1.11 (SELO)
    EXPECT_EQ(imp("I", 1), C("2.02")); // found in column 2 whatever the column asked
    EXPECT_EQ(imp("X", 1), Currency{});
    // The VAT code as the database compares it: case and trailing blanks aside.
    EXPECT_EQ(imp("n", 1), C("2.65"));
    EXPECT_EQ(imp("N  ", 3), C("2.65"));
    EXPECT_EQ(iva("i ", 4), C("0.12"));
    EXPECT_EQ(iva("", 0), C("0.74"));
    EXPECT_EQ(iva("N", 3), C("0.62"));
    EXPECT_EQ(iva("I", 1), C("0.12"));
    EXPECT_EQ(iva("", 2), Currency{});
    // The caller's further condition, with its value bound.
    EXPECT_EQ(impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", "", 0,
                                                       CondicaoExtra{"And CodigoImposto = ?", {std::string("SELO")}}),
              C("4.4"));
}

// A header's four buckets read at once give the sums of the eight reads of
// one bucket each, whatever the VAT codes (case and trailing blanks, a code
// in two buckets, a code without rows, blank buckets), and nothing is read
// when no bucket has a code.
TEST_F(DocumentTaxes, TheHeadersBucketsInOneRead) {
    documento();
    calcula();
    const std::string tabelas[][4] = {
        {"N", "I", "", ""}, {"n ", "", "X", "i"}, {"I", "I", "N", "n"}, {"", "", "", "N"}, {"", "", "", ""},
        {" ", "", "  ", ""},
    };
    for (const auto& tab : tabelas) {
        SCOPED_TRACE(tab[0] + "|" + tab[1] + "|" + tab[2] + "|" + tab[3]);
        Currency imposto[4], iva[4];
        db::StatementTrace trace;
        impostos.Get_Impostos_E_IVA_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", tab, imposto, iva);
        bool algum = false;
        for (const auto& t : tab) algum = algum || t.find_first_not_of(' ') != std::string::npos;
        EXPECT_EQ(trace.statements(), algum ? 1u : 0u);
        for (int n = 0; n < 4; ++n) {
            const auto coluna = static_cast<std::int16_t>(n + 1);
            EXPECT_EQ(imposto[n],
                      impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", tab[n], coluna))
                << n;
            EXPECT_EQ(iva[n],
                      impostos.Get_IVA_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", tab[n], coluna))
                << n;
        }
    }
    // Another partner's document key gives its own rows alone.
    const std::string tab[4] = {"N", "", "", ""};
    Currency imposto[4], iva[4];
    impostos.Get_Impostos_E_IVA_ImpostosMovTerceiro(conn, "C", "C2", "FT", "00000001", "2024", tab, imposto, iva);
    EXPECT_EQ(imposto[0], impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C2", "FT", "00000001", "2024", "N", 1));
    EXPECT_EQ(iva[0], impostos.Get_IVA_ImpostosMovTerceiro(conn, "C", "C2", "FT", "00000001", "2024", "N", 1));
}

TEST_F(DocumentTaxes, SecondRunReflectsTheLineTaxesAsTheyAreNow) {
    documento();
    calcula();
    imposto({.codigo = "ECO", .imposto = "10", .tabIva = "N", .taxaIva = "23", .valorIva = "2.3",
             .identifica = "L9"});
    exec("Delete From ImpostosMovProduto Where CodigoImposto = 'SELO'");
    calcula();
    auto rows = linhas();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at("ECO").imposto, C("13.6"));
    EXPECT_EQ(rows.at("ECO").b[0].incid, C("11.54"));
    // The other partner's rows on the document are left alone.
    impostos.Calcula_Impostos_MovTerceiro(conn, "C", "C2", "FT", "00000001", "2024", "", "", "");
    calcula();
    EXPECT_EQ(linhas("C2").size(), 2u);
}

// A code written with a leading blank sorts apart from the same code without
// it; the document still gets one row for the tax, with every row's amounts.
TEST_F(DocumentTaxes, OneRowPerTaxCodeWhateverTheOrder) {
    cliente("C1", "§A", 2, 1, 2, 1);
    imposto({.codigo = " ECO", .imposto = "1", .tabIva = "N", .taxaIva = "23", .valorIva = "0.23"});
    imposto({.codigo = "B", .imposto = "5", .identifica = "L2"});
    imposto({.codigo = "ECO", .imposto = "2", .tabIva = "N", .taxaIva = "23", .valorIva = "0.46",
             .identifica = "L3"});
    calcula();
    EXPECT_EQ(count("Select Count(*) From ImpostosMovTerceiro"), 2);
    auto rows = linhas();
    ASSERT_EQ(rows.size(), 2u);
    const Documento& eco = rows.begin()->second.codigo == "B" ? rows.rbegin()->second : rows.begin()->second;
    EXPECT_EQ(text::trim(eco.codigo), "ECO");
    EXPECT_EQ(eco.imposto, C("3"));
    EXPECT_EQ(eco.b[0].incid, C("3"));
    EXPECT_EQ(eco.b[0].valIva, C("0.69"));
    EXPECT_EQ(impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", "", 0), C("8"));
}

TEST_F(DocumentTaxes, TwentyTaxCodesAtMost) {
    cliente("C1", "§A");
    for (int i = 1; i <= 20; ++i)
        imposto({.codigo = "T" + std::to_string(100 + i), .imposto = "1", .tabIva = "N", .taxaIva = "23",
                 .valorIva = "0.23"});
    calcula();
    EXPECT_EQ(linhas().size(), 20u);
    imposto({.codigo = "T999", .imposto = "1"});
    EXPECT_THROW(calcula(), AutomationError);
    // The refusal comes before anything is removed or written.
    EXPECT_EQ(linhas().size(), 20u);
}

TEST_F(DocumentTaxes, FourVatBucketsPerTaxCode) {
    cliente("C1", "§A");
    const char* codes[] = {"A", "B", "C", "D", "E"};
    int i = 0;
    for (const char* tab : codes)
        imposto({.codigo = "X", .imposto = "1", .tabIva = tab, .taxaIva = "10", .valorIva = "0.1",
                 .identifica = "L" + std::to_string(++i)});
    // Same VAT code, another rate: the later row's rate stands.
    imposto({.codigo = "X", .imposto = "2", .tabIva = "A", .taxaIva = "12", .valorIva = "0.24",
             .identifica = "L9"});
    calcula();
    const Documento d = linhas().at("X");
    EXPECT_EQ(d.b[0].tabIva, "A");
    EXPECT_EQ(d.b[0].taxaIva, C("12"));
    EXPECT_EQ(d.b[0].incid, C("3"));
    EXPECT_EQ(d.b[3].tabIva, "D");
    EXPECT_EQ(d.imposto, C("7"));       // E counts in the group's sums
    EXPECT_EQ(d.valorIva, C("0.74"));   // but in no bucket
    Currency buckets;
    for (const auto& b : d.b) buckets += b.valIva;
    EXPECT_EQ(buckets, C("0.64"));
}

TEST_F(DocumentTaxes, RowsWithoutCodeAndDocumentsWithoutTaxes) {
    cliente("C1", "§A");
    calcula();
    EXPECT_TRUE(linhas().empty());
    EXPECT_EQ(impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", "", 0), Currency{});
    imposto({.codigo = "", .imposto = "5"});
    imposto({.codigo = "A", .imposto = "1"});
    calcula();
    auto rows = linhas();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at("A").imposto, C("1"));
}

TEST_F(DocumentTaxes, PartnerRoundingAndKind) {
    imposto({.codigo = "A", .imposto = "1.75"});
    calcula(); // no client row: cut to whole units
    EXPECT_EQ(linhas().at("A").imposto, C("1"));
    EXPECT_THROW(impostos.Calcula_Impostos_MovTerceiro(conn, "Q", "C1", "FT", "00000001", "2024", "", "", ""),
                 AutomationError);
}

TEST_F(DocumentTaxes, DeliveryNoteTaxesStoredUnderTheDocument) {
    cliente("C1", "§A");
    imposto({.codigo = "A", .imposto = "4", .tipo = "GR", .numero = "00000007", .ano = "2023"});
    calcula("C1", "GR", "00000007", "2023");
    EXPECT_EQ(linhas().at("A").imposto, C("4"));
    EXPECT_EQ(count("Select Count(*) From ImpostosMovTerceiro Where Tipo = 'GR'"), 0);
}

TEST_F(DocumentTaxes, DeleteRemovesThePartnersRows) {
    documento();
    calcula();
    impostos.Calcula_Impostos_MovTerceiro(conn, "C", "C2", "FT", "00000001", "2024", "", "", "");
    impostos.Delete_Produto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024");
    EXPECT_TRUE(linhas().empty());
    EXPECT_EQ(linhas("C2").size(), 2u);
}

} // namespace

namespace {

// From document lines to the header: each line's taxes are computed and
// stored, then condensed per document and read back per VAT code.
TEST_F(DocumentTaxes, FromLinesToTheHeader) {
    cliente("C1", "§ECO§SELO", 2, 1, 2, 1);
    exec("Insert Into Produtos (Codigo) Values ('P2')");
    taxa({"ECO", "0.5", "0", "0", "0", 0, 0, 1});                 // per unit, subject to VAT
    taxa({"SELO", "0", "10", "0", "0", 1, 1, 0});                 // 10% of value less discount
    taxa({"ECO", "0.25", "0", "0", "0", 0, 0, 1}, "P2");
    const Linha linhas_[] = {
        {.identifica = "L1", .quantidade = "2", .valorIliq = "20", .totalDesconto = "2"},
        {.identifica = "L2", .quantidade = "1", .valorIliq = "5", .tabIva = "I", .taxaIva = "6"},
        {.identifica = "L3", .quantidade = "4", .tabIva = "I", .taxaIva = "6", .produto = "P2"},
    };
    conn.beginTrans();
    for (const auto& l : linhas_) {
        linha(l);
        ImpostosDb::calcula(l);
    }
    impostos.Calcula_Impostos_MovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", "", "", "");
    auto rows = linhas();
    conn.commitTrans();
    ASSERT_EQ(rows.size(), 2u);
    // ECO: L1 1 (N, VAT 0.23), L2 0.5 (I, 0.03), L3 1 (I, 0.06).
    const Documento& eco = rows.at("ECO");
    EXPECT_EQ(eco.imposto, C("2.5"));
    EXPECT_EQ(eco.b[0].tabIva, "N");
    EXPECT_EQ(eco.b[0].incid, C("1"));
    EXPECT_EQ(eco.b[0].valIva, C("0.23"));
    EXPECT_EQ(eco.b[1].tabIva, "I");
    EXPECT_EQ(eco.b[1].incid, C("1.5"));
    EXPECT_EQ(eco.b[1].valIva, C("0.09"));
    // SELO: L1 18 x 10% = 1.8, L2 5 x 10% = 0.5; not subject to VAT.
    const Documento& selo = rows.at("SELO");
    EXPECT_EQ(selo.incidencia, C("23"));
    EXPECT_EQ(selo.imposto, C("2.3"));
    EXPECT_EQ(selo.b[0].tabIva, "");
    EXPECT_EQ(impostos.Get_Imposto_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", "I", 2), C("1.5"));
    EXPECT_EQ(impostos.Get_IVA_ImpostosMovTerceiro(conn, "C", "C1", "FT", "00000001", "2024", "N", 1), C("0.23"));
    EXPECT_EQ(impostos.Get_Imposto_ImpostosMovProduto(conn, "", "", "C", "C1", "FT", "00000001", "2024", false),
              C("2.3"));
}

} // namespace
