// Status change of registered documents against the stand-in authority: what
// is sent, the single repetition, the answer on the header and in WebsAT_Log,
// failures recorded, and the log rows standing after a rollback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "library/company_database.hpp"
#include "authority/answer_record.hpp"
#include "authority/fake_authority.hpp"
#include "authority/status_change.hpp"
#include "support/regional.hpp"
#include "platform/db/db.hpp"
#include "platform/db/deferred.hpp"
#include "platform/taxauthority/component.hpp"
#include "util/ciphers.hpp"
#include "util/scoped_settings.hpp"
#include "support/company_template.hpp"
#include "support/temp_folder.hpp"

namespace wcv::authority {
namespace {

constexpr const char* kKeys = "[keys]\nChaveCifraGeral=k0a1b2c3d4e5f6g7h\n";

class StatusChangeAT : public test::RegionalTest {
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
        // Without this, requests recorded by an earlier test would be counted by the next one, and
        // the exact record counts below would fail.
        fake_->clear();
        fake_->script(R"([{"code":0,"message":"Documento alterado"}])");
        // Must be in place before encryptNovo below, so that the password is encrypted under the
        // same settings with which the tested call later reads it.
        settings_ = std::make_unique<test::ScopedSettings>(std::string(kKeys) + fake_->settingsText());
        std::string tmpl = wcv::testing::tempTemplate("wcv-atstate-");
        // mkdtemp writes the final name into the buffer it is given, so the template has to be a
        // modifiable string and dir_ can be taken from it only afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        wcv::testing::makeCompanyDatabase(dir_, "Empresa", true);
        conn.open("sqlite:" + dir_, "", "", "Empresa");
        auto pw = util::encryptNovo("Segredo'42");
        ASSERT_TRUE(pw);
        // The company number and the sub-user are stored apart; the request joins them, 501234567
        // and 5 giving the user name 501234567/5. The encrypted password is bound as a parameter,
        // so its characters never become part of the SQL text.
        conn.execute("Update ParamGeral Set ContribuinteEmpresa = '501234567', Saft_WebSubUtilizador = '5', "
                     "Saft_WebPassword = ?, Saft_WebTimeout = 30, EstabelecimentoEmpresa = 'Sede', "
                     "DesactivaEnvioTempoReal = 0",
                     {*pw});
        conn.execute("Insert Into TabTipoMov (Codigo, Modulo, TipoMovClassifica, IvaCaixa, AutoFacturacao) Values "
                     "('FAC', 'CL', 'FT', 0, 0), ('REC', 'CL', 'RC', 1, 0), ('GTR', 'FC', 'GT', 0, 0)");
        // One document for each path: an invoice with an ATCUD, a receipt whose empty ATCUD must
        // be replaced when sent, and a transport guide whose class GT must not be sent at all.
        cliente("FAC", "00000001", "FT", "ABCD1234-1");
        cliente("REC", "00000002", "RC", "");
        cliente("GTR", "00000003", "GT", "X-3");
        // The working document exists in MovProcessos alone, without the Log_ copy that the client
        // documents get. Its stored state N and date of 20 November differ from what its test
        // passes in, which shows which of the two was sent.
        conn.execute("Insert Into MovProcessos (Tipo, Numero, Ano, Data, TipoMovClassifica, NumDocAT, ATCUD, Hash, "
                     "Estado, Estado_DataSys, Contribuinte, Pais) Values ('ENC', '00000009', '2026', '2026-11-20', "
                     "'NE', 'NE ENC2026/00000009', 'WXYZ-9', 'h', 'N', '2026-11-20 08:00:00', '999999990', 'PT')");
    }
    void TearDown() override {
        // The connection is closed before its database folder is removed. The error_code form of
        // remove_all keeps a failed removal from throwing out of TearDown.
        conn.close();
        settings_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        test::RegionalTest::TearDown();
    }

