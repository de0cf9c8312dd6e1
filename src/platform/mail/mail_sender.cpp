/*
 * Turns one message and its address lists into a MIME mail and hands it to an SMTP server through
 * libcurl. Send drives the whole path: parseAddressList reads the lists, compose builds headers
 * and body, and a callback to sign may add a detached PKCS#7 signature over the body's exact
 * bytes. The finished text stays in one string that readUpload feeds to libcurl in blocks.
 * Addresses, texts and signature are dealt with before the connection opens, so a refusal there
 * leaves nothing sent.
 */
#include "platform/mail/mail_sender.hpp"

#include <curl/curl.h>
#include <gmime/gmime.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

namespace wcv::mail {

namespace {

// The backward search's base() is the position just after the last non-blank. For blank text the
// first erase empties the string and the second has nothing to remove. The lambda takes unsigned
// char because isspace is undefined for negative values, which UTF-8 bytes can be.
std::string trim(std::string s) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// The explicit length 3 keeps the NUL in the search set. A CR or LF in a header value could start
// a new header line, and a NUL would cut the text short at a later c_str().
bool hasLineBreak(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// The length is passed, so a NUL inside the text makes it invalid instead of ending the check
// early.
bool validUtf8(const std::string& s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

// GMime has to be initialised before its other calls, so compose and parseAddressList both start
// here. Threads arriving together wait until the first one is done.
void gmimeInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// GObject references held for a scope.
struct Unref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
// Owns one reference. GMime's add and set calls take a reference of their own, so a holder may go
// out of scope once its object has been added to a parent.
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

// The bytes of a MIME object as written with `format`.
std::string bytesOf(GMimeObject* object, GMimeFormatOptions* format) {
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, format, stream.get());
    // The array still belongs to the stream, so its bytes are copied out before the stream is
    // released on return.
    GByteArray* a = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return std::string(reinterpret_cast<const char*>(a->data), a->len);
}

// A part whose content is `bytes`, sent in base64.
void setContent(GMimePart* part, const std::string& bytes) {
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    // DEFAULT says the bytes are not encoded yet; the base64 set below applies when the part is
    // written. Its short ASCII lines give mail servers no reason to re-encode a part, which would
    // break a signature over it.
    GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
}

// --- address lists ---------------------------------------------------------

// Splits a list at "," and ";" outside quoted strings, comments and angle
// brackets (";" is taken as a separator too, as the desktop ERP's lists use it).
std::vector<std::string> listElements(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, angle = false;
    int comment = 0;
    auto push = [&] {
        if (std::string t = trim(cur); !t.empty()) out.push_back(t);
        cur.clear();
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted || comment) {
            cur += c;
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (quoted && c == '"') quoted = false;
            else if (comment && c == '(') ++comment;
            else if (comment && c == ')') --comment;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(') comment = 1;
        else if (c == '<') angle = true;
        else if (c == '>') angle = false;
        else if ((c == ',' || c == ';') && !angle) {
            push();
            continue;
        }
        cur += c;
    }
    push();
    return out;
}

// The address of an element: the text between its one pair of angle
// brackets, with nothing after them, or the whole element when it has none.
// Empty when the element has any other shape.
std::string addressOf(const std::string& e) {
    bool quoted = false;
    int comment = 0;
    std::size_t lt = std::string::npos, gt = std::string::npos;
    int nlt = 0, ngt = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        const char c = e[i];
        if (quoted || comment) {
            if (c == '\\') ++i;
            else if (quoted && c == '"') quoted = false;
            else if (comment && c == '(') ++comment;
            else if (comment && c == ')') --comment;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(') comment = 1;
        else if (c == '<') lt = i, ++nlt;
        else if (c == '>') gt = i, ++ngt;
    }
    // Brackets inside quotes or comments were not counted, so a display name such as "\"a<b\""
    // does no harm here.
    if (quoted || comment || nlt > 1 || ngt > 1 || nlt != ngt) return {};
    if (nlt == 0) return e;
    if (gt < lt || !trim(e.substr(gt + 1)).empty()) return {};
    return trim(e.substr(lt + 1, gt - lt - 1));
}

// The characters a dot-atom may hold besides the dot. strchr also finds the terminating NUL, so
// this relies on parseAddressList having refused lists with a NUL.
bool atext(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+/=?^_`{|}~-", c) != nullptr;
}

// "local@domain": a dot-atom of ASCII before the "@"; after it host labels
// (letters, digits, "-", and letters outside ASCII, which the envelope
// carries in IDNA) or an address literal in brackets. The reason otherwise.
std::string addressProblem(const std::string& a) {
    // The last "@" divides: in "a@b@c" the local part is "a@b", which the character check below
    // refuses.
    const std::size_t at = a.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == a.size()) return "it is not an address";
    const std::string local = a.substr(0, at), domain = a.substr(at + 1);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
        return "it is not an address";
    for (unsigned char c : local) {
        if (c >= 0x80) return "its part before \"@\" is not ASCII, which SMTP cannot carry";
        if (c != '.' && !atext(c)) return "it is not an address";
    }
    if (domain.front() == '[') {
        if (domain.size() < 3 || domain.back() != ']') return "it is not an address";
        for (std::size_t i = 1; i + 1 < domain.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(domain[i])) && domain[i] != '.' && domain[i] != ':')
                return "it is not an address";
        return {};
    }
    std::size_t from = 0;
    // Takes one label per round: "example.com" gives "example" and "com". A doubled or trailing
    // dot leaves an empty label and is refused. Bytes from 0x80 up pass here; parseAddressList
    // later tests the IDNA form with envelopeSafe.
    while (true) {
        const std::size_t dot = domain.find('.', from);
        const std::string label = domain.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (label.empty() || label.front() == '-' || label.back() == '-') return "it is not an address";
        for (unsigned char c : label)
            if (c < 0x80 && !std::isalnum(c) && c != '-') return "it is not an address";
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return {};
}

// Tests the form that Send puts between "<" and ">" for the SMTP commands: printable ASCII without
// blanks or characters that could end or split the address. An empty address fails too.
bool envelopeSafe(const std::string& a) {
    for (unsigned char c : a)
        if (c <= 0x20 || c >= 0x7f || std::strchr("<>\"\\,;()", c)) return false;
    return !a.empty();
}

// --- signing ---------------------------------------------------------------

std::string openSslError() {
    // Reports the oldest queued error and clears the rest, so that a later failure on this thread
    // does not report a stale one.
    unsigned long e = ERR_get_error();
    if (!e) return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

// --- transport -------------------------------------------------------------

struct Upload {
    // Not owned: the string must stay alive and unchanged until the transfer is over.
    const std::string* data;
    std::size_t pos = 0;
};

// libcurl's read callback. It copies what fits and moves pos, which never passes the end; with 10
// bytes left and room for 4, calls return 4, 4, 2 and then 0, which tells libcurl that the upload
// is complete.
std::size_t readUpload(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* u = static_cast<Upload*>(user);
    const std::size_t room = size * nmemb;
    const std::size_t n = std::min(room, u->data->size() - u->pos);
    std::memcpy(ptr, u->data->data() + u->pos, n);
    u->pos += n;
    return n;
}

// Runs the global set-up once, before Send creates its first handle.
void curlInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The whole message as the server receives it: headers, then the MIME body
// (multipart/mixed of the text and the file; inside multipart/signed when
// `sign` gives a signature), CRLF line ends.
SendResult compose(const Mailbox& from, const std::vector<Mailbox>& to, const std::vector<Mailbox>& cc,
                   const Message& m,
                   const std::function<SendResult(const std::string&, std::string&, std::string&)>& sign,
                   std::string& out) {
    gmimeInitOnce();
    if (hasLineBreak(m.subject)) return {false, "A line break in the subject is refused."};
    if (!validUtf8(m.subject)) return {false, "The subject is not valid UTF-8 text."};
    if (!validUtf8(m.body)) return {false, "The body is not valid UTF-8 text."};
    // The attachment is required, so the mixed part below holds exactly two parts: the text, then
    // the file.
    if (m.attachmentName.empty()) return {false, "The message has no file to attach."};

    GMimeFormatOptions* format = g_mime_format_options_new();
    std::unique_ptr<GMimeFormatOptions, void (*)(GMimeFormatOptions*)> formatHold(format,
                                                                                   &g_mime_format_options_free);
    // SMTP wants CRLF, and a signature covers the line ends, so the same format serves the signed
    // entity and the final message.
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);

    GPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    setContent(GMIME_PART(text.get()), m.body);
    g_mime_text_part_set_charset(text.get(), "UTF-8");

    // The file's name as it stands, with control characters made visible
    // blanks; GMime encodes it (RFC 2231) where it is not plain ASCII.
    std::string name = std::filesystem::path(m.attachmentName).filename().string();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    // A file name need not be UTF-8, unlike subject and body it is repaired, not refused: invalid
    // bytes become replacement characters. GLib allocates the result, hence the g_free.
    if (!validUtf8(name)) {
        gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
        name = valid;
        g_free(valid);
    }
    std::string ext = std::filesystem::path(name).extension().string();
    // Lower case for the comparison only: "Invoice.PDF" is sent as application/pdf and keeps its
    // spelling in the file name.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    GPtr<GMimePart> file(ext == ".pdf" ? g_mime_part_new_with_type("application", "pdf")
                                       : g_mime_part_new_with_type("application", "octet-stream"));
    setContent(file.get(), m.attachmentBytes);
    g_mime_part_set_filename(file.get(), name.c_str());

    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(file.get()));

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    auto add = [](InternetAddressList* list, const Mailbox& b) {
        // A null name writes the bare address without a display name.
        GPtr<InternetAddress> a(internet_address_mailbox_new(b.name.empty() ? nullptr : b.name.c_str(),
                                                             b.address.c_str()));
        internet_address_list_add(list, a.get());
    };
    add(g_mime_message_get_from(message.get()), from);
    for (const Mailbox& b : to) add(g_mime_message_get_to(message.get()), b);
    // Bcc is not among the parameters, so these recipients appear in no header; Send names them to
    // the server only in the envelope.
    for (const Mailbox& b : cc) add(g_mime_message_get_cc(message.get()), b);
    g_mime_message_set_subject(message.get(), m.subject.c_str(), "UTF-8");
    GDateTime* now = g_date_time_new_now_utc();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    std::string domain = from.envelope.substr(from.envelope.rfind('@') + 1);
    if (domain.empty() || domain.front() == '[') domain = "localhost";
    gchar* id = g_mime_utils_generate_message_id(domain.c_str());
    g_mime_message_set_message_id(message.get(), id);
    g_free(id);

    // The signed entity is the multipart/mixed part exactly as it is sent:
    // written once, signed, and read back so that it is written unchanged.
    const std::string entity = bytesOf(GMIME_OBJECT(mixed.get()), format);
    std::string signature, micalg;
    // A failed signature ends the send, so the mail does not go out unsigned by accident. Success
    // with an empty signature means that none is wanted.
    if (SendResult r = sign(entity, signature, micalg); !r.ok) return r;
    if (signature.empty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    } else {
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(entity.data(), entity.size()));
        GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        GPtr<GMimeObject> signedPart(g_mime_parser_construct_part(parser.get(), nullptr));
        if (!signedPart) return {false, "The message cannot be signed: its body cannot be read back."};
        GPtr<GMimePart> p7s(g_mime_part_new_with_type("application", "pkcs7-signature"));
        setContent(p7s.get(), signature);
        g_mime_part_set_filename(p7s.get(), "smime.p7s");
        GPtr<GMimeMultipartSigned> envelope(g_mime_multipart_signed_new());
        g_mime_multipart_set_boundary(GMIME_MULTIPART(envelope.get()), nullptr); // a new one
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(envelope.get()), "protocol",
                                                 "application/pkcs7-signature");
        // Names the digest for the receiver and must match the one used in the signature.
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(envelope.get()), "micalg", micalg.c_str());
        // The order is fixed by multipart/signed: the signed body first, its signature second.
        g_mime_multipart_add(GMIME_MULTIPART(envelope.get()), signedPart.get());
        g_mime_multipart_add(GMIME_MULTIPART(envelope.get()), GMIME_OBJECT(p7s.get()));
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(envelope.get()));
    }
    out = bytesOf(GMIME_OBJECT(message.get()), format);
    return {true, {}};
}

} // namespace

// Failure shows in `error`, not in the result: an empty list with an empty `error` is valid and
// means no recipients. The first bad element discards the whole list, so no mail goes to only some
// of the people named. `field` serves the messages alone.
std::vector<Mailbox> parseAddressList(const std::string& list, const std::string& field, std::string& error) {
    gmimeInitOnce();
    error.clear();
    std::vector<Mailbox> out;
    if (hasLineBreak(list)) {
        error = "A line break in an address list (" + field + ") is refused.";
        return {};
    }
    if (!validUtf8(list)) {
        error = "The address list (" + field + ") is not valid UTF-8 text.";
        return {};
    }
    for (const std::string& element : listElements(list)) {
        auto refuse = [&](const std::string& why) {
            error = "Not an e-mail address in " + field + ": \"" + element + "\" (" + why + ").";
            return std::vector<Mailbox>{};
        };
        // The strict checks here run before GMime's parser, which accepts looser forms.
        const std::string bare = addressOf(element);
        if (bare.empty()) return refuse("only one address, with or without a display name, may stand there");
        if (std::string why = addressProblem(bare); !why.empty()) return refuse(why);
        GPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, element.c_str()));
        if (!parsed || internet_address_list_length(parsed.get()) != 1) return refuse("it is not one address");
        InternetAddress* a = internet_address_list_get_address(parsed.get(), 0);
        if (!INTERNET_ADDRESS_IS_MAILBOX(a)) return refuse("a group of addresses is not taken");
        auto* box = INTERNET_ADDRESS_MAILBOX(a);
        const char* addr = internet_address_mailbox_get_addr(box);
        const char* idn = internet_address_mailbox_get_idn_addr(box);
        // Both readings must agree on the address, so the one checked above is the one used. The
        // IDNA form is tested separately because the envelope carries it.
        if (!addr || bare != addr || !idn || !envelopeSafe(idn)) return refuse("it is not an address");
        const char* name = internet_address_get_name(a);
        // Display name, address for the headers, and ASCII form for the envelope, which differ
        // when the domain has letters outside ASCII.
        out.push_back({name ? name : "", addr, idn});
    }
    return out;
}

CMailSender::~CMailSender() = default;

// Signs nothing: success with an empty signature makes compose send the mixed part as it is.
SendResult CMailSender::sign(const std::string&, std::string& signature, std::string& micalg) {
    signature.clear();
    micalg.clear();
    return {true, {}};
}

// Loads key and certificate from a PKCS#12 file and returns a detached DER signature over
// `entity`. With no certificate file set, the message goes out unsigned; a set one that fails is
// an error.
SendResult CMailSender2::sign(const std::string& entity, std::string& signature, std::string& micalg) {
    signature.clear();
    if (CertificateFile.empty()) return {true, {}};
    std::ifstream in(CertificateFile, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and do not touch the stream's state, so a file that
    // could not be opened still shows its failure here.
    if (!in.good() && !in.eof()) return {false, "The signing certificate cannot be read."};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())),
                                                       &PKCS12_free);
    if (!p12) return {false, "The signing certificate is not a PKCS#12 file: " + openSslError()};
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (!PKCS12_parse(p12.get(), CertificatePassword.c_str(), &key, &cert, &chain) || !key || !cert) {
        // A file may parse and still lack a key or certificate, so whatever was returned is freed
        // here; these free functions accept null.
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
        ERR_clear_error();
        return {false, "The signing certificate cannot be opened with its password."};
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyHold(key, &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certHold(cert, &X509_free);
    // The stack and its certificates are freed together, which takes a second argument that a
    // plain function deleter cannot pass.
    struct ChainFree {
        void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
    };
    std::unique_ptr<STACK_OF(X509), ChainFree> chainHold(chain);

    // SHA-256 stands for each value other than 1, 3 and 4. Digest and micalg must be changed
    // together.
    const EVP_MD* md = EVP_sha256();
    micalg = "sha-256";
    switch (Algorithm) {
    case 1: md = EVP_sha1(); micalg = "sha-1"; break;
    case 3: md = EVP_sha384(); micalg = "sha-384"; break;
    case 4: md = EVP_sha512(); micalg = "sha-512"; break;
    default: break;
    }
    // Reads `entity` in place without a copy, so it must outlive the BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> data(BIO_new_mem_buf(entity.data(), static_cast<int>(entity.size())),
                                                   &BIO_free);
    // DETACHED leaves the content out of the signature, BINARY signs the bytes without converting
    // line ends, and PARTIAL defers completion so that a signer with the chosen digest can be
    // added before PKCS7_final.
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_PARTIAL;
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(PKCS7_sign(nullptr, nullptr, chain, nullptr, flags), &PKCS7_free);
    if (!p7 || !PKCS7_sign_add_signer(p7.get(), cert, key, md, flags) || !PKCS7_final(p7.get(), data.get(), flags))
        return {false, "The message cannot be signed: " + openSslError()};
    // Null makes i2d_PKCS7 allocate the buffer, which is then freed with OPENSSL_free.
    unsigned char* sig = nullptr;
    const int len = i2d_PKCS7(p7.get(), &sig);
    if (len <= 0) return {false, "The message cannot be signed: " + openSslError()};
    signature.assign(reinterpret_cast<const char*>(sig), static_cast<std::size_t>(len));
    OPENSSL_free(sig);
    return {true, {}};
}

// Sends one message to its recipients in one transfer, blocking until libcurl finishes or a limit
// is reached. `ssl` asks for TLS; the port decides which kind.
SendResult CMailSender::Send(bool ssl, const Message& m) {
    const std::string server = trim(Server);
    if (server.empty()) return {false, "No SMTP server is set."};
    // The name goes into a URL, where "/" would begin a path and "@" would end a user name.
    if (server.find_first_of("/\\@ \t\r\n") != std::string::npos) return {false, "The SMTP server name is not valid."};
    std::string error;
    const std::vector<Mailbox> to = parseAddressList(m.to, "To", error);
    if (!error.empty()) return {false, error};
    const std::vector<Mailbox> cc = parseAddressList(m.cc, "Cc", error);
    if (!error.empty()) return {false, error};
    const std::vector<Mailbox> bcc = parseAddressList(m.bcc, "Bcc", error);
    if (!error.empty()) return {false, error};
    // Any one of the three lists is enough; a mail with Bcc recipients alone is accepted.
    if (to.empty() && cc.empty() && bcc.empty()) return {false, "The message has no recipient."};
    if (trim(From).empty()) return {false, "No sender address is set."};
    const std::vector<Mailbox> from = parseAddressList(From, "From", error);
    if (!error.empty()) return {false, error};
    if (from.size() != 1) return {false, "The sender (EMail_SMTPFrom) must be one address."};

    std::string message;
    const auto signer = [this](const std::string& e, std::string& s, std::string& a) { return sign(e, s, a); };
    if (SendResult r = compose(from.front(), to, cc, m, signer, message); !r.ok) return r;

    // "host:port"; implicit TLS on 465, else STARTTLS when SSL is asked for.
    std::string host = server;
    std::string port;
    // "mail.example.com:587" gives host "mail.example.com" and port "587". Without a colon the
    // port stays empty and libcurl uses the scheme's default.
    if (auto colon = server.rfind(':'); colon != std::string::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
            return {false, "The SMTP server's port is not valid."};
    }
    const bool implicitTls = ssl && port == "465";
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host + (port.empty() ? "" : ":" + port);

    curlInitOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {false, "The mail transfer cannot be started."};
    char errbuf[CURL_ERROR_SIZE] = {0};
    // One envelope recipient per address, in the order To, Cc, Bcc.
    curl_slist* recipients = nullptr;
    // This is where Bcc recipients enter. Duplicates are kept: an address in both To and Cc is
    // listed twice.
    for (const auto* list : {&to, &cc, &bcc})
        for (const Mailbox& b : *list) recipients = curl_slist_append(recipients, ("<" + b.envelope + ">").c_str());
    // libcurl keeps the pointer to this list instead of copying it, so it is held until the
    // transfer has returned.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptHold(recipients, &curl_slist_free_all);
    Upload upload{&message};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Seconds: 10 to connect, 90 for the whole transfer, so a large attachment on a slow line can
    // hit the second limit.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 90L);
    // ALL makes the transfer fail when the server offers no TLS, instead of going on in plain text
    // with the password.
    if (ssl && !implicitTls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // A blank user name means no login. The trim serves this test only; the name is passed on as
    // set.
    if (!trim(User).empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, User.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
    }
    const std::string mailFrom = "<" + from.front().envelope + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Makes libcurl send a mail with the data from readUpload; without it, an SMTP transfer issues
    // a command instead.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    const CURLcode rc = curl_easy_perform(c);
    // The buffer holds the more detailed text, but may stay empty; then the general text for the
    // code is used.
    if (rc != CURLE_OK)
        return {false, std::string("The message was not sent: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc))};
    return {true, {}};
}

} // namespace wcv::mail
