// Docs.SendByEmail: one file mailed as the attachment of a message, with the
// company's SMTP account. It answers nothing; every failure is written to the
// activity log (never a password) once the database can be reached.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "docs/mail_attachment.hpp"
#include "frame/activity_log.hpp"
#include "frame/public_call.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/db.hpp"
#include "platform/mail/mail_sender.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

struct MailSettings {
    std::string server, login, from;
    Variant storedPassword, storedCertPassword;
    bool ssl = false;
    std::int16_t version = 1;
    std::int32_t algorithm = 2;
    std::string certName;
    std::string certificate; // the PKCS#12 file's bytes
};

std::string textOr(const db::Recordset& rs, const char* column) {
    return db::textOrEmpty(rs.value(column));
}

// A private folder of the service account for the certificate, removed with
// everything in it when the send is over.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "wcvmailXXXXXX").string();
        if (!ec && ::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

void Docs::SendByEmail(const std::string& Server, const std::string& Login, const std::string& Password,
                       const std::string& Database, std::string& FileName, std::string& sTo, std::string& sCC,
                       std::string& sBcc, std::string& sSubject, std::string& sBody) {
    db::Connection* logConn = nullptr;
    auto record = [&](const std::string& why) {
        // The method answers nothing: the host learns why beside it.
        frame::noteReason(why);
        if (!logConn || !logConn->isOpen()) return;
        frame::RegistaLogGeral(*logConn, "WS", "Email", "", "", "", "", "", why, "Envio de email não efectuado",
                               Currency(), "", true);
    };
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            db::Connection& conn = call.open();
            logConn = &conn;
            MailSettings s;
            {
                db::Recordset rs = conn.openRecordset(
                    "Select Top 1 EMail_SMTPServer, EMail_SMTPLogin, EMail_SMTPPassword, EMail_SMTPFrom, EMail_SMTPSSL,"
                    " EMail_VersaoEnvio, AssinaEmail_CertificadoPwd, AssinaEmail_Algoritmo,"
                    " AssinaEmail_CertificadoNome, AssinaEmail_Certificado From ParamGeral With (NoLock)");
                if (!rs.eof()) {
                    s.server = textOr(rs, "EMail_SMTPServer");
                    s.login = textOr(rs, "EMail_SMTPLogin");
                    s.from = textOr(rs, "EMail_SMTPFrom");
                    s.storedPassword = rs.value("EMail_SMTPPassword");
                    s.storedCertPassword = rs.value("AssinaEmail_CertificadoPwd");
                    Variant v = rs.value("EMail_SMTPSSL");
                    s.ssl = !v.isNull() && v.toInt16() == 1;
                    v = rs.value("EMail_VersaoEnvio");
                    s.version = v.isNull() ? std::int16_t{1} : v.toInt16();
                    v = rs.value("AssinaEmail_Algoritmo");
                    s.algorithm = v.isNull() ? 2 : v.toInt16();
                    s.certName = textOr(rs, "AssinaEmail_CertificadoNome");
                    if (!s.certName.empty()) {
                        // The certificate file, read in pieces.
                        db::Field blob = rs.field("AssinaEmail_Certificado");
                        while (auto piece = blob.getChunk(1048576)) s.certificate += *piece;
                    }
                }
            }
            // A message without a server cannot go anywhere: it is not tried.
            if (s.server.empty()) return record("Não está definido o servidor de SMTP (ParamGeral.EMail_SMTPServer).");
            // A password that cannot be deciphered is not sent as an empty one.
            auto password = util::decifraTexto(s.storedPassword);
            if (!password)
                return record("A password de SMTP guardada não pode ser decifrada; tem de ser introduzida de novo.");

            // Only a file of the attachment folders goes out (never the
            // settings file); a refused file sends nothing.
            docs::MailAttachment file = docs::readMailAttachment(FileName);
            if (!file.error.empty()) return record(file.error);
            mail::Message m{sTo, sCC, sBcc, sSubject, sBody, std::move(file.name), std::move(file.bytes)};
            mail::SendResult sent;
            if (s.version == 1) {
                mail::CMailSender sender;
                sender.Server = s.server;
                sender.User = s.login;
                sender.From = s.from;
                sender.Password = *password;
                sent = sender.Send(s.ssl, m);
            } else {
                mail::CMailSender2 sender;
                sender.Server = s.server;
                sender.User = s.login;
                sender.From = s.from;
                sender.Password = *password;
                sender.Algorithm = s.algorithm;
                // The certificate goes to a private file of this send only,
                // removed afterwards, and never into a shared folder.
                PrivateFolder folder;
                if (!s.certName.empty()) {
                    auto certPassword = util::decifraTexto(s.storedCertPassword);
                    if (s.certificate.empty())
                        return record("O certificado de assinatura do email não está guardado (" + s.certName + ").");
                    if (!certPassword)
                        return record("A password do certificado de assinatura não pode ser decifrada.");
                    if (folder.path().empty()) return record("Não foi possível criar a pasta temporária do certificado.");
                    const std::string certPath = folder.path() + "/certificado.p12";
                    {
                        std::ofstream out(certPath, std::ios::binary | std::ios::trunc);
                        out.write(s.certificate.data(), static_cast<std::streamsize>(s.certificate.size()));
                        if (!out) return record("Não foi possível escrever o certificado de assinatura.");
                    }
                    ::chmod(certPath.c_str(), 0600);
                    sender.CertificateFile = certPath;
                    sender.CertificatePassword = *certPassword;
                }
                sent = sender.Send(s.ssl, m);
            }
            if (!sent.ok) record(sent.error);
        },
        [&](std::int32_t number, const std::string& text) {
            record("Erro " + std::to_string(number) + ": " + text);
        });
}

} // namespace wcv
