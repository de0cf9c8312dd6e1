// The mail senders: one message with one attachment sent over SMTP (libcurl),
// optionally signed as S/MIME (detached, OpenSSL) with a PKCS#12 certificate.
// They take what the two mail components of the desktop ERP's platform take:
// the server (with an optional ":port"), the account and the sender as
// properties, then the SSL flag, the recipients, subject, body and the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wcv::mail {

// The outcome of a send: empty `error` when the server accepted the message.
struct SendResult {
    bool ok = false;
    std::string error; // never holds a password
};

// One message: To, Cc and Bcc are lists separated by ";" or ",".
struct Message {
    std::string to, cc, bcc;
    std::string subject;
    std::string body;
    std::string attachmentName;  // the attached file's name
    std::string attachmentBytes; // its content
};

class CMailSender {
public:
    std::string Server;   // "host" or "host:port"
    std::string User;
    std::string Password; // kept in memory only for the send
    std::string From;
    virtual ~CMailSender();

    // Sends `m`. With `ssl` the connection is TLS: implicit on port 465,
    // otherwise STARTTLS is required. Without it the message goes in clear.
    SendResult Send(bool ssl, const Message& m);

protected:
    // The whole message (headers, MIME body) as it is handed to the server.
    virtual SendResult compose(const Message& m, std::string& out);
    static SendResult mixed(const std::string& from, const Message& m, std::string& out, std::string& mimeBody);
};

// The sender that can sign: with a certificate file the message is an S/MIME
// multipart/signed message with a detached PKCS#7 signature.
class CMailSender2 : public CMailSender {
public:
    std::string CertificateFile;     // PKCS#12 file; empty: not signed
    std::string CertificatePassword; // kept in memory only for the send
    std::int32_t Algorithm = 2;      // 1 SHA-1, 2 SHA-256, 3 SHA-384, 4 SHA-512 (others: SHA-256)

protected:
    SendResult compose(const Message& m, std::string& out) override;
};

// The addresses of a recipient list ("a@x; b@y, c@z"), trimmed, in order.
std::vector<std::string> splitAddresses(const std::string& list);

} // namespace wcv::mail
