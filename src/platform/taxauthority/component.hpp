// The tax-authority communication component: the objects through which the
// business routines register invoices, receipts and working documents, report
// their status changes and communicate transport documents.
//
// Each request member builds the request document in the authority's format,
// protects the credentials with the authority's user token (see soap.hpp),
// sends it over HTTPS with the installation's client certificate and reads the
// answer. A request that brings back no answer (no connection, time-out,
// dropped connection, an answer that is not one) returns no result object; the
// object then holds the failure's number and text (UltimoErro), which never
// carry a password.
//
// Installation settings, section [taxauthority] (see soap.hpp): endpoints,
// certificate files and their serial numbers, the trusted authorities and the
// pause before a repeated request.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wcorvelin/automation.hpp"

namespace wcv::taxauthority {

// Numbers of the failures of an exchange that brought back no answer.
namespace erro {
inline constexpr int NaoCriado = 429;           // the component cannot be made (settings, certificates)
inline constexpr int Configuracao = -2001;      // a setting or certificate of the request is missing or wrong
inline constexpr int Cifra = -2002;             // the user token could not be made
inline constexpr int Ligacao = -2003;           // no connection, a dropped connection or a refused handshake
inline constexpr int TempoEsgotado = -2004;     // no answer within the time-out
inline constexpr int RespostaHttp = -2005;      // an HTTP status without a SOAP answer
inline constexpr int RespostaInvalida = -2006;  // a body that is not an answer of the service
inline constexpr int PedidoInvalido = -2007;    // the document cannot be put in the service's request format
} // namespace erro

struct ATErro {
    int Numero = 0;
    std::string Descricao;
};

// A document attached to a tax entry: its tax-authority number and its date.
struct ATDocumentoImposto {
    std::string NumDocAT;
    std::string Data;
};

// One tax entry of a registration.
class ATLinhaImposto {
public:
    std::string Chave;
    double Incidencia = 0;
    double Valor = 0;
    std::string TaxType;
    std::string TaxCountryRegion;
    std::string TaxCode;
    double Taxa = 0;
    std::string MotivoIse;
    std::string Sentido;      // "C" or "D"
    std::string DataImposto;  // "" when not given
    double DescontoPP = 0;
    bool DoCabecalho = false;

    void AdicionaOrigem(const std::string& NumDocAT, const std::string& Data);
    void AdicionaReferencia(const std::string& NumDocAT, const std::string& Data);
    const std::vector<ATDocumentoImposto>& Origens() const { return origens_; }
    const std::vector<ATDocumentoImposto>& Referencias() const { return referencias_; }

private:
    std::vector<ATDocumentoImposto> origens_;
    std::vector<ATDocumentoImposto> referencias_;
};

class ATResultadoFatura {
public:
    std::int32_t CodigoRetorno = 0;
    std::string MensagemRetorno;
    std::string TextoEnviado;   // the request, its user token masked
    std::string TextoRecebido;  // the answer as received
    std::string DataOperacao;   // when the authority took the operation (its DataOperacao)
};

class ATResultadoTransporte {
public:
    std::int32_t CodigoRetorno = 0;
    std::string MensagemRetorno;
    std::string CodigoDocumentoAT;
    std::string TextoEnviado;
    std::string TextoRecebido;
};

// Registration and status change of invoices, receipts and working documents.
class ATComunicacaoFatura {
public:
    // Raises AutomationError(erro::NaoCriado) when the installation settings
    // do not let the component work (the authority's public key cannot be
    // read). The text names the setting, never a secret.
    static std::shared_ptr<ATComunicacaoFatura> Cria();

    std::int32_t Timeout = 5; // seconds for the whole exchange

    // The 28 values of a registration, in the callers' order.
    std::shared_ptr<ATResultadoFatura> Regista(
        bool ModoTeste, const std::string& SerieCertificado, const std::string& SerieCertificadoAdicional,
        const std::string& NumeroCertificadoPrograma, const std::string& NIFEmitente, const std::string& SubUtilizador,
        const std::string& Password, const std::string& Versao, const std::string& Estabelecimento,
        const std::string& NumDocAT, const std::string& ATCUD, const std::string& Data, const std::string& Classe,
        std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente,
        const std::string& Estado, const std::string& DataEstado, const std::string& CaracteresHash,
        std::int32_t IvaCaixa, std::int32_t SemPapel, const std::string& CAE, const std::string& DataSistema,
        double ImpostoAPagar, double TotalLiquido, double TotalBruto, const std::string& TipoRetencao,
        double ValorRetencao);

    // The 20 values of a status change: the first twenty of Regista.
    std::shared_ptr<ATResultadoFatura> AlteraEstado(
        bool ModoTeste, const std::string& SerieCertificado, const std::string& SerieCertificadoAdicional,
        const std::string& NumeroCertificadoPrograma, const std::string& NIFEmitente, const std::string& SubUtilizador,
        const std::string& Password, const std::string& Versao, const std::string& Estabelecimento,
        const std::string& NumDocAT, const std::string& ATCUD, const std::string& Data, const std::string& Classe,
        std::int32_t AutoFacturacao, const std::string& NIFCliente, const std::string& PaisCliente,
        const std::string& Estado, const std::string& DataEstado, const std::string& CaracteresHash,
        std::int32_t IvaCaixa);

    // Tax entries: they stay in the object and go with its next Regista.
    std::int32_t AdicionaImposto(const std::string& Chave, double Incidencia, double Valor, const std::string& TaxType,
                                 const std::string& TaxCountryRegion, const std::string& TaxCode, double Taxa,
                                 const std::string& MotivoIse, const std::string& Sentido,
                                 const std::string& DataImposto, double DescontoPP);
    // The entry at Index (from 0); raises AutomationError 9 out of range.
    ATLinhaImposto& Imposto(std::int32_t Index);
    void RemoveImposto(std::int32_t Index);
    std::int32_t NumImpostos() const { return static_cast<std::int32_t>(impostos_.size()); }

