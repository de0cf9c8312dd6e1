// SOAP over HTTPS for the tax-authority component (see soap.hpp).
#include "platform/taxauthority/soap.hpp"
#include "platform/taxauthority/component.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <pugixml.hpp>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/settings/settings.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::taxauthority {
namespace {
// Each thread has its own count. troca raises it just before handing the request to libcurl, so a
// transfer that then fails is counted, while a call refused earlier (no client certificate, no
// time left) is not.
thread_local std::size_t tPedidosEnviados = 0;
} // namespace

// The count only grows, so the requests sent by an operation are the difference between two
// readings taken on the same thread.
std::size_t PedidosEnviadosAT() noexcept { return tPedidosEnviados; }
} // namespace wcv::taxauthority

namespace wcv::taxauthority::detail {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which accented
// bytes give where char is signed.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Accepts both encodings: PEM is tried first, then the file is rewound and read again as DER. An
// empty name, a file that cannot be opened and contents that are neither all give nullptr, so
// callers have one case to test.
X509Ptr carregaCertificado(const std::string& ficheiro) {
    if (ficheiro.empty()) return nullptr;
    BIO* bio = BIO_new_file(ficheiro.c_str(), "rb");
    if (!bio) return nullptr;
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!x) {
        (void)BIO_reset(bio);
        x = d2i_X509_bio(bio, nullptr);
    }
    BIO_free(bio);
    return X509Ptr(x);
}

// Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock writes
// and the resize drops. For n = 16 the buffer is 4 * 6 + 1 = 25 and the result has 24 characters.
std::string base64(const unsigned char* data, std::size_t n) {
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(len > 0 ? static_cast<std::size_t>(len) : 0);
    return out;
}

// Token failures leave as exceptions, unlike those of troca, which come back in an ATErro. `passo`
// names the step that failed in the message.
[[noreturn]] void falhaCifra(const char* passo) {
    throw AutomationError(erro::Cifra, std::string("Não foi possível fazer o token de utilizador da AT (") + passo + ").");
}

// Reads exactly 16 bytes from `chave`. ECB takes no initialisation vector, hence the null
// argument. OpenSSL pads by default, so even an empty text gives one full block.
std::string cifraAes(const unsigned char* chave, const std::string& texto) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, chave, nullptr) != 1) falhaCifra("AES");
    // Padding adds at most one 16-byte block, so 32 spare bytes are enough for both writes.
    std::string out(texto.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                          reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
        falhaCifra("AES");
    // Only n1 + n2 bytes are ciphertext. The 24-character time from agoraUtc gives 16 from the
    // update and 16 from the final call: 32 bytes, or 44 characters in base64.
    return base64(reinterpret_cast<const unsigned char*>(out.data()), static_cast<std::size_t>(n1 + n2));
}

// A single clock reading feeds both the calendar fields and the milliseconds; two readings could
// straddle a second and give a time that never was.
std::string agoraUtc() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// libcurl's global set-up has to come before the first handle and must not be run by two threads
// at once; call_once ensures both, as troca calls this first.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl calls this once per piece received, with `user` being the string set as
// CURLOPT_WRITEDATA. Returning anything but size * n makes it abort the transfer, which troca then
// reports as a communication failure.
std::size_t escreve(char* ptr, std::size_t size, std::size_t n, void* user) {
    auto* s = static_cast<std::string*>(user);
    // An answer larger than any the service gives is cut off: the exchange fails.
    if (s->size() + size * n > 16u * 1024u * 1024u) return 0;
    s->append(ptr, size * n);
    return size * n;
}

// "5" or "1.5": a time in milliseconds as seconds.
std::string segundos(long ms) {
    char buf[32];
    // Fractions appear when troca has cut the time-out to the time remaining: 5000 prints as "5",
    // 1234 as "1.2".
    if (ms % 1000 == 0) std::snprintf(buf, sizeof buf, "%ld", ms / 1000);
    else std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(ms) / 1000.0);
    return buf;
}

// Only `s` is lowered, so `fim` must be given in lower case. The size test has to come first, or
// the subtraction would wrap round and substr would throw.
bool terminaEm(const std::string& s, std::string_view fim) {
    return s.size() >= fim.size() && lower(s.substr(s.size() - fim.size())) == fim;
}