    // Writes the same row to the header table and its copy, because an accepted answer is expected
    // on both. The document number is composed from the class, type, year and number: FT, FAC and
    // 00000001 give "FT FAC2026/00000001". Table names cannot be bound as parameters, so only they
    // are joined into the SQL.
    void cliente(const std::string& tipo, const std::string& numero, const std::string& classe,
                 const std::string& atcud) {
        for (const char* t : {"MovCliente", "Log_MovCliente"})
            conn.execute(std::string("Insert Into ") + t +
                             " (Tipo, Numero, Ano, Data, TipoMovClassifica, NumDocAT, ATCUD, Hash, Estado, "
                             "Estado_DataSys, Contribuinte, Pais) Values (?, ?, '2026', '2026-12-01', ?, ?, ?, "
                             "'0123456789abcdefghijABCDEFGHIJ!@#$', 'N', '2026-12-01 09:30:00', '123456789', 'PT')",
                         {tipo, numero, classe, classe + " " + tipo + "2026/" + numero, atcud});
    }

    // Returns the first field of the first row, or a default Variant when there is no row. Queries
    // without a Where clause therefore rely on the test having checked the row count first.
    Variant campo(const std::string& sql, const db::Params& p = {}) {
        auto rs = conn.openRecordset(sql, p);
        return rs.eof() ? Variant() : rs.field(0).value();
    }
    int logRows() { return campo("Select Count(*) From WebsAT_Log").toInt32(); }

    // The FAC document as its accepted registration left it, on the header and its copy.
    void registado() {
        for (const char* t : {"MovCliente", "Log_MovCliente"})
            conn.execute(std::string("Update ") + t +
                         " Set Saft_Envio = 1, Saft_DataEnvio = '2026-12-01 09:31:00', Saft_RetornoAT_Cod = 0, "
                         "Saft_RetornoAT_Desc = 'Documento registado com sucesso' Where Tipo = 'FAC'");
    }
    // What the header and its copy hold of the registration.
    std::string registo() {
        std::string out;
        for (const char* t : {"MovCliente", "Log_MovCliente"}) {
            auto rs = conn.openRecordset(std::string("Select Saft_Envio, Saft_DataEnvio, Saft_RetornoAT_Cod, "
                                                     "Saft_RetornoAT_Desc From ") +
                                         t + " Where Tipo = 'FAC'");
            out += std::string(t) + ": " + rs.value("Saft_Envio").toString() + " | " +
                   DataHoraTexto(rs.value("Saft_DataEnvio")) + " | " + rs.value("Saft_RetornoAT_Cod").toString() +
                   " | " + rs.value("Saft_RetornoAT_Desc").toString() + "\n";
        }
        return out;
    }

