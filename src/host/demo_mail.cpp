// The mail step of the demo: Docs.SendByEmail answers nothing, so the step
// checks the activity log for a recorded failure.
#include "host/demo_mail.hpp"

#include "platform/db/db.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

void runMailDemo(const std::string& server, const std::string& database, const std::string& smtp,
                 const std::string& file, const MailDemoStep& step) {
    if (smtp.empty()) {
        step(true, "Docs.SendByEmail", "no SMTP server configured (WCORVELIN_DEMO_SMTP=host:port): nothing sent");
        return;
    }
    db::Connection conn;
    conn.open(server, "", "", database);
    conn.execute("Update ParamGeral Set EMail_SMTPServer=?, EMail_SMTPLogin='', EMail_SMTPFrom='demo@empresa.pt', "
                 "EMail_SMTPSSL=0, EMail_VersaoEnvio=1",
                 {Variant(smtp)});
    auto lastLog = [&] {
        db::Recordset rs = conn.openRecordset("Select Max(NumRegisto) As N From LogGeral");
        return rs.field(0).isNull() ? 0 : rs.field(0).value().toInt32();
    };
    const int before = lastLog();
    Docs docs;
    std::string f = file, to = "cliente@exemplo.pt", cc, bcc, subject = "Documento de demonstração",
                body = "Segue o documento em anexo.";
    docs.SendByEmail(server, "", "", database, f, to, cc, bcc, subject, body);
    std::string failure;
    {
        db::Recordset rs = conn.openRecordset(
            "Select Observa From LogGeral Where NumRegisto>? And Modulo='WS' And Accao='Email'", {Variant(before)});
        if (!rs.eof()) failure = rs.field(0).value().toString();
    }
    conn.close();
    step(failure.empty(), "Docs.SendByEmail to " + smtp, failure.empty() ? "sent " + file : "not sent: " + failure);
}

} // namespace wcv::host
