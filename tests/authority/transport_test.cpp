// Transport documents: postal codes, default transport data, the
// communication of a transport document against the stand-in authority, and
// the real-time dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "library/company_database.hpp"
#include "authority/fake_authority.hpp"
#include "authority/transport.hpp"
#include "platform/taxauthority/component.hpp"
#include "frame/call_state.hpp"
#include "support/regional.hpp"
#include "platform/db/db.hpp"
#include "platform/signing/test_key.hpp"
#include "util/ciphers.hpp"
#include "util/scoped_settings.hpp"
#include "support/company_template.hpp"
#include "support/temp_folder.hpp"

namespace wcv::authority {
namespace {

// Checks the transport side from its smallest part upwards: postal codes, the default loading and
// unloading data, the communication of one document, and the dispatcher that chooses between
// transport and invoice registration. The fixture gives each test a new database with three guides
// of different direction and two connections to it, which the tested calls take together. Results
// are read from the recorded requests, the AT_ fields of the header, DocTranspATRet and
// WebsAT_Log. A return of false means no failure, whether the document was sent or left alone, so
// the tratado flag is needed to tell whether it was dealt with.
TEST(PostalCodeAT, NormalisedToFourAndThreeDigits) {
    // Letters inside the number count as zeros and keep their place, so 12A4-5B7 becomes 1204-507.
    // Short input is filled with zeros on the right (12 gives 1200-000), and anything after the
    // seventh digit is dropped, whether a digit or a place name.
    struct Caso {
        const char* entrada;
        const char* saida;
    } casos[] = {
        {"1234-567", "1234-567"}, {"1234567", "1234-567"}, {"1234", "1234-000"},   {"", "0000-000"},
        {"1234-567 Lisboa", "1234-567"}, {"12A4-5B7", "1204-507"}, {"1234 567", "1234-567"},
        {"12345678", "1234-567"}, {"1234567 Porto", "1234-567"}, {"12", "1200-000"},
    };
    for (auto& k : casos) EXPECT_EQ(NormalizaCodigoPostal(k.entrada), k.saida) << k.entrada;
}

// Besides the database and the settings, this fixture changes the process-wide call state, which
// outlives the test. It therefore keeps the previous company number and name and puts them back in
// TearDown.
class TransportAT : public test::RegionalTest {
protected:
    static void SetUpTestSuite() {
        fake_ = new test::FakeAuthority();
        started_ = fake_->start();
    }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        test::RegionalTest::SetUp();
        ASSERT_TRUE(started_) << fake_->log();
        fake_->clear();
        fake_->script(R"([{"code":0,"message":"Documento registado","atdoccode":"ATCODE1"}])");
        settings_ = std::make_unique<test::ScopedSettings>(wcv::testing::testKey().settingsText +
                                                           "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n" +
                                                           fake_->settingsText());
        std::string tmpl = wcv::testing::tempTemplate("wcv-attransp-");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        wcv::testing::makeCompanyDatabase(dir_, "Empresa", true);
        conn.open("sqlite:" + dir_, "", "", "Empresa");
        trans.open("sqlite:" + dir_, "", "", "Empresa");
        auto& cs = frame::callState();
        // Saved before being overwritten, because other tests in the same process use the same
        // call state.
        nifAntes_ = cs.gContribuinteEmpresa;
        nomeAntes_ = cs.gNomeEmpresa;
        cs.gContribuinteEmpresa = "501234567";
        cs.gNomeEmpresa = "Empresa Teste, Lda";
        auto pw = util::encryptNovo("Transp'pw");
        // Some company data is deliberately incomplete: the postal code has no hyphen and the
        // locality is empty, so the request must show 1000-001 and Desconhecido. The sub-user
        // already contains the company number and is expected to be sent as it stands.
        exec("Update ParamGeral Set ContribuinteEmpresa = '501234567', Transp_ModoReporte = 2, "
             "Transp_DesactivaEnvioTempoReal = 0, Transp_WebSubUtilizador = '501234567/9', Transp_WebPassword = ?, "
             "Transp_WebTimeout = 30, CodPostEmpresa = '1000001', LocalidadeEmpresa = '', PaisEmpresa = 'PT', "
             "Transp_ActivaLog = 1, ModoEnvioAT = 0",
             {*pw});
        // The types differ in what decides the direction: GRC and GDC have different classes on
        // the client side, GRF is a supplier type with DocContaTerc set, and FAC has
        // DocTranspEnviaAT at 0 and is not a transport document.
        exec("Insert Into TabTipoMov (Codigo, Modulo, TipoMovClassifica, DocTranspEnviaAT, DocContaTerc, GuiaTransp, "
             "AutoFacturacao) Values ('GRC', 'FC', 'GR', 1, 0, 0, 0), ('GDC', 'FC', 'GD', 1, 0, 0, 0), "
             "('GRF', 'FF', 'GR', 1, 1, 0, 0), ('FAC', 'CL', 'FT', 0, 0, 0, 0)");
        // Deleted first so that the insert gives the known address whether or not the template
        // database already has this warehouse.
        exec("Delete From Armazens Where Codigo = '001'");
        exec("Insert Into Armazens (Codigo, Carga_Morada, Carga_Localidade, Carga_CodPostal, Carga_Pais) "
             "Values ('001', 'Rua do Armazém 1', 'Lisboa', '1000-100', 'PT')");
        exec("Insert Into Clientes (Codigo, Descricao) Values ('C1', 'Cliente Um')");
        exec("Insert Into Fornece (Codigo, Descricao) Values ('F1', 'Fornecedor Um')");
        // Stored with a hyphen, while the documents carry 4000001 without one. The lookup of the
        // locality therefore finds nothing until a test changes the document's postal code.
        exec("Insert Into TabPostal (Codigo, Descricao) Values ('4000-001', 'Porto')");
        documento("MovCliente", "GRC", "00000001", "C1");
        documento("MovCliente", "GDC", "00000002", "C1");
        documento("MovFornece", "GRF", "00000003", "F1");
        const std::pair<const char*, const char*> docs[] = {{"GRC", "00000001"}, {"GDC", "00000002"}, {"GRF", "00000003"}};
        // Each guide gets two lines, Artigo A with quantity 1 and Artigo B with quantity 2, so
        // that a request can be checked for the right pairing of description and quantity.
        for (auto& [t, n] : docs)
            for (int i = 0; i < 2; ++i)
                exec("Insert Into MovProduto (Tipo, Numero, Ano, Descricao, QuantNormal, Unidade, Preco, GuiaRef) "
                     "Values (?, ?, '2026', ?, ?, 'UN', 2.5, '')",
                     {std::string(t), std::string(n), std::string("Artigo ") + char('A' + i), i + 1});
    }
    void TearDown() override {
        auto& cs = frame::callState();
        // The call state goes back first, and both connections are closed before the folder with
        // their database is removed.
        cs.gContribuinteEmpresa = nifAntes_;
        cs.gNomeEmpresa = nomeAntes_;
        trans.close();
        conn.close();
        settings_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        test::RegionalTest::TearDown();
    }

