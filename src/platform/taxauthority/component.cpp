// The component's objects over the SOAP client (soap.hpp): the request
// documents of the invoice-data service (registration and status change of
// invoices, working documents and receipts) and of the transport-document
// service.
#include "platform/taxauthority/component.hpp"

#include <pugixml.hpp>

#include <chrono>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/settings/settings.hpp"
#include "platform/taxauthority/soap.hpp"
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

bool eData(std::string_view t) {
    return t.size() == 10 && t[4] == '-' && t[7] == '-' && digitos(t.substr(0, 4)) && digitos(t.substr(5, 2)) &&
           digitos(t.substr(8, 2));
}

// "yyyy-mm-dd" of a date text that may carry a time; "" when it holds no date.
std::string soData(const std::string& texto) {
    std::string t = apara(texto);
    if (t.size() >= 10 && eData(std::string_view(t).substr(0, 10))) return t.substr(0, 10);
    return {};
}

// "yyyy-mm-ddThh:mm:ss" (the services' date-time: no fraction, no zone) of a
// date-time text written "yyyy-mm-dd hh:mm[:ss[.fff]]" or with "T"; a date
// alone is its midnight. "" when the text holds no date.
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
    return d + "T" + partes[0] + ":" + partes[1] + ":" + partes[2];
}

// The customer's country as the service takes it: two capital letters, else
// "Desconhecido".
std::string paisCliente(const std::string& pais) {
    std::string p = maiusculas(apara(pais));
    if (p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0])) && std::isalpha(static_cast<unsigned char>(p[1])))
        return p;
    return "Desconhecido";
}

// The customer's tax number; a customer without one is the final consumer.
std::string nifCliente(const std::string& nif) {
    std::string n = apara(nif);
    return n.empty() ? std::string("999999990") : n;
}

// The signature characters: four, or "0" when the document has no full signature.
std::string caracteresHash(const std::string& h) { return h.size() == 4 ? h : std::string("0"); }

// A tax region as the service takes it (two letters, PT-AC or PT-MA); an
// entry without one is taxed in the mainland.
std::string regiao(const std::string& r) {
    std::string t = maiusculas(apara(r));
    if (t == "PT-AC" || t == "PT-MA") return t;
    if (t.size() == 2 && std::isalpha(static_cast<unsigned char>(t[0])) && std::isalpha(static_cast<unsigned char>(t[1])))
        return t;
    return "PT";
}

// The exemption code of an entry ("M" and two digits); "" when it holds none.
std::string codigoIsencao(const std::string& motivo) {
    std::string m = maiusculas(apara(motivo));
    return m.size() == 3 && m[0] == 'M' && digitos(m.substr(1)) ? m : std::string();
}

