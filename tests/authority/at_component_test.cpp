// The tax-authority component against the stand-in authority on the loopback:
// the envelopes it sends (checked by the stand-in: user token deciphered with
// the authority's key, client certificate), the endpoints and certificates of
// test mode, and its answers to accepted and refused requests, faults, slow
// answers, dropped connections and answers that are none.
#include <gtest/gtest.h>

#include <memory>

#include "authority/fake_authority.hpp"
#include "authority/schema_check.hpp"
#include "platform/taxauthority/component.hpp"
#include "platform/taxauthority/soap.hpp"
#include "util/scoped_settings.hpp"

namespace wcv::taxauthority {
namespace {

class ATComponent : public ::testing::Test {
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
        ASSERT_TRUE(started_) << "the stand-in authority did not start: " << fake_->log();
        // Records of the test before are dropped first, because the tests count the requests and
        // read them from index 0.
        fake_->clear();
        fake_->script(R"([{"code":0,"message":"OK"}])");
        settings_ = std::make_unique<test::ScopedSettings>(fake_->settingsText());
    }
    // The settings end here, before the next test's SetUp puts its own in place.
    void TearDown() override { settings_.reset(); }

    // A status change of invoice FT with the values a caller passes.
    std::shared_ptr<ATResultadoFatura> altera(ATComunicacaoFatura& c, bool teste = false,
                                              const std::string& classe = "FT",
                                              const std::string& password = "S3gredo'<&>") {
        return c.AlteraEstado(teste, SerieCertificadoCliente(teste), SerieCertificadoAdicional(), "9173",
                              "501234567", "7", password, "1.04_01", "", "FT A2026/00000001", "ABCD1234-1",
                              "2026-12-01", classe, 0, "123456789", "PT", "A", "2026-12-02 10:11:12", "AbCd", 0);
    }

    static test::FakeAuthority* fake_;
    static bool started_;
    std::unique_ptr<test::ScopedSettings> settings_;
};
test::FakeAuthority* ATComponent::fake_ = nullptr;
bool ATComponent::started_ = false;

TEST_F(ATComponent, StatusChangeCarriesTheProtectedTokenAndTheDocument) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30; // generous: the machine may be loaded
    auto r = altera(*c);
    ASSERT_TRUE(r) << c->UltimoErro().Descricao;
    EXPECT_EQ(r->CodigoRetorno, 0);
    EXPECT_EQ(r->MensagemRetorno, "OK");
    auto rec = fake_->records();
    // An assertion and not an expectation, since the lines below read rec[0] and must not run on
    // an empty list.
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["check"], "ok") << rec[0]["body"];
    EXPECT_EQ(rec[0]["operation"], "ChangeInvoiceStatusRequest");
    // Built from two arguments of the call, the tax number 501234567 and the user 7, joined by a
    // slash.
    EXPECT_EQ(rec[0]["username"], "501234567/7");
    // The password arrives unchanged, special signs included, after being escaped, encrypted and
    // deciphered.
    EXPECT_EQ(rec[0]["password"], "S3gredo'<&>");
    EXPECT_EQ(rec[0]["path"], "/prod/fatcorews/ws/");
    EXPECT_EQ(rec[0]["client"], "Corvelin Producao");
    // The invoice service's operations all go with an empty SOAPAction.
    EXPECT_EQ(rec[0]["soapaction"], "\"\"");
    auto& v = rec[0]["values"];
    EXPECT_EQ(v["InvoiceNo"], "FT A2026/00000001");
    EXPECT_EQ(v["ATCUD"], "ABCD1234-1");
    EXPECT_EQ(v["InvoiceDate"], "2026-12-01");
    EXPECT_EQ(v["InvoiceStatus"], "A");
    // The caller passes a space between date and time; the envelope must carry a T there.
    EXPECT_EQ(v["InvoiceStatusDate"], "2026-12-02T10:11:12");
    EXPECT_EQ(v["CustomerTaxID"], "123456789");
    EXPECT_EQ(v["TaxRegistrationNumber"], "501234567");

    // The texts kept of the exchange never hold the password or the token.
    EXPECT_EQ(r->TextoEnviado.find("S3gredo"), std::string::npos);
    // The elements stay with asterisks in place of their content, so the kept text still shows the
    // envelope's shape.
    EXPECT_NE(r->TextoEnviado.find("<wss:Password>***</wss:Password>"), std::string::npos);
    EXPECT_NE(r->TextoEnviado.find("<wss:Nonce>***</wss:Nonce>"), std::string::npos);
    EXPECT_NE(r->TextoRecebido.find("<ns2:CodigoResposta>0</ns2:CodigoResposta>"), std::string::npos);
}