    void exec(const std::string& sql, const db::Params& p = {}) { conn.execute(sql, p); }
    // Serves both the client and the supplier table, whose column names are the same here. The
    // values are chosen to need treatment: the country is in lower case, the locality is empty,
    // and the system time has seconds, which the transport data and the request leave out
    // (08:05:09 becomes 08:05 and 08:05:00).
    void documento(const std::string& tabela, const std::string& tipo, const std::string& numero,
                   const std::string& codigo) {
        exec("Insert Into " + tabela +
                 " (Tipo, Numero, Ano, Data, DataSys, Codigo, Descricao, Contribuinte, Morada, Local, CodPostal, "
                 "Pais, Armazem, Matricula, NumDocAT, VersaoApp, TipoMovClassifica) Values (?, ?, '2026', "
                 "'2026-12-01', '2026-12-01 08:05:09', ?, 'Terceiro', '123456789', 'Rua do Cliente 2', '', "
                 "'4000001', 'pt', '001', '11-AA-22', ?, '000100000200', 'GR')",
             {tipo, numero, codigo, "GR " + tipo + "2026/" + numero});
    }
    Variant campo(const std::string& sql, const db::Params& p = {}) {
        auto rs = conn.openRecordset(sql, p);
        return rs.eof() ? Variant() : rs.field(0).value();
    }

