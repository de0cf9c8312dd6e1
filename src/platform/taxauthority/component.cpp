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

// "yyyy-mm-dd" of a date text that may carry a time.
std::string soData(const std::string& t) { return t.size() > 10 && t[4] == '-' && t[7] == '-' ? t.substr(0, 10) : t; }
// "yyyy-mm-ddThh:mm:ss" of "yyyy-mm-dd hh:mm:ss".
std::string dataHora(std::string t) {
    if (t.size() >= 19 && t[10] == ' ') t[10] = 'T';
    return t;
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
    c.val(m, "Addressdetail", rua);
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
        c.val(d, "SelfBillingIndicator", std::to_string(AutoFacturacao));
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
    c.val(d, "CustomerTaxID", NIFCliente);
    c.val(d, "CustomerTaxIDCountry", PaisCliente);
}

// Sends one request of the invoice-data service; the answer or none.
std::shared_ptr<ATResultadoFatura> enviaFatura(const std::string& operacao, const Corpo& corpo, bool teste,
                                               const std::string& serie, const std::string& nif,
                                               const std::string& subUtilizador, const std::string& password,
                                               int timeout, ATErro& erro) {
    erro = ATErro{};
    try {
        auto cfg = detail::lerConfiguracao();
        if (!confereSerie(cfg, teste, serie, erro)) return nullptr;
        auto token = detail::criaToken(cfg.chavePublica, nif, subUtilizador, password);
        std::string env = detail::envelope(token, corpo.texto());
        std::string recebido;
        detail::RespostaServico r;
        bool ok = detail::troca(cfg, teste, teste ? cfg.faturasTeste : cfg.faturas,
                                std::string(detail::kNsFaturas) + "/" + operacao, env, timeout, recebido, r, erro);
        if (!ok) return nullptr;
        auto res = std::make_shared<ATResultadoFatura>();
        res->CodigoRetorno = r.codigo;
        res->MensagemRetorno = r.mensagem;
        res->TextoEnviado = detail::mascara(env);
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
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60000)));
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
    c.val(st, estado, Estado);
    c.val(st, (std::string(estado) + "Date").c_str(), dataHora(DataEstado));
    if (f != Familia::Recibo) c.val(d, "HashCharacters", CaracteresHash);
    if (f == Familia::Fatura) {
        c.val(d, "CashVATSchemeIndicator", std::to_string(IvaCaixa));
        c.val(d, "PaperLessIndicator", std::to_string(SemPapel));
    }
    if (f != Familia::Recibo && !CAE.empty()) c.val(d, "EACCode", CAE);
    c.val(d, "SystemEntryDate", dataHora(DataSistema));
    for (const auto& l : impostos_) {
        auto ls = c.no(d, "LineSummary");
        for (const auto& o : l->Origens()) {
            auto r = c.no(ls, "OrderReferences");
            c.val(r, "OriginatingON", o.NumDocAT);
            if (!o.Data.empty()) c.val(r, "OrderDate", soData(o.Data));
        }
        c.val(ls, "TaxPointDate", soData(l->DataImposto.empty() ? Data : l->DataImposto));
        for (const auto& r : l->Referencias()) c.val(ls, "Reference", r.NumDocAT);
        c.val(ls, "DebitCreditIndicator", l->Sentido);
        c.val(ls, "Amount", montante(l->Incidencia));
        auto t = c.no(ls, "Tax");
        c.val(t, "TaxType", l->TaxType);
        c.val(t, "TaxCountry", l->TaxCountryRegion);
        c.val(t, "TaxCode", l->TaxCode);
        if (l->TaxType == "IS" && l->Taxa == 0) c.val(t, "TotalTaxAmount", montante(l->Valor));
        else c.val(t, "TaxPercentage", numero(l->Taxa, 4));
        if (!l->MotivoIse.empty()) {
            bool codigo = l->MotivoIse.size() == 3 && l->MotivoIse[0] == 'M' && std::isdigit(static_cast<unsigned char>(l->MotivoIse[1])) &&
                          std::isdigit(static_cast<unsigned char>(l->MotivoIse[2]));
            c.val(ls, codigo ? "TaxExemptionCode" : "TaxExemptionReason", l->MotivoIse);
        }
    }
    auto tot = c.no(d, "DocumentTotals");
    c.val(tot, "TaxPayable", montante(ImpostoAPagar));
    c.val(tot, "NetTotal", montante(TotalLiquido));
    c.val(tot, "GrossTotal", montante(TotalBruto));
    if (f != Familia::Trabalho && ValorRetencao != 0) {
        auto w = c.no(d, "WithholdingTax");
        if (!TipoRetencao.empty()) c.val(w, "WithholdingTaxType", TipoRetencao);
        c.val(w, "WithholdingTaxAmount", montante(ValorRetencao));
    }
    return enviaFatura(operacao, c, ModoTeste, SerieCertificado, NIFEmitente, SubUtilizador, Password, Timeout, erro_);
}