// The mode has to change three things together: the path, the client certificate and the serial
// number that altera passes. The production values are checked in the test above, where teste is
// false.
TEST_F(ATComponent, TestModeUsesTheTestEndpointAndCertificate) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30; // generous: the machine may be loaded
    ASSERT_TRUE(altera(*c, true));
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["path"], "/test/fatcorews/ws/");
    EXPECT_EQ(rec[0]["client"], "Corvelin Teste");
    // The serials come from the settings in force, so these lines hold only while the fixture's
    // settings are in place.
    EXPECT_EQ(SerieCertificadoCliente(true), "4D5E6F");
    EXPECT_EQ(SerieCertificadoCliente(false), "1A2B3C");
    EXPECT_EQ(SerieCertificadoAdicional(), "77");
}

// The document class decides the operation name: NE goes as a work document, RC as a payment, and
// NC as an invoice, like the FT of the other tests.
TEST_F(ATComponent, OperationFollowsTheDocumentClass) {
    struct Caso {
        const char* classe;
        const char* operacao;
    } casos[] = {{"NE", "ChangeWorkStatusRequest"}, {"RC", "ChangePaymentStatusRequest"}, {"NC", "ChangeInvoiceStatusRequest"}};
    for (auto& k : casos) {
        // Clearing in every round keeps the count at one; without it the second class would find
        // two records.
        fake_->clear();
        auto c = ATComunicacaoFatura::Cria();
        c->Timeout = 30; // generous: the machine may be loaded
        ASSERT_TRUE(altera(*c, false, k.classe)) << k.classe;
        auto rec = fake_->records();
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0]["operation"], k.operacao);
    }
    // A class the authority does not register is not sent.
    fake_->clear();
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30; // generous: the machine may be loaded
    // Both calls use the same object, so the error number read below is that of the second one,
    // GT. The empty record list covers both: neither an empty class nor GT led to a request.
    EXPECT_FALSE(altera(*c, false, ""));
    EXPECT_FALSE(altera(*c, false, "GT"));
    EXPECT_EQ(c->UltimoErro().Numero, erro::Configuracao);
    EXPECT_TRUE(fake_->records().empty());
}

// A return code from the service, even a negative one such as -100, is still an answer: the
// pointer is set and carries the code and message. Only an exchange without a readable answer
// gives an empty pointer, as ExchangesWithoutAnAnswerGiveNoResult shows.
TEST_F(ATComponent, ScriptedReturnCodesComeBackAsAnswers) {
    struct Caso {
        int codigo;
        const char* mensagem;
    } casos[] = {{9, "Serviço indisponível"}, {10, "Tente mais tarde"}, {11, "Erro interno"}, {-100, "Já comunicado"},
                 {-3, "Documento inválido"}, {0, "Aceite"}};
    for (auto& k : casos) {
        // Building the script through the JSON library leaves the quoting of the messages to it.
        nlohmann::json item = {{"code", k.codigo}, {"message", k.mensagem}};
        fake_->script(nlohmann::json::array({item}).dump());
        auto c = ATComunicacaoFatura::Cria();
        c->Timeout = 30; // generous: the machine may be loaded
        auto r = altera(*c);
        ASSERT_TRUE(r) << k.codigo << ": " << c->UltimoErro().Descricao;
        EXPECT_EQ(r->CodigoRetorno, k.codigo);
        EXPECT_EQ(r->MensagemRetorno, k.mensagem);
    }
}