    static test::FakeAuthority* fake_;
    static bool started_;
    // Two separate connections to the same database file, so data written through one is visible
    // to the other only once it is committed.
    db::Connection conn, trans;
    std::unique_ptr<test::ScopedSettings> settings_;
    std::string dir_, nifAntes_, nomeAntes_;
};
test::FakeAuthority* TransportAT::fake_ = nullptr;
bool TransportAT::started_ = false;

// An outgoing client guide loads at the warehouse and unloads at the client. The client return GDC
// and the supplier guide GRF run the other way, which swaps the two addresses and turns
// Saft_Afecta from C into D.
TEST_F(TransportAT, DefaultTransportDataFollowsTheDirection) {
    EXPECT_TRUE(CriaDadosTransportePadrao(conn, trans, "C", "GRC", "00000001", "2026", true, false).toBool());
    EXPECT_TRUE(CriaDadosTransportePadrao(conn, trans, "C", "GDC", "00000002", "2026", true, false).toBool());
    EXPECT_TRUE(CriaDadosTransportePadrao(conn, trans, "F", "GRF", "00000003", "2026", false, false).toBool());
    auto rs = conn.openRecordset("Select Tipo, Carga_Morada, Descarga_Morada, Descarga_Localidade, Saft_Afecta, "
                                 "Data_Inicio, Hora_Inicio, Terceiro, CliFor From DadosTransporte Order By Tipo");
    // Listed in the order of the query's Order By, as the loop walks the records and this table
    // side by side. The supplier row, created with false as the last but one argument, has an
    // empty start date and hour.
    struct Esperado {
        const char *tipo, *carga, *descarga, *afecta, *data, *hora, *terceiro, *clifor;
    } esperado[] = {
        {"GDC", "Rua do Cliente 2", "Rua do Armazém 1", "D", "2026-12-01", "08:05", "C1", "C"},
        {"GRC", "Rua do Armazém 1", "Rua do Cliente 2", "C", "2026-12-01", "08:05", "C1", "C"},
        {"GRF", "Rua do Cliente 2", "Rua do Armazém 1", "D", "", "", "F1", "F"},
    };
    for (auto& e : esperado) {
        // Asserted rather than expected, since reading fields past the last record would make the
        // remaining checks meaningless.
        ASSERT_FALSE(rs.eof());
        EXPECT_EQ(rs.value("Tipo").toString(), e.tipo);
        EXPECT_EQ(rs.value("Carga_Morada").toString(), e.carga) << e.tipo;
        EXPECT_EQ(rs.value("Descarga_Morada").toString(), e.descarga) << e.tipo;
        EXPECT_EQ(rs.value("Saft_Afecta").toString(), e.afecta) << e.tipo;
        EXPECT_EQ(rs.value("Data_Inicio").toString(), e.data) << e.tipo;
        EXPECT_EQ(rs.value("Hora_Inicio").toString(), e.hora) << e.tipo;
        EXPECT_EQ(rs.value("Terceiro").toString(), e.terceiro) << e.tipo;
        EXPECT_EQ(rs.value("CliFor").toString(), e.clifor) << e.tipo;
        rs.moveNext();
    }
    rs.close();
    // The client's locality comes from the postal-code table (none for this code).
    EXPECT_EQ(campo("Select Descarga_Localidade From DadosTransporte Where Tipo = 'GRC'").toString(), "");
    exec("Update MovCliente Set CodPostal = '4000-001' Where Tipo = 'GRC'");
    // The existing row has to go first: the call leaves a document that already has transport data
    // alone, so the new postal code would otherwise have no effect.
    exec("Delete From DadosTransporte Where Tipo = 'GRC'");
    EXPECT_TRUE(CriaDadosTransportePadrao(conn, trans, "C", "GRC", "00000001", "2026", true, false).toBool());
    EXPECT_EQ(campo("Select Descarga_Localidade From DadosTransporte Where Tipo = 'GRC'").toString(), "Porto");
    // A document with its row already: nothing more; a wrong side: a failure.
    EXPECT_TRUE(CriaDadosTransportePadrao(conn, trans, "C", "GRC", "00000001", "2026", true, false).toBool());
    EXPECT_EQ(campo("Select Count(*) From DadosTransporte").toInt32(), 3);
    // Failure is told by an empty Variant, not by a false value. A caller that only looks at
    // toBool would lose that distinction.
    EXPECT_TRUE(CriaDadosTransportePadrao(conn, trans, "X", "GRC", "00000009", "2026", true, false).isEmpty());
}

TEST_F(TransportAT, AcceptedGuideStoresItsCodeAndLogsTheAnswer) {
    bool tratado = false;
    std::string msg = "antes";
    // The message begins as "antes" and must come back empty: after an accepted guide the caller
    // has nothing to show, unlike the status change, which hands back the authority's text.
    EXPECT_FALSE(ComunicaDocumentoTransporteAT(conn, trans, "GRC", "00000001", "2026", tratado, msg));
    EXPECT_TRUE(tratado);
    EXPECT_EQ(msg, "");
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["check"], "ok") << rec[0]["body"];
    EXPECT_EQ(rec[0]["username"], "501234567/9");
    EXPECT_EQ(rec[0]["password"], "Transp'pw");
    EXPECT_EQ(rec[0]["path"], "/prod/sgdtws/documentosTransporte");
    std::string body = rec[0]["body"];
    EXPECT_NE(body.find("<TaxRegistrationNumber>501234567</TaxRegistrationNumber>"), std::string::npos);
    EXPECT_NE(body.find("<CompanyName>Empresa Teste, Lda</CompanyName>"), std::string::npos);
    // Missing street and locality are sent as Desconhecido, and the seven-digit postal code gets
    // its hyphen. The client's address below goes through the same treatment, with pt also turned
    // into PT.
    EXPECT_NE(body.find("<CompanyAddress><Addressdetail>Desconhecido</Addressdetail><City>Desconhecido</City>"
                        "<PostalCode>1000-001</PostalCode><Country>PT</Country></CompanyAddress>"),
              std::string::npos);
    EXPECT_NE(body.find("<CustomerAddress><Addressdetail>Rua do Cliente 2</Addressdetail><City>Desconhecido</City>"
                        "<PostalCode>4000-001</PostalCode><Country>PT</Country></CustomerAddress>"),
              std::string::npos);
    EXPECT_NE(body.find("<MovementStartTime>2026-12-01T08:05:00</MovementStartTime>"), std::string::npos);
    EXPECT_NE(body.find("<ProductDescription>Artigo B</ProductDescription><Quantity>2</Quantity>"), std::string::npos);
    EXPECT_NE(body.find("<MovementStatus>N</MovementStatus>"), std::string::npos);
    // Three places record the acceptance: the sent flag, the code assigned by the authority, and
    // one answer row in DocTranspATRet.
    EXPECT_EQ(campo("Select AT_Enviou From MovCliente Where Tipo = 'GRC'").toInt32(), 1);
    EXPECT_EQ(campo("Select AtDocCodeID From MovCliente Where Tipo = 'GRC'").toString(), "ATCODE1");
    EXPECT_EQ(campo("Select Count(*) From DocTranspATRet Where ReturnCode = 0").toInt32(), 1);
    // The control seal covers the transport data and the stored answer: renewed.
    EXPECT_FALSE(campo("Select Hash_Varno From MovCliente Where Tipo = 'GRC'").toString().empty());