    // Static because the suite's set-up and tear-down are static functions that run once for all
    // tests, outside any fixture object.
    static test::FakeAuthority* fake_;
    static bool started_;
    db::Connection conn;
    std::unique_ptr<test::ScopedSettings> settings_;
    std::string dir_;
};
test::FakeAuthority* StatusChangeAT::fake_ = nullptr;
bool StatusChangeAT::started_ = false;

TEST(ClassListsAT, TextsAndExactMembership) {
    // The 30 characters are the whole first entry of 15 and the first 15 of the second, so the
    // check fixes the order, the separator and the code:label form, not just the presence of FT.
    EXPECT_EQ(ListaTiposFaturacao().substr(0, 30), "FT:FT - Fatura;FS:FS - Fatura ");
    EXPECT_NE(ListaTiposFaturacao().find("VD:VD - Venda a Dinheiro e Fatura/Recibo;TV:TV - Talão de Venda;"),
              std::string::npos);
    std::string fim = "OR:OR - Orçamentos;PF:PF - Pró-forma;DC:DC - Documento de Conferência;";
    EXPECT_EQ(ListaTiposConferencia().substr(ListaTiposConferencia().size() - fim.size()), fim);
    // The receipt class is appended as a bare code without a label, so the membership test has to
    // accept both "RC;" and entries such as "FT:FT - Fatura;".
    std::string todas = ListaTiposFaturacao() + ListaTiposConferencia() + "RC;";
    for (const char* sim : {"FT", "NC", "TD", "NE", "DC", "RC"}) EXPECT_TRUE(ClasseNaLista(sim, todas)) << sim;
    // Substrings of the list are not classes: an empty class, a part of a
    // code or of a label, and the transport classes.
    for (const char* nao : {"", "F", "T", "FT:", "Fatura", " - ", "GT", "GR", "RC;"})
        EXPECT_FALSE(ClasseNaLista(nao, todas)) << nao;
}

// With the last two arguments empty, the state and its date come from the stored document: N and
// 09:30:00, sent with a T between date and time. The message starts as "antes" to prove that the
// answer's text replaces it.
TEST_F(StatusChangeAT, AcceptedInvoiceStoresTheAnswerOnHeaderAndCopy) {
    std::string msg = "antes";
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, "", ""));
    EXPECT_EQ(msg, "Documento alterado");
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["check"], "ok") << rec[0]["body"];
    EXPECT_EQ(rec[0]["username"], "501234567/5");
    EXPECT_EQ(rec[0]["password"], "Segredo'42");
    EXPECT_EQ(rec[0]["path"], "/prod/fatcorews/ws/");
    auto& v = rec[0]["values"];
    EXPECT_EQ(v["InvoiceNo"], "FT FAC2026/00000001");
    EXPECT_EQ(v["InvoiceStatus"], "N");
    EXPECT_EQ(v["InvoiceStatusDate"], "2026-12-01T09:30:00");
    EXPECT_EQ(v["InvoiceDate"], "2026-12-01");
    for (const char* t : {"MovCliente", "Log_MovCliente"}) {
        auto rs = conn.openRecordset(std::string("Select Saft_Envio, Saft_RetornoAT_Cod, Saft_RetornoAT_Desc, "
                                                 "Saft_DataEnvio From ") + t + " Where Tipo = 'FAC'");
        EXPECT_EQ(rs.value("Saft_Envio").toInt32(), 1) << t;
        EXPECT_EQ(rs.value("Saft_RetornoAT_Cod").toInt32(), 0) << t;
        EXPECT_EQ(rs.value("Saft_RetornoAT_Desc").toString(), "Documento alterado") << t;
        std::string enviado = rs.value("Saft_DataEnvio").toString();
        // The time of sending is not known in advance, so only its shape is checked: 19 characters
        // with a space at index 10. The size is asserted first because the next check indexes into
        // the string.
        ASSERT_EQ(enviado.size(), 19u) << t;
        EXPECT_EQ(enviado[10], ' ') << t;
    }
    ASSERT_EQ(logRows(), 1);
    std::string enviado = campo("Select Enviado From WebsAT_Log").toString();
    EXPECT_NE(enviado.find("ChangeInvoiceStatusRequest"), std::string::npos);
    // The logged request must keep the password element but with its content masked. The two
    // checks together rule out both a leaked password and a log row that dropped the element
    // altogether.
    EXPECT_EQ(enviado.find("Segredo"), std::string::npos);
    EXPECT_NE(enviado.find("<wss:Password>***</wss:Password>"), std::string::npos);
    EXPECT_NE(campo("Select Recebido From WebsAT_Log").toString().find("<ns2:CodigoResposta>0</ns2:CodigoResposta>"), std::string::npos);
}

TEST_F(StatusChangeAT, WorkingDocumentWithNewStateLogsOnly) {
    std::string msg;
    // A state and date given by the caller win over the stored ones: F and 3 December are sent,
    // although the row holds N and 20 November.
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "ENC", "00000009", "2026", msg, "F", "2026-12-03 14:15:16"));
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["operation"], "ChangeWorkStatusRequest");
    EXPECT_EQ(rec[0]["values"]["WorkStatus"], "F");
    EXPECT_EQ(rec[0]["values"]["WorkStatusDate"], "2026-12-03T14:15:16");
    EXPECT_EQ(rec[0]["values"]["DocumentNumber"], "NE ENC2026/00000009");
    EXPECT_EQ(logRows(), 1);
    // For this table the accepted answer is kept in the log only; the sending date on the document
    // stays null.
    EXPECT_TRUE(campo("Select Saft_DataEnvio From MovProcessos").isNull());
}