// "S:Envelope" gives "Envelope"; a name without a prefix comes back whole. leResposta also uses it
// on the text of a faultcode, which may be a prefixed name.
std::string localName(const char* name) {
    std::string n = name;
    auto p = n.find(':');
    return p == std::string::npos ? n : n.substr(p + 1);
}

// Searches all levels below `raiz`, not `raiz` itself, and returns a null node when nothing
// matches.
pugi::xml_node procura(pugi::xml_node raiz, std::string_view nome) {
    return raiz.find_node([&](pugi::xml_node n) { return n.type() == pugi::node_element && localName(n.name()) == nome; });
}

// The namespace URI of an element: its prefix's declaration (or the default
// namespace's) on the element or its nearest ancestor that declares it.
std::string espacoDe(pugi::xml_node n) {
    std::string nome = n.name();
    auto p = nome.find(':');
    std::string atributo = p == std::string::npos ? std::string("xmlns") : "xmlns:" + nome.substr(0, p);
    // pugixml does not resolve namespaces, so the declarations are looked up as plain attributes:
    // for S:Body the walk seeks xmlns:S on the element, then on its parents. It ends at the
    // document node, which is not an element, and an undeclared prefix gives an empty string.
    for (auto a = n; a && a.type() == pugi::node_element; a = a.parent())
        if (auto at = a.attribute(atributo.c_str())) return at.value();
    return {};
}

// Compares the namespace and not the prefix, so the service may choose any prefix. An empty `ns`
// demands an element in no namespace; an inherited default xmlns is enough to make it fail.
bool eElemento(pugi::xml_node n, std::string_view ns, std::string_view nome) {
    return n.type() == pugi::node_element && localName(n.name()) == nome && espacoDe(n) == ns;
}

// Looks at direct children only. A null `n` has no children and gives a null node again, so
// lookups can be chained and only the last one tested.
pugi::xml_node filho(pugi::xml_node n, std::string_view ns, std::string_view nome) {
    for (auto c : n.children())
        if (eElemento(c, ns, nome)) return c;
    return {};
}

// Text and comments may stand before the element wanted, so the first child node will not do.
pugi::xml_node primeiroElemento(pugi::xml_node n) {
    for (auto c : n.children())
        if (c.type() == pugi::node_element) return c;
    return {};
}