    // Sent once only: a document with its code is not sent again.
    fake_->clear();
    EXPECT_FALSE(ComunicaDocumentoTransporteAT(conn, trans, "GRC", "00000001", "2026", tratado, msg));
    EXPECT_TRUE(fake_->records().empty());
}

// A repeated request follows codes 9 and 10, and the second answer decides. Code 0 without a
// document code counts as a failure although the stored error is 0, so AT_RetError alone does not
// tell success; AT_Enviou does. Code -100 counts as sent, with error 0 and no code stored.
TEST_F(TransportAT, AnswersOfTheAuthority) {
    struct Caso {
        const char* script;
        bool resultado;
        int pedidos;
        int enviou;
        int erro;
        const char* codigo;
        const char* msg;
    } casos[] = {
        {R"([{"code":10,"message":"ocupado"},{"code":0,"message":"ok","atdoccode":"C2"}])", false, 2, 1, 0, "C2", ""},
        {R"([{"code":9,"message":"um"},{"code":9,"message":"dois"}])", true, 2, -1, 9, "", "dois"},
        {R"([{"code":0,"message":"sem codigo"}])", true, 1, -1, 0, "", "sem codigo"},
        {R"([{"code":-100,"message":"ja existe"}])", false, 1, 1, 0, "", ""},
        {R"([{"code":-5,"message":"NIF 'inválido'"}])", true, 1, -1, -5, "", "NIF 'inválido'"},
    };
    for (auto& k : casos) {
        fake_->clear();
        fake_->script(k.script);
        // Clears the code left by the previous case, because a document that has one is not sent
        // again and the case would record no request.
        exec("Update MovCliente Set AtDocCodeID = '', AT_Enviou = 0, AT_RetError = 0 Where Tipo = 'GDC'");
        exec("Delete From DocTranspATRet");
        bool tratado = false;
        std::string msg;
        EXPECT_EQ(ComunicaDocumentoTransporteAT(conn, trans, "GDC", "00000002", "2026", tratado, msg), k.resultado)
            << k.script;
        EXPECT_EQ(static_cast<int>(fake_->records().size()), k.pedidos) << k.script;
        // Every answer gets its own row here, so the repeated cases leave two, whereas the status
        // change writes one log row for both requests.
        EXPECT_EQ(campo("Select Count(*) From DocTranspATRet").toInt32(), k.pedidos) << k.script;
        EXPECT_EQ(campo("Select AT_Enviou From MovCliente Where Tipo = 'GDC'").toInt32(), k.enviou) << k.script;
        EXPECT_EQ(campo("Select AT_RetError From MovCliente Where Tipo = 'GDC'").toInt32(), k.erro) << k.script;
        EXPECT_EQ(campo("Select AtDocCodeID From MovCliente Where Tipo = 'GDC'").toString(), k.codigo) << k.script;
        EXPECT_EQ(msg, k.msg) << k.script;
    }
    // Reads what the last case left. The header keeps the message with acute accents in place of
    // the apostrophes, while the caller received the original text.
    EXPECT_EQ(campo("Select AT_RetMsg From MovCliente Where Tipo = 'GDC'").toString(), "NIF ´inválido´");
}

