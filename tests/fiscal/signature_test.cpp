#include "fiscal/signature.hpp"

#include <gtest/gtest.h>

#include "fiscal/fiscal_db_fixture.hpp"
#include "fiscal/signature_text.hpp"
#include "platform/signing/signer.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {

class SignatureChain : public wcv::testing::FiscalDb {
protected:
    struct Doc {
        std::string numero, data, sysDate;
        double total;
        std::string hash{}, nota{};
        int hashControl = 0;
    };

    // Signs a client document the way the header writer does and stores it.
    bool signAndStore(Doc& d, const std::string& tipo = "FT") {
        std::string sys = d.sysDate;
        bool ok = AssinaDocumento(conn, d.hash, d.hashControl, d.nota, conn, tipo, d.numero, d.data, sys,
                                  Currency::fromDouble(d.total), "C", true, "", "");
        if (ok) {
            exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, DataSys, TotalDoc, ValorIRS, Hash, HashControl, "
                 "NotaCertificacao, NumDocAT, VersaoApp, Modulo, TipoMovClassifica) Values (?, ?, ?, ?, ?, ?, 0, ?, "
                 "?, ?, ?, '000400000500', 'CL', 'FT')",
                 {tipo, d.numero, d.data.substr(0, 4), *Date::parseIso(d.data), *Date::parseIso(d.sysDate),
                  Currency::fromDouble(d.total), d.hash, d.hashControl, d.nota,
                  authority_number(tipo, d.numero, d.data)});
        }
        return ok;
    }
    static std::string authority_number(const std::string& tipo, const std::string& numero, const std::string& data) {
        return "FT " + tipo + data.substr(0, 4) + "/" + numero;
    }
    bool verify(const Doc& d, const std::string& tipo = "FT") {
        std::string sys = conv::formatDate(*Date::parseIso(d.sysDate)); // as the regional settings write it
        return ValidaAssinatura(conn, d.hash, 1, tipo, d.numero, d.data, sys, Currency::fromDouble(d.total), "C",
                                Variant(Currency()), Variant("000400000500"));
    }
};

TEST_F(SignatureChain, ThreeDocumentsSignedInOrderVerify) {
    tipoMov("FT", "CL", 1, "FT");
    Doc a{"00000001", "2024-03-05", "2024-03-05 10:15:02", 1234.5};
    Doc b{"00000002", "2024-03-05", "2024-03-05 11:00:00", 10};
    Doc c{"00000003", "2024-03-06", "2024-03-06 09:00:00", -3.25};
    ASSERT_TRUE(signAndStore(a)) << a.nota;
    ASSERT_TRUE(signAndStore(b)) << b.nota;
    ASSERT_TRUE(signAndStore(c)) << c.nota;
    EXPECT_EQ(a.hashControl, 1);
    EXPECT_EQ(a.hash.size(), 172u);
    EXPECT_EQ(a.nota, FraseAssinado(a.hash));

    // The first document signs the worked-example text; the next ones chain.
    EXPECT_EQ(a.hash, platform::signing::signWithInstallationKey(
                          "2024-03-05;2024-03-05T10:15:02;FT FT2024/00000001;1234.50;"));
    EXPECT_EQ(b.hash, platform::signing::signWithInstallationKey(
                          "2024-03-05;2024-03-05T11:00:00;FT FT2024/00000002;10.00;" + a.hash));
    EXPECT_TRUE(verify(a));
    EXPECT_TRUE(verify(b));
    EXPECT_TRUE(verify(c));

    // A changed signed value no longer verifies; a changed Hash breaks its
    // own verification and the next document's.
    Doc changed = b;
    changed.total = 10.01;
    EXPECT_FALSE(verify(changed));
    exec("Update MovCliente Set NumDocAT = 'FT FT2024/00000099' Where Numero = '00000002'");
    EXPECT_FALSE(verify(b));
    exec("Update MovCliente Set NumDocAT = 'FT FT2024/00000002' Where Numero = '00000002'");
    EXPECT_TRUE(verify(b));
    exec("Update MovCliente Set Hash = 'x' Where Numero = '00000001'");
    EXPECT_FALSE(verify(b));
}