    // The failure of the last request that brought back no answer.
    const ATErro& UltimoErro() const { return erro_; }
    // The last request sent (its user token masked) and what came back, also
    // when that could not be read as an answer (cut, without the secrets);
    // "" when nothing was sent or received.
    const std::string& UltimoEnviado() const { return enviado_; }
    const std::string& UltimoRecebido() const { return recebido_; }

private:
    ATComunicacaoFatura() = default;
    std::vector<std::unique_ptr<ATLinhaImposto>> impostos_;
    ATErro erro_;
    std::string enviado_, recebido_;
};

// Communication of transport documents.
class ATComunicacaoTransporte {
public:
    static std::shared_ptr<ATComunicacaoTransporte> Cria();

    std::int32_t Timeout = 5;

    void AdicionaLinha(const std::string& Descricao, double Quantidade, const std::string& Unidade, double Preco,
                       const std::string& GuiaRef);

    // The 34 values, in the callers' order, and the document's ATCUD, which the
    // service asks for with every document ("0" when it has none).
    std::shared_ptr<ATResultadoTransporte> Envia(
        bool ModoTeste, const std::string& SerieCertificado, const std::string& SerieCertificadoAdicional,
        const std::string& SubUtilizador, const std::string& Password, const std::string& NIFEmitente,
        const std::string& NomeEmpresa, const std::string& MoradaEmpresa, const std::string& LocalidadeEmpresa,
        const std::string& CodPostalEmpresa, const std::string& PaisEmpresa, const std::string& NumDocAT,
        const std::string& Data, const std::string& ATDocCodeID, const std::string& Estado, const std::string& Classe,
        const std::string& Lado, const std::string& NIFTerceiro, const std::string& NomeTerceiro,
        const std::string& MoradaTerceiro, const std::string& LocalidadeTerceiro,
        const std::string& CodPostalTerceiro, const std::string& PaisTerceiro, const std::string& CargaMorada,
        const std::string& CargaLocalidade, const std::string& CargaCodPostal, const std::string& CargaPais,
        const std::string& DescargaMorada, const std::string& DescargaLocalidade,
        const std::string& DescargaCodPostal, const std::string& DescargaPais, const std::string& Inicio,
        const std::string& Fim, const std::string& Matricula, const std::string& ATCUD);

    // Request and answer of the last exchange (the request's user token masked).
    const std::string& TextoRetorno() const { return textoRetorno_; }
    const ATErro& UltimoErro() const { return erro_; }
    // As for ATComunicacaoFatura.
    const std::string& UltimoEnviado() const { return enviado_; }
    const std::string& UltimoRecebido() const { return recebido_; }

    struct Linha {
        std::string Descricao;
        double Quantidade = 0;
        std::string Unidade;
        double Preco = 0;
        std::string GuiaRef;
    };

private:
    ATComunicacaoTransporte() = default;
    std::vector<Linha> linhas_;
    std::string textoRetorno_;
    ATErro erro_;
    std::string enviado_, recebido_;
};

class ATComunicacaoUtil {
public:
    static std::shared_ptr<ATComunicacaoUtil> Cria();
    // Before the single repetition of a request answered with 9, 10 or 11:
    // waits the installation's pause ([taxauthority] PausaNovaTentativa, in
    // milliseconds, default 2000), so that the repetition does not meet the
    // same passing fault; never longer than what is left of LimiteTempoAT.
    void PreparaNovaTentativa();

private:
    ATComunicacaoUtil() = default;
};

// A bound on the time this thread's exchanges with the authority may take,
// repetitions and their pauses included: while the object lives, each
// request's time-out and each pause before a repetition is cut to what is
// left, and a request for which nothing is left is not sent (it fails with
// erro::TempoEsgotado). A limit made inside another keeps the earlier end.
// The real-time hand-over of a document sets it, so that a slow authority
// never holds the document's transaction (and the writers waiting on it)
// past their command time-out.
class LimiteTempoAT {
public:
    explicit LimiteTempoAT(std::chrono::milliseconds total);
    ~LimiteTempoAT();
    LimiteTempoAT(const LimiteTempoAT&) = delete;
    LimiteTempoAT& operator=(const LimiteTempoAT&) = delete;
    // What is left of the limit in force on this thread (never below 0);
    // nullopt when none is.
    static std::optional<std::chrono::milliseconds> Restante();

private:
    std::optional<std::chrono::steady_clock::time_point> anterior_;
};

// The time allowed to the authority while one document is handed over:
// [taxauthority] TempoMaximoDocumento (milliseconds, default 60000), never
// closer than 15 seconds to `tempoComandoSegundos`, the command time-out of
// the connection whose transaction waits (0: none), and at least 1 second.
std::chrono::milliseconds TempoMaximoDocumentoAT(int tempoComandoSegundos);

// How many requests this thread has sent to the authority so far (a request
// counts once it leaves, whatever came back): a caller compares the count
// before and after a hand-over to know whether the authority may hold the
// document.
std::size_t PedidosEnviadosAT() noexcept;

// Serial numbers the callers hand to the component (values 2 and 3): of the
// client certificate (the test certificate in test mode) and of the further
// certificate sent with every request (the authority's public key). From the
// settings, else read from the certificate file; "" when neither is there.
std::string SerieCertificadoCliente(bool modoTeste);
std::string SerieCertificadoAdicional();

} // namespace wcv::taxauthority
