/*
 * Exercises the print-layout checksum, the decision whether a document may be printed, and the
 * building of ATCUD codes, against a fresh SQLite company database per test. Tests insert rows
 * through the fixture's connection and pass that same connection to the function under test. Order
 * matters within a test, since later expectations rest on rows left by earlier statements.
 */
#include "fiscal/layout_check.hpp"

#include <gtest/gtest.h>

#include "authority/atcud.hpp"
#include "fiscal/fiscal_db_fixture.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {

class LayoutCheck : public wcv::testing::FiscalDb {
protected:
    // Without the demo layouts, so that the element IDs below are free.
    void SetUp() override {
        // Must come first: it opens conn and ensures that the two tables emptied below exist.
        FiscalDb::SetUp();
        exec("Delete From PCampos");
        exec("Delete From PDocumentos");
    }
    void element(int id, const char* fieldId, double x) {
        exec("Insert Into PCampos (CodigoDoc, ID, FieldID, Command, FName, FSize, X, Y, Enabled) Values ('FT01', ?, "
             "?, 'cmd', 'Arial', 10, ?, 5, 1)",
             {id, std::string(fieldId), x});
    }
};

TEST_F(LayoutCheck, StoreThenVerifyAndDetectChanges) {
    EXPECT_TRUE(ValidaLayoutImpressao(conn, "  ", true));
    EXPECT_TRUE(ValidaLayoutImpressao(conn, "FT01", true)); // no elements, no row: both empty
    element(1, "Total", 10);
    element(2, "Nome  ", 20); // trailing blanks do not count
    exec("Insert Into PDocumentos (Codigo, Imagem) Values ('FT01', '')");
    EXPECT_FALSE(ValidaLayoutImpressao(conn, "FT01", true));
    EXPECT_EQ(ChecksumLayout(conn, "FT01"), "FT0196102030100000020");
    // Passing false stores the current checksum in the row, so the same check with true fails
    // before this call and succeeds after it.
    EXPECT_TRUE(ValidaLayoutImpressao(conn, "FT01", false));
    EXPECT_TRUE(ValidaLayoutImpressao(conn, "FT01", true));
    // Moving one element right and another left by the same amount keeps the sum.
    exec("Update PCampos Set X = X + 5 Where ID = 1");
    // The X values go from 10 + 20 to 15 + 15, still 30.
    exec("Update PCampos Set X = X - 5 Where ID = 2");
    EXPECT_TRUE(ValidaLayoutImpressao(conn, "FT01", true));
    exec("Update PCampos Set X = X + 1 Where ID = 1");
    EXPECT_FALSE(ValidaLayoutImpressao(conn, "FT01", true));
    // Back to a sum of 30, so the renamed field alone must cause the next mismatch.
    exec("Update PCampos Set X = X - 1 Where ID = 1");
    exec("Update PCampos Set FieldID = 'Totals' Where ID = 1");
    EXPECT_FALSE(ValidaLayoutImpressao(conn, "FT01", true));
    // A stored value that is no cipher text does not match.
    exec("Update PDocumentos Set Imagem = 'garbage'");
    EXPECT_FALSE(ValidaLayoutImpressao(conn, "FT01", true));
}

TEST_F(LayoutCheck, PrintableDocuments) {
    tipoMov("NC", "CL", 1, "@@@");
    tipoMov("RC", "CL", 1, "@@@", 1);
    // NC 1 is the baseline; the other rows each vary one thing: receipt type, a version one lower,
    // or a Null class, which throws.
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Modulo, TipoMovClassifica, VersaoApp) Values ('NC', '1', '2024', "
         "'CL', '@@@', '000400000394'), ('RC', '1', '2024', 'CL', '@@@', '000400000394'), ('NC', '2', '2024', 'CL', "
         "'@@@', '000400000393'), ('NC', '3', '2024', 'CL', Null, '000400000394')");
    EXPECT_FALSE(DocumentoImprimivel(conn, "NC", "1", "2024"));
    EXPECT_TRUE(DocumentoImprimivel(conn, "RC", "1", "2024"));
    EXPECT_TRUE(DocumentoImprimivel(conn, "NC", "2", "2024"));
    EXPECT_TRUE(DocumentoImprimivel(conn, "NC", "9", "2024")); // no row
    EXPECT_THROW(DocumentoImprimivel(conn, "NC", "3", "2024"), AutomationError);
}

TEST_F(LayoutCheck, AtcudFromTheSeriesOfTheYear) {
    // The trailing blank must not reach the ATCUD; a Null code gives an empty result, as does
    // 2022, which has no row.
    exec("Insert Into TabTipoMovSeriesAT (Tipo, Ano, CodigoValidaAT) Values ('FT', '2024', 'AB12CD34 '), ('FT', "
         "'2023', Null)");
    EXPECT_EQ(authority::ObtemATCUD(conn, "FT", "00000012", "2024-05-01"), "AB12CD34-00000012");
    EXPECT_EQ(authority::ObtemATCUD(conn, "FT", "00000012", "2024"), "AB12CD34-00000012");
    EXPECT_EQ(authority::ObtemATCUD(conn, "FT", "00000012", "2023-05-01"), "");
    EXPECT_EQ(authority::ObtemATCUD(conn, "FT", "00000012", "2022-05-01"), "");
    // Kept last because nothing can be queried afterwards; TearDown closes conn a second time.
    conn.close();
    EXPECT_EQ(authority::ObtemATCUD(conn, "FT", "00000012", "2024-05-01"), ""); // closed connection: no error
}

} // namespace