TEST_F(SignatureChain, ChainStartsAgainEachYearAndPassesOverGaps) {
    tipoMov("FT", "CL", 1, "FT");
    Doc old{"00000007", "2023-12-30", "2023-12-30 10:00:00", 5};
    Doc first{"00000001", "2024-01-02", "2024-01-02 10:00:00", 5};
    Doc afterGap{"00000005", "2024-01-03", "2024-01-03 10:00:00", 5};
    ASSERT_TRUE(signAndStore(old));
    ASSERT_TRUE(signAndStore(first));
    ASSERT_TRUE(signAndStore(afterGap));
    EXPECT_EQ(first.hash, platform::signing::signWithInstallationKey(
                              "2024-01-02;2024-01-02T10:00:00;FT FT2024/00000001;5.00;"));
    EXPECT_EQ(afterGap.hash, platform::signing::signWithInstallationKey(
                                 "2024-01-03;2024-01-03T10:00:00;FT FT2024/00000005;5.00;" + first.hash));
}

TEST_F(SignatureChain, SecondDocumentOfOneTransactionChainsToTheFirst) {
    tipoMov("FT", "CL", 1, "FT");
    conn.beginTrans();
    Doc a{"00000001", "2024-05-01", "2024-05-01 10:00:00", 1};
    Doc b{"00000002", "2024-05-01", "2024-05-01 10:00:01", 2};
    ASSERT_TRUE(signAndStore(a));
    ASSERT_TRUE(signAndStore(b));
    EXPECT_EQ(b.hash, platform::signing::signWithInstallationKey(
                          "2024-05-01;2024-05-01T10:00:01;FT FT2024/00000002;2.00;" + a.hash));
    conn.rollbackTrans();
}

TEST_F(SignatureChain, DocumentBehindALaterOneIsRefused) {
    tipoMov("FT", "CL", 1, "FT");
    Doc a{"00000001", "2024-03-10", "2024-03-10 10:00:00", 1};
    ASSERT_TRUE(signAndStore(a));
    // An earlier date than a stored document of the type and year.
    Doc behind{"00000002", "2024-03-09", "2024-03-09 10:00:00", 1};
    EXPECT_FALSE(signAndStore(behind));
    EXPECT_EQ(behind.nota, "Existem movimentos com o Número ou Data Superior para o Tipo de Movimento FT!\r\n"
                           "(Doc. nº00000002 de 2024-03-09)");
    EXPECT_EQ(behind.hash, "");
    EXPECT_EQ(behind.hashControl, 0);
    // A lower number than a stored one, even with a later date.
    Doc lower{"00000000", "2024-03-11", "2024-03-11 10:00:00", 1};
    EXPECT_FALSE(signAndStore(lower));
    // The same date passes.
    Doc same{"00000002", "2024-03-10", "2024-03-10 12:00:00", 1};
    EXPECT_TRUE(signAndStore(same)) << same.nota;
    // Another year is another chain.
    EXPECT_TRUE(ValidaSequencia(conn, "FT", "00000001", "2025-01-01"));
}

TEST_F(SignatureChain, ReceiptTypesCompareThePrintDate) {
    tipoMov("RE", "CL", 1, "RG", 1);
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, DataPrint) Values ('RE', '00000001', '2024', "
         "'2024-01-01', '2024-05-01')");
    EXPECT_FALSE(ValidaSequencia(conn, "RE", "00000002", "2024-04-30"));
    EXPECT_TRUE(ValidaSequencia(conn, "RE", "00000002", "2024-05-01"));
}

