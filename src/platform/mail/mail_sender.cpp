#include "platform/mail/mail_sender.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace wcv::mail {

namespace {

std::string trim(std::string s) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Base64 in lines of 76 characters, each ended by CRLF.
std::string base64Lines(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 57) {
        const std::size_t n = std::min<std::size_t>(57, data.size() - i);
        unsigned char buf[80];
        const int len = EVP_EncodeBlock(buf, reinterpret_cast<const unsigned char*>(data.data() + i), static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
        out += "\r\n";
    }
    return out;
}

std::string base64(const std::string& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// A header text: plain when it is printable ASCII, else an encoded word.
std::string headerText(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) ascii = false;
    if (ascii) return s;
    return "=?UTF-8?B?" + base64(s) + "?=";
}

std::string boundary() {
    unsigned char r[12];
    RAND_bytes(r, sizeof r);
    std::string b = "=_wcv_";
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : r) {
        b += hex[c >> 4];
        b += hex[c & 15];
    }
    return b;
}

std::string dateHeader() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

std::string joinAddresses(const std::vector<std::string>& a) {
    std::string out;
    for (const auto& s : a) out += (out.empty() ? "" : ", ") + s;
    return out;
}

std::string openSslError() {
    unsigned long e = ERR_get_error();
    if (!e) return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

struct Upload {
    const std::string* data;
    std::size_t pos = 0;
};

std::size_t readUpload(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* u = static_cast<Upload*>(user);
    const std::size_t room = size * nmemb;
    const std::size_t n = std::min(room, u->data->size() - u->pos);
    std::memcpy(ptr, u->data->data() + u->pos, n);
    u->pos += n;
    return n;
}

void curlInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::vector<std::string> splitAddresses(const std::string& list) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : list) {
        if (c == ';' || c == ',') {
            if (auto t = trim(cur); !t.empty()) out.push_back(t);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (auto t = trim(cur); !t.empty()) out.push_back(t);
    return out;
}

CMailSender::~CMailSender() = default;

SendResult CMailSender::mixed(const std::string& from, const Message& m, std::string& out, std::string& mimeBody) {
    for (const std::string* h : {&from, &m.to, &m.cc, &m.bcc, &m.subject})
        if (hasLineBreak(*h)) return {false, "A line break in an address or the subject is refused."};
    if (m.attachmentName.empty()) return {false, "The message has no file to attach."};
    const std::string& content = m.attachmentBytes;
    const std::string name = std::filesystem::path(m.attachmentName).filename().string();
    std::string ext = std::filesystem::path(name).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string type = ext == ".pdf" ? "application/pdf" : "application/octet-stream";

    const std::string b = boundary();
    mimeBody = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n";
    mimeBody += "--" + b + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                base64Lines(m.body);
    mimeBody += "--" + b + "\r\nContent-Type: " + type + "; name=\"" + headerText(name) +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
                headerText(name) + "\"\r\n\r\n" + base64Lines(content);
    mimeBody += "--" + b + "--\r\n";

    out = "Date: " + dateHeader() + "\r\nFrom: " + from + "\r\n";
    if (auto to = splitAddresses(m.to); !to.empty()) out += "To: " + joinAddresses(to) + "\r\n";
    if (auto cc = splitAddresses(m.cc); !cc.empty()) out += "Cc: " + joinAddresses(cc) + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\nMIME-Version: 1.0\r\n";
    return {true, {}};
}

SendResult CMailSender::compose(const Message& m, std::string& out) {
    std::string body;
    SendResult r = mixed(From, m, out, body);
    if (r.ok) out += body;
    return r;
}

SendResult CMailSender2::compose(const Message& m, std::string& out) {
    std::string entity;
    SendResult r = mixed(From, m, out, entity);
    if (!r.ok || CertificateFile.empty()) {
        if (r.ok) out += entity;
        return r;
    }
    // The signed entity is the multipart/mixed part exactly as sent (CRLF).
    std::ifstream in(CertificateFile, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return {false, "The signing certificate cannot be read."};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())),
                                                       &PKCS12_free);
    if (!p12) return {false, "The signing certificate is not a PKCS#12 file: " + openSslError()};
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (!PKCS12_parse(p12.get(), CertificatePassword.c_str(), &key, &cert, &chain) || !key || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
        ERR_clear_error();
        return {false, "The signing certificate cannot be opened with its password."};
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyHold(key, &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certHold(cert, &X509_free);
    struct ChainFree {
        void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
    };
    std::unique_ptr<STACK_OF(X509), ChainFree> chainHold(chain);

    const EVP_MD* md = EVP_sha256();
    std::string micalg = "sha-256";
    switch (Algorithm) {
    case 1: md = EVP_sha1(); micalg = "sha-1"; break;
    case 3: md = EVP_sha384(); micalg = "sha-384"; break;
    case 4: md = EVP_sha512(); micalg = "sha-512"; break;
    default: break;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> data(BIO_new_mem_buf(entity.data(), static_cast<int>(entity.size())),
                                                   &BIO_free);
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_PARTIAL;
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(PKCS7_sign(nullptr, nullptr, chain, nullptr, flags), &PKCS7_free);
    if (!p7 || !PKCS7_sign_add_signer(p7.get(), cert, key, md, flags) || !PKCS7_final(p7.get(), data.get(), flags))
        return {false, "The message cannot be signed: " + openSslError()};
    unsigned char* sig = nullptr;
    const int len = i2d_PKCS7(p7.get(), &sig);
    if (len <= 0) return {false, "The message cannot be signed: " + openSslError()};
    const std::string signature(reinterpret_cast<const char*>(sig), static_cast<std::size_t>(len));
    OPENSSL_free(sig);

    const std::string b = boundary();
    out += "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=" + micalg +
           "; boundary=\"" + b + "\"\r\n\r\nThis is an S/MIME signed message.\r\n\r\n--" + b + "\r\n" + entity +
           "\r\n--" + b +
           "\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n" +
           base64Lines(signature) + "\r\n--" + b + "--\r\n";
    return {true, {}};
}

SendResult CMailSender::Send(bool ssl, const Message& m) {
    const std::string server = trim(Server);
    if (server.empty()) return {false, "No SMTP server is set."};
    if (server.find_first_of("/\\@ \t\r\n") != std::string::npos) return {false, "The SMTP server name is not valid."};
    std::vector<std::string> rcpt = splitAddresses(m.to);
    for (const auto& l : {splitAddresses(m.cc), splitAddresses(m.bcc)}) rcpt.insert(rcpt.end(), l.begin(), l.end());
    if (rcpt.empty()) return {false, "The message has no recipient."};
    if (trim(From).empty()) return {false, "No sender address is set."};

    std::string message;
    if (SendResult r = compose(m, message); !r.ok) return r;

    // "host:port"; implicit TLS on 465, else STARTTLS when SSL is asked for.
    std::string host = server;
    std::string port;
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
    curl_slist* recipients = nullptr;
    for (const auto& a : rcpt) recipients = curl_slist_append(recipients, a.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptHold(recipients, &curl_slist_free_all);
    Upload upload{&message};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 90L);
    if (ssl && !implicitTls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!trim(User).empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, User.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
    }
    const std::string from = "<" + trim(From) + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        return {false, std::string("The message was not sent: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc))};
    return {true, {}};
}

} // namespace wcv::mail