// A SOAP fault also comes back as an answer. A plain fault has no number of its own and is given
// -1 with the fault's text; an authentication fault keeps the code and message from its detail,
// here -4.
TEST_F(ATComponent, FaultsAreRefusalsWithTheirCodeAndText) {
    struct Caso {
        const char* script;
        int codigo;
        const char* mensagem;
    } casos[] = {
        {R"([{"fault":"Erro interno do serviço"}])", -1, "Erro interno do serviço"},
        {R"([{"authfault":{"code":-4,"message":"Autenticação inválida: senha errada","tries":2}}])", -4,
         "Autenticação inválida: senha errada"},
    };
    for (const auto& k : casos) {
        fake_->script(k.script);
        auto c = ATComunicacaoFatura::Cria();
        c->Timeout = 30; // generous: the machine may be loaded
        auto r = altera(*c);
        ASSERT_TRUE(r) << k.script << ": " << c->UltimoErro().Descricao;
        EXPECT_EQ(r->CodigoRetorno, k.codigo);
        EXPECT_EQ(r->MensagemRetorno, k.mensagem);
        // The schema check gives an empty text when all is well, and otherwise a text that the
        // failure shows.
        EXPECT_EQ(test::validaEsquemaAT(r->TextoRecebido), "") << r->TextoRecebido;
    }
}

// The stand-in answers as the services do, under any prefix or none; the
// answers are read by their namespaces and follow the schema.
TEST_F(ATComponent, AnswersInTheServicesFormatsUnderAnyPrefix) {
    // The empty string stands for the default namespace, where the elements carry no prefix at
    // all.
    for (const char* prefixo : {"ns2", "", "fe"}) {
        nlohmann::json item = {{"code", 0}, {"message", "Operação efetuada"}, {"prefix", prefixo}};
        fake_->script(nlohmann::json::array({item}).dump());
        auto c = ATComunicacaoFatura::Cria();
        c->Timeout = 30;
        auto r = altera(*c);
        ASSERT_TRUE(r) << prefixo << ": " << c->UltimoErro().Descricao;
        EXPECT_EQ(r->CodigoRetorno, 0);
        EXPECT_EQ(r->MensagemRetorno, "Operação efetuada");
        // The script sets no date, so only the century of the year is compared.
        EXPECT_EQ(r->DataOperacao.substr(0, 2), "20") << r->TextoRecebido;
        EXPECT_NE(r->TextoRecebido.find("ChangeInvoiceStatusResponse"), std::string::npos);
        EXPECT_EQ(test::validaEsquemaAT(r->TextoRecebido), "") << r->TextoRecebido;
    }
}

// Each row is an exchange that must give an empty pointer, its own error number and a trace of
// what was sent and received. The rows keep apart a late answer, a dropped connection, an HTTP
// error status and a body that is no valid answer; an empty body with status 200 belongs to the
// last kind, not to the connection errors.
TEST_F(ATComponent, ExchangesWithoutAnAnswerGiveNoResult) {
    struct Caso {
        const char* script;
        int numero;
        const char* recebido; // what the component keeps of what came back
    } casos[] = {
        {R"([{"delay":4}])", erro::TempoEsgotado, ""},
        {R"([{"drop":true}])", erro::Ligacao, ""},
        {R"([{"http":503,"raw":"busy"}])", erro::RespostaHttp, "busy"},
        {R"([{"http":200,"raw":"<html>hello PalavraPasse9</html>"}])", erro::RespostaInvalida, "<html>hello ***</html>"},
        {R"([{"http":200,"raw":""}])", erro::RespostaInvalida, ""},
    };
    for (auto& k : casos) {
        fake_->script(k.script);
        auto c = ATComunicacaoFatura::Cria();
        // The delayed row needs a limit below its delay of 4, hence 1; the others must not run
        // into the time limit, which would hide the error they look for.
        c->Timeout = k.numero == erro::TempoEsgotado ? 1 : 30; // else generous: the machine may be loaded
        // One row sends this password back inside the answer, so it must be masked in received
        // texts as well as in sent ones.
        EXPECT_FALSE(altera(*c, false, "FT", "PalavraPasse9")) << k.script;
        EXPECT_EQ(c->UltimoErro().Numero, k.numero) << k.script << ": " << c->UltimoErro().Descricao;
        EXPECT_EQ(c->UltimoErro().Descricao.find("PalavraPasse9"), std::string::npos);
        EXPECT_EQ(c->UltimoRecebido(), k.recebido) << k.script;
        // The envelope is kept even when nothing came back, so a failed exchange can still be
        // looked into.
        EXPECT_NE(c->UltimoEnviado().find("ChangeInvoiceStatusRequest"), std::string::npos) << k.script;
        EXPECT_EQ(c->UltimoEnviado().find("PalavraPasse9"), std::string::npos);
    }
}