TEST_F(SignatureChain, UnsignedTypesAndTheRulesBefore2011) {
    tipoMov("FT", "CL", 1, "FT");
    tipoMov("XX", "CL", 0, "FT");
    std::string hash = "h", nota;
    int hc = 9;
    std::string sys = "2010-12-31 10:00:00";
    EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "FT", "00000001", "2010-12-31", sys,
                                Currency::fromInt(1), "C", true, "", ""));
    EXPECT_EQ(hash, "");
    EXPECT_EQ(hc, 0);
    EXPECT_EQ(nota, kFraseAntes2011);
    // The company may ask for signatures before 2011.
    exec("Update ParamGeral Set ActivaHashAntes2011 = 1");
    EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "FT", "00000001", "2010-12-31", sys,
                                Currency::fromInt(1), "C", true, "", ""));
    EXPECT_EQ(hc, 1);
    EXPECT_EQ(hash.size(), 172u);
    // A type that does not sign, and a type without a row, from 2011 on.
    for (const char* tipo : {"XX", "NOPE"}) {
        sys = "2024-01-01 10:00:00";
        EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, tipo, "00000001", "2024-01-01", sys,
                                    Currency::fromInt(1), "C", true, "", ""));
        EXPECT_EQ(hash, "");
        EXPECT_EQ(nota, kFraseCertificado);
    }
}

TEST_F(SignatureChain, RecoveryCopies) {
    exec("Insert Into TabTipoMov (Codigo, Modulo, ControloHash, CopiaDocumentoOriginal, CopiaDocumentoOriginal_Manual, "
         "TipoMovClassifica, Recibo, RecClassificaAnt2018) Values ('FR', 'CL', 0, 1, 1, 'FT', 0, '')");
    std::string hash, nota, sys = "2024-01-01 10:00:00";
    int hc = 0;
    EXPECT_FALSE(AssinaDocumento(conn, hash, hc, nota, conn, "FR", "00000001", "2024-01-01", sys,
                                 Currency::fromInt(1), "C", true, "A", " "));
    EXPECT_EQ(nota, "Este Tipo de Movimento não pode ser movimentado nesta opção!\r\n"
                    "Considerado Cópia de Documento Original (Recuperação)");
    EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "FR", "00000001", "2024-01-01", sys,
                                Currency::fromInt(1), "C", true, "A", "12"));
    EXPECT_EQ(hc, 1);
    EXPECT_EQ(nota, FraseAssinado(hash) + " Cópia do documento original-FTM A/12");
}

TEST_F(SignatureChain, RecoveryCopyTypesThatSignRunTheSequenceCheck) {
    exec("Insert Into TabTipoMov (Codigo, Modulo, ControloHash, CopiaDocumentoOriginal, CopiaDocumentoOriginal_Manual, "
         "TipoMovClassifica, Recibo, RecClassificaAnt2018) Values ('RC', 'CL', 1, 1, 0, 'FT', 0, '')");
    std::string hash, nota, sys = "2024-02-01 10:00:00";
    int hc = 0;
    // Its source references are not tested: a blank number is signed as it stands.
    EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "RC", "00000001", "2024-02-01", sys,
                                Currency::fromInt(1), "C", true, "A", ""));
    EXPECT_EQ(hc, 1);
    EXPECT_EQ(nota, FraseAssinado(hash) + " Cópia do documento original-FTD A/");
    // A later document of the type refuses it like any signing type.
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Data) Values ('RC', '00000005', '2024', '2024-03-01')");
    sys = "2024-02-02 10:00:00";
    EXPECT_FALSE(AssinaDocumento(conn, hash, hc, nota, conn, "RC", "00000002", "2024-02-02", sys,
                                 Currency::fromInt(1), "C", true, "A", "7"));
    EXPECT_EQ(nota, TextoSequenciaDocumento("RC", "00000002", "2024-02-02"));
    EXPECT_EQ(hash, "");
    EXPECT_EQ(hc, 0);
}

TEST_F(SignatureChain, RecoveryCopyBefore2011IsSignedWithoutTheSequenceCheck) {
    exec("Insert Into TabTipoMov (Codigo, Modulo, ControloHash, CopiaDocumentoOriginal, CopiaDocumentoOriginal_Manual, "
         "TipoMovClassifica, Recibo, RecClassificaAnt2018) Values ('FR', 'CL', 0, 1, 0, '@@@', 0, '')");
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Data) Values ('FR', '00000009', '2010', '2010-12-31')");
    std::string hash, nota, sys = "2010-06-01 08:00:00";
    int hc = 0;
    // Blank references are taken as they are before 2011.
    EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "FR", "00000001", "2010-06-01", sys,
                                Currency::fromInt(3), "C", true, "S", ""));
    EXPECT_EQ(hc, 1);
    EXPECT_EQ(hash, platform::signing::signWithInstallationKey("2010-06-01;2010-06-01T08:00:00;FR 2010/00000001;3.00;"));
    EXPECT_EQ(nota, FraseAssinado(hash) + " Cópia do documento original-D S/");
}