std::string apara(std::string t) {
    auto a = t.find_first_not_of(" \t\r\n");
    auto b = t.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

// A whole number written in full; nullopt otherwise.
std::optional<int> inteiro(const std::string& texto) {
    std::string t = apara(texto);
    try {
        std::size_t pos = 0;
        // stoi stops at the first character it cannot use: "12abc" gives 12 with pos = 2, which
        // differs from the size 5 and is refused. Empty text and numbers too large for int throw,
        // and end as nullopt too.
        int v = std::stoi(t, &pos);
        if (pos == t.size()) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// The first descendant of `n` with the local name `nome`, whatever its
// namespace (the fault detail's own elements are not published with one).
pugi::xml_node descendente(pugi::xml_node n, std::string_view nome) {
    if (!n) return {};
    return procura(n, nome);
}

} // namespace

// Every setting but the AT public key has a default or may stay empty here. That certificate is
// required and is opened at once, so that a bad path stops the component from being created
// instead of failing at the first token. A missing client certificate is reported only by troca.
Configuracao lerConfiguracao() {
    auto s = settings::Settings::current();
    Configuracao c;
    c.faturas = s->get(kSection, "FaturasEndpoint", "https://servicos.portaldasfinancas.gov.pt:423/fatcorews/ws/");
    c.faturasTeste =
        s->get(kSection, "FaturasEndpointTeste", "https://servicos.portaldasfinancas.gov.pt:723/fatcorews/ws/");
    c.transporte = s->get(kSection, "TransporteEndpoint",
                          "https://servicos.portaldasfinancas.gov.pt:401/sgdtws/documentosTransporte");
    c.transporteTeste = s->get(kSection, "TransporteEndpointTeste",
                               "https://servicos.portaldasfinancas.gov.pt:701/sgdtws/documentosTransporte");
    c.chavePublica = s->get(kSection, "ChavePublicaAT");
    c.chavePublicaSerie = s->get(kSection, "ChavePublicaATSerie");
    // The suffix goes in the middle of the key: "Teste" gives CertificadoClienteTesteChave, an
    // empty one CertificadoClienteChave. The password is read through secret(), not get().
    auto cert = [&](std::string_view sufixo) {
        Certificado k;
        std::string base = "CertificadoCliente" + std::string(sufixo);
        k.ficheiro = s->get(kSection, base);
        k.chave = s->get(kSection, "CertificadoCliente" + std::string(sufixo) + "Chave");
        k.serie = s->get(kSection, "CertificadoCliente" + std::string(sufixo) + "Serie");
        k.senha = s->secret(kSection, "CertificadoCliente" + std::string(sufixo) + "Senha");
        return k;
    };
    c.cliente = cert("");
    c.clienteTeste = cert("Teste");
    c.autoridades = s->get(kSection, "AutoridadesConfianca");
    c.proxy = s->get(kSection, "Proxy");
    try {
        // In milliseconds. Text that does not start with a number falls back to 2000, and a
        // negative value becomes 0 below.
        c.pausaMs = std::stoi(s->get(kSection, "PausaNovaTentativa", "2000"));
    } catch (...) {
        c.pausaMs = 2000;
    }
    if (c.pausaMs < 0) c.pausaMs = 0;
    if (c.chavePublica.empty())
        throw AutomationError(erro::NaoCriado, "Não é possível criar o componente de comunicação com a AT: a "
                                               "definição [taxauthority] ChavePublicaAT (o certificado da chave "
                                               "pública da AT) não está preenchida.");
    // Loaded only to prove that it can be read. The configuration keeps the path, and criaToken
    // opens the file again for each token.
    auto x = carregaCertificado(c.chavePublica);
    if (!x)
        throw AutomationError(erro::NaoCriado, "Não é possível criar o componente de comunicação com a AT: o "
                                               "certificado da chave pública da AT " + c.chavePublica + " não pode ser lido.");
    return c;
}

// Gives the serial number in hexadecimal, or an empty string when the certificate cannot be read.
// mesmaSerie is the way to compare it, since people write serials with colons, spaces or leading
// zeros.
std::string serieDoFicheiro(const std::string& ficheiro) {
    auto x = carregaCertificado(ficheiro);
    if (!x) return {};
    // The serial belongs to the certificate and must not be freed, but the BIGNUM and the hex text
    // made from it are new and are released here, after the text has been copied to `out`.
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(x.get()), nullptr);
    if (!bn) return {};
    char* hex = BN_bn2hex(bn);
    std::string out = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
    return out;
}

// Ignores case, colons, spaces and leading zeros: "00:ab:1F" and "AB1F" both become "AB1F". A text
// with nothing left, even an empty one, counts as "0".
bool mesmaSerie(std::string_view a, std::string_view b) {
    auto norma = [](std::string_view s) {
        std::string o;
        for (char c : s)
            if (c != ':' && c != ' ') o += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto p = o.find_first_not_of('0');
        return p == std::string::npos ? std::string("0") : o.substr(p);
    };
    return norma(a) == norma(b);
}

// Each call draws a new AES key, encrypts the password and the creation time with it, and sends
// the key itself as the nonce, encrypted with the AT's RSA key. The receiver needs the nonce to
// read the other two, so fields from different tokens must not be mixed. Failures are thrown as
// erro::Cifra.
Token criaToken(const std::string& chavePublica, const std::string& nif, const std::string& subUtilizador,
                const std::string& password) {
    auto x = carregaCertificado(chavePublica);
    if (!x) falhaCifra("certificado da chave pública");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pk(X509_get_pubkey(x.get()), EVP_PKEY_free);
    if (!pk) falhaCifra("chave pública");
    unsigned char chave[16];
    if (RAND_bytes(chave, sizeof chave) != 1) falhaCifra("chave aleatória");

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pk.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::size_t n = 0;
    // The call with a null output only asks for the largest size, which sizes `cifrada`. The
    // second call encrypts and sets `n` to the bytes written: 256 for a 2048-bit key, or 344
    // characters in base64.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &n, chave, sizeof chave) != 1)
        falhaCifra("RSA");
    std::string cifrada(n, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cifrada.data()), &n, chave, sizeof chave) != 1)
        falhaCifra("RSA");

    Token t;
    // A sub-user that already holds a slash is taken as the full name. Otherwise "37" is joined to
    // the nif as nif/37.
    t.username = subUtilizador.find('/') != std::string::npos ? subUtilizador : nif + "/" + subUtilizador;
    t.nonce = base64(reinterpret_cast<const unsigned char*>(cifrada.data()), n);
    t.password = cifraAes(chave, password);
    t.created = cifraAes(chave, agoraUtc());
    // The key is needed until both fields are encrypted, so the wipe comes after them. A plain
    // memset on an array about to go out of scope could be optimised away.
    OPENSSL_cleanse(chave, sizeof chave);
    return t;
}