TEST_F(ATComponent, NothingIsSentOnceTheTimeAllowedIsUsedUp) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30;
    {
        // The braces matter: each limit ends with its block, and the checks after each closing
        // brace rely on that.
        LimiteTempoAT limite(std::chrono::milliseconds(60000));
        {
            LimiteTempoAT esgotado(std::chrono::milliseconds(0)); // the earlier end holds
            EXPECT_EQ(LimiteTempoAT::Restante(), std::chrono::milliseconds(0));
            EXPECT_FALSE(altera(*c));
            EXPECT_EQ(c->UltimoErro().Numero, erro::TempoEsgotado);
        }
        // With the inner limit gone the outer one counts again, and part of its 60000 milliseconds
        // must be left.
        EXPECT_GT(LimiteTempoAT::Restante().value(), std::chrono::milliseconds(0));
    }
    // Outside every limit Restante is empty, which is different from zero: empty means no bound,
    // zero means no time left.
    EXPECT_FALSE(LimiteTempoAT::Restante());
    EXPECT_TRUE(fake_->records().empty());
    // The bound keeps clear of the command time-out of the waiting writers.
    EXPECT_EQ(TempoMaximoDocumentoAT(90), std::chrono::milliseconds(60000));
    // The bound does not shrink in proportion: 90 gives 60 seconds, 30 gives 15, and 5 gives 1.
    EXPECT_EQ(TempoMaximoDocumentoAT(30), std::chrono::milliseconds(15000));
    EXPECT_EQ(TempoMaximoDocumentoAT(5), std::chrono::milliseconds(1000));
}