TEST_F(StatusChangeAT, RefusalIsLoggedAndKeepsTheRegistration) {
    registado();
    // The snapshot is taken after the document was marked as registered and before the refused
    // call, so equality afterwards means that the refusal wrote nothing to either table.
    const std::string antes = registo();
    fake_->script(R"([{"code":-3,"message":"Documento 'inexistente'"}])");
    std::string msg;
    EXPECT_TRUE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, "A", "2026-12-05 10:00:00"));
    EXPECT_EQ(msg, "Documento 'inexistente'");
    EXPECT_EQ(registo(), antes);
    EXPECT_EQ(logRows(), 1);
    std::string recebido = campo("Select Recebido From WebsAT_Log").toString();
    // The caller receives the message with its apostrophes, while the log row holds double quotes
    // in their place. A search in the log for the original text would not find it.
    EXPECT_NE(recebido.find("Documento \"inexistente\""), std::string::npos);
    EXPECT_EQ(recebido.find('\''), std::string::npos);
}

// Codes 9, 10 and 11 lead to one more request, and the second answer is final whatever it is: 11
// followed by 11 gives two requests and a failure, 10 followed by 0 gives two requests and
// success. Code 7 is final at once. Two requests still leave a single log row.
TEST_F(StatusChangeAT, RepeatsOnceOnTemporaryCodes) {
    struct Caso {
        const char* script;
        bool resultado;
        int pedidos;
        bool aceite;
    } casos[] = {
        {R"([{"code":11,"message":"um"},{"code":11,"message":"dois"}])", true, 2, false},
        {R"([{"code":10,"message":"um"},{"code":0,"message":"aceite"}])", false, 2, true},
        {R"([{"code":9,"message":"um"},{"code":5,"message":"cinco"}])", true, 2, false},
        {R"([{"code":7,"message":"sete"}])", true, 1, false},
    };
    for (auto& k : casos) {
        fake_->clear();
        fake_->script(k.script);
        conn.execute("Delete From WebsAT_Log");
        registado();
        // Sent flag and code are 1 and 0 both after the registration and after an accepted change,
        // so they cannot tell the two apart. The description can: it stays "antes" unless the
        // change was accepted.
        conn.execute("Update MovCliente Set Saft_RetornoAT_Desc = 'antes' Where Tipo = 'FAC'");
        std::string msg;
        EXPECT_EQ(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, "", ""), k.resultado) << k.script;
        EXPECT_EQ(static_cast<int>(fake_->records().size()), k.pedidos) << k.script;
        EXPECT_EQ(logRows(), 1) << k.script;
        // Only an accepted change is stored on the header.
        EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 1) << k.script;
        EXPECT_EQ(campo("Select Saft_RetornoAT_Cod From MovCliente Where Tipo = 'FAC'").toInt32(), 0) << k.script;
        EXPECT_EQ(campo("Select Saft_RetornoAT_Desc From MovCliente Where Tipo = 'FAC'").toString(),
                  k.aceite ? "aceite" : "antes")
            << k.script;
    }
}

TEST_F(StatusChangeAT, ReceiptWithoutATCUDAndTestMode) {
    // This company number switches the call to the test service, as the path shows. The number
    // itself is still sent unchanged, unlike in the transport communication.
    conn.execute("Update ParamGeral Set ContribuinteEmpresa = '599999990'");
    std::string msg;
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "REC", "00000002", "2026", msg, "", ""));
    auto rec = fake_->records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0]["path"], "/test/fatcorews/ws/");
    EXPECT_EQ(rec[0]["client"], "Corvelin Teste");
    EXPECT_EQ(rec[0]["operation"], "ChangePaymentStatusRequest");
    // An empty ATCUD goes out as "0" rather than as an empty element.
    EXPECT_EQ(rec[0]["values"]["ATCUD"], "0");
    EXPECT_EQ(rec[0]["values"]["TaxRegistrationNumber"], "599999990");
}