// Prefixes are ordinary text to pugixml, so each xmlns attribute is written by hand on the element
// that first needs it. `corpo` is copied with its names unchanged and must declare its own
// prefixes.
std::string envelope(const Token& token, const std::string& corpo) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto env = doc.append_child("S:Envelope");
    env.append_attribute("xmlns:S") = std::string(kNsSoap).c_str();
    auto header = env.append_child("S:Header");
    auto sec = header.append_child("wss:Security");
    sec.append_attribute("xmlns:wss") = std::string(kNsSecurity).c_str();
    auto ut = sec.append_child("wss:UsernameToken");
    ut.append_child("wss:Username").text() = token.username.c_str();
    ut.append_child("wss:Password").text() = token.password.c_str();
    ut.append_child("wss:Nonce").text() = token.nonce.c_str();
    ut.append_child("wss:Created").text() = token.created.c_str();
    auto body = env.append_child("S:Body");
    pugi::xml_document conteudo;
    // The default parse options drop an XML declaration in `corpo`, so none ends up inside S:Body.
    if (conteudo.load_string(corpo.c_str()))
        for (auto n : conteudo.children()) body.append_copy(n);
    std::ostringstream os;
    // Raw format adds no indentation or line breaks between elements.
    doc.save(os, "", pugi::format_raw);
    return os.str();
}

// Makes a copy of an envelope with the password, nonce and creation time replaced by "***"; the
// user name and the body stay. Text that cannot be parsed gives an empty string, because its
// secrets could not be located.
std::string mascara(const std::string& texto) {
    pugi::xml_document doc;
    if (!doc.load_string(texto.c_str(), pugi::parse_default | pugi::parse_declaration)) return {};
    auto ut = procura(doc, "UsernameToken");
    if (ut)
        for (auto n : ut.children())
            if (n.type() == pugi::node_element && localName(n.name()) != "Username") n.text() = "***";
    std::ostringstream os;
    // A declaration present in the text was parsed and is written back; the flag only keeps
    // pugixml from adding one where there was none.
    doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
    return os.str();
}