// Builds the tax entries first, changes them through their index and then registers the invoice,
// so the envelope must show the entries as they stand when Regista is called.
TEST_F(ATComponent, RegistrationSendsTheTaxEntriesAndTotals) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30; // generous: the machine may be loaded
    // The value returned is the new entry's index, counted from 0, which Imposto and RemoveImposto
    // take.
    EXPECT_EQ(c->AdicionaImposto("k1", 100, 23, "IVA", "PT", "NOR", 23, "", "C", "", 0), 0);
    EXPECT_EQ(c->AdicionaImposto("k2", 50, 0, "IVA", "PT", "ISE", 0, "M07", "C", "2026-12-01", 0), 1);
    EXPECT_EQ(c->AdicionaImposto("k3", 1, 1, "IVA", "PT", "RED", 6, "", "C", "", 0), 2);
    c->Imposto(0).AdicionaOrigem("NE NE2026/1", "2026-11-30");
    // Imposto gives access to the entry itself, not a copy: the base of 100 becomes 110, which the
    // envelope must show as 110.00.
    c->Imposto(0).Incidencia += 10;
    // Removes the RED entry. Being the last one, it leaves indexes 0 and 1 as they were, and index
    // 2 must then raise.
    c->RemoveImposto(2);
    EXPECT_EQ(c->NumImpostos(), 2);
    EXPECT_THROW(c->Imposto(2), AutomationError);
    // The totals agree with the entries: 110 and 50 make 160 net, and with 23 of tax 183 gross.
    // They are passed in by the caller next to the entries.
    auto r = c->Regista(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), "9173", "501234567", "7",
                        "pw", "1.04_01", "", "FT A2026/00000002", "ABCD-2", "2026-12-01", "FT", 0, "999999990",
                        "PT", "N", "2026-12-01 09:00:00", "aBcD", 0, 0, "47190", "2026-12-01 09:00:01", 23,
                        160, 183, "", 0);
    ASSERT_TRUE(r) << c->UltimoErro().Descricao;
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["check"], "ok");
    EXPECT_EQ(rec[0]["operation"], "RegisterInvoiceRequest");
    std::string body = rec[0]["body"];
    EXPECT_NE(body.find("<doc:OriginatingON>NE NE2026/1</doc:OriginatingON>"), std::string::npos);
    EXPECT_NE(body.find("<doc:Amount>110.00</doc:Amount>"), std::string::npos);
    // The exemption code belongs to the second entry, the one with a rate of 0.
    EXPECT_NE(body.find("<doc:TaxExemptionCode>M07</doc:TaxExemptionCode>"), std::string::npos);
    // The removed entry's code never appears as a value (the nonce and the
    // encrypted texts around it are base64, which may hold any three letters).
    EXPECT_EQ(body.find(">RED<"), std::string::npos) << body;
    EXPECT_NE(body.find("<doc:GrossTotal>183.00</doc:GrossTotal>"), std::string::npos);
    EXPECT_NE(body.find("<doc:HashCharacters>aBcD</doc:HashCharacters>"), std::string::npos);
}

// Sends the same transport document twice through one object. The two scripted answers are used in
// order, the first with a document code and the second without.
TEST_F(ATComponent, TransportDocumentAnswersWithItsCode) {
    fake_->script(R"([{"code":0,"message":"OK","atdoccode":"AT123456"},{"code":0,"message":"sem codigo"}])");
    auto c = ATComunicacaoTransporte::Cria();
    c->Timeout = 30;
    c->AdicionaLinha("Parafuso", 3, "UN", 0.25, "");
    c->AdicionaLinha("Porca", 1.5, "KG", 2, "GR 2026/7");
    // The lines added above stay in the object, so both calls send them.
    auto envia = [&] {
        return c->Envia(false, SerieCertificadoCliente(false), SerieCertificadoAdicional(), "501234567/3", "pw",
                        "501234567", "Empresa, Lda", "Desconhecido", "Lisboa", "1000-001", "PT", "GR A2026/1",
                        "2026-12-01", "", "N", "GR", "C", "123456789", "Cliente", "Rua", "Porto", "4000-001",
                        "PT", "Armazém", "Lisboa", "1000-001", "PT", "Rua", "Porto", "4000-001", "PT",
                        "2026-12-01T10:00:00", "", "AA-00-00", "ABCD1234-7");
    };
    auto r = envia();
    ASSERT_TRUE(r) << c->UltimoErro().Descricao;
    EXPECT_EQ(r->CodigoRetorno, 0);
    EXPECT_EQ(r->CodigoDocumentoAT, "AT123456");
    EXPECT_NE(c->TextoRetorno().find("AT123456"), std::string::npos);
    EXPECT_NE(r->TextoRecebido.find("Header"), std::string::npos); // an entry of the service's own, not read
    EXPECT_EQ(test::validaEsquemaAT(r->TextoRecebido), "") << r->TextoRecebido;
    auto r2 = envia();
    ASSERT_TRUE(r2);
    // The second answer has no code, and the result must say so instead of repeating AT123456 from
    // the first.
    EXPECT_EQ(r2->CodigoDocumentoAT, "");
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0]["check"], "ok");
    EXPECT_EQ(rec[0]["path"], "/prod/sgdtws/documentosTransporte");
    EXPECT_EQ(rec[0]["username"], "501234567/3");
    EXPECT_EQ(rec[0]["operation"], "envioDocumentoTransporteRequestElem");
    // Unlike the invoice service, this one gets a SOAPAction with a value, still inside quotation
    // marks.
    EXPECT_EQ(rec[0]["soapaction"], "\"https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/\"");
    auto& v = rec[0]["values"];
    EXPECT_EQ(v["MovementType"], "GR");
    EXPECT_EQ(v["CustomerTaxID"], "123456789");
    EXPECT_EQ(v["VehicleID"], "AA-00-00");
    // Only the second line names an origin; the first passes an empty one.
    EXPECT_EQ(v["OriginatingON"], "GR 2026/7");
    std::string body = rec[0]["body"];
    // The quantity is written without padding zeros, unlike the amounts of an invoice, which have
    // two decimals.
    EXPECT_NE(body.find("<Quantity>1.5</Quantity>"), std::string::npos);
    // An optional time that is not given leaves its element out instead of sending it empty.
    EXPECT_EQ(body.find("MovementEndTime"), std::string::npos);
}

