// Status change of a registered document (see status_change.hpp).
#include "authority/status_change.hpp"
#include "util/text_chars.hpp"

#include <memory>

#include "authority/answer_record.hpp"
#include "frame/record_helpers.hpp"
#include "platform/taxauthority/component.hpp"
#include "util/ciphers.hpp"

namespace wcv::authority {
namespace {

using taxauthority::ATComunicacaoFatura;
using taxauthority::ATComunicacaoUtil;

std::string texto(const db::Recordset& rs, std::string_view campo) { return CampoTexto(rs, campo); }
std::int32_t inteiro(const db::Recordset& rs, std::string_view campo, std::int32_t omissao) {
    return CampoInteiro(rs, campo, omissao);
}

struct Definicoes {
    std::string subUtilizador;
    std::string password;
    std::int32_t timeout = 5;
    std::string estabelecimento;
};

} // namespace

std::string ListaTiposFaturacao() {
    return "FT:FT - Fatura;"
           "FS:FS - Fatura Simplificada;"
           "FR:FR - Fatura-Recibo;"
           "ND:ND - Nota de Débito;"
           "NC:NC - Nota de Crédito;"
           "AA:AA - Alienação de Ativos;"
           "DA:DA - Devolução de Ativos;"
           "VD:VD - Venda a Dinheiro e Fatura/Recibo;"
           "TV:TV - Talão de Venda;"
           "TD:TD - Talão de Devolução;";
}

std::string ListaTiposConferencia() {
    return "CM:CM - Consultas de Mesa;"
           "FC:FC - Fatura de Consignação;"
           "CC:CC - Crédito de Consignação;"
           "FO:FO - Folha de Obra;"
           "NE:NE - Nota de Encomenda;"
           "OU:OU - Outros Documentos de Conferência;"
           "OR:OR - Orçamentos;"
           "PF:PF - Pró-forma;"
           "DC:DC - Documento de Conferência;";
}

bool ClasseNaLista(std::string_view classe, std::string_view lista) {
    if (classe.empty()) return false;
    std::size_t inicio = 0;
    while (inicio < lista.size()) {
        std::size_t fim = lista.find(';', inicio);
        if (fim == std::string_view::npos) fim = lista.size();
        std::string_view item = lista.substr(inicio, fim - inicio);
        std::size_t dois = item.find(':');
        if (item.substr(0, dois) == classe) return true;
        inicio = fim + 1;
    }
    return false;
}

bool ComunicaEstadoDocumentoAT(db::Connection& Conn, std::string_view Tipo, std::string_view Numero,
                               std::string_view Ano, std::string& MsgRetorno, std::string_view NovoEstado,
                               std::string_view DataEstado) {
    try {
        // 1. Test mode follows the company's tax number.
        std::string nif = frame::ObtemCampo(Conn, "ParamGeral", "ContribuinteEmpresa", "", "");
        bool teste = nif == "599999990";

        // 2. The company's settings.
        Definicoes def;
        bool passwordLida = true;
        {
            db::Recordset rs;
            try {
                rs = Conn.openRecordset("Select DesactivaEnvioTempoReal, Saft_WebSubUtilizador, Saft_WebPassword, "
                                        "Saft_WebTimeout, EstabelecimentoEmpresa From ParamGeral With (NoLock)");
            } catch (...) {
                return false; // a failed read counts as no row
            }
            if (rs.eof()) return false;
            if (inteiro(rs, "DesactivaEnvioTempoReal", 0) != 0) return false;
            def.subUtilizador = texto(rs, "Saft_WebSubUtilizador");
            auto pw = util::decryptNovo(texto(rs, "Saft_WebPassword"));
            if (pw) def.password = *pw;
            else passwordLida = false;
            def.timeout = inteiro(rs, "Saft_WebTimeout", 5);
            def.estabelecimento = texto(rs, "EstabelecimentoEmpresa");
        }

        // 3. The movement type.
        std::string modulo;
        std::int32_t ivaCaixa = 0, autoFacturacao = 0;
        try {
            auto rs = Conn.openRecordset(
                "Select Modulo, IvaCaixa, AutoFacturacao From TabTipoMov With (NoLock) Where Codigo = ?",
                {std::string(Tipo)});
            if (!rs.eof()) {
                modulo = texto(rs, "Modulo");
                ivaCaixa = inteiro(rs, "IvaCaixa", 0);
                autoFacturacao = inteiro(rs, "AutoFacturacao", 0);
            }
        } catch (...) {
        }
        bool ladoCliente = modulo == "FC" || modulo == "CL";

        // 4. The header.
        std::string numDocAT, atcud, data, classe, contribuinte, pais, estado, estadoData, hash;
        try {
            auto rs = Conn.openRecordset(
                std::string("Select NumDocAT, ATCUD, Data, TipoMovClassifica, Contribuinte, Pais, Estado, "
                            "Estado_DataSys, Hash From ") +
                    (ladoCliente ? "MovCliente" : "MovProcessos") +
                    " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                {std::string(Tipo), std::string(Numero), std::string(Ano)});
            if (!rs.eof()) {
                numDocAT = texto(rs, "NumDocAT");
                atcud = texto(rs, "ATCUD");
                data = DataTexto(rs.value("Data"));
                classe = texto(rs, "TipoMovClassifica");
                contribuinte = texto(rs, "Contribuinte");
                pais = texto(rs, "Pais");
                estado = texto(rs, "Estado");
                estadoData = DataHoraTexto(rs.value("Estado_DataSys"));
                hash = texto(rs, "Hash");
            }
        } catch (...) {
        }
        std::string hashChars;
        for (std::size_t i : {0u, 10u, 20u, 30u})
            if (i < hash.size()) hashChars += hash[i];

        // 5. Only the classes the authority registers; a document that is not
        // found has no class and is not sent.
        if (!ClasseNaLista(classe, ListaTiposFaturacao() + ListaTiposConferencia() + "RC;")) return false;

        // A status change that is not sent, or that fails, leaves what was
        // recorded of the document's registration as it was and writes no
        // log row: the document stays registered at the authority whatever
        // became of the change.
        if (!passwordLida) return true;

        // 6. The component.
        std::shared_ptr<ATComunicacaoUtil> util;
        try {
            util = ATComunicacaoUtil::Cria();
        } catch (const AutomationError&) {
            return true;
        }

        // 7-8. Values of the request.
        if (text::trim(atcud).empty()) atcud = "0";
        std::string estadoEnviado = NovoEstado.empty() ? estado : std::string(NovoEstado);
        std::string dataEstadoEnviada = NovoEstado.empty() ? estadoData : std::string(DataEstado);
        std::string serie = taxauthority::SerieCertificadoCliente(teste);
        std::string serieAdicional = taxauthority::SerieCertificadoAdicional();

        // 9. Send, with at most one repetition.
        bool resultado = false;
        bool repetido = false;
        std::shared_ptr<taxauthority::ATResultadoFatura> resposta;
        for (;;) {
            std::shared_ptr<ATComunicacaoFatura> com;
            try {
                com = ATComunicacaoFatura::Cria();
            } catch (const AutomationError&) {
                return true;
            }
            com->Timeout = def.timeout;
            resposta = com->AlteraEstado(teste, serie, serieAdicional, "9173", nif, def.subUtilizador, def.password,
                                         "1.04_01", def.estabelecimento, numDocAT, atcud, data, classe,
                                         autoFacturacao, contribuinte, pais, estadoEnviado, dataEstadoEnviada,
                                         hashChars, ivaCaixa);
            std::string dataEnvio = DataEnvioAT(Conn);
            if (!resposta) {
                // No answer (none came back, a fault, an answer that cannot be
                // read, or a request the service could not take and that was
                // not sent): nothing is stored and no log row is written.
                resultado = true;
                break;
            }
            if (resposta->CodigoRetorno != 0) {
                // Refused: the exchange is logged, but the header keeps the
                // answer of the document's registration. Storing the refusal
                // there (Saft_Envio 0) would make a document the authority has
                // registered read as one it was never told of.
                resultado = true;
                int c = resposta->CodigoRetorno;
                if ((c == 9 || c == 10 || c == 11) && !repetido) {
                    util->PreparaNovaTentativa();
                    repetido = true;
                    continue;
                }
                RegistaLogAT(Conn, Tipo, Numero, Ano, resposta->TextoEnviado, resposta->TextoRecebido);
                break;
            }
            resultado = false;
            if (ladoCliente)
                GuardaRespostaAT(Conn, true, Tipo, Numero, Ano, true, 0, resposta->MensagemRetorno, dataEnvio);
            RegistaLogAT(Conn, Tipo, Numero, Ano, resposta->TextoEnviado, resposta->TextoRecebido);
            break;
        }

        // 10.
        if (resposta) MsgRetorno = resposta->MensagemRetorno;
        return resultado;
    } catch (...) {
        // Nothing of the communication reaches the caller as an error.
        return true;
    }
}

} // namespace wcv::authority
