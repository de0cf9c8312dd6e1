#include "fiscal/seal.hpp"

#include <gtest/gtest.h>

#include "fiscal/fiscal_db_fixture.hpp"
#include "fiscal/seal_text.hpp"
#include "util/ciphers.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {

int countOf(const std::string& s, const std::string& part) {
    int n = 0;
    for (auto p = s.find(part); p != std::string::npos; p = s.find(part, p + part.size())) ++n;
    return n;
}

class ControlSeal : public wcv::testing::FiscalDb {
protected:
    void SetUp() override {
        FiscalDb::SetUp();
        tipoMov("FT", "FC", 1, "FT");
        tipoMov("RE", "CL", 1, "RG", 1);
        tipoMov("FF", "FF", 1, "FT");
        tipoMov("OT", "XX", 1, "FT");
    }
    void header(const std::string& table, const std::string& tipo, const std::string& numero,
                const std::string& versao, const std::string& estado = "N") {
        exec("Insert Into " + table +
                 " (Tipo, Numero, Ano, Data, Codigo, Descricao, Modulo, VersaoApp, Valor1, TaxIva1, Valor, IVA, "
                 "TotalDoc, CondPag, ValCambio, DataSys, NumDocAT, Estado" +
                 (table.find("MovCliente") != std::string::npos ? ", DataPrint, TotalDocPrint" : "") +
                 ") Values (?, ?, '2024', '2024-03-05', 'C1', 'Ana [x]§', 'FC', ?, 100, 23, 100, 23, 123, '30 dias', "
                 "1.5, '2024-03-05 10:15:02', 'FT FT2024/00000001', ?" +
                 (table.find("MovCliente") != std::string::npos ? ", '2024-04-01', 99.5" : "") + ")",
             {tipo, numero, versao, estado});
    }
    void line(const std::string& table, const std::string& numero, const char* data, double preco) {
        Variant d = data ? Variant(*Date::parseIso(data)) : Variant(Null);
        exec("Insert Into " + table +
                 " (Tipo, Numero, Ano, Data, Codigo, Descricao, Preco, QuantNormal, IvaTabela, IvaTaxa) Values ('FT', "
                 "?, '2024', ?, 'P1', 'Item', ?, 2, 'N', 23)",
             {numero, d, Currency::fromDouble(preco)});
    }
    std::string stored(const std::string& table = "MovCliente", const std::string& numero = "00000001") {
        db::Recordset rs =
            conn.openRecordset("Select Hash_Varno From " + table + " Where Numero = ?", {numero});
        return rs.eof() ? std::string("<no row>") : (rs.value("Hash_Varno").isNull() ? "" : rs.value("Hash_Varno").toString());
    }
    bool check(std::string tipo = "FT", std::string numero = "00000001", std::string ano = "2024") {
        return ValidaSeloControlo(conn, tipo, numero, ano, 0);
    }
    std::string seal(bool grava, std::string tipo = "FT", std::string numero = "00000001", bool usaLog = false,
                     std::string ano = "2024") {
        return GeraSeloControloDocumento(grava, conn, tipo, numero, ano, usaLog);
    }
};

TEST_F(ControlSeal, SealedDocumentVerifiesAndAChangedValueIsDetected) {
    header("MovCliente", "FT", "00000001", "000400000500");
    line("MovProduto", "00000001", "2024-03-05", 50);
    line("MovProduto", "00000001", "2024-03-05", 50);
    std::string cipher = seal(true);
    ASSERT_FALSE(cipher.empty());
    EXPECT_EQ(stored(), cipher);
    EXPECT_TRUE(check());

    // The plain seal: a header part of 98 fields (96, NumDocAT, the line
    // count) and one part of 39 fields per line.
    std::string t = "FT", n = "00000001";
    std::string plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_EQ(*util::decryptNovo(cipher), plain);
    EXPECT_EQ(countOf(plain, "#§§§§§#"), 3);
    EXPECT_NE(plain.find("[Ana [x]§]§"), std::string::npos); // written unchanged
    EXPECT_TRUE(plain.starts_with("[FT]§[00000001]§[05-03-2024]§[2024]§")) << plain;
    EXPECT_NE(plain.find("[FT FT2024/00000001]§[2]§#§§§§§#"), std::string::npos);
    EXPECT_NE(plain.find("[100]§[0]§[0]§[0]§"), std::string::npos); // Valor1..4
    EXPECT_NE(plain.find("[30]§"), std::string::npos);              // CondPag as a whole number
    EXPECT_NE(plain.find("[1,5]§[2024-03-05T10:15:02]§"), std::string::npos);

    // Two seals of the unchanged document differ as cipher texts only.
    std::string again = seal(false);
    EXPECT_NE(again, cipher);
    EXPECT_EQ(*util::decryptNovo(again), plain);

    // A changed line value, then a changed header value, are detected; a new
    // seal makes the document valid again.
    exec("Update MovProduto Set Preco = 51 Where NumRegisto = 1");
    EXPECT_FALSE(check());
    seal(true);
    EXPECT_TRUE(check());
    exec("Update MovCliente Set Valor1 = 100.01");
    EXPECT_FALSE(check());
    seal(true);
    EXPECT_TRUE(check());
    exec("Insert Into DadosTransporte (Tipo, Numero, Ano, Carga_Morada) Values ('FT', '00000001', '2024', 'Rua A')");
    EXPECT_FALSE(check());
    seal(true);
    EXPECT_TRUE(check());
    EXPECT_NE(util::decryptNovo(stored())->find("[Rua A]§"), std::string::npos);
}