TEST_F(ATComponent, WrongCertificateSerialIsRefusedBeforeSending) {
    auto c = ATComunicacaoFatura::Cria();
    c->Timeout = 30; // generous: the machine may be loaded
    auto r = c->AlteraEstado(false, "DEADBEEF", "", "9173", "501234567", "7", "pw", "1.04_01", "", "FT A/1", "0",
                             "2026-12-01", "FT", 0, "1", "PT", "N", "", "", 0);
    EXPECT_FALSE(r);
    EXPECT_EQ(c->UltimoErro().Numero, erro::Configuracao);
    EXPECT_TRUE(fake_->records().empty());
}

// These settings lie over the fixture's until the test ends, and name a key file that is not
// there. Both components must refuse at creation, not at the first sending.
TEST_F(ATComponent, CannotBeCreatedWithoutTheAuthoritysKey) {
    test::ScopedSettings semChave("[taxauthority]\nChavePublicaAT=/nonexistent/at.pem\n");
    try {
        ATComunicacaoFatura::Cria();
        // Reached only when Cria did not raise; without it the test would pass in silence.
        FAIL() << "created";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), erro::NaoCriado);
        // The description has to name the path, so that whoever reads the error knows which
        // setting to look at.
        EXPECT_NE(e.description().find("/nonexistent/at.pem"), std::string::npos);
    }
    EXPECT_THROW(ATComunicacaoTransporte::Cria(), AutomationError);
}