TEST_F(SignatureChain, TheRulesFrom2011StartOnItsFirstDay) {
    tipoMov("FT", "CL", 1, "FT");
    std::string hash, nota, sys = "2011-01-01 00:00:00";
    int hc = 0;
    EXPECT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "FT", "00000001", "2011-01-01", sys,
                                Currency::fromInt(1), "C", true, "", ""));
    EXPECT_EQ(hc, 1);
    EXPECT_EQ(hash, platform::signing::signWithInstallationKey("2011-01-01;2011-01-01T00:00:00;FT 2011/00000001;1.00;"));
}

TEST_F(SignatureChain, SupplierDocumentsChainInMovFornece) {
    tipoMov("VF", "FF", 1, "FT");
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, Hash) Values ('VF', '00000001', '2024', '2024-01-01', 'CLI')");
    exec("Insert Into MovFornece (Tipo, Numero, Ano, Data, Hash) Values ('VF', '00000001', '2024', '2024-01-01', 'FOR')");
    std::string hash, nota, sys = "2024-01-02 10:00:00";
    int hc = 0;
    ASSERT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "VF", "00000002", "2024-01-02", sys,
                                Currency::fromInt(4), "F", true, "", ""));
    EXPECT_EQ(hash, platform::signing::signWithInstallationKey(
                        "2024-01-02;2024-01-02T10:00:00;FT VF2024/00000002;4.00;FOR"));
    // A supplier document of a later date refuses an earlier one.
    exec("Insert Into MovFornece (Tipo, Numero, Ano, Data) Values ('VF', '00000003', '2024', '2024-02-01')");
    EXPECT_FALSE(AssinaDocumento(conn, hash, hc, nota, conn, "VF", "00000004", "2024-01-03", sys,
                                 Currency::fromInt(4), "F", true, "", ""));
    // A third-party kind other than client or supplier is an error.
    EXPECT_THROW(AssinaDocumento(conn, hash, hc, nota, conn, "VF", "00000005", "2024-03-01", sys,
                                 Currency::fromInt(4), "X", true, "", ""),
                 AutomationError);
}

TEST_F(SignatureChain, WorkingDocumentsChainInMovProcessos) {
    std::string hash, nota, sys = "2024-02-01 09:30:00";
    int hc = 0;
    ASSERT_TRUE(AssinaDocumentoProcessos(hash, hc, nota, conn, "WENCOM", "0000000001", "2024-02-01", sys,
                                         Currency::fromInt(20), true));
    EXPECT_EQ(sys, "2024-02-01T09:30:00");
    EXPECT_EQ(hash, platform::signing::signWithInstallationKey(
                        "2024-02-01;2024-02-01T09:30:00;NE WENCOM2024/0000000001;20.00;"));
    EXPECT_EQ(nota, FraseAssinado(hash));
    exec("Insert Into MovProcessos (Tipo, Numero, Ano, Data, Hash) Values ('ENCOM', '0000000005', '2024', "
         "'2024-03-01', 'PREV')");
    sys = "2024-03-02 00:00:00";
    EXPECT_FALSE(AssinaDocumentoProcessos(hash, hc, nota, conn, "ENCOM", "0000000004", "2024-03-02", sys,
                                          Currency::fromInt(1), true));
    EXPECT_EQ(nota, "Existem movimentos com o Número ou Data Superior para o Tipo de Movimento -> ENCOM!");
    ASSERT_TRUE(AssinaDocumentoProcessos(hash, hc, nota, conn, "ENCOM", "0000000006", "2024-03-02", sys,
                                         Currency::fromInt(1), true));
    EXPECT_EQ(hash, platform::signing::signWithInstallationKey(
                        "2024-03-02;2024-03-02T00:00:00;NE ENCOM2024/0000000006;1.00;PREV"));
}