TEST_F(ControlSeal, VersionGatesOfOrderAndTaxAuthorityNumber) {
    header("MovCliente", "FT", "00000001", "000400000474");
    line("MovProduto", "00000001", "2024-03-05", 1);
    std::string t = "FT", n = "00000001";
    std::string plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_EQ(plain.find("FT FT2024/00000001"), std::string::npos);
    EXPECT_NE(plain.find("[000400000474]§"), std::string::npos);
}

TEST_F(ControlSeal, ReceiptCarriesThePrintValuesAndNoLines) {
    header("MovCliente", "RE", "00000001", "000400000500");
    std::string t = "RE", n = "00000001";
    std::string plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_TRUE(plain.starts_with("[RE]§[00000001]§[01-04-2024]§[2024]§")) << plain;
    EXPECT_NE(plain.find("[99.5]§"), std::string::npos);
    EXPECT_TRUE(plain.ends_with("[0]§#§§§§§#")) << plain;
    EXPECT_EQ(countOf(plain, "#§§§§§#"), 1);
}

TEST_F(ControlSeal, LineWithoutDateCarriesThePreviousDate) {
    header("MovCliente", "FT", "00000001", "000400000500");
    line("MovProduto", "00000001", nullptr, 1);
    line("MovProduto", "00000001", "2024-03-07", 1);
    line("MovProduto", "00000001", nullptr, 1);
    std::string t = "FT", n = "00000001";
    std::string plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_EQ(countOf(plain, "[FT]§[00000001]§[05-03-2024]§[2024]§"), 2); // header and first line
    EXPECT_EQ(countOf(plain, "[FT]§[00000001]§[07-03-2024]§[2024]§"), 2);
}

// A line table without one of the columns the seal reads (an older table)
// is read whole: the missing column counts as absent, as it always did.
TEST_F(ControlSeal, LineTableWithoutASealColumnIsStillSealed) {
    header("MovCliente", "FT", "00000001", "000400000500");
    line("MovProduto", "00000001", "2024-03-05", 50);
    line("MovProduto", "00000001", "2024-03-06", 25);
    std::string t = "FT", n = "00000001";
    const std::string before = TextoSeloControlo(conn, t, n, "2024", false);
    ASSERT_FALSE(before.empty());
    exec("Alter Table MovProduto Drop Column ChaveDevolucao");
    t = "FT";
    n = "00000001";
    EXPECT_EQ(TextoSeloControlo(conn, t, n, "2024", false), before);
}

TEST_F(ControlSeal, DocumentsWithoutSeal) {
    header("MovCliente", "FT", "00000001", "000400000500");
    EXPECT_EQ(seal(true, "FT", "00000001", false, "2010"), "");
    EXPECT_EQ(seal(true, "OT"), "");
    EXPECT_EQ(stored(), "");
    // The check passes for years before 2011 and other modules without reading.
    EXPECT_TRUE(check("FT", "00000001", "2010"));
    EXPECT_TRUE(check("OT", "1", "2024"));
    // No header row: receipt lines carrying the key make it pass.
    EXPECT_FALSE(check("FT", "00000002"));
    exec("Insert Into LinRec (TipoRec, NumRec, AnoRec) Values ('FT', '00000002', '2024')");
    EXPECT_TRUE(check("FT", "00000002"));
    // An empty stored seal fails a current-form document.
    EXPECT_FALSE(check());
}