// Feeds hand-built envelopes straight to leResposta, without a network, to fix which ones count as
// an answer. The namespace and place of an element decide, so a familiar prefix bound to another
// namespace is refused, while an unusual prefix or none is accepted.
TEST(ATSoap, AnswersAreReadByNamespaceNeverByPrefix) {
    const std::string soap = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string fat = "http://factemi.at.min_financas.pt/documents";
    const std::string gt = "https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/";
    // Builds an invoice answer whose prefix, namespace, code and element can each be varied. The
    // header holds a Response element of another namespace, which must not be taken for the real
    // one, and the message holds an escaped ampersand that must come back as a plain one.
    auto fatura = [&](const std::string& pfx, const std::string& ns, const std::string& codigo,
                      const std::string& elemento = "RegisterInvoiceResponse") {
        const std::string q = pfx.empty() ? "" : pfx + ":";
        return "<soapenv:Envelope xmlns:soapenv='" + soap + "'><soapenv:Header><x:Extra xmlns:x='urn:x'>" +
               "<x:Response/></x:Extra></soapenv:Header><soapenv:Body><" + q + elemento + " xmlns" +
               (pfx.empty() ? "" : ":" + pfx) + "='" + ns + "'><" + q + "Response><" + q + "CodigoResposta>" +
               codigo + "</" + q + "CodigoResposta><" + q + "Mensagem>Documento registado &amp; aceite</" + q +
               "Mensagem><" + q + "DataOperacao>2026-12-01T10:11:12.345</" + q + "DataOperacao></" + q +
               "Response></" + q + elemento + "></soapenv:Body></soapenv:Envelope>";
    };
    // Here only the outer element is in the service's namespace and its children have none; a row
    // that qualifies the children must be refused. The statuses come as text, so a row can give
    // two: with 0 and then -3, the refusal is the one reported.
    auto transporte = [&](const std::string& estados, const std::string& filhos = "") {
        return "<S:Envelope xmlns:S='" + soap + "'><S:Header><w:WorkContext xmlns:w='urn:w'>x</w:WorkContext>" +
               "</S:Header><S:Body><a:envioDocumentoTransporteResponseElem xmlns:a='" + gt + "'>" + estados +
               "<DocumentNumber>GR A/1</DocumentNumber><ATCUD>0</ATCUD>" + filhos +
               "</a:envioDocumentoTransporteResponseElem></S:Body></S:Envelope>";
    };
    struct Caso {
        const char* nome;
        std::string corpo;
        detail::Servico servico;
        long http;
        int codigo;        // the answer's code, or the failure's number when there is no answer
        bool resposta;
        // The defaults let the rows for failures leave out the message and the document code.
        std::string mensagem = {}, documento = {};
    } casos[] = {
        {"invoice answer", fatura("ns2", fat, "-100"), detail::Servico::Faturas, 200, -100, true,
         "Documento registado & aceite"},
        {"in the default namespace", fatura("", fat, "0"), detail::Servico::Faturas, 200, 0, true,
         "Documento registado & aceite"},
        {"the usual prefix bound to another namespace", fatura("ns2", "urn:outro", "0"), detail::Servico::Faturas,
         200, erro::RespostaInvalida, false},
        {"another operation's answer", fatura("ns2", fat, "0", "RegisterWorkResponse"), detail::Servico::Faturas,
         200, erro::RespostaInvalida, false},
        {"a code that is no number", fatura("ns2", fat, "x1"), detail::Servico::Faturas, 200,
         erro::RespostaInvalida, false},
        {"the library's own former format",
         "<S:Envelope xmlns:S='" + soap + "'><S:Body><a:RegisterInvoiceResponse xmlns:a='" + fat +
             "'><ReturnCode>0</ReturnCode><ReturnMessage>m</ReturnMessage></a:RegisterInvoiceResponse></S:Body>"
             "</S:Envelope>",
         detail::Servico::Faturas, 200, erro::RespostaInvalida, false},
        {"transport answer", transporte("<ResponseStatus><ReturnCode>0</ReturnCode><ReturnMessage>OK</ReturnMessage>"
                                        "</ResponseStatus>",
                                        "<ATDocCodeID>AT99</ATDocCodeID>"),
         detail::Servico::Transporte, 200, 0, true, "OK", "AT99"},
        {"transport answer of two statuses",
         transporte("<ResponseStatus><ReturnCode>0</ReturnCode></ResponseStatus><ResponseStatus><ReturnCode>-3"
                    "</ReturnCode><ReturnMessage>Código postal inválido</ReturnMessage></ResponseStatus>"),
         detail::Servico::Transporte, 200, -3, true, "Código postal inválido"},
        {"transport answer with qualified children",
         transporte("<a:ResponseStatus><a:ReturnCode>0</a:ReturnCode></a:ResponseStatus>"),
         detail::Servico::Transporte, 200, erro::RespostaInvalida, false},
        {"an invoice answer to a transport request", fatura("ns2", fat, "0"), detail::Servico::Transporte, 200,
         erro::RespostaInvalida, false},
        {"authentication fault",
         "<S:Envelope xmlns:S='" + soap + "'><S:Body><S:Fault><faultcode>S:Client.Authentication</faultcode>"
             "<faultstring>Authentication failed</faultstring><detail><Code>-4</Code><Message>Senha inválida"
             "</Message><NumberOfTriesRemaining>2</NumberOfTriesRemaining></detail></S:Fault></S:Body></S:Envelope>",
         detail::Servico::Faturas, 500, -4, true, "Senha inválida"},
        {"plain fault",
         "<e:Envelope xmlns:e='" + soap + "'><e:Body><e:Fault><faultcode>e:Server</faultcode><faultstring>Erro "
             "interno</faultstring></e:Fault></e:Body></e:Envelope>",
         detail::Servico::Transporte, 500, -1, true, "Erro interno"},
        {"an answer only in the header",
         "<S:Envelope xmlns:S='" + soap + "'><S:Header><S:Body/></S:Header><S:Body/></S:Envelope>",
         detail::Servico::Faturas, 200, erro::RespostaInvalida, false},
        {"not SOAP", "<html>busy</html>", detail::Servico::Faturas, 503, erro::RespostaHttp, false},
        {"empty", "", detail::Servico::Faturas, 200, erro::RespostaInvalida, false},
    };
    for (const auto& k : casos) {
        detail::RespostaServico r;
        ATErro e;
        // The same element name is passed in all rows. The transport rows are accepted although
        // their element has another name, so the name counts for the invoice service only.
        const bool lida = detail::leResposta(k.corpo, k.http, k.servico, "RegisterInvoiceResponse", r, e);
        ASSERT_EQ(lida, k.resposta) << k.nome << ": " << e.Descricao;
        // Without an answer the expected code is compared with the error number, and the fields of
        // r are not looked at.
        if (!lida) {
            EXPECT_EQ(e.Numero, k.codigo) << k.nome;
            continue;
        }
        EXPECT_EQ(r.codigo, k.codigo) << k.nome;
        EXPECT_EQ(r.mensagem, k.mensagem) << k.nome;
        EXPECT_EQ(r.codigoDocumento, k.documento) << k.nome;
        // A well-formed answer of the services follows their schema.
        if (k.servico == detail::Servico::Faturas && k.http == 200) {
            EXPECT_EQ(test::validaEsquemaAT(k.corpo), "") << k.nome;
        }
    }
    // The loop's own results are gone, so one answer is read again to see that the operation's
    // date keeps its milliseconds.
    detail::RespostaServico r;
    ATErro e;
    ASSERT_TRUE(detail::leResposta(fatura("ns2", fat, "0"), 200, detail::Servico::Faturas, "RegisterInvoiceResponse",
                                   r, e));
    EXPECT_EQ(r.dataOperacao, "2026-12-01T10:11:12.345");

    // Only the password is hidden, the user name stays, and elements without a prefix are
    // recognised as well.
    EXPECT_EQ(detail::mascara("<a><UsernameToken><Username>u</Username><Password>p</Password></UsernameToken></a>"),
              "<a><UsernameToken><Username>u</Username><Password>***</Password></UsernameToken></a>");
    // Serials are compared without colons, letter case or leading zeros: 00:1a:2B becomes 1A2B.
    EXPECT_TRUE(detail::mesmaSerie("00:1a:2B", "1A2B"));
    EXPECT_FALSE(detail::mesmaSerie("1A2C", "1A2B"));
}

TEST(ATSoap, KeptTextsLoseTheSecretsAndStayShort) {
    // A secret is replaced wherever it occurs, here twice. The empty entry in the list must change
    // nothing, although an empty text could be found at any position.
    EXPECT_EQ(detail::textoGuardavel("eco: S3gredo'x e Tk9uY2U= e S3gredo'x", {"S3gredo'x", "Tk9uY2U=", "", "ab"}),
              "eco: *** e *** e ***");
    // The ç takes two bytes, the 4000th and the 4001st, so a cut after 4000 bytes would split it.
    // The text must end before it: 3999 letters and three points, 4002 bytes in all.
    std::string longo = std::string(3999, 'a') + "ção" + std::string(100, 'b');
    std::string cortado = detail::textoGuardavel(longo, {});
    EXPECT_LE(cortado.size(), 4003u);
    EXPECT_EQ(cortado.substr(3999), "...");  // never half a character
}

} // namespace
} // namespace wcv::taxauthority