std::shared_ptr<ATResultadoFatura> ATComunicacaoFatura::AlteraEstado(
    bool ModoTeste, const std::string& SerieCertificado, const std::string& /*SerieCertificadoAdicional*/,
    const std::string& /*NumeroCertificadoPrograma*/, const std::string& NIFEmitente, const std::string& SubUtilizador,
    const std::string& Password, const std::string& /*Versao*/, const std::string& /*Estabelecimento*/,
    const std::string& NumDocAT, const std::string& ATCUD, const std::string& Data, const std::string& Classe,
    std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente,
    const std::string& Estado, const std::string& DataEstado, const std::string& /*CaracteresHash*/,
    std::int32_t /*IvaCaixa*/) {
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
    const char* novo = f == Familia::Fatura ? "NewInvoiceStatus" : f == Familia::Trabalho ? "NewWorkStatus" : "NewPaymentStatus";
    const char* estado = f == Familia::Fatura ? "InvoiceStatus" : f == Familia::Trabalho ? "WorkStatus" : "PaymentStatus";
    auto n = c.no(c.raiz, novo);
    c.val(n, estado, Estado);
    c.val(n, (std::string(estado) + "Date").c_str(), dataHora(DataEstado));
    return enviaFatura(operacao, c, ModoTeste, SerieCertificado, NIFEmitente, SubUtilizador, Password, Timeout, erro_);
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
    const std::string& Inicio, const std::string& Fim, const std::string& Matricula) {
    erro_ = ATErro{};
    textoRetorno_.clear();
    // The service's elements are unqualified under its request element.
    Corpo c("envioDocumentoTransporteRequestElem", detail::kNsTransporte, "ns2", true);
    c.val(c.raiz, "TaxRegistrationNumber", NIFEmitente);
    c.val(c.raiz, "CompanyName", NomeEmpresa);
    morada(c, c.raiz, "CompanyAddress", MoradaEmpresa, LocalidadeEmpresa, CodPostalEmpresa, PaisEmpresa);
    c.val(c.raiz, "DocumentNumber", NumDocAT);
    if (!ATDocCodeID.empty()) c.val(c.raiz, "ATDocCodeID", ATDocCodeID);
    c.val(c.raiz, "MovementStatus", Estado);
    c.val(c.raiz, "MovementDate", soData(Data));
    c.val(c.raiz, "MovementType", Classe);
    bool fornecedor = Lado == "F";
    c.val(c.raiz, fornecedor ? "SupplierTaxID" : "CustomerTaxID", NIFTerceiro);
    morada(c, c.raiz, fornecedor ? "SupplierAddress" : "CustomerAddress", MoradaTerceiro, LocalidadeTerceiro,
           CodPostalTerceiro, PaisTerceiro);
    c.val(c.raiz, fornecedor ? "SupplierName" : "CustomerName", NomeTerceiro);
    morada(c, c.raiz, "AddressTo", DescargaMorada, DescargaLocalidade, DescargaCodPostal, DescargaPais);
    morada(c, c.raiz, "AddressFrom", CargaMorada, CargaLocalidade, CargaCodPostal, CargaPais);
    if (!Fim.empty()) c.val(c.raiz, "MovementEndTime", Fim);
    c.val(c.raiz, "MovementStartTime", Inicio);
    if (!Matricula.empty()) c.val(c.raiz, "VehicleID", Matricula);
    for (const auto& l : linhas_) {
        auto e = c.no(c.raiz, "Line");
        if (!l.GuiaRef.empty()) c.val(c.no(e, "OrderReferences"), "OriginatingON", l.GuiaRef);
        c.val(e, "ProductDescription", l.Descricao);
        c.val(e, "Quantity", numero(l.Quantidade, 4));
        c.val(e, "UnitOfMeasure", l.Unidade);
        c.val(e, "UnitPrice", numero(l.Preco, 6));
    }
    try {
        auto cfg = detail::lerConfiguracao();
        if (!confereSerie(cfg, ModoTeste, SerieCertificado, erro_)) return nullptr;
        auto token = detail::criaToken(cfg.chavePublica, NIFEmitente, SubUtilizador, Password);
        std::string env = detail::envelope(token, c.texto());
        std::string recebido;
        detail::RespostaServico r;
        bool ok = detail::troca(cfg, ModoTeste, ModoTeste ? cfg.transporteTeste : cfg.transporte,
                                std::string(detail::kNsTransporte), env, Timeout, recebido, r, erro_);
        textoRetorno_ = recebido;
        if (!ok) return nullptr;
        auto res = std::make_shared<ATResultadoTransporte>();
        res->CodigoRetorno = r.codigo;
        res->MensagemRetorno = r.mensagem;
        res->CodigoDocumentoAT = r.codigoDocumento;
        res->TextoEnviado = detail::mascara(env);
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