TEST_F(TransportAT, NotSentOrRefusedBeforeSending) {
    bool tratado = false;
    std::string msg;
    // Not a transport class: not dealt with.
    EXPECT_FALSE(ComunicaDocumentoTransporteAT(conn, trans, "FAC", "00000001", "2026", tratado, msg));
    EXPECT_FALSE(tratado);
    // Reporting off, or a company outside Portugal: not dealt with.
    exec("Update ParamGeral Set PaisEmpresa = 'pt'");
    // The comparison of the company's country is exact: lower-case pt is enough to count as
    // outside Portugal, although the same spelling in a client's address is accepted and
    // corrected.
    EXPECT_FALSE(ComunicaDocumentoTransporteAT(conn, trans, "GRC", "00000001", "2026", tratado, msg));
    EXPECT_FALSE(tratado);
    // Restores PT in the same statement, so that reporting mode 1 is the only remaining reason for
    // not dealing with the document.
    exec("Update ParamGeral Set PaisEmpresa = 'PT', Transp_ModoReporte = 1");
    EXPECT_FALSE(ComunicaDocumentoTransporteAT(conn, trans, "GRC", "00000001", "2026", tratado, msg));
    EXPECT_FALSE(tratado);
    exec("Update ParamGeral Set Transp_ModoReporte = 2");
    // A loading place abroad: the fixed answer, nothing sent.
    exec("Update Armazens Set Carga_Pais = 'ES'");
    EXPECT_FALSE(ComunicaDocumentoTransporteAT(conn, trans, "GRC", "00000001", "2026", tratado, msg));
    // Refused before sending, yet dealt with: the flag is true and the header carries error -1000
    // and a sent state of -1, while the call still returns false.
    EXPECT_TRUE(tratado);
    EXPECT_EQ(campo("Select AT_RetError From MovCliente Where Tipo = 'GRC'").toInt32(), -1000);
    EXPECT_EQ(campo("Select AT_Enviou From MovCliente Where Tipo = 'GRC'").toInt32(), -1);
    EXPECT_TRUE(fake_->records().empty());
}