TEST_F(StatusChangeAT, NothingSentForTransportClassMissingDocumentOrSwitchedOff) {
    std::string msg = "antes";
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "GTR", "00000003", "2026", msg, "", ""));
    // A document that is not found has no class: nothing goes out with empty values.
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000077", "2026", msg, "", ""));
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "XXX", "00000001", "2026", msg, "", ""));
    // Comes after the other cases because the switch silences every later call; set earlier, it
    // would hide whether the class and the missing document stop the sending by themselves.
    conn.execute("Update ParamGeral Set DesactivaEnvioTempoReal = 1");
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, "", ""));
    EXPECT_EQ(msg, "antes");
    EXPECT_TRUE(fake_->records().empty());
    EXPECT_EQ(logRows(), 0);
}

// A change that fails or is not sent leaves the header's record of the
// registration as it was (a registered document must not come to read as not
// communicated): the service refused it or answered with a fault (logged, the
// answer's message given back), no answer came back or something that is not
// an answer, the request was one the service cannot take (-2007, not sent), or
// the component could not be used (nothing logged).
TEST_F(StatusChangeAT, FailedOrUnsentChangesKeepTheRegistration) {
    struct Caso {
        const char* nome;
        const char* script;       // the stand-in's answer
        const char* novoEstado;   // the state sent
        bool enviado;             // the request reaches the stand-in
        const char* resposta;     // the message given back, nullptr when no answer came
        bool semChave = false;    // the component cannot be created
        bool semPassword = false; // the stored password cannot be deciphered
    } casos[] = {
        {"the authority's refusal", R"([{"code":-3,"message":"Documento inexistente"}])", "A", true,
         "Documento inexistente"},
        {"a fault answer", R"([{"fault":"Erro interno do servico"}])", "A", true, "Erro interno do servico"},
        {"no answer", R"([{"drop":true}])", "A", true, nullptr},
        {"an answer that is not one", R"([{"http":502,"raw":"<html>Em manutenção; Segredo'42</html>"}])", "A",
         true, nullptr},
        {"our own refusal (-2007)", R"([{"code":0}])", "R", false, nullptr},
        {"no component", R"([{"code":0}])", "A", false, nullptr, true},
        {"a password that cannot be read", R"([{"code":0}])", "A", false, nullptr, false, true},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.nome);
        fake_->clear();
        fake_->script(k.script);
        conn.execute("Delete From WebsAT_Log");
        registado();
        // Replaces the encrypted password with plain text that cannot be deciphered. The end of
        // the loop body stores a proper one again, because all cases share one database and a
        // later case would otherwise fail for this reason.
        if (k.semPassword) conn.execute("Update ParamGeral Set Saft_WebPassword = 'nao-cifrada'");
        const std::string antes = registo();
        std::string msg = "antes";
        {
            // Declared in its own block so that the unusable key path applies to this one call and
            // is gone before the checks and the next case.
            std::unique_ptr<test::ScopedSettings> semChave;
            if (k.semChave)
                semChave = std::make_unique<test::ScopedSettings>(std::string(kKeys) +
                                                                  "[taxauthority]\nChavePublicaAT=/nonexistent.pem\n");
            EXPECT_TRUE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, k.novoEstado,
                                                  "2026-12-05 10:00:00"));
        }
        // A null answer stands for two expectations: the caller's message is untouched and no log
        // row is written. For the dropped connection that means one recorded request, the message
        // still "antes" and zero rows.
        EXPECT_EQ(msg, k.resposta ? k.resposta : "antes");
        EXPECT_EQ(fake_->records().size(), k.enviado ? 1u : 0u);
        EXPECT_EQ(registo(), antes);
        EXPECT_EQ(logRows(), k.resposta ? 1 : 0);
        if (k.semPassword) {
            auto pw = util::encryptNovo("Segredo'42");
            ASSERT_TRUE(pw);
            conn.execute("Update ParamGeral Set Saft_WebPassword = ?", {*pw});
        }
    }
}