// True means that the service gave an answer that could be understood, even a refusal or a SOAP
// fault: the outcome is then in r.codigo. False means no usable answer, with the reason in `erro`.
// The HTTP status does not decide this, since SOAP faults normally arrive with status 500 and
// still have to be read.
bool leResposta(const std::string& corpo, long statusHttp, Servico servico, std::string_view elementoResposta,
                RespostaServico& r, ATErro& erro) {
    pugi::xml_document doc;
    bool xml = !corpo.empty() && doc.load_string(corpo.c_str());
    auto falha = [&](int numero, std::string texto) {
        erro = ATErro{numero, std::move(texto)};
        return false;
    };
    // For an unusable answer, a status other than 200 explains more than the shape of the body, so
    // it picks the error number and joins the message.
    auto semResposta = [&](std::string texto) {
        if (statusHttp != 200)
            return falha(erro::RespostaHttp, "O serviço da AT respondeu com o estado HTTP " +
                                                 std::to_string(statusHttp) + " e " + texto + ".");
        return falha(erro::RespostaInvalida, "O serviço da AT enviou " + texto + ".");
    };
    if (!xml) return semResposta(corpo.empty() ? "uma resposta vazia" : "uma resposta que não é XML");
    auto env = doc.document_element();
    if (!eElemento(env, kNsSoap, "Envelope")) return semResposta("uma resposta que não é um envelope SOAP");
    auto body = filho(env, kNsSoap, "Body");
    auto el = primeiroElemento(body);
    if (!el) return semResposta("um envelope SOAP sem resposta no corpo");

    // Cleared only now: after an earlier failure `r` still holds what the caller had in it, and
    // after a later one it may be partly filled. Only a true result makes it valid.
    r = RespostaServico{};
    if (eElemento(el, kNsSoap, "Fault")) {
        // faultcode and faultstring are unqualified; an authentication
        // failure brings its own Code and Message in the detail.
        std::string codigo = apara(filho(el, "", "faultcode").text().get());
        std::string texto = filho(el, "", "faultstring").text().get();
        auto detalhe = filho(el, "", "detail");
        auto codigoDetalhe = descendente(detalhe, "Code");
        auto mensagemDetalhe = descendente(detalhe, "Message");
        // A numeric Code in the detail wins, then a numeric faultcode without its prefix. With no
        // Code and a faultcode such as "S:Client", neither is a number and -1 stands.
        r.codigo = -1;
        if (auto v = inteiro(codigoDetalhe.text().get())) r.codigo = *v;
        else if (auto w = inteiro(localName(codigo.c_str()))) r.codigo = *w;
        std::string mensagem = apara(mensagemDetalhe.text().get());
        // The most specific text that is not blank is used: the detail's Message, then
        // faultstring, then the faultcode itself.
        r.mensagem = !mensagem.empty() ? mensagem : !apara(texto).empty() ? texto : codigo;
        return true;
    }

    if (servico == Servico::Faturas) {
        if (!eElemento(el, kNsFaturas, elementoResposta))
            return semResposta("uma resposta que não é a " + std::string(elementoResposta) + " do serviço de faturas");
        auto resposta = filho(el, kNsFaturas, "Response");
        auto codigo = filho(resposta, kNsFaturas, "CodigoResposta");
        // A missing Response also ends here, as its null node has no children. The code is the one
        // required field; Mensagem and DataOperacao are left empty when absent.
        if (!codigo) return semResposta("uma resposta sem CodigoResposta");
        auto v = inteiro(codigo.text().get());
        if (!v) return semResposta("uma resposta cujo CodigoResposta não é um número");
        r.codigo = *v;
        r.mensagem = filho(resposta, kNsFaturas, "Mensagem").text().get();
        r.dataOperacao = apara(filho(resposta, kNsFaturas, "DataOperacao").text().get());
        return true;
    }

    // Transport service: its answer element qualified, every child not.
    if (!eElemento(el, kNsTransporte, "envioDocumentoTransporteResponseElem"))
        return semResposta("uma resposta que não é a envioDocumentoTransporteResponseElem do serviço de transporte");
    bool algum = false;
    std::string mensagens;
    for (auto st : el.children()) {
        if (!eElemento(st, "", "ResponseStatus")) continue;
        auto v = inteiro(filho(st, "", "ReturnCode").text().get());
        // One unreadable status rejects the whole answer, even if others were read before it.
        if (!v) return semResposta("uma resposta sem ReturnCode ou em que não é um número");
        // The first status sets the code, and after that only a non-zero one may replace a zero.
        // Codes 0, 5, 7 give 5, so a success cannot hide an error and the first error is kept. The
        // messages of all statuses are joined with "; ".
        if (!algum || (r.codigo == 0 && *v != 0)) r.codigo = *v;
        algum = true;
        std::string m = filho(st, "", "ReturnMessage").text().get();
        if (!apara(m).empty()) mensagens += (mensagens.empty() ? "" : "; ") + m;
    }
    if (!algum) return semResposta("uma resposta sem ResponseStatus");
    r.mensagem = mensagens;
    // Optional: an answer without the code is still valid and leaves this empty.
    r.codigoDocumento = apara(filho(el, "", "ATDocCodeID").text().get());
    return true;
}

// Secrets are masked before the text is shortened; the other way round, a secret lying across the
// cut would leave its first part unmasked.
std::string textoGuardavel(std::string texto, std::initializer_list<std::string_view> segredos) {
    for (auto s : segredos) {
        if (s.size() < 3) continue; // too short to tell from ordinary text
        // The search resumes after the three asterisks just written, so a secret made of asterisks
        // cannot match its own mask for ever.
        for (auto p = texto.find(s); p != std::string::npos; p = texto.find(s, p + 3)) texto.replace(p, s.size(), "***");
    }
    constexpr std::size_t limite = 4000;
    if (texto.size() > limite) {
        // The limit is in bytes, and a UTF-8 character must not be split. If a two-byte letter
        // takes bytes 3999 and 4000, byte 4000 is a continuation byte, so the cut moves back to
        // 3999 and drops the whole letter.
        std::size_t fim = limite;
        while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
        texto.resize(fim);
        texto += "...";
    }
    return texto;
}

