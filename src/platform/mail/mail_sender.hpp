// The mail senders: one message with one attachment sent over SMTP (libcurl),
// optionally signed as S/MIME (detached, OpenSSL) with a PKCS#12 certificate.
// They take what the two mail components of the desktop ERP's platform take:
// the server (with an optional ":port"), the account and the sender as
// properties, then the SSL flag, the recipients, subject, body and the file.
//
// The message is built by GMime: address lists are parsed as RFC 5322
// address lists (a display name is encoded, every address is one envelope
// recipient), headers are encoded and folded (RFC 2047/5322), and Date and
// Message-ID are written. Whatever is not an address is refused by name, so
// no text of the host reaches the SMTP envelope other than as an address.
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

// One message: To, Cc and Bcc are address lists separated by "," or ";"
// ("José Silva <jose@b.pt>; ana@c.pt"). Bcc travels in the envelope only.
struct Message {
    std::string to, cc, bcc;
    std::string subject;
    std::string body;
    std::string attachmentName;  // the attached file's name
    std::string attachmentBytes; // its content
};

// One address of a list: the display name (may be empty), the address as
// written and the address as the SMTP envelope carries it (domain in IDNA).
struct Mailbox {
    std::string name;
    std::string address;
    std::string envelope;
};

// Parses an address list. Every element must be one address, "addr@domain"
// or "Display Name <addr@domain>"; anything else (text after the address, a
// group, a line break, a local part outside ASCII) is refused, and `error`
// names it together with `field` ("To", "Cc", ...).
std::vector<Mailbox> parseAddressList(const std::string& list, const std::string& field, std::string& error);

class CMailSender {
public:
    std::string Server;   // "host" or "host:port"
    std::string User;
    std::string Password; // kept in memory only for the send
    std::string From;     // one address, optionally with a display name
    virtual ~CMailSender();

    // Sends `m`. With `ssl` the connection is TLS: implicit on port 465,
    // otherwise STARTTLS is required. Without it the message goes in clear.
    SendResult Send(bool ssl, const Message& m);

protected:
    // Signs the MIME entity `entity` (CRLF line ends, as it is sent): the DER
    // signature and the micalg name, or an error. The plain sender does not
    // sign (empty signature).
    virtual SendResult sign(const std::string& entity, std::string& signature, std::string& micalg);
};

// The sender that can sign: with a certificate file the message is an S/MIME
// multipart/signed message with a detached PKCS#7 signature.
class CMailSender2 : public CMailSender {
public:
    std::string CertificateFile;     // PKCS#12 file; empty: not signed
    std::string CertificatePassword; // kept in memory only for the send
    std::int32_t Algorithm = 2;      // 1 SHA-1, 2 SHA-256, 3 SHA-384, 4 SHA-512 (others: SHA-256)

protected:
    SendResult sign(const std::string& entity, std::string& signature, std::string& micalg) override;
};

} // namespace wcv::mail