TEST_F(TransportAT, TestModeAndFailedCall) {
    // Only the call state is changed; ParamGeral keeps the normal company number. The switch to
    // the test service thus follows the call state, and the request carries 299999990 in place of
    // the company's number.
    frame::callState().gContribuinteEmpresa = "599999990";
    fake_->script(R"([{"drop":true}])");
    bool tratado = false;
    std::string msg;
    EXPECT_TRUE(ComunicaDocumentoTransporteAT(conn, trans, "GRF", "00000003", "2026", tratado, msg));
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["path"], "/test/sgdtws/documentosTransporte");
    EXPECT_EQ(rec[0]["client"], "Corvelin Teste");
    std::string body = rec[0]["body"];
    EXPECT_NE(body.find("<TaxRegistrationNumber>299999990</TaxRegistrationNumber>"), std::string::npos);
    EXPECT_NE(body.find("<SupplierTaxID>123456789</SupplierTaxID>"), std::string::npos);
    // The supplier guide of a type with DocContaTerc set goes out with status T, where the client
    // guide of the first communication test has N.
    EXPECT_NE(body.find("<MovementStatus>T</MovementStatus>"), std::string::npos);
    EXPECT_EQ(campo("Select AT_Enviou From MovFornece Where Tipo = 'GRF'").toInt32(), -1);
    // The exact code for a dropped connection is left open; what matters is that the failure does
    // not read as error 0, which successful documents also carry.
    EXPECT_NE(campo("Select AT_RetError From MovFornece Where Tipo = 'GRF'").toInt32(), 0);
    // Looks for the beginning of the password, so that even a partly quoted one in the stored
    // message is noticed.
    EXPECT_EQ(campo("Select AT_RetMsg From MovFornece Where Tipo = 'GRF'").toString().find("Transp"),
              std::string::npos);
    EXPECT_EQ(msg, "");
    EXPECT_NE(campo("Select Recebido From WebsAT_Log Where Tipo = 'GRF'").toString().find("Sem resposta da AT"),
              std::string::npos);

    // An answer that cannot be read (an invoice-service answer to a transport
    // request): kept with its text in the log.
    trans.execute("Delete From WebsAT_Log");
    // Well-formed SOAP with status 200, so neither the transport layer nor the XML parser rejects
    // it; only the unexpected element in the body makes it unusable as a transport answer.
    fake_->script(R"([{"http":200,"raw":"<S:Envelope xmlns:S='http://schemas.xmlsoap.org/soap/envelope/'><S:Body>)"
                  R"(<a:RegisterInvoiceResponse xmlns:a='http://factemi.at.min_financas.pt/documents'/></S:Body>)"
                  R"(</S:Envelope>"}])");
    // The same guide can be sent again because the dropped call stored no document code.
    EXPECT_TRUE(ComunicaDocumentoTransporteAT(conn, trans, "GRF", "00000003", "2026", tratado, msg));
    EXPECT_EQ(campo("Select AT_RetError From MovFornece Where Tipo = 'GRF'").toInt32(),
              taxauthority::erro::RespostaInvalida);
    std::string recebido = campo("Select Recebido From WebsAT_Log Where Tipo = 'GRF'").toString();
    EXPECT_NE(recebido.find("RegisterInvoiceResponse"), std::string::npos) << recebido;
    // Both sides of the exchange are kept for an unreadable answer: the request text and what came
    // back.
    EXPECT_NE(campo("Select Enviado From WebsAT_Log Where Tipo = 'GRF'").toString().find("envioDocumentoTransporte"),
              std::string::npos);
}