TEST_F(SignatureChain, WithholdingEntersTheGrossTotalFromItsVersion) {
    tipoMov("FT", "CL", 1, "FT");
    std::string hash, nota, sys = "2024-03-05 10:00:00";
    int hc = 0;
    ASSERT_TRUE(AssinaDocumento(conn, hash, hc, nota, conn, "FT", "00000001", "2024-03-05", sys,
                                Currency::fromInt(100), "C", true, "", "", Variant(Currency::fromInt(10))));
    exec("Insert Into MovCliente (Tipo, Numero, Ano, NumDocAT) Values ('FT', '00000001', '2024', 'FT FT2024/00000001')");
    std::string ds = "05-03-2024 10:00:00";
    EXPECT_TRUE(ValidaAssinatura(conn, hash, 1, "FT", "00000001", "2024-03-05", ds, Currency::fromInt(100), "C",
                                 Variant(Currency::fromInt(10)), Variant("000400000254")));
    EXPECT_FALSE(ValidaAssinatura(conn, hash, 1, "FT", "00000001", "2024-03-05", ds, Currency::fromInt(100), "C",
                                  Variant(Currency::fromInt(10)), Variant("")));
    EXPECT_FALSE(ValidaAssinatura(conn, hash, 1, "FT", "00000001", "2024-03-05", ds, Currency::fromInt(100), "Z"));
}

TEST_F(SignatureChain, RegistrationSignatureOnlyInTheModulesTable) {
    tipoMov("FT", "CL", 1, "FT");
    exec("Update Actualiza Set Versao = '000400000500'");
    exec("Update ParamGeral Set ContribuinteEmpresa = '500000000'");
    exec("Insert Into MovCliente (Tipo, Numero, Ano) Values ('FT', '00000001', '2024')");
    exec("Insert Into MovFornece (Tipo, Numero, Ano, Registo) Values ('FT', '00000001', '2024', 'kept')");
    std::string versao;
    std::string sig = AssinaRegisto(true, conn, "FT", "00000001", "2024", versao);
    EXPECT_EQ(versao, "000400000500");
    EXPECT_EQ(sig, platform::signing::signWithInstallationKey("FT;00000001;2024;000400000500;500000000"));
    db::Recordset rs = conn.openRecordset("Select Registo From MovCliente");
    EXPECT_EQ(rs.value("Registo").toString(), sig);
    rs = conn.openRecordset("Select Registo From MovFornece");
    EXPECT_EQ(rs.value("Registo").toString(), "kept");
    // A given version is used as it stands; without storing nothing is written.
    versao = "X";
    EXPECT_EQ(AssinaRegisto(false, conn, "FT", "00000002", "2024", versao),
              platform::signing::signWithInstallationKey("FT;00000002;2024;X;500000000"));
    // A document that is not there is a failure, not a silent success.
    EXPECT_THROW(AssinaRegisto(true, conn, "FT", "00000009", "2024", versao), AutomationError);
}

TEST_F(SignatureChain, SignerFailureIsNeverAnEmptySuccess) {
    tipoMov("FT", "CL", 1, "FT");
    exec("Insert Into MovCliente (Tipo, Numero, Ano) Values ('FT', '00000001', '2024')");
    test::ScopedSettings noKey("[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n");
    std::string versao = "1";
    EXPECT_THROW(AssinaRegisto(true, conn, "FT", "00000001", "2024", versao), AutomationError);
    db::Recordset rs = conn.openRecordset("Select Registo From MovCliente");
    EXPECT_TRUE(rs.value("Registo").isNull());
    std::string hash, nota, sys = "2024-01-01 10:00:00";
    int hc = 0;
    EXPECT_THROW(AssinaDocumento(conn, hash, hc, nota, conn, "FT", "00000002", "2024-01-01", sys,
                                 Currency::fromInt(1), "C", true, "", ""),
                 AutomationError);
    EXPECT_FALSE(ValidaAssinatura(conn, "abc", 1, "FT", "00000001", "2024-01-01", sys, Currency::fromInt(1), "C"));
}

} // namespace
