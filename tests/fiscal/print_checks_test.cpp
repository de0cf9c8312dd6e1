/*
 * Proves that printing a document is refused by the right check, with the right text, and that a
 * permitted print stores its QR code. The fixture builds one valid invoice; a table of cases then
 * damages a single aspect of it, or adds a second document, and runs the checks on the result.
 * VerificaImpressao gives the details of the decision and ValidaImpressao the plain yes or no, and
 * both must agree. The remaining tests cover blank keys, the transport warning, a code that is
 * already stored and the activity log.
 */
#include "fiscal/print_checks.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "authority/qr_fixture.hpp"
#include "fiscal/seal.hpp"
#include "fiscal/signature.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {

// One signed, sealed invoice of 2023 that passes every check; each case
// changes one thing and names the check that must refuse (0: printed).
class PrintChecksDb : public wcv::testing::QrDb {
protected:
    // The order matters. The type is set to sign first, then the signature is made, then the row
    // is inserted with that signature, and the seal comes last because it is taken over the stored
    // row. The date, system date and total given to AssinaDocumento must match the row, or check 4
    // would refuse every case.
    void SetUp() override {
        QrDb::SetUp();
        exec("Update TabTipoMov Set ControloHash = 1 Where Codigo = 'FT'");
        std::string hash, nota, sys = "2023-05-10 10:11:12";
        int hashControl = 0;
        ASSERT_TRUE(AssinaDocumento(conn, hash, hashControl, nota, conn, "FT", "00000012", "2023-05-10", sys,
                                    Currency::fromInt(123), "C", true, "", ""))
            << nota;
        insert("MovCliente", with(invoice(), {{"Hash", hash}, {"HashControl", hashControl}, {"NotaCertificacao", nota},
                                              {"NumDocAT", "FT FT2023/00000012"},
                                              {"Data", *Date::parseIso("2023-05-10")},
                                              {"DataSys", *Date::parseIso("2023-05-10 10:11:12")}}));
        seal();
    }
public:
    // Seals the row as it stands now. A test that alters sealed data calls it again, so that check
    // 6 does not refuse before the check under test.
    void seal(const std::string& numero = "00000012", const std::string& ano = "2023") {
        std::string t = "FT", n = numero;
        GeraSeloControloDocumento(true, conn, t, n, ano, false);
    }
};

// One row of the case table. A null change leaves the invoice as built, and reseal renews the seal
// after the change. An empty message is expected for a permitted print and also for refusals that
// carry no text, such as a broken seal. The last three members have defaults, so only cases with a
// layout or another document name them.
struct CheckCase {
    const char* name;
    std::function<void(PrintChecksDb&)> change;
    bool reseal;
    int refusedBy; // 0: printed
    std::string message;
    std::string layout = "";
    std::string numero = "00000012";
    std::string ano = "2023";
};

class PrintChecks : public PrintChecksDb, public ::testing::WithParamInterface<CheckCase> {
public:
    // Lets the lambdas of the case table, which sit outside the class, run SQL. They receive a
    // PrintChecksDb& and cast it down, which is valid because TEST_P creates each object from
    // PrintChecks.
    void run(const std::string& sql) { exec(sql); }
};

// The digit in each name is the number of the check that gives the text.
const std::string kM9 = "Não pode imprimir este documento porque não foi gerado o QR-Code!";
const std::string kM7 = "Não definiu o motivo de Isenção do IVA!";

TEST_P(PrintChecks, RefusedByItsCheck) {
    const CheckCase& c = GetParam();
    if (c.change) c.change(*this);
    // Has to follow the change, since a seal made earlier would no longer fit the altered row.
    if (c.reseal) seal(c.numero, c.ano);
    ResultadoImpressao r = VerificaImpressao(conn, "FT", c.numero, c.ano, c.layout);
    EXPECT_EQ(r.permitida, c.refusedBy == 0);
    EXPECT_EQ(r.verificacao, c.refusedBy);
    EXPECT_EQ(r.mensagem, c.message);
    if (c.refusedBy == 0) {
        EXPECT_EQ(stored().substr(0, 12), "A:500000000*"); // the code was stored
    } else {
        // Every refusal names the document, the check and the value that failed.
        EXPECT_FALSE(r.valor.empty());
        const std::string texto = DescreveRecusa(r, "FT", c.numero, c.ano);
        EXPECT_NE(texto.find("documento FT " + c.ano + "/" + c.numero + ": verificação " +
                             std::to_string(c.refusedBy) + " ("),
                  std::string::npos)
            << texto;
        EXPECT_NE(texto.find("Valor recusado: " + r.valor), std::string::npos) << texto;
        EXPECT_EQ(texto.find('\r'), std::string::npos) << "one line";
    }
    // The second entry point must reach the same decision. For a permitted print the call above
    // has already stored the code, so this one runs with a code present.
    EXPECT_EQ(ValidaImpressao(conn, false, "FT", c.numero, c.ano, c.layout), c.refusedBy == 0);
}

