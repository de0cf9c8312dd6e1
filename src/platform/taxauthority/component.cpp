// The component's objects over the SOAP client (soap.hpp): the request
// documents of the invoice-data service (registration and status change of
// invoices, working documents and receipts) and of the transport-document
// service.
#include "platform/taxauthority/component.hpp"

#include <pugixml.hpp>

#include <chrono>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <sstream>
#include <thread>

#include "platform/settings/settings.hpp"
#include "platform/taxauthority/soap.hpp"
#include "platform/xml/dom.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::taxauthority {
namespace {

using detail::montante;

enum class Familia { Fatura, Trabalho, Recibo, Nenhuma };

Familia familia(const std::string& classe) {
    static const char* faturas[] = {"FT", "FS", "FR", "ND", "NC", "AA", "DA", "VD", "TV", "TD"};
    static const char* trabalho[] = {"CM", "FC", "CC", "FO", "NE", "OU", "OR", "PF", "DC"};
    for (auto* c : faturas)
        if (classe == c) return Familia::Fatura;
    for (auto* c : trabalho)
        if (classe == c) return Familia::Trabalho;
    if (classe == "RC" || classe == "RG") return Familia::Recibo;
    return Familia::Nenhuma;
}

bool digitos(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string apara(std::string_view s) {
    auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    auto b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

std::string maiusculas(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A calendar date written "yyyy-mm-dd".
bool eData(std::string_view t) { return t.size() == 10 && Date::parseIso(t).has_value(); }

// "yyyy-mm-dd" of a date text that may carry a time; "" when it holds no date.
std::string soData(const std::string& texto) {
    std::string t = apara(texto);
    if (t.size() >= 10 && eData(std::string_view(t).substr(0, 10))) return t.substr(0, 10);
    return {};
}

// "yyyy-mm-ddThh:mm:ss" (the services' date-time: no fraction, no zone) of a
// date-time text written "yyyy-mm-dd hh:mm[:ss[.fff]]" or with "T"; a date
// alone is its midnight. "" when the text holds no real date and time.
std::string dataHora(const std::string& texto) {
    std::string t = apara(texto);
    std::string d = soData(t);
    if (d.empty()) return {};
    std::string resto = t.substr(10);
    if (resto.empty()) return d + "T00:00:00";
    if (resto[0] != ' ' && resto[0] != 'T') return {};
    resto = apara(resto.substr(1));
    std::string partes[3] = {"00", "00", "00"};
    std::size_t i = 0;
    for (int k = 0; k < 3 && i < resto.size(); ++k) {
        std::size_t fim = resto.find_first_of(":.Zz+", i);
        std::string p = resto.substr(i, fim == std::string::npos ? std::string::npos : fim - i);
        if (p.empty() || p.size() > 2 || !digitos(p)) return {};
        partes[k] = p.size() == 1 ? "0" + p : p;
        if (fim == std::string::npos || resto[fim] != ':') break;
        i = fim + 1;
    }
    std::string r = d + "T" + partes[0] + ":" + partes[1] + ":" + partes[2];
    return Date::parseIso(r) ? r : std::string();
}

// The customer's country as the service takes it: two capital letters, else
// "Desconhecido".
std::string paisCliente(const std::string& pais) {
    std::string p = maiusculas(apara(pais));
    if (p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0])) && std::isalpha(static_cast<unsigned char>(p[1])))
        return p;
    return "Desconhecido";
}

// At most `n` characters (not bytes) of a UTF-8 text, as it is sent (a
// character XML cannot carry is a space).
std::string corta(const std::string& dado, std::size_t n) {
    const std::string s = xml::carriedText(dado);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

// The characters (not bytes) of a UTF-8 text: what the services' lengths count.
std::size_t caracteres(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string numero(double v, int casas) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", casas, v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// ---------------------------------------------------------------------------
// The limits the services publish for each value of a request. A value
// outside them is mapped, cut or left out where the format allows it (an
// empty optional element is left out, a name or address is cut to its
// length); any other makes the document one the services cannot take, and
// it is not sent: ForaDoFormato names the element and why.
// ---------------------------------------------------------------------------

struct ForaDoFormato : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void recusa(const std::string& elemento, const std::string& porque) {
    throw ForaDoFormato("O documento não pode ser comunicado à AT: " + elemento + " " + porque + ".");
}

// A mandatory text of at most `maximo` characters, sent as given (a
// character XML cannot carry as a space): a value that cannot be cut (a
// number, a code) is refused when it does not fit.
std::string textoInteiro(const char* elemento, const std::string& dado, std::size_t maximo) {
    const std::string v = xml::carriedText(dado);
    if (v.empty()) recusa(elemento, "está vazio");
    if (caracteres(v) > maximo)
        recusa(elemento, "\"" + v + "\" tem " + std::to_string(caracteres(v)) + " caracteres; o serviço aceita no máximo " +
                             std::to_string(maximo));
    return v;
}

// A Portuguese tax number as the services take it: nine digits, the first not 0.
std::string nifServico(const char* elemento, const std::string& nif) {
    std::string n = apara(nif);
    if (n.size() != 9 || !digitos(n) || n[0] == '0')
        recusa(elemento, "\"" + n + "\" não é um número de contribuinte português (nove algarismos, de 100000000 a 999999999)");
    return n;
}

// A document number as the invoice service takes it: series, one space, a
// part without "/", "^" or spaces, "/" and the sequence number; 60 characters
// at most.
// The number is checked as it will be sent: a character XML cannot carry
// goes as a space, which the form does not allow inside a number.
std::string numeroDocumento(const char* elemento, const std::string& dado) {
    const std::string numero = textoInteiro(elemento, dado, 60);
    const auto espaco = numero.find(' ');
    const auto barra = numero.find('/', espaco == std::string::npos ? 0 : espaco);
    bool certo = espaco != std::string::npos && espaco > 0 && barra != std::string::npos && barra > espaco + 1 &&
                 barra + 1 < numero.size() && digitos(std::string_view(numero).substr(barra + 1));
    if (certo)
        for (char c : std::string_view(numero).substr(espaco + 1, barra - espaco - 1)) certo = certo && c != ' ' && c != '^';
    if (!certo) recusa(elemento, "\"" + numero + "\" não é um número de documento da forma \"série tipo/número\"");
    return numero;
}

// A date the service takes: the caller's date, else `alternativa`; refused
// when neither is a real date.
std::string dataServico(const char* elemento, const std::string& v, const std::string& alternativa = {}) {
    std::string d = soData(v);
    if (d.empty()) d = soData(alternativa);
    if (d.empty()) recusa(elemento, "\"" + v + "\" não é uma data");
    return d;
}

std::string dataHoraServico(const char* elemento, const std::string& v) {
    std::string d = dataHora(v);
    if (d.empty()) recusa(elemento, "\"" + v + "\" não é uma data e hora");
    return d;
}

// An amount of the invoice service: two decimals, from 0 to 9999999999999.99.
std::string montanteServico(const char* elemento, double v) {
    if (!std::isfinite(v)) recusa(elemento, "não é um número");
    const double r = std::round(v * 100.0) / 100.0;
    if (r < 0) recusa(elemento, montante(v) + " é negativo; o serviço aceita montantes a partir de 0");
    if (r > 9999999999999.99) recusa(elemento, montante(v) + " excede 9999999999999.99, o maior montante que o serviço aceita");
    return montante(v);
}

// A quantity or price of the transport service: any decimal number.
std::string decimalServico(const char* elemento, double v, int casas) {
    if (!std::isfinite(v)) recusa(elemento, "não é um número");
    return numero(v, casas);
}

// One of the values the service lists for the element.
const std::string& daLista(const char* elemento, const std::string& v, std::initializer_list<const char*> lista,
                           const std::string& nota = {}) {
    for (const char* c : lista)
        if (v == c) return v;
    std::string valores;
    for (const char* c : lista) valores += (valores.empty() ? "" : ", ") + std::string(c);
    recusa(elemento, "\"" + v + "\" não é um dos valores que o serviço aceita (" + valores + ")" + nota);
}

// The customer's tax number; a customer without one is the final consumer.
std::string nifCliente(const std::string& nif) {
    std::string n = apara(nif);
    return textoInteiro("CustomerTaxID", n.empty() ? std::string("999999990") : n, 30);
}

// The signature characters: four (none of them "^"), or "0" when the document
// has no full signature.
std::string caracteresHash(const std::string& dado) {
    const std::string h = xml::carriedText(dado);
    if (caracteres(h) != 4) return "0";
    if (h.find('^') != std::string::npos) recusa("HashCharacters", "\"" + h + "\" contém \"^\"");
    return h;
}

// A tax region as the service takes it (two letters, PT-AC or PT-MA); an
// entry without one is taxed in the mainland.
std::string regiao(const std::string& r) {
    std::string t = maiusculas(apara(r));
    if (t == "PT-AC" || t == "PT-MA") return t;
    if (t.size() == 2 && std::isalpha(static_cast<unsigned char>(t[0])) && std::isalpha(static_cast<unsigned char>(t[1])))
        return t;
    return "PT";
}

// The exemption code of an entry ("M" and two digits, or several such codes
// in a row); "" when it holds none (a reason written out is not a code).
std::string codigoIsencao(const std::string& motivo) {
    std::string m = maiusculas(apara(motivo));
    if (m.empty() || m.size() % 3 != 0) return {};
    for (std::size_t i = 0; i < m.size(); i += 3)
        if (m[i] != 'M' || !digitos(std::string_view(m).substr(i + 1, 2))) return {};
    return m;
}

// A tax code: 1 to 10 letters, digits or dots.
std::string codigoImposto(const std::string& codigo) {
    std::string c = apara(codigo);
    textoInteiro("TaxCode", c, 10);
    for (char ch : c)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.')
            recusa("TaxCode", "\"" + c + "\" contém um carácter que não é letra, algarismo nem ponto");
    return c;
}

// The activity code goes only when it is exactly five digits.
std::optional<std::string> cae(const std::string& v) {
    std::string c = apara(v);
    if (c.size() == 5 && digitos(c)) return c;
    return std::nullopt;
}

struct Corpo {
    pugi::xml_document doc;
    pugi::xml_node raiz;
    std::string prefixo; // of the child elements ("" unqualified)
    // The request element `elemento` in namespace `ns` under prefix `pfx`; its
    // children qualified with the same prefix unless `filhosSemPrefixo`.
    Corpo(const std::string& elemento, std::string_view ns, const std::string& pfx, bool filhosSemPrefixo = false)
        : prefixo(filhosSemPrefixo ? std::string() : pfx) {
        raiz = doc.append_child((pfx + ":" + elemento).c_str());
        raiz.append_attribute(("xmlns:" + pfx).c_str()) = std::string(ns).c_str();
    }
    std::string nome(const char* n) const { return prefixo.empty() ? std::string(n) : prefixo + ":" + n; }
    pugi::xml_node no(pugi::xml_node pai, const char* n) { return pai.append_child(nome(n).c_str()); }
    // Every value goes through here. A character XML 1.0 cannot carry, even
    // as a reference (a control such as U+000B that the methods refuse at
    // entry but that the desktop ERP may have stored), becomes a space:
    // otherwise the request would not be XML and every retry would fail.
    pugi::xml_node val(pugi::xml_node pai, const char* n, const std::string& v) {
        auto e = no(pai, n);
        e.text() = xml::carriedText(v).c_str();
        return e;
    }
    std::string texto() const {
        std::ostringstream os;
        doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
        return os.str();
    }
};

// The certificate of the request must be the one the caller names.
bool confereSerie(const detail::Configuracao& cfg, bool teste, const std::string& serie, ATErro& erro) {
    const auto& cert = teste ? cfg.clienteTeste : cfg.cliente;
    std::string esperada = !cert.serie.empty() ? cert.serie : detail::serieDoFicheiro(cert.ficheiro);
    if (serie.empty() || esperada.empty() || detail::mesmaSerie(serie, esperada)) return true;
    erro = ATErro{erro::Configuracao, std::string("O número de série indicado para o certificado de cliente") +
                                          (teste ? " de teste" : "") + " não é o do certificado instalado."};
    return false;
}

// An address of the transport service. Every part is optional: an empty
// one is left out, the street is cut to 210 characters and the city to 50, a
// postal code not of the form 9999-999 is left out; the country, when given,
// must be Portugal. An optional address with no part at all is left out.
void morada(Corpo& c, pugi::xml_node pai, const char* elemento, const std::string& rua, const std::string& cidade,
            const std::string& codPostal, const std::string& pais, bool opcional) {
    const std::string r = corta(apara(rua), 210), l = corta(apara(cidade), 50), cp = apara(codPostal),
                      p = maiusculas(apara(pais));
    const bool codigoCerto = cp.size() == 8 && cp[4] == '-' && digitos(cp.substr(0, 4)) && digitos(cp.substr(5));
    if (!p.empty() && p != "PT")
        recusa(std::string("Country (") + elemento + ")",
               "\"" + apara(pais) + "\" não é Portugal; o serviço aceita apenas moradas nacionais");
    if (opcional && r.empty() && l.empty() && !codigoCerto && p.empty()) return;
    auto m = c.no(pai, elemento);
    if (!r.empty()) c.val(m, "Addressdetail", r);
    if (!l.empty()) c.val(m, "City", l);
    if (codigoCerto) c.val(m, "PostalCode", cp);
    if (!p.empty()) c.val(m, "Country", p);
}

// The elements that identify a document in a registration and in a status
// change: its number, ATCUD, date and class by family, and the customer.
void identificaDocumento(Corpo& c, pugi::xml_node d, Familia f, const std::string& NumDocAT,
                         const std::string& ATCUD, const std::string& Data, const std::string& Classe,
                         std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente) {
    const std::string atcud = textoInteiro("ATCUD", apara(ATCUD).empty() ? std::string("0") : apara(ATCUD), 100);
    if (f == Familia::Fatura) {
        c.val(d, "InvoiceNo", numeroDocumento("InvoiceNo", NumDocAT));
        c.val(d, "ATCUD", atcud);
        c.val(d, "InvoiceDate", dataServico("InvoiceDate", Data));
        c.val(d, "InvoiceType", daLista("InvoiceType", Classe, {"FT", "FS", "FR", "ND", "NC"},
                                        "; as classes de fatura antigas AA, DA, VD, TV e TD não estão entre eles"));
        c.val(d, "SelfBillingIndicator", AutoFacturacao == 1 ? "1" : "0");
    } else if (f == Familia::Trabalho) {
        c.val(d, "DocumentNumber", numeroDocumento("DocumentNumber", NumDocAT));
        c.val(d, "ATCUD", atcud);
        c.val(d, "WorkDate", dataServico("WorkDate", Data));
        // Documents of class DC (conference documents, issued only up to
        // 2017-06-30) have no work type of the service: they are not sent.
        c.val(d, "WorkType", daLista("WorkType", Classe, {"CM", "CC", "FC", "FO", "NE", "OU", "OR", "PF"},
                                     "; os documentos de conferência da classe DC foram substituídos por estas "
                                     "classes a partir de 2017-07-01 e não têm tipo de trabalho no serviço"));
    } else {
        c.val(d, "PaymentRefNo", numeroDocumento("PaymentRefNo", NumDocAT));
        c.val(d, "ATCUD", atcud);
        c.val(d, "TransactionDate", dataServico("TransactionDate", Data));
        c.val(d, "PaymentType", daLista("PaymentType", Classe, {"RC"}));
    }
    c.val(d, "CustomerTaxID", nifCliente(NIFCliente));
    c.val(d, "CustomerTaxIDCountry", paisCliente(PaisCliente));
}

// The status the service takes for a document of the family, named by the
// element `elemento`: a receipt is never self-billed in the service's terms,
// and a status change knows no self-billed status (the indicator says it).
std::string estadoDaFamilia(Familia f, const std::string& estado, const char* elemento, bool alteracao) {
    const std::string e = (estado == "S" && (f == Familia::Recibo || alteracao)) ? std::string("N") : estado;
    if (f == Familia::Recibo) return daLista(elemento, e, {"N", "A"});
    if (f == Familia::Fatura && !alteracao) return daLista(elemento, e, {"N", "S", "A", "F"});
    return daLista(elemento, e, {"N", "A", "F"});
}

// Sends one request of the invoice-data service; the answer or none. What was
// sent and received is kept in `enviado` and `recebido` either way.
std::shared_ptr<ATResultadoFatura> enviaFatura(const std::string& operacao, const Corpo& corpo, bool teste,
                                               const std::string& serie, const std::string& nif,
                                               const std::string& subUtilizador, const std::string& password,
                                               int timeout, ATErro& erro, std::string& enviado,
                                               std::string& recebidoGuardavel) {
    erro = ATErro{};
    enviado.clear();
    recebidoGuardavel.clear();
    try {
        auto cfg = detail::lerConfiguracao();
        if (!confereSerie(cfg, teste, serie, erro)) return nullptr;
        auto token = detail::criaToken(cfg.chavePublica, nif, subUtilizador, password);
        std::string env = detail::envelope(token, corpo.texto());
        enviado = detail::mascara(env);
        std::string recebido;
        detail::RespostaServico r;
        // The service takes every operation with an empty SOAPAction.
        bool ok = detail::troca(cfg, teste, teste ? cfg.faturasTeste : cfg.faturas, "", env, timeout,
                                detail::Servico::Faturas, operacao + "Response", recebido, r, erro);
        recebidoGuardavel = detail::textoGuardavel(recebido, {password, token.password, token.nonce, token.created});
        if (!ok) return nullptr;
        auto res = std::make_shared<ATResultadoFatura>();
        res->CodigoRetorno = r.codigo;
        res->MensagemRetorno = r.mensagem;
        res->DataOperacao = r.dataOperacao;
        res->TextoEnviado = enviado;
        res->TextoRecebido = recebido;
        return res;
    } catch (const AutomationError& e) {
        erro = ATErro{e.number(), e.description()};
        return nullptr;
    } catch (const std::exception& e) {
        erro = ATErro{erro::Ligacao, e.what()};
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Tax entries
// ---------------------------------------------------------------------------

void ATLinhaImposto::AdicionaOrigem(const std::string& NumDocAT, const std::string& Data) {
    origens_.push_back({NumDocAT, Data});
}
void ATLinhaImposto::AdicionaReferencia(const std::string& NumDocAT, const std::string& Data) {
    referencias_.push_back({NumDocAT, Data});
}

std::int32_t ATComunicacaoFatura::AdicionaImposto(const std::string& Chave, double Incidencia, double Valor,
                                                  const std::string& TaxType, const std::string& TaxCountryRegion,
                                                  const std::string& TaxCode, double Taxa,
                                                  const std::string& MotivoIse, const std::string& Sentido,
                                                  const std::string& DataImposto, double DescontoPP) {
    auto l = std::make_unique<ATLinhaImposto>();
    l->Chave = Chave;
    l->Incidencia = Incidencia;
    l->Valor = Valor;
    l->TaxType = TaxType;
    l->TaxCountryRegion = TaxCountryRegion;
    l->TaxCode = TaxCode;
    l->Taxa = Taxa;
    l->MotivoIse = MotivoIse;
    l->Sentido = Sentido;
    l->DataImposto = DataImposto;
    l->DescontoPP = DescontoPP;
    impostos_.push_back(std::move(l));
    return static_cast<std::int32_t>(impostos_.size() - 1);
}

ATLinhaImposto& ATComunicacaoFatura::Imposto(std::int32_t Index) {
    if (Index < 0 || Index >= NumImpostos()) throw AutomationError(9, "Subscript out of range");
    return *impostos_[static_cast<std::size_t>(Index)];
}

void ATComunicacaoFatura::RemoveImposto(std::int32_t Index) {
    if (Index < 0 || Index >= NumImpostos()) throw AutomationError(9, "Subscript out of range");
    impostos_.erase(impostos_.begin() + Index);
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

std::shared_ptr<ATComunicacaoFatura> ATComunicacaoFatura::Cria() {
    (void)detail::lerConfiguracao(); // refuses a component that could never send
    return std::shared_ptr<ATComunicacaoFatura>(new ATComunicacaoFatura());
}
std::shared_ptr<ATComunicacaoTransporte> ATComunicacaoTransporte::Cria() {
    (void)detail::lerConfiguracao();
    return std::shared_ptr<ATComunicacaoTransporte>(new ATComunicacaoTransporte());
}
std::shared_ptr<ATComunicacaoUtil> ATComunicacaoUtil::Cria() {
    return std::shared_ptr<ATComunicacaoUtil>(new ATComunicacaoUtil());
}

void ATComunicacaoUtil::PreparaNovaTentativa() {
    int ms = 2000;
    try {
        ms = std::stoi(settings::Settings::current()->get(detail::kSection, "PausaNovaTentativa", "2000"));
    } catch (...) {
    }
    std::chrono::milliseconds pausa(std::clamp(ms, 0, 60000));
    if (auto resta = LimiteTempoAT::Restante()) pausa = std::min(pausa, *resta);
    if (pausa.count() > 0) std::this_thread::sleep_for(pausa);
}

// ---------------------------------------------------------------------------
// Time allowed on this thread
// ---------------------------------------------------------------------------

namespace {
thread_local std::optional<std::chrono::steady_clock::time_point> fimTempoAT;
}

LimiteTempoAT::LimiteTempoAT(std::chrono::milliseconds total) : anterior_(fimTempoAT) {
    auto fim = std::chrono::steady_clock::now() + std::max(total, std::chrono::milliseconds(0));
    if (!fimTempoAT || fim < *fimTempoAT) fimTempoAT = fim;
}

LimiteTempoAT::~LimiteTempoAT() { fimTempoAT = anterior_; }

std::optional<std::chrono::milliseconds> LimiteTempoAT::Restante() {
    if (!fimTempoAT) return std::nullopt;
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(*fimTempoAT - std::chrono::steady_clock::now());
    return std::max(resta, std::chrono::milliseconds(0));
}

std::chrono::milliseconds TempoMaximoDocumentoAT(int tempoComandoSegundos) {
    long long ms = 60000;
    try {
        ms = std::stoll(settings::Settings::current()->get(detail::kSection, "TempoMaximoDocumento", "60000"));
    } catch (...) {
    }
    if (tempoComandoSegundos > 0) ms = std::min(ms, (static_cast<long long>(tempoComandoSegundos) - 15) * 1000);
    return std::chrono::milliseconds(std::max(ms, 1000LL));
}

std::string SerieCertificadoCliente(bool modoTeste) {
    auto s = settings::Settings::current();
    std::string suf = modoTeste ? "Teste" : "";
    std::string serie = s->get(detail::kSection, "CertificadoCliente" + suf + "Serie");
    if (!serie.empty()) return serie;
    return detail::serieDoFicheiro(s->get(detail::kSection, "CertificadoCliente" + suf));
}

std::string SerieCertificadoAdicional() {
    auto s = settings::Settings::current();
    std::string serie = s->get(detail::kSection, "ChavePublicaATSerie");
    if (!serie.empty()) return serie;
    return detail::serieDoFicheiro(s->get(detail::kSection, "ChavePublicaAT"));
}

// ---------------------------------------------------------------------------
// Invoice-data service
// ---------------------------------------------------------------------------

std::shared_ptr<ATResultadoFatura> ATComunicacaoFatura::Regista(
    bool ModoTeste, const std::string& SerieCertificado, const std::string& /*SerieCertificadoAdicional*/,
    const std::string& NumeroCertificadoPrograma, const std::string& NIFEmitente, const std::string& SubUtilizador,
    const std::string& Password, const std::string& Versao, const std::string& Estabelecimento,
    const std::string& NumDocAT, const std::string& ATCUD, const std::string& Data, const std::string& Classe,
    std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente,
    const std::string& Estado, const std::string& DataEstado, const std::string& CaracteresHash, std::int32_t IvaCaixa,
    std::int32_t SemPapel, const std::string& CAE, const std::string& DataSistema, double ImpostoAPagar,
    double TotalLiquido, double TotalBruto, const std::string& TipoRetencao, double ValorRetencao) {
    enviado_.clear();
    recebido_.clear();
    Familia f = familia(Classe);
    if (f == Familia::Nenhuma) {
        erro_ = ATErro{erro::Configuracao, "A classe de documento \"" + Classe + "\" não é das que a AT regista."};
        return nullptr;
    }
    static const char* operacoes[] = {"RegisterInvoice", "RegisterWork", "RegisterPayment"};
    std::string operacao = operacoes[static_cast<int>(f)];
    Corpo c(operacao + "Request", detail::kNsFaturas, "doc");
    try {
        if (impostos_.empty()) {
            erro_ = ATErro{erro::PedidoInvalido, "O documento não tem linhas de imposto a comunicar: a AT não "
                                                 "aceita documentos sem elas."};
            return nullptr;
        }
        c.val(c.raiz, "eFaturaMDVersion", "0.0.1");
        c.val(c.raiz, "AuditFileVersion",
              daLista("AuditFileVersion", Versao, {"1.04_01", "1.03_01", "1.02_01", "1.01_01", "1.00_01", "inexistente"}));
        c.val(c.raiz, "TaxRegistrationNumber", nifServico("TaxRegistrationNumber", NIFEmitente));
        c.val(c.raiz, "TaxEntity", textoInteiro("TaxEntity", Estabelecimento.empty() ? "Global" : Estabelecimento, 20));
        const std::string certificado = apara(NumeroCertificadoPrograma);
        if (!digitos(certificado))
            recusa("SoftwareCertificateNumber", "\"" + NumeroCertificadoPrograma + "\" não é um número de certificado");
        c.val(c.raiz, "SoftwareCertificateNumber", certificado);
        const char* dados = f == Familia::Fatura ? "InvoiceData" : f == Familia::Trabalho ? "WorkData" : "PaymentData";
        auto d = c.no(c.raiz, dados);
        identificaDocumento(c, d, f, NumDocAT, ATCUD, Data, Classe, AutoFacturacao, NIFCliente, PaisCliente);
        auto st = c.no(d, "DocumentStatus");
        const char* estado =
            f == Familia::Fatura ? "InvoiceStatus" : f == Familia::Trabalho ? "WorkStatus" : "PaymentStatus";
        const std::string entrada = dataHoraServico("SystemEntryDate", DataSistema);
        const std::string dataEstado = dataHora(DataEstado);
        c.val(st, estado, estadoDaFamilia(f, Estado, estado, false));
        c.val(st, (std::string(estado) + "Date").c_str(), dataEstado.empty() ? entrada : dataEstado);
        if (f != Familia::Recibo) c.val(d, "HashCharacters", caracteresHash(CaracteresHash));
        if (f == Familia::Fatura) {
            c.val(d, "CashVATSchemeIndicator", IvaCaixa == 1 ? "1" : "0");
            c.val(d, "PaperLessIndicator", SemPapel == 1 ? "1" : "0");
        }
        if (f != Familia::Recibo)
            if (auto codigo = cae(CAE)) c.val(d, "EACCode", *codigo);
        c.val(d, "SystemEntryDate", entrada);
        for (const auto& l : impostos_) {
            auto ls = c.no(d, "LineSummary");
            if (f == Familia::Recibo) {
                // A receipt's entries name the documents they settle.
                std::vector<ATDocumentoImposto> pagos = l->Referencias();
                pagos.insert(pagos.end(), l->Origens().begin(), l->Origens().end());
                bool algum = false;
                for (const auto& p : pagos) {
                    if (apara(p.NumDocAT).empty()) continue;
                    auto sd = c.no(ls, "SourceDocumentID");
                    c.val(sd, "OriginatingON", textoInteiro("OriginatingON", apara(p.NumDocAT), 60));
                    c.val(sd, "InvoiceDate", dataServico("InvoiceDate", p.Data, Data));
                    algum = true;
                }
                if (!algum) {
                    erro_ = ATErro{erro::PedidoInvalido, "Uma linha de imposto do recibo não indica o documento que "
                                                         "liquida: a AT não aceita linhas de recibo sem ele."};
                    return nullptr;
                }
                if (l->DescontoPP != 0) c.val(ls, "SettlementAmount", montanteServico("SettlementAmount", l->DescontoPP));
            } else {
                for (const auto& o : l->Origens()) {
                    if (apara(o.NumDocAT).empty()) continue;
                    auto r = c.no(ls, "OrderReferences");
                    c.val(r, "OriginatingON", textoInteiro("OriginatingON", apara(o.NumDocAT), 60));
                    std::string dataOrigem = soData(o.Data);
                    if (!dataOrigem.empty()) c.val(r, "OrderDate", dataOrigem);
                }
                c.val(ls, "TaxPointDate", dataServico("TaxPointDate", l->DataImposto, Data));
                for (const auto& r : l->Referencias())
                    if (!apara(r.NumDocAT).empty()) c.val(ls, "Reference", textoInteiro("Reference", apara(r.NumDocAT), 60));
            }
            // The service takes no negative amount: a negative base on one side
            // is the same amount on the other.
            const std::string tipo = maiusculas(apara(l->TaxType));
            const bool total = tipo == "IS" && l->Taxa == 0;
            const bool inverte = l->Incidencia < 0 && (!total || l->Valor <= 0);
            const bool debito = (l->Sentido == "D") != inverte;
            c.val(ls, "DebitCreditIndicator", debito ? "D" : "C");
            c.val(ls, "Amount", montanteServico("Amount", inverte ? -l->Incidencia : l->Incidencia));
            auto t = c.no(ls, "Tax");
            c.val(t, "TaxType", daLista("TaxType", tipo, {"IVA", "IS", "NS"}));
            c.val(t, "TaxCountryRegion", regiao(l->TaxCountryRegion));
            c.val(t, "TaxCode", codigoImposto(l->TaxCode));
            if (total) {
                c.val(t, "TotalTaxAmount", montanteServico("TotalTaxAmount", inverte ? -l->Valor : l->Valor));
            } else {
                if (!std::isfinite(l->Taxa)) recusa("TaxPercentage", "não é um número");
                const double taxa = std::round(l->Taxa * 10000.0) / 10000.0;
                if (taxa < 0 || taxa > 100)
                    recusa("TaxPercentage", numero(l->Taxa, 4) + " não é uma percentagem de 0 a 100");
                c.val(t, "TaxPercentage", numero(l->Taxa, 4));
            }
            std::string isencao = codigoIsencao(l->MotivoIse);
            if (!isencao.empty()) c.val(ls, "TaxExemptionCode", isencao);
        }
        auto tot = c.no(d, "DocumentTotals");
        c.val(tot, "TaxPayable", montanteServico("TaxPayable", ImpostoAPagar));
        c.val(tot, "NetTotal", montanteServico("NetTotal", TotalLiquido));
        c.val(tot, "GrossTotal", montanteServico("GrossTotal", TotalBruto));
        if (f != Familia::Trabalho && ValorRetencao != 0) {
            auto w = c.no(d, "WithholdingTax");
            std::string tipoRetencao = maiusculas(apara(TipoRetencao));
            if (tipoRetencao == "IRS" || tipoRetencao == "IRC" || tipoRetencao == "IS")
                c.val(w, "WithholdingTaxType", tipoRetencao);
            c.val(w, "WithholdingTaxAmount", montanteServico("WithholdingTaxAmount", ValorRetencao));
        }
    } catch (const ForaDoFormato& e) {
        erro_ = ATErro{erro::PedidoInvalido, e.what()};
        return nullptr;
    }
    return enviaFatura(operacao, c, ModoTeste, SerieCertificado, NIFEmitente, SubUtilizador, Password, Timeout, erro_,
                       enviado_, recebido_);
}

std::shared_ptr<ATResultadoFatura> ATComunicacaoFatura::AlteraEstado(
    bool ModoTeste, const std::string& SerieCertificado, const std::string& /*SerieCertificadoAdicional*/,
    const std::string& /*NumeroCertificadoPrograma*/, const std::string& NIFEmitente, const std::string& SubUtilizador,
    const std::string& Password, const std::string& /*Versao*/, const std::string& /*Estabelecimento*/,
    const std::string& NumDocAT, const std::string& ATCUD, const std::string& Data, const std::string& Classe,
    std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente,
    const std::string& Estado, const std::string& DataEstado, const std::string& /*CaracteresHash*/,
    std::int32_t /*IvaCaixa*/) {
    enviado_.clear();
    recebido_.clear();
    Familia f = familia(Classe);
    if (f == Familia::Nenhuma) {
        erro_ = ATErro{erro::Configuracao, "A classe de documento \"" + Classe + "\" não é das que a AT regista."};
        return nullptr;
    }
    static const char* operacoes[] = {"ChangeInvoiceStatus", "ChangeWorkStatus", "ChangePaymentStatus"};
    std::string operacao = operacoes[static_cast<int>(f)];
    Corpo c(operacao + "Request", detail::kNsFaturas, "doc");
    try {
        c.val(c.raiz, "eFaturaMDVersion", "0.0.1");
        c.val(c.raiz, "TaxRegistrationNumber", nifServico("TaxRegistrationNumber", NIFEmitente));
        const char* cab =
            f == Familia::Fatura ? "InvoiceHeader" : f == Familia::Trabalho ? "WorkHeader" : "PaymentHeader";
        auto h = c.no(c.raiz, cab);
        identificaDocumento(c, h, f, NumDocAT, ATCUD, Data, Classe, AutoFacturacao, NIFCliente, PaisCliente);
        // The status block bears the name of the status it holds.
        const char* estado =
            f == Familia::Fatura ? "InvoiceStatus" : f == Familia::Trabalho ? "WorkStatus" : "PaymentStatus";
        auto n = c.no(c.raiz, estado);
        c.val(n, estado, estadoDaFamilia(f, Estado, estado, true));
        const std::string dataEstado = dataHora(DataEstado);
        c.val(n, (std::string(estado) + "Date").c_str(),
              dataEstado.empty() ? dataHoraServico((std::string(estado) + "Date").c_str(), Data) : dataEstado);
    } catch (const ForaDoFormato& e) {
        erro_ = ATErro{erro::PedidoInvalido, e.what()};
        return nullptr;
    }
    return enviaFatura(operacao, c, ModoTeste, SerieCertificado, NIFEmitente, SubUtilizador, Password, Timeout, erro_,
                       enviado_, recebido_);
}

// ---------------------------------------------------------------------------
// Transport-document service
// ---------------------------------------------------------------------------

void ATComunicacaoTransporte::AdicionaLinha(const std::string& Descricao, double Quantidade,
                                            const std::string& Unidade, double Preco, const std::string& GuiaRef) {
    linhas_.push_back({Descricao, Quantidade, Unidade, Preco, GuiaRef});
}

std::shared_ptr<ATResultadoTransporte> ATComunicacaoTransporte::Envia(
    bool ModoTeste, const std::string& SerieCertificado, const std::string& /*SerieCertificadoAdicional*/,
    const std::string& SubUtilizador, const std::string& Password, const std::string& NIFEmitente,
    const std::string& NomeEmpresa, const std::string& MoradaEmpresa, const std::string& LocalidadeEmpresa,
    const std::string& CodPostalEmpresa, const std::string& PaisEmpresa, const std::string& NumDocAT,
    const std::string& Data, const std::string& ATDocCodeID, const std::string& Estado, const std::string& Classe,
    const std::string& Lado, const std::string& NIFTerceiro, const std::string& NomeTerceiro,
    const std::string& MoradaTerceiro, const std::string& LocalidadeTerceiro, const std::string& CodPostalTerceiro,
    const std::string& PaisTerceiro, const std::string& CargaMorada, const std::string& CargaLocalidade,
    const std::string& CargaCodPostal, const std::string& CargaPais, const std::string& DescargaMorada,
    const std::string& DescargaLocalidade, const std::string& DescargaCodPostal, const std::string& DescargaPais,
    const std::string& Inicio, const std::string& Fim, const std::string& Matricula, const std::string& ATCUD) {
    erro_ = ATErro{};
    textoRetorno_.clear();
    // The service's elements are unqualified under its request element.
    Corpo c("envioDocumentoTransporteRequestElem", detail::kNsTransporte, "ns2", true);
    try {
        c.val(c.raiz, "TaxRegistrationNumber", nifServico("TaxRegistrationNumber", NIFEmitente));
        c.val(c.raiz, "CompanyName", corta(textoInteiro("CompanyName", apara(NomeEmpresa), SIZE_MAX), 100));
        morada(c, c.raiz, "CompanyAddress", MoradaEmpresa, LocalidadeEmpresa, CodPostalEmpresa, PaisEmpresa, false);
        c.val(c.raiz, "DocumentNumber", textoInteiro("DocumentNumber", apara(NumDocAT), 60));
        c.val(c.raiz, "ATCUD", textoInteiro("ATCUD", apara(ATCUD).empty() ? std::string("0") : apara(ATCUD), 100));
        if (!apara(ATDocCodeID).empty()) c.val(c.raiz, "ATDocCodeID", textoInteiro("ATDocCodeID", apara(ATDocCodeID), 200));
        c.val(c.raiz, "MovementStatus", daLista("MovementStatus", Estado, {"N", "T", "A"}));
        c.val(c.raiz, "MovementDate", dataServico("MovementDate", Data));
        c.val(c.raiz, "MovementType", daLista("MovementType", Classe, {"GR", "GT", "GA", "GC", "GD"}));
        // The other party: a customer with its address and name; a supplier by
        // its tax number alone (the service has no supplier address or name).
        // The places of loading and unloading carry the addresses.
        const bool fornecedor = Lado == "F";
        const std::string nif = apara(NIFTerceiro);
        const char* elementoNif = fornecedor ? "SupplierTaxID" : "CustomerTaxID";
        if (!nif.empty()) c.val(c.raiz, elementoNif, textoInteiro(elementoNif, nif, 20));
        if (!fornecedor) {
            morada(c, c.raiz, "CustomerAddress", MoradaTerceiro, LocalidadeTerceiro, CodPostalTerceiro, PaisTerceiro, true);
            if (!apara(NomeTerceiro).empty()) c.val(c.raiz, "CustomerName", corta(apara(NomeTerceiro), 100));
        }
        morada(c, c.raiz, "AddressTo", DescargaMorada, DescargaLocalidade, DescargaCodPostal, DescargaPais, true);
        morada(c, c.raiz, "AddressFrom", CargaMorada, CargaLocalidade, CargaCodPostal, CargaPais, false);
        const std::string fim = dataHora(Fim);
        if (!fim.empty()) c.val(c.raiz, "MovementEndTime", fim);
        c.val(c.raiz, "MovementStartTime", dataHoraServico("MovementStartTime", Inicio));
        if (!apara(Matricula).empty()) c.val(c.raiz, "VehicleID", textoInteiro("VehicleID", apara(Matricula), 32));
        if (linhas_.empty()) recusa("Line", "falta: o documento não tem linhas");
        for (const auto& l : linhas_) {
            auto e = c.no(c.raiz, "Line");
            if (!apara(l.GuiaRef).empty())
                c.val(c.no(e, "OrderReferences"), "OriginatingON", textoInteiro("OriginatingON", apara(l.GuiaRef), 60));
            c.val(e, "ProductDescription", corta(textoInteiro("ProductDescription", apara(l.Descricao), SIZE_MAX), 200));
            c.val(e, "Quantity", decimalServico("Quantity", l.Quantidade, 4));
            c.val(e, "UnitOfMeasure", textoInteiro("UnitOfMeasure", apara(l.Unidade), 20));
            c.val(e, "UnitPrice", decimalServico("UnitPrice", l.Preco, 6));
        }
    } catch (const ForaDoFormato& e) {
        erro_ = ATErro{erro::PedidoInvalido, e.what()};
        enviado_.clear();
        recebido_.clear();
        return nullptr;
    }
    enviado_.clear();
    recebido_.clear();
    try {
        auto cfg = detail::lerConfiguracao();
        if (!confereSerie(cfg, ModoTeste, SerieCertificado, erro_)) return nullptr;
        auto token = detail::criaToken(cfg.chavePublica, NIFEmitente, SubUtilizador, Password);
        std::string env = detail::envelope(token, c.texto());
        enviado_ = detail::mascara(env);
        std::string recebido;
        detail::RespostaServico r;
        bool ok = detail::troca(cfg, ModoTeste, ModoTeste ? cfg.transporteTeste : cfg.transporte,
                                std::string(detail::kNsTransporte), env, Timeout, detail::Servico::Transporte, "",
                                recebido, r, erro_);
        textoRetorno_ = recebido;
        recebido_ = detail::textoGuardavel(recebido, {Password, token.password, token.nonce, token.created});
        if (!ok) return nullptr;
        auto res = std::make_shared<ATResultadoTransporte>();
        res->CodigoRetorno = r.codigo;
        res->MensagemRetorno = r.mensagem;
        res->CodigoDocumentoAT = r.codigoDocumento;
        res->TextoEnviado = enviado_;
        res->TextoRecebido = recebido;
        return res;
    } catch (const AutomationError& e) {
        erro_ = ATErro{e.number(), e.description()};
        return nullptr;
    } catch (const std::exception& e) {
        erro_ = ATErro{erro::Ligacao, e.what()};
        return nullptr;
    }
}

} // namespace wcv::taxauthority