TEST_F(ControlSeal, AnnulledDocumentMustMatchInItsLogCopyToo) {
    header("MovCliente", "FT", "00000001", "000400000500", "A");
    line("MovProduto", "00000001", "2024-03-05", 1);
    seal(true);
    EXPECT_FALSE(check()); // no Log_ copy
    header("Log_MovCliente", "FT", "00000001", "000400000500", "A");
    line("Log_MovProduto", "00000001", "2024-03-05", 1);
    seal(true, "FT", "00000001", true);
    EXPECT_NE(stored("Log_MovCliente"), "");
    EXPECT_TRUE(check());
    exec("Update Log_MovProduto Set Preco = 2");
    EXPECT_FALSE(check());
}

TEST_F(ControlSeal, SupplierDocumentsUseTheirOwnTables) {
    header("MovFornece", "FF", "00000001", "000400000500");
    exec("Insert Into MovProduto (Tipo, Numero, Ano, Codigo, Preco) Values ('FF', '00000001', '2024', 'P', 3)");
    std::string t = "FF", n = "00000001";
    std::string plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_EQ(countOf(plain, "#§§§§§#"), 2);
    seal(true, "FF");
    EXPECT_TRUE(check("FF"));
    exec("Update MovFornece Set TotalDoc = 1");
    EXPECT_FALSE(check("FF"));
}

TEST_F(ControlSeal, OlderDocumentsCarryTheHeaderSeal) {
    header("MovCliente", "FT", "00000001", "000400000344");
    EXPECT_EQ(seal(true), "");
    std::string s = stored();
    EXPECT_EQ(s.size(), 172u); // the signature of the header text, not enciphered
    std::string t = "FT", n = "00000001", a = "2024";
    std::string text = TextoSeloCabecalho(conn, t, n, a);
    EXPECT_EQ(countOf(text, ";"), 54);
    EXPECT_EQ(text.substr(0, 30), "FT;00000001;05-03-2024;2024;C1");
    EXPECT_TRUE(check());
    exec("Update MovCliente Set TotalDoc = 124");
    EXPECT_FALSE(check());
    // An older supplier document gets no seal at all.
    header("MovFornece", "FF", "00000001", "000400000344");
    EXPECT_EQ(seal(true, "FF"), "");
    EXPECT_EQ(stored("MovFornece"), "");
}

TEST_F(ControlSeal, AnnulledOlderDocumentIsSealedFromItsLogCopy) {
    header("MovCliente", "FT", "00000001", "000400000300", "A");
    header("Log_MovCliente", "FT", "00000001", "000400000300", "A");
    exec("Update Log_MovCliente Set TotalDoc = 7");
    std::string t = "FT", n = "00000001", a = "2024";
    std::string text = TextoSeloCabecalho(conn, t, n, a);
    EXPECT_NE(text.find(";7;"), std::string::npos) << text; // the copy's values
    EXPECT_EQ(GeraSeloControloCabecalho(1, conn, t, n, a, 0), GeraSeloControloCabecalho(0, conn, t, n, a, -1));
    EXPECT_EQ(stored(), ""); // only -1 stores
    std::string selo = GeraSeloControloCabecalho(-1, conn, t, n, a, 0);
    EXPECT_EQ(stored(), selo);
    EXPECT_EQ(stored("Log_MovCliente"), selo);
    EXPECT_TRUE(check());
    // Without its copy an annulled document is sealed over its key alone.
    exec("Delete From Log_MovCliente");
    text = TextoSeloCabecalho(conn, t, n, a);
    EXPECT_TRUE(text.starts_with("FT;00000001;;2024;;;;;;;;;FC;")) << text;
    std::string zeros;
    for (int i = 0; i < 30; ++i) zeros += "0;";
    EXPECT_TRUE(text.ends_with(";" + zeros)) << text; // 30 zero amounts
    EXPECT_EQ(countOf(text, ";"), 54);
}

TEST_F(ControlSeal, HeaderSealOnlyForClientModules) {
    header("MovFornece", "FF", "00000001", "000400000300");
    std::string t = "FF", n = "00000001", a = "2024";
    EXPECT_EQ(GeraSeloControloCabecalho(-1, conn, t, n, a, 0), "");
    EXPECT_EQ(stored("MovFornece"), "");
    t = "OT";
    EXPECT_EQ(GeraSeloControloCabecalho(-1, conn, t, n, a, 0), "");
}

