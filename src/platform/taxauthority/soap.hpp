// Inner working of the tax-authority component: its installation settings,
// the authority's user token, the SOAP envelope, the HTTPS exchange and the
// reading of the answer.
//
// Settings, section [taxauthority]:
//   FaturasEndpoint, FaturasEndpointTeste          invoice, receipt and working-document services
//   TransporteEndpoint, TransporteEndpointTeste    transport-document service
//   ChavePublicaAT                                 certificate file (PEM or DER) of the authority's public key
//   ChavePublicaATSerie                            its serial number (else read from the file)
//   CertificadoCliente, CertificadoClienteChave    client certificate (PEM, or PKCS#12 by the extension
//                                                  .p12/.pfx) and its key file when separate
//   CertificadoClienteSerie                        its serial number (else read from the file)
//   CertificadoClienteSenha (secret)               passphrase of the key or the PKCS#12 file
//   CertificadoClienteTeste, ...Teste...           the same for test mode (company 599999990)
//   AutoridadesConfianca                           file of the authorities that sign the service's
//                                                  certificate (default: the system's)
//   PausaNovaTentativa                             milliseconds before a repeated request (default 2000)
//   TempoMaximoDocumento                           milliseconds allowed to the authority while one document
//                                                  is handed over, repetitions included (default 60000; see
//                                                  TempoMaximoDocumentoAT)
//   Proxy                                          HTTP proxy to reach the authority (default: none)
//
// The user token follows the authority's rule: a fresh AES-128 key per
// request, enciphered with the authority's public key (RSA, PKCS#1 v1.5) as
// Nonce; the password and the Created time stamp enciphered with that key
// (AES-128-ECB, PKCS#5 padding); all three in Base64.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/taxauthority/component.hpp"

namespace wcv::taxauthority::detail {

inline constexpr std::string_view kSection = "taxauthority";
inline constexpr std::string_view kNsSoap = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kNsSecurity = "http://schemas.xmlsoap.org/ws/2002/12/secext";
inline constexpr std::string_view kNsFaturas = "http://factemi.at.min_financas.pt/documents";
inline constexpr std::string_view kNsTransporte = "https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/";

struct Certificado {
    std::string ficheiro;
    std::string chave;
    std::string serie;
    std::optional<std::string> senha;
};

struct Configuracao {
    std::string faturas, faturasTeste, transporte, transporteTeste;
    std::string chavePublica, chavePublicaSerie;
    Certificado cliente, clienteTeste;
    std::string autoridades;
    std::string proxy;
    int pausaMs = 2000;
};

// The settings in force. Raises AutomationError(erro::NaoCriado) when the
// authority's public key certificate is not set or cannot be read.
Configuracao lerConfiguracao();

// Serial number of a certificate file in upper-case hexadecimal; "" when it
// cannot be read.
std::string serieDoFicheiro(const std::string& ficheiro);
// Serial numbers compared as the same number (case, ":" and leading zeros ignored).
bool mesmaSerie(std::string_view a, std::string_view b);

struct Token {
    std::string username, password, nonce, created;
};
// "nif/subuser" (a sub-user that already holds "/" is taken as it is), the
// password and the time stamp (UTC, "yyyy-mm-ddThh:mm:ss.mmmZ") protected as
// above. Raises AutomationError(erro::Cifra) on a failure of the cipher.
Token criaToken(const std::string& chavePublica, const std::string& nif, const std::string& subUtilizador,
                const std::string& password);

// The SOAP envelope around `corpo` (an element text) with the user token.
std::string envelope(const Token& token, const std::string& corpo);
// The envelope with the token's Password, Nonce and Created replaced by "***":
// the form kept in texts that are shown or stored.
std::string mascara(const std::string& envelope);

struct RespostaServico {
    int codigo = 0;
    std::string mensagem;
    std::string dataOperacao;    // DataOperacao of an invoice-service answer
    std::string codigoDocumento; // ATDocCodeID of a transport answer
};

// The service a request goes to, and so the form of its answer.
enum class Servico { Faturas, Transporte };

// Sends the envelope over HTTPS and reads the answer (leResposta). False
// when no answer came back: `erro` then holds the failure. `recebido` holds
// the body received, also when it could not be read. The time-out is cut to
// what is left of the time allowed on this thread (LimiteTempoAT); when
// nothing is left, nothing is sent.
bool troca(const Configuracao& cfg, bool teste, const std::string& url, const std::string& soapAction,
           const std::string& envelope, int timeoutSegundos, Servico servico, std::string_view elementoResposta,
           std::string& recebido, RespostaServico& resposta, ATErro& erro);

// Reads an answer body, matching elements by namespace URI and local name
// (never by prefix) and ignoring the entries of the SOAP header:
//  - invoice service: the element `elementoResposta` (the operation's name
//    followed by "Response") holding Response { CodigoResposta, Mensagem,
//    DataOperacao }, all in the service's namespace;
//  - transport service: envioDocumentoTransporteResponseElem holding
//    ResponseStatus { ReturnCode, ReturnMessage } (the first code other than
//    0 wins; the messages are joined), ATDocCodeID, all unqualified;
//  - a SOAP fault of either (an authentication failure among them): its
//    detail's Code and Message when it has them, else the fault code's
//    number (-1 when it has none) and the fault text.
// False when the body is none of these (the failure in `erro`).
bool leResposta(const std::string& corpo, long statusHttp, Servico servico, std::string_view elementoResposta,
                RespostaServico& resposta, ATErro& erro);

// A received text as it may be kept: each of `segredos` (the password and the
// user token's parts) replaced by "***", cut to 4000 bytes at a character's
// start.
std::string textoGuardavel(std::string texto, std::initializer_list<std::string_view> segredos);

// XML-safe text of a number with two decimals ("12.30") and of a rate.
std::string montante(double v);

} // namespace wcv::taxauthority::detail