TEST_F(StatusChangeAT, AFailedStoreIsLoggedWithoutThePassword) {
    std::string msg;
    // A failed store of the answer (no answer columns on the copy).
    fake_->script(R"([{"code":0,"message":"ok"}])");
    // Renaming the column makes the update of the copy fail after the authority has accepted the
    // change. The call still returns false, since the change itself went through, and the failed
    // store becomes a second log row naming the table.
    conn.execute("Alter Table Log_MovCliente Rename Column Saft_Envio To Saft_Envio_X");
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, "", ""));
    EXPECT_EQ(logRows(), 2);
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Recebido Like 'A resposta da AT não foi gravada em "
                    "Log_MovCliente%'")
                  .toInt32(),
              1);
    auto textos = conn.openRecordset("Select Enviado, Recebido From WebsAT_Log");
    for (; !textos.eof(); textos.moveNext()) {
        EXPECT_EQ(textos.value("Enviado").toString().find("Segredo"), std::string::npos);
        EXPECT_EQ(textos.value("Recebido").toString().find("Segredo"), std::string::npos);
    }
}

TEST_F(StatusChangeAT, LogRowsStandAfterTheCallersRollback) {
    // One connection in a transaction (the registration passes its writing one).
    conn.beginTrans();
    std::string msg;
    EXPECT_FALSE(ComunicaEstadoDocumentoAT(conn, "FAC", "00000001", "2026", msg, "", ""));
    // The row is held back while the connection is inside a transaction, since writing it there
    // would lose it in the rollback. The rollback then undoes the header's answer but releases the
    // log row.
    EXPECT_EQ(db::deferredCount(conn), 1u);
    conn.rollbackTrans();
    EXPECT_EQ(logRows(), 1);
    EXPECT_EQ(campo("Select Saft_Envio From MovCliente Where Tipo = 'FAC'").toInt32(), 0);

    // The reading connection writes while the writing one holds the single
    // write lock of the embedded database: kept until that transaction ends.
    db::Connection escrita;
    escrita.open("sqlite:" + dir_, "", "", "Empresa");
    escrita.beginTrans();
    escrita.execute("Update MovCliente Set Estado = 'A' Where Tipo = 'FAC'");
    RegistaLogAT(conn, "FAC", "00000001", "2026", "pedido 'x'", "resposta");
    // This time conn has no transaction of its own; the lock held by the other connection is what
    // delays the row. It is counted under conn, yet it is the end of the other connection's
    // transaction that gets it written.
    EXPECT_EQ(db::deferredCount(conn), 1u);
    EXPECT_EQ(logRows(), 1);
    escrita.rollbackTrans();
    EXPECT_EQ(logRows(), 2);
    EXPECT_EQ(campo("Select Count(*) From WebsAT_Log Where Enviado = 'pedido \"x\"'").toInt32(), 1);

    // Closing a connection with its transaction open rolls back, then writes.
    escrita.beginTrans();
    escrita.execute("Update MovCliente Set Estado = 'A' Where Tipo = 'FAC'");
    RegistaLogAT(conn, "FAC", "00000001", "2026", "depois", "");
    // The state read back as N shows that closing undid the update, and the third row shows that
    // the waiting entry was written after that.
    escrita.close();
    EXPECT_EQ(logRows(), 3);
    EXPECT_EQ(campo("Select Estado From MovCliente Where Tipo = 'FAC'").toString(), "N");

    // Without a transaction anywhere the row is written at once.
    RegistaLogAT(conn, "FAC", "00000001", "2026", "agora", "");
    EXPECT_EQ(db::deferredCount(conn), 0u);
    EXPECT_EQ(logRows(), 4);
}

} // namespace
} // namespace wcv::authority