TEST_F(ControlSeal, EmptyHeaderSealNeverReplacesAStoredOne) {
    header("MovCliente", "FT", "00000001", "000400000344");
    seal(true);
    std::string before = stored();
    ASSERT_EQ(before.size(), 172u);
    test::ScopedSettings noKey("[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
    std::string t = "FT", n = "00000001", a = "2024";
    EXPECT_EQ(GeraSeloControloCabecalho(-1, conn, t, n, a, 0), "");
    EXPECT_EQ(stored(), before);
}

TEST_F(ControlSeal, FailingLineReadIsPassedUpNotSealedFromPartialData) {
    header("MovCliente", "FT", "00000001", "000400000500");
    line("MovProduto", "00000001", "2024-03-05", 1);
    seal(true);
    std::string before = stored();
    exec("Alter Table MovProduto Rename To MovProdutoGone");
    EXPECT_THROW(seal(true), AutomationError);
    EXPECT_EQ(stored(), before);
}

TEST_F(ControlSeal, TransportGuideLinesAndADocumentWithoutHeader) {
    exec("Insert Into TabTipoMov (Codigo, Modulo, ControloHash, TipoMovClassifica, Recibo, GuiaTransp) Values ('GT', "
         "'FC', 1, 'GT', 0, 1)");
    header("MovCliente", "GT", "00000001", "000400000500");
    exec("Insert Into HistoricoGuias (Tipo, Numero, Ano, Codigo, Preco) Values ('GT', '00000001', '2024', 'HG', 7)");
    exec("Insert Into MovProduto (Tipo, Numero, Ano, Codigo, Preco) Values ('GT', '00000001', '2024', 'MP', 8)");
    std::string t = "GT", n = "00000001";
    std::string plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_NE(plain.find("[HG]§"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("[MP]§"), std::string::npos) << plain;
    EXPECT_NE(plain.find("[1]§#§§§§§#"), std::string::npos); // the line count of HistoricoGuias

    // Lines without a header row: the seal is made of the line parts alone,
    // and storing it changes no row.
    exec("Insert Into HistoricoGuias (Tipo, Numero, Ano, Codigo, Preco) Values ('GT', '00000002', '2024', 'HG2', 1)");
    t = "GT", n = "00000002";
    plain = TextoSeloControlo(conn, t, n, "2024", false);
    EXPECT_TRUE(plain.starts_with("[GT]§[00000002]§[]§[2024]§[HG2]§[]§[1]§")) << plain;
    EXPECT_EQ(countOf(plain, "#§§§§§#"), 1);
    std::string cipher = seal(true, "GT", "00000002");
    EXPECT_EQ(*util::decryptNovo(cipher), plain);
    db::Recordset rs = conn.openRecordset("Select Count(*) As N From MovCliente Where Hash_Varno Is Not Null");
    EXPECT_EQ(rs.value("N").toInt32(), 0);
}

TEST_F(ControlSeal, FailingStoreIsPassedUp) {
    header("MovCliente", "FT", "00000001", "000400000500");
    exec("Create Trigger NoSeal Before Update Of Hash_Varno On MovCliente Begin Select Raise(Abort, 'refused'); End");
    EXPECT_THROW(seal(true), AutomationError);
    EXPECT_EQ(stored(), "");
}

TEST_F(ControlSeal, StoredSealEncipheredAgainStillMatches) {
    header("MovCliente", "FT", "00000001", "000400000500");
    seal(true);
    std::string plain = *util::decryptNovo(stored());
    exec("Update MovCliente Set Hash_Varno = ?", {*util::encryptNovo(plain)});
    EXPECT_TRUE(check());
}

TEST_F(ControlSeal, SealThatCannotBeEncipheredIsAFailure) {
    header("MovCliente", "FT", "00000001", "000400000500");
    test::ScopedSettings noCipherKey(wcv::testing::testKey().settingsText);
    EXPECT_THROW(seal(true), AutomationError);
    EXPECT_EQ(stored(), "");
}

TEST(ControlSealText, AnomalyWarning) {
    EXPECT_EQ(TextoAnomaliaDocumento("FT", "00000001", "2024"),
              "Foi detectada uma anomalia no documento FT nº00000001 de 2024!\r\nFavor de contactar o fornecedor do "
              "programa.");
}

} // namespace