// At most `n` characters (not bytes) of a UTF-8 text.
std::string corta(const std::string& s, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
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
    pugi::xml_node val(pugi::xml_node pai, const char* n, const std::string& v) {
        auto e = no(pai, n);
        e.text() = v.c_str();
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
    erro = ATErro{erro::Configuracao, std::string("The serial number given for the ") + (teste ? "test " : "") +
                                          "client certificate is not that of the installed certificate."};
    return false;
}

void morada(Corpo& c, pugi::xml_node pai, const char* elemento, const std::string& rua, const std::string& cidade,
            const std::string& codPostal, const std::string& pais) {
    auto m = c.no(pai, elemento);
    c.val(m, "Addressdetail", corta(rua, 210));
    c.val(m, "City", cidade);
    c.val(m, "PostalCode", codPostal);
    c.val(m, "Country", pais);
}

// The elements that identify a document in a registration and in a status
// change: its number, ATCUD, date and class by family, and the customer.
void identificaDocumento(Corpo& c, pugi::xml_node d, Familia f, const std::string& NumDocAT,
                         const std::string& ATCUD, const std::string& Data, const std::string& Classe,
                         std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente) {
    if (f == Familia::Fatura) {
        c.val(d, "InvoiceNo", NumDocAT);
        c.val(d, "ATCUD", ATCUD);
        c.val(d, "InvoiceDate", soData(Data));
        c.val(d, "InvoiceType", Classe);
        c.val(d, "SelfBillingIndicator", AutoFacturacao == 1 ? "1" : "0");
    } else if (f == Familia::Trabalho) {
        c.val(d, "DocumentNumber", NumDocAT);
        c.val(d, "ATCUD", ATCUD);
        c.val(d, "WorkDate", soData(Data));
        c.val(d, "WorkType", Classe);
    } else {
        c.val(d, "PaymentRefNo", NumDocAT);
        c.val(d, "ATCUD", ATCUD);
        c.val(d, "TransactionDate", soData(Data));
        c.val(d, "PaymentType", Classe);
    }
    c.val(d, "CustomerTaxID", nifCliente(NIFCliente));
    c.val(d, "CustomerTaxIDCountry", paisCliente(PaisCliente));
}

// The status the service takes for a document of the family: a receipt is
// never self-billed in the service's terms.
std::string estadoDaFamilia(Familia f, const std::string& estado) {
    if (f == Familia::Recibo && estado == "S") return "N";
    return estado;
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
        erro_ = ATErro{erro::Configuracao, "The document class \"" + Classe + "\" is not one the tax authority registers."};
        return nullptr;
    }
    static const char* operacoes[] = {"RegisterInvoice", "RegisterWork", "RegisterPayment"};
    std::string operacao = operacoes[static_cast<int>(f)];
    Corpo c(operacao + "Request", detail::kNsFaturas, "doc");
    c.val(c.raiz, "eFaturaMDVersion", "0.0.1");
    c.val(c.raiz, "AuditFileVersion", Versao);
    c.val(c.raiz, "TaxRegistrationNumber", NIFEmitente);
    c.val(c.raiz, "TaxEntity", Estabelecimento.empty() ? "Global" : Estabelecimento);
    c.val(c.raiz, "SoftwareCertificateNumber", NumeroCertificadoPrograma);
    const char* dados = f == Familia::Fatura ? "InvoiceData" : f == Familia::Trabalho ? "WorkData" : "PaymentData";
    auto d = c.no(c.raiz, dados);
    identificaDocumento(c, d, f, NumDocAT, ATCUD, Data, Classe, AutoFacturacao, NIFCliente, PaisCliente);
    auto st = c.no(d, "DocumentStatus");
    const char* estado = f == Familia::Fatura ? "InvoiceStatus" : f == Familia::Trabalho ? "WorkStatus" : "PaymentStatus";
    const std::string entrada = dataHora(DataSistema);
    const std::string dataEstado = dataHora(DataEstado);
    c.val(st, estado, estadoDaFamilia(f, Estado));
    c.val(st, (std::string(estado) + "Date").c_str(), dataEstado.empty() ? entrada : dataEstado);
    if (f != Familia::Recibo) c.val(d, "HashCharacters", caracteresHash(CaracteresHash));
    if (f == Familia::Fatura) {
        c.val(d, "CashVATSchemeIndicator", IvaCaixa == 1 ? "1" : "0");
        c.val(d, "PaperLessIndicator", SemPapel == 1 ? "1" : "0");
    }
    if (f != Familia::Recibo && !apara(CAE).empty()) c.val(d, "EACCode", apara(CAE));
    c.val(d, "SystemEntryDate", entrada);
    if (impostos_.empty()) {
        erro_ = ATErro{erro::PedidoInvalido, "The document has no tax entry to register: the tax authority "
                                             "takes no document without one."};
        return nullptr;
    }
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
                c.val(sd, "OriginatingON", apara(p.NumDocAT));
                std::string dataPago = soData(p.Data);
                c.val(sd, "InvoiceDate", dataPago.empty() ? soData(Data) : dataPago);
                algum = true;
            }
            if (!algum) {
                erro_ = ATErro{erro::PedidoInvalido, "A tax entry of the receipt names no settled document: the tax "
                                                     "authority takes no receipt entry without one."};
                return nullptr;
            }
            if (l->DescontoPP != 0) c.val(ls, "SettlementAmount", montante(l->DescontoPP));
        } else {
            for (const auto& o : l->Origens()) {
                if (apara(o.NumDocAT).empty()) continue;
                auto r = c.no(ls, "OrderReferences");
                c.val(r, "OriginatingON", apara(o.NumDocAT));
                std::string dataOrigem = soData(o.Data);
                if (!dataOrigem.empty()) c.val(r, "OrderDate", dataOrigem);
            }
            std::string dataImposto = soData(l->DataImposto);
            c.val(ls, "TaxPointDate", dataImposto.empty() ? soData(Data) : dataImposto);
            for (const auto& r : l->Referencias())
                if (!apara(r.NumDocAT).empty()) c.val(ls, "Reference", apara(r.NumDocAT));
        }
        c.val(ls, "DebitCreditIndicator", l->Sentido == "D" ? "D" : "C");
        c.val(ls, "Amount", montante(l->Incidencia));
        auto t = c.no(ls, "Tax");
        c.val(t, "TaxType", l->TaxType);
        c.val(t, "TaxCountryRegion", regiao(l->TaxCountryRegion));
        c.val(t, "TaxCode", l->TaxCode);
        if (l->TaxType == "IS" && l->Taxa == 0) c.val(t, "TotalTaxAmount", montante(l->Valor));
        else c.val(t, "TaxPercentage", numero(l->Taxa, 4));
        std::string isencao = codigoIsencao(l->MotivoIse);
        if (!isencao.empty()) c.val(ls, "TaxExemptionCode", isencao);
    }
    auto tot = c.no(d, "DocumentTotals");
    c.val(tot, "TaxPayable", montante(ImpostoAPagar));
    c.val(tot, "NetTotal", montante(TotalLiquido));
    c.val(tot, "GrossTotal", montante(TotalBruto));
    if (f != Familia::Trabalho && ValorRetencao != 0) {
        auto w = c.no(d, "WithholdingTax");
        std::string tipo = maiusculas(apara(TipoRetencao));
        if (tipo == "IRS" || tipo == "IRC" || tipo == "IS") c.val(w, "WithholdingTaxType", tipo);
        c.val(w, "WithholdingTaxAmount", montante(ValorRetencao));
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
        erro_ = ATErro{erro::Configuracao, "The document class \"" + Classe + "\" is not one the tax authority registers."};
        return nullptr;
    }
    static const char* operacoes[] = {"ChangeInvoiceStatus", "ChangeWorkStatus", "ChangePaymentStatus"};
    std::string operacao = operacoes[static_cast<int>(f)];
    Corpo c(operacao + "Request", detail::kNsFaturas, "doc");
    c.val(c.raiz, "eFaturaMDVersion", "0.0.1");
    c.val(c.raiz, "TaxRegistrationNumber", NIFEmitente);
    const char* cab = f == Familia::Fatura ? "InvoiceHeader" : f == Familia::Trabalho ? "WorkHeader" : "PaymentHeader";
    auto h = c.no(c.raiz, cab);
    identificaDocumento(c, h, f, NumDocAT, ATCUD, Data, Classe, AutoFacturacao, NIFCliente, PaisCliente);
    // The status block bears the name of the status it holds.
    const char* estado = f == Familia::Fatura ? "InvoiceStatus" : f == Familia::Trabalho ? "WorkStatus" : "PaymentStatus";
    auto n = c.no(c.raiz, estado);
    c.val(n, estado, estadoDaFamilia(f, Estado));
    std::string dataEstado = dataHora(DataEstado);
    c.val(n, (std::string(estado) + "Date").c_str(), dataEstado.empty() ? dataHora(Data) : dataEstado);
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
    c.val(c.raiz, "TaxRegistrationNumber", NIFEmitente);
    c.val(c.raiz, "CompanyName", NomeEmpresa);
    morada(c, c.raiz, "CompanyAddress", MoradaEmpresa, LocalidadeEmpresa, CodPostalEmpresa, PaisEmpresa);
    c.val(c.raiz, "DocumentNumber", NumDocAT);
    c.val(c.raiz, "ATCUD", apara(ATCUD).empty() ? std::string("0") : apara(ATCUD));
    if (!apara(ATDocCodeID).empty()) c.val(c.raiz, "ATDocCodeID", apara(ATDocCodeID));
    c.val(c.raiz, "MovementStatus", Estado);
    c.val(c.raiz, "MovementDate", soData(Data));
    c.val(c.raiz, "MovementType", Classe);
    // The other party: a customer with its address and name; a supplier by its
    // tax number alone (the service has no supplier address or name). The
    // places of loading and unloading carry the addresses.
    const bool fornecedor = Lado == "F";
    const std::string nif = apara(NIFTerceiro);
    if (!nif.empty()) c.val(c.raiz, fornecedor ? "SupplierTaxID" : "CustomerTaxID", nif);
    if (!fornecedor) {
        morada(c, c.raiz, "CustomerAddress", MoradaTerceiro, LocalidadeTerceiro, CodPostalTerceiro, PaisTerceiro);
        if (!apara(NomeTerceiro).empty()) c.val(c.raiz, "CustomerName", NomeTerceiro);
    }
    morada(c, c.raiz, "AddressTo", DescargaMorada, DescargaLocalidade, DescargaCodPostal, DescargaPais);
    morada(c, c.raiz, "AddressFrom", CargaMorada, CargaLocalidade, CargaCodPostal, CargaPais);
    const std::string fim = dataHora(Fim);
    if (!fim.empty()) c.val(c.raiz, "MovementEndTime", fim);
    c.val(c.raiz, "MovementStartTime", dataHora(Inicio));
    if (!apara(Matricula).empty()) c.val(c.raiz, "VehicleID", apara(Matricula));
    for (const auto& l : linhas_) {
        auto e = c.no(c.raiz, "Line");
        if (!apara(l.GuiaRef).empty()) c.val(c.no(e, "OrderReferences"), "OriginatingON", apara(l.GuiaRef));
        c.val(e, "ProductDescription", l.Descricao);
        c.val(e, "Quantity", numero(l.Quantidade, 4));
        c.val(e, "UnitOfMeasure", l.Unidade);
        c.val(e, "UnitPrice", numero(l.Preco, 6));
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