TEST_F(TransportAT, ComponentThatCannotBeCreatedIsTheFailedCallsAnswer) {
    // These settings are laid over the fixture's for the length of this test and name a key file
    // that does not exist, which stops the call before anything is sent.
    test::ScopedSettings semChave("[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n[taxauthority]\nChavePublicaAT=/nonexistent.pem\n");
    bool tratado = false;
    std::string msg;
    EXPECT_TRUE(ComunicaDocumentoTransporteAT(conn, trans, "GRC", "00000001", "2026", tratado, msg));
    EXPECT_EQ(campo("Select AT_Enviou From MovCliente Where Tipo = 'GRC'").toInt32(), -1);
    // The failure is written to the header like an answer, with code 429 and a message naming the
    // missing file. The status change, by contrast, leaves the header as it was when its component
    // cannot be used.
    EXPECT_EQ(campo("Select AT_RetError From MovCliente Where Tipo = 'GRC'").toInt32(), 429);
    EXPECT_NE(campo("Select AT_RetMsg From MovCliente Where Tipo = 'GRC'").toString().find("/nonexistent.pem"),
              std::string::npos);
    EXPECT_TRUE(fake_->records().empty());
}

TEST_F(TransportAT, DispatcherOffersTransportFirstThenRegisters) {
    // The registration itself is tested with its own documents; here the
    // invoice type has no document, so nothing reaches the authority for it.
    auto pw = util::encryptNovo("Fatura-pw");
    // The timeout and the establishment are set to Null on purpose, so the dispatcher has to cope
    // with empty parameters. With both reporting modes at 0 it returns early and does not touch
    // the message.
    exec("Update ParamGeral Set Saft_WebSubUtilizador = '7', Saft_WebPassword = ?, Saft_WebTimeout = Null, "
         "EstabelecimentoEmpresa = Null, Transp_ModoReporte = 0, ModoEnvioAT = 0",
         {*pw});
    std::string msg = "intacta";
    EXPECT_FALSE(ComunicaDocumentoAT(conn, trans, "FAC", "00000001", "2026", msg));
    EXPECT_EQ(msg, "intacta");

    exec("Update ParamGeral Set ModoEnvioAT = 1");
    // With sending switched on the message comes back empty even though no document exists, which
    // shows that this call went further than the previous one.
    EXPECT_FALSE(ComunicaDocumentoAT(conn, trans, "FAC", "00000001", "2026", msg));
    EXPECT_EQ(msg, "");
    EXPECT_FALSE(ComunicaDocumentoAT(conn, trans, "ENC", "00000001", "2026", msg));
    EXPECT_TRUE(fake_->records().empty());

    // Transport documents go to the transport communication only.
    exec("Update ParamGeral Set Transp_ModoReporte = 2, DesactivaEnvioTempoReal = 1");
    fake_->script(R"([{"code":-7,"message":"recusado"}])");
    // DesactivaEnvioTempoReal is 1 at this point and the guide still goes out: that switch holds
    // back invoices, while transport follows its own parameters. A refusal is returned as the
    // result and not followed by an attempt to register the guide as an invoice.
    EXPECT_TRUE(ComunicaDocumentoAT(conn, trans, "GRC", "00000001", "2026", msg));
    EXPECT_EQ(msg, "recusado");
    ASSERT_EQ(fake_->records().size(), 1u);
    EXPECT_EQ(fake_->records()[0]["path"].get<std::string>().find("documentosTransporte") != std::string::npos, true);
    EXPECT_FALSE(ComunicaDocumentoAT(conn, trans, "FAC", "00000001", "2026", msg));
    // The count stays at the one transport request, so the invoice call after it sent nothing.
    EXPECT_EQ(fake_->records().size(), 1u);
}

} // namespace
} // namespace wcv::authority