// The cases run in the order of the check numbers. To reach a later check, a case must still
// satisfy the earlier ones, which is why many of them reseal and the 2010 documents blank the
// opening year.
INSTANTIATE_TEST_SUITE_P(
    EveryRefusal, PrintChecks,
    ::testing::Values(
        CheckCase{"Printed", nullptr, false, 0, ""},
        CheckCase{"OpeningYear",
                  [](PrintChecksDb& t) { static_cast<PrintChecks&>(t).run("Update ParamGeral Set AnoCalculo = '2024'"); },
                  false, 1,
                  "Não pode imprimir este documento porque é anterior ao ano de abertura da empresa!\r\nAno de "
                  "abertura: 2024"},
        CheckCase{"OpeningYearUnreadable",
                  [](PrintChecksDb& t) {
                      // Renaming the column makes the opening year unreadable. That refuses the
                      // print, with nothing after the colon, whereas the blank year stored by
                      // later cases lets a 2010 document through.
                      static_cast<PrintChecks&>(t).run("Alter Table ParamGeral Rename Column AnoCalculo To AnoX");
                  },
                  false, 1,
                  "Não pode imprimir este documento porque é anterior ao ano de abertura da empresa!\r\nAno de "
                  "abertura: "},
        CheckCase{"LayoutChanged",
                  [](PrintChecksDb& t) {
                      static_cast<PrintChecks&>(t).run(
                          "Insert Into PDocumentos (Codigo, Imagem) Values ('L1', 'nonsense')");
                  },
                  false, 2, "O Layout de Impressão foi alterado indevidamente!\r\nFavor contactar o responsável.",
                  "L1"},
        CheckCase{"NotPrintable",
                  [](PrintChecksDb& t) { static_cast<PrintChecks&>(t).run("Update MovCliente Set Modulo = Null"); },
                  false, 3, ""},
        CheckCase{"SummaryDocument",
                  [](PrintChecksDb& t) {
                      static_cast<PrintChecks&>(t).run("Update TabTipoMov Set Saft_DocResumo = 1");
                  },
                  false, 3,
                  "Este tipo de movimento não pode ser impresso (documento resumo)!\r\nFavor contactar o "
                  "responsável."},
        CheckCase{"SignatureNoLongerFits",
                  [](PrintChecksDb& t) { static_cast<PrintChecks&>(t).run("Update MovCliente Set TotalDoc = 124"); },
                  true, 4,
                  "Não pode Imprimir este Documento porque a Assinatura não é Válida!\r\nPor favor contacte o seu "
                  "administrador."},
        CheckCase{"SignatureWithoutSystemDate",
                  [](PrintChecksDb& t) { static_cast<PrintChecks&>(t).run("Update MovCliente Set DataSys = Null"); },
                  false, 4,
                  "Não pode Imprimir este Documento porque a Assinatura não é Válida!\r\nPor favor contacte o seu "
                  "administrador."},
        CheckCase{"TransportWithoutAuthorityCode",
                  [](PrintChecksDb& t) {
                      // The refusal needs a transport class that is sent to the authority, loading
                      // and unloading in PT, no authority code and the setting that forbids
                      // printing. Without that setting the same document only gets a warning, as a
                      // later test shows.
                      auto& p = static_cast<PrintChecks&>(t);
                      p.run("Update TabTipoMov Set TipoMovClassifica = 'GT', DocTranspEnviaAT = 1");
                      p.run("Update ParamGeral Set Transp_NaoPermiteImpSemCodigo = 1");
                      p.run("Insert Into DadosTransporte (Tipo, Numero, Ano, Carga_Pais, Descarga_Pais) Values "
                            "('FT', '00000012', '2023', 'PT', 'PT')");
                  },
                  true, 5,
                  "Não pode Imprimir este Documento porque não tem o Código atribuido pela AT (Finanças)!\r\nPor "
                  "favor contacte o seu administrador."},
        CheckCase{"ControlSealBroken",
                  [](PrintChecksDb& t) {
                      // Not resealed on purpose. The description is outside the signature, so
                      // check 4 still passes and the seal is what fails.
                      static_cast<PrintChecks&>(t).run("Update MovCliente Set Descricao = 'changed after sealing'");
                  },
                  false, 6, ""},
        CheckCase{"RateZeroWithoutReason",
                  [](PrintChecksDb& t) {
                      // The second VAT slot gets a rate of 0 and a blank reason. The next case
                      // differs only in the reason M07 and prints.
                      static_cast<PrintChecks&>(t).run(
                          "Update MovCliente Set TabIva2 = 'E', TaxIva2 = 0, TabIva2MotivoIse = ''");
                  },
                  true, 7, kM7},
        CheckCase{"RateZeroWithItsReason",
                  [](PrintChecksDb& t) {
                      static_cast<PrintChecks&>(t).run(
                          "Update MovCliente Set TabIva2 = 'E', TaxIva2 = 0, TabIva2MotivoIse = 'M07'");
                  },
                  true, 0, ""},
        CheckCase{"RateThatCannotBeRead",
                  [](PrintChecksDb& t) {
                      static_cast<PrintChecks&>(t).run("Update MovCliente Set TabIva2 = 'E', TaxIva2 = Null");
                  },
                  true, 7, kM7},
        CheckCase{"NoVatCodesAndNoReason",
                  [](PrintChecksDb& t) {
                      static_cast<PrintChecks&>(t).run("Update MovCliente Set TabIva1 = Null, TabIva1MotivoIse = ' '");
                  },
                  true, 7, kM7},
        CheckCase{"VatSlotsThatCannotBeRead",
                  [](PrintChecksDb& t) {
                      // A document before the seal, whose slot columns cannot be read.
                      auto& p = static_cast<PrintChecks&>(t);
                      // A blank opening year lets the 2010 document pass check 1. The dropped
                      // column then makes the VAT slots unreadable, and that counts as a missing
                      // reason, not as nothing to check.
                      p.run("Update ParamGeral Set AnoCalculo = ''");
                      p.series("FT", "2010", "AB12CD10");
                      p.insert("MovCliente", PrintChecksDb::with(PrintChecksDb::invoice(),
                                                                 {{"Ano", "2010"}, {"Numero", "00000001"}}));
                      p.run("Alter Table MovCliente Drop Column TabIva4MotivoIse");
                  },
                  false, 7, kM7, "", "00000001", "2010"},
        CheckCase{"StampDutySkipsTheReasons",
                  [](PrintChecksDb& t) {
                      static_cast<PrintChecks&>(t).run(
                          "Update MovCliente Set TabIva2 = 'E', TaxIva2 = 0, TabIva2MotivoIse = '', ImpSelo = 1");
                  },
                  true, 0, ""},
        CheckCase{"CopyNotIssuedByTheErp",
                  [](PrintChecksDb& t) {
                      auto& p = static_cast<PrintChecks&>(t);
                      p.run("Update ParamGeral Set AnoCalculo = ''");
                      p.series("FT", "2010", "AB12CD10");
                      // The copy has no signature, application version or recovered number, and
                      // its note calls it a copy. Being from 2010 it needs no seal, so it gets as
                      // far as check 8.
                      p.insert("MovCliente",
                               PrintChecksDb::with(PrintChecksDb::invoice(),
                                                   {{"Ano", "2010"}, {"Numero", "00000001"}, {"Utilizador", "00"},
                                                    {"VersaoApp", ""}, {"Hash", ""}, {"Hash_Varno", ""},
                                                    {"SerieRecuperado", ""}, {"NumeroRecuperado", ""},
                                                    {"HashControl", 0},
                                                    {"NotaCertificacao", "Cópia do documento original"}}));
                  },
                  false, 8, "Não pode imprimir este Documento porque não foi gerado a partir do WCorvelin!", "",
                  "00000001", "2010"},
        CheckCase{"SeriesWithoutValidationCode",
                  [](PrintChecksDb& t) { static_cast<PrintChecks&>(t).run("Delete From TabTipoMovSeriesAT"); },
                  false, 9, kM9},
        CheckCase{"CodeThatCannotBeBuilt",
                  [](PrintChecksDb& t) {
                      // An asterisk separates the fields of the code text, so a tax number holding
                      // one cannot be placed in it.
                      static_cast<PrintChecks&>(t).run("Update MovCliente Set Contribuinte = '12*34'");
                  },
                  true, 9, kM9},
        CheckCase{"BlankStoredCodeIsBuilt",
                  [](PrintChecksDb& t) { static_cast<PrintChecks&>(t).run("Update MovCliente Set QRCode = '  '"); },
                  false, 0, ""}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

class PrintChecksMore : public PrintChecksDb {};

TEST_F(PrintChecksMore, BlankKeyPrintsWithoutAnyCheck) {
    // An opening year of 2099 would refuse the 2023 invoice at check 1, so a permitted print shows
    // that no check ran.
    exec("Update ParamGeral Set AnoCalculo = '2099'");
    EXPECT_TRUE(ValidaImpressao(conn, false, " ", "00000012", "2023", ""));
    EXPECT_TRUE(ValidaImpressao(conn, false, "FT", "", "2023", ""));
    EXPECT_TRUE(ValidaImpressao(conn, false, "FT", "00000012", "  ", ""));
    EXPECT_EQ(stored(), "<null>");
}

TEST_F(PrintChecksMore, TransportWarningLetsThePrintGoOn) {
    exec("Update TabTipoMov Set TipoMovClassifica = 'GT', DocTranspEnviaAT = 1");
    exec("Insert Into DadosTransporte (Tipo, Numero, Ano, Carga_Pais, Descarga_Pais) Values ('FT', '00000012', "
         "'2023', 'PT', 'PT')");
    seal();
    ResultadoImpressao r = VerificaImpressao(conn, "FT", "00000012", "2023", "");
    EXPECT_TRUE(r.permitida);
    EXPECT_EQ(r.aviso, "Não deve Imprimir este Documento porque não tem o Código atribuido pela AT (Finanças)!");
    // The authority's code, a foreign unloading or a date before the start:
    // no code needed.
    for (const char* sql : {"Update MovCliente Set AtDocCodeID = 'X1'",
                            "Update DadosTransporte Set Descarga_Pais = 'ES'",
                            "Update ParamGeral Set Transp_DataIniReporte = '2023-05-11'"}) {
        // Each round first undoes the three exemptions and then applies one, so an empty warning
        // can be credited to that statement alone. The start date 2023-05-11 is one day after the
        // document's date.
        exec("Update MovCliente Set AtDocCodeID = Null");
        exec("Update DadosTransporte Set Descarga_Pais = 'PT'");
        exec("Update ParamGeral Set Transp_DataIniReporte = Null");
        exec(sql);
        seal();
        EXPECT_EQ(VerificaImpressao(conn, "FT", "00000012", "2023", "").aviso, "") << sql;
    }
}

TEST_F(PrintChecksMore, StoredCodeIsNotBuiltAgain) {
    // Printing still works without a new seal, so the seal does not cover QRCode.
    exec("Update MovCliente Set QRCode = 'A:stored'");
    EXPECT_TRUE(ValidaImpressao(conn, false, "FT", "00000012", "2023", ""));
    EXPECT_EQ(stored(), "A:stored");
}

TEST_F(PrintChecksMore, MessagesGoToTheActivityLog) {
    // Reads the newest log entry by taking the first row in descending order, or gives an empty
    // text when nothing was logged.
    auto logged = [&] {
        db::Recordset rs = conn.openRecordset("Select Observa, Descricao From LogGeral Order By NumRegisto Desc");
        return rs.eof() ? std::string() : rs.value("Descricao").toString() + "|" + rs.value("Observa").toString();
    };
    exec("Update ParamGeral Set AnoCalculo = '2024'");
    EXPECT_FALSE(ValidaImpressao(conn, false, "FT", "00000012", "2023", ""));
    EXPECT_EQ(logged(), "");
    EXPECT_FALSE(ValidaImpressao(conn, true, "FT", "00000012", "2023", ""));
    EXPECT_EQ(logged(), "IMPRESSÃO DE DOCUMENTOS|Não pode imprimir este documento porque é anterior ao ano de "
                        "abertura da empresa!\r\nAno de abertura: 2024");
}

} // namespace