// Sends one request and reads its answer, without retrying. Checks that can fail without the
// network come first. `recebido` keeps the raw bytes even when the result is false, so the caller
// can still record what arrived.
bool troca(const Configuracao& cfg, bool teste, const std::string& url, const std::string& soapAction,
           const std::string& env, int timeoutSegundos, Servico servico, std::string_view elementoResposta,
           std::string& recebido, RespostaServico& resposta, ATErro& erro) {
    globalInit();
    recebido.clear();
    // `teste` selects only the certificate; the caller must pass a `url` of the same environment.
    const Certificado& cert = teste ? cfg.clienteTeste : cfg.cliente;
    if (cert.ficheiro.empty()) {
        erro = ATErro{erro::Configuracao, std::string("O certificado de cliente para a AT não está definido ([") +
                                              std::string(kSection) + "] CertificadoCliente" +
                                              (teste ? "Teste" : "") + ")."};
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) {
        erro = ATErro{erro::Ligacao, "Não foi possível criar o cliente HTTPS."};
        return false;
    }
    CURL* c = h.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    // The request's own time-out, cut to what is left of the time allowed.
    long timeoutMs = (timeoutSegundos > 0 ? timeoutSegundos : 5) * 1000L;
    if (auto resta = LimiteTempoAT::Restante()) {
        // Must be caught before the minimum below: libcurl takes a time-out of 0 as no time-out at
        // all. With 30 s asked for and 12000 ms left, the request gets 12000 ms.
        if (resta->count() <= 0) {
            erro = ATErro{erro::TempoEsgotado, "O tempo concedido à AT nesta operação esgotou-se: "
                                               "o pedido não foi enviado."};
            return false;
        }
        timeoutMs = std::min<long>(timeoutMs, static_cast<long>(resta->count()));
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: \"" + soapAction + "\"").c_str());
    // libcurl does not copy the header list, so it has to live until the transfer ends; the guard
    // frees it on every return after this.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> hguard(headers, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are not followed, so the envelope with its token goes only to the address given.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A proxy only when the installation names one (never from the environment).
    if (cfg.proxy.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    else curl_easy_setopt(c, CURLOPT_PROXY, cfg.proxy.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The body is not copied either: `env` must stay unchanged until curl_easy_perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, env.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(env.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes the server certificate match the host name as well as having a valid
    // chain.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!cfg.autoridades.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, cfg.autoridades.c_str());
    curl_easy_setopt(c, CURLOPT_SSLCERT, cert.ficheiro.c_str());
    // The file extension alone decides the format; anything but .p12 or .pfx, in whatever case, is
    // taken as PEM.
    bool p12 = terminaEm(cert.ficheiro, ".p12") || terminaEm(cert.ficheiro, ".pfx");
    curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, p12 ? "P12" : "PEM");
    // Without a separate key file, the private key has to be in the certificate file itself.
    if (!cert.chave.empty()) curl_easy_setopt(c, CURLOPT_SSLKEY, cert.chave.c_str());
    if (cert.senha && !cert.senha->empty()) curl_easy_setopt(c, CURLOPT_KEYPASSWD, cert.senha->c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &escreve);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &recebido);

    ++tPedidosEnviados;
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // libcurl does not fill the buffer for every error, so its general text for the code is
        // the fallback.
        std::string detalhe = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        int numero = erro::Ligacao;
        std::string texto;
        // Time-outs and unusable certificate files get their own numbers, so the caller can tell
        // them from a network failure. Answers cut off by escreve fall under the default.
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            numero = erro::TempoEsgotado;
            texto = "A AT não respondeu em " + segundos(timeoutMs) + " segundos";
            break;
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            numero = erro::Configuracao;
            texto = "O certificado de cliente ou as autoridades de confiança para a AT não podem ser usados";
            break;
        default: texto = "A comunicação com a AT falhou"; break;
        }
        erro = ATErro{numero, texto + " (" + detalhe + ")."};
        return false;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any HTTP status reaches this point, because libcurl does not treat 4xx or 5xx as failures
    // unless asked to.
    return leResposta(recebido, status, servico, elementoResposta, resposta, erro);
}

// Rounds halves away from zero before printing: 0.125 becomes 13 hundredths and "0.13", where
// "%.2f" alone would give "0.12". Infinities and NaN become "0.00". A small negative such as
// -0.001 rounds to minus zero; adding 0.0 and the text check keep the sign out of the result.
std::string montante(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::round(v * 100.0) / 100.0 + 0.0);
    std::string s = buf;
    if (s == "-0.00") s = "0.00";
    return s;
}

} // namespace wcv::taxauthority::detail
