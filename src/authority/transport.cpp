// Transport documents and the real-time dispatcher (see transport.hpp).
#include "authority/transport.hpp"
#include "util/text_chars.hpp"

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "authority/answer_record.hpp"
#include "authority/invoice_registration.hpp"
#include "fiscal/seal.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "platform/db/deferred.hpp"
#include "platform/taxauthority/component.hpp"
#include "util/ciphers.hpp"

namespace wcv::authority {
namespace {

std::string maiusculas(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The number a setting's text reads as (0 for an empty text or no number).
double numeroDe(const std::string& t) {
    auto v = conv::parseNumber(t);
    return v ? *v : 0.0;
}

void renovaSelo(db::Connection& conn, std::string_view Tipo, std::string_view Numero, std::string_view Ano,
                bool usaLog) {
    try {
        std::string tipo(Tipo), numero(Numero);
        (void)fiscal::GeraSeloControloDocumento(true, conn, tipo, numero, Ano, usaLog);
    } catch (...) {
        // The seal is renewed where it can be; the communication goes on.
    }
}

bool classeReversa(const std::string& c) {
    return c == "NC" || c == "GD" || c == "TD" || c == "DA" || c == "CC";
}

} // namespace

// ---------------------------------------------------------------------------
// Postal codes
// ---------------------------------------------------------------------------

std::string NormalizaCodigoPostal(std::string_view Texto) {
    std::string fonte(Texto);
    // Seven or more digits without a separator: four and three digits.
    if (fonte.size() >= 5 && std::isdigit(static_cast<unsigned char>(fonte[4]))) {
        bool digitos = true;
        for (int i = 0; i < 4; ++i) digitos = digitos && std::isdigit(static_cast<unsigned char>(fonte[i]));
        if (digitos) fonte.insert(4, "-");
    }
    std::string r;
    for (std::size_t i = 0; i < fonte.size() && r.size() < 8; ++i) {
        if (i == 4) r += '-';
        else r += std::isdigit(static_cast<unsigned char>(fonte[i])) ? fonte[i] : '0';
    }
    while (r.size() < 8) r += '0';
    return r.substr(0, 4) + "-" + r.substr(5, 3);
}

// ---------------------------------------------------------------------------
// Default transport data
// ---------------------------------------------------------------------------

Variant CriaDadosTransportePadrao(db::Connection& Conn, db::Connection& ConnTrans, std::string_view CliFor,
                                  std::string_view Tipo, std::string_view Numero, std::string_view Ano,
                                  bool AcertaHora, bool GeraSelo) {
    try {
        if (CliFor != "C" && CliFor != "F") return Variant();
        bool cliente = CliFor == "C";
        std::string cab = cliente ? "MovCliente" : "MovFornece";
        std::string terc = cliente ? "Clientes" : "Fornece";
        auto rs = Conn.openRecordset(
            "Select H.Tipo, H.Numero, H.Ano, H.Data, H.DataSys, H.Armazem, H.Codigo, H.Morada, H.CodPostal, H.Pais, "
            "T.TipoMovClassifica, T.AutoFacturacao, P.Descricao As DescricaoPostal From " + cab +
                " H With (NoLock) Inner Join TabTipoMov T On T.Codigo = H.Tipo Inner Join " + terc +
                " C On C.Codigo = H.Codigo Left Join v_TabPostal P With (NoLock) On P.Codigo = H.CodPostal "
                "Where H.Tipo = ? And H.Numero = ? And H.Ano = ? And Not Exists (Select 1 From DadosTransporte D "
                "Where D.Tipo = H.Tipo And D.Numero = H.Numero And D.Ano = H.Ano)",
            {std::string(Tipo), std::string(Numero), std::string(Ano)});
        if (rs.eof()) return Variant(true);

        std::string data = DataTexto(rs.value("Data"));
        std::string hora;
        Variant dataSys = rs.value("DataSys");
        if (const Date* d = dataSys.get<Date>()) {
            auto p = d->parts();
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour % 100, p.minute % 100);
            hora = buf;
        }
        std::string armazem = CampoTexto(rs, "Armazem");
        std::string codigo = CampoTexto(rs, "Codigo");
        std::string classe = CampoTexto(rs, "TipoMovClassifica");
        bool autoFact = CampoInteiro(rs, "AutoFacturacao", 0) == 1;
        struct Morada {
            std::string rua, localidade, codPostal, pais;
        } terceiro{CampoTexto(rs, "Morada"), CampoTexto(rs, "DescricaoPostal"), CampoTexto(rs, "CodPostal"),
                   CampoTexto(rs, "Pais")},
            arm;
        rs.close();

        auto ra = ConnTrans.openRecordset("Select Carga_Morada, Carga_Localidade, Carga_CodPostal, Carga_Pais From "
                                          "Armazens Where Codigo = ?",
                                          {armazem});
        if (!ra.eof())
            arm = {CampoTexto(ra, "Carga_Morada"), CampoTexto(ra, "Carga_Localidade"),
                   CampoTexto(ra, "Carga_CodPostal"), CampoTexto(ra, "Carga_Pais")};
        ra.close();

        bool reverso = cliente ? (classeReversa(classe) || autoFact) : !classeReversa(classe);
        const Morada& carga = reverso ? terceiro : arm;
        const Morada& descarga = reverso ? arm : terceiro;
        ConnTrans.executeBehind(
            "Insert Into DadosTransporte (Tipo, Numero, Ano, Terceiro, CliFor, Data_Inicio, Hora_Inicio, Data_Fim, "
            "Hora_Fim, Data_Recepcao, Data_Entrega, Carga_EntregaID, Carga_Armazem, Carga_ArmazemDescricao, "
            "Carga_Localizacao, Carga_Rua, Carga_Policia, Carga_Distrito, Descarga_EntregaID, Descarga_Armazem, "
            "Descarga_ArmazemDescricao, Descarga_Localizacao, Descarga_Rua, Descarga_Policia, Descarga_Distrito, "
            "Carga_Morada, Carga_Localidade, Carga_CodPostal, Carga_Pais, Descarga_Morada, Descarga_Localidade, "
            "Descarga_CodPostal, Descarga_Pais, Saft_Afecta) Values (?, ?, ?, ?, ?, ?, ?, '', '', '', '', '', '', "
            "'', '', '', '', '', '', '', '', '', '', '', '', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::string(Tipo), std::string(Numero), std::string(Ano), codigo, std::string(CliFor),
             AcertaHora ? data : std::string(), AcertaHora ? hora : std::string(), carga.rua, carga.localidade,
             carga.codPostal, carga.pais, descarga.rua, descarga.localidade, descarga.codPostal, descarga.pais,
             std::string(reverso ? "D" : "C")});
        if (GeraSelo) {
            renovaSelo(ConnTrans, Tipo, Numero, Ano, false);
            renovaSelo(ConnTrans, Tipo, Numero, Ano, true);
        }
        return Variant(true);
    } catch (...) {
        return Variant();
    }
}

// ---------------------------------------------------------------------------
// Transport-document communication
// ---------------------------------------------------------------------------

namespace {

struct RespostaTransporte {
    int enviou = 0;
    int erro = 0;
    std::string mensagem;
    std::optional<std::string> codigo; // AtDocCodeID, when it changes
};

void guardaTransporte(db::Connection& conn, bool cliente, std::int32_t numReg, std::string_view Tipo,
                      std::string_view Numero, std::string_view Ano, const RespostaTransporte& r) {
    std::string t = cliente ? "MovCliente" : "MovFornece";
    try {
        if (r.codigo)
            conn.execute("Update " + t + " Set AT_Enviou = ?, AT_RetError = ?, AT_RetMsg = ?, AtDocCodeID = ? "
                                         "Where NumRegisto = ?",
                         {static_cast<std::int16_t>(r.enviou), r.erro, r.mensagem, *r.codigo, numReg});
        else
            conn.execute("Update " + t + " Set AT_Enviou = ?, AT_RetError = ?, AT_RetMsg = ? Where NumRegisto = ?",
                         {static_cast<std::int16_t>(r.enviou), r.erro, r.mensagem, numReg});
    } catch (const AutomationError& e) {
        RegistaLogAT(conn, Tipo, Numero, Ano, "", "A resposta da AT não foi gravada em " + t + ": " + e.description());
    } catch (const std::exception& e) {
        RegistaLogAT(conn, Tipo, Numero, Ano, "", "A resposta da AT não foi gravada em " + t + ": " + e.what());
    }
}

struct LinhaDoc {
    std::string desc, uni, guia;
    double quant = 0, preco = 0;
};

double duplo(const db::Recordset& rs, std::string_view campo) {
    try {
        return db::numberOrZero(rs.value(campo));
    } catch (...) {
        return 0.0;
    }
}

} // namespace

bool ComunicaDocumentoTransporteAT(db::Connection& Conn, db::Connection& ConnTrans, std::string_view Tipo,
                                   std::string_view Numero, std::string_view Ano, bool& Tratado,
                                   std::string& MsgRetorno) {
    try {
        MsgRetorno.clear();
        if (numeroDe(frame::ObtemCampo(Conn, "ParamGeral", "Transp_ModoReporte", "", "")) != 2) return false;

        // Company settings.
        std::string subUtilizador, password, codPostEmpresa, localidadeEmpresa, paisEmpresa, dataIni;
        std::int32_t timeout = 5, activaLog = 1;
        bool passwordLida = true;
        {
            db::Recordset rs;
            try {
                rs = Conn.openRecordset("Select Transp_DesactivaEnvioTempoReal, Transp_WebSubUtilizador, "
                                        "Transp_WebPassword, Transp_WebTimeout, CodPostEmpresa, LocalidadeEmpresa, "
                                        "PaisEmpresa, Transp_DataIniReporte, Transp_ActivaLog From ParamGeral "
                                        "With (NoLock)");
            } catch (...) {
                return false;
            }
            if (rs.eof()) return false;
            if (CampoInteiro(rs, "Transp_DesactivaEnvioTempoReal", 0) != 0) return false;
            subUtilizador = CampoTexto(rs, "Transp_WebSubUtilizador");
            auto pw = util::decryptNovo(CampoTexto(rs, "Transp_WebPassword"));
            if (pw) password = *pw;
            else passwordLida = false;
            timeout = CampoInteiro(rs, "Transp_WebTimeout", 5);
            codPostEmpresa = CampoTexto(rs, "CodPostEmpresa");
            localidadeEmpresa = CampoTexto(rs, "LocalidadeEmpresa");
            paisEmpresa = CampoTexto(rs, "PaisEmpresa");
            dataIni = DataTexto(rs.value("Transp_DataIniReporte"));
            activaLog = CampoInteiro(rs, "Transp_ActivaLog", 1);
        }
        if (paisEmpresa != "PT") return false;

        // Movement type.
        std::string classe, modulo;
        std::int32_t enviaAT = 0, contaTerc = 0, guiaTransp = 0, autoFact = 0;
        try {
            auto rs = Conn.openRecordset("Select TipoMovClassifica, Modulo, DocTranspEnviaAT, DocContaTerc, "
                                         "GuiaTransp, AutoFacturacao From TabTipoMov With (NoLock) Where Codigo = ?",
                                         {std::string(Tipo)});
            if (!rs.eof()) {
                classe = CampoTexto(rs, "TipoMovClassifica");
                modulo = CampoTexto(rs, "Modulo");
                enviaAT = CampoInteiro(rs, "DocTranspEnviaAT", 0);
                contaTerc = CampoInteiro(rs, "DocContaTerc", 0);
                guiaTransp = CampoInteiro(rs, "GuiaTransp", 0);
                autoFact = CampoInteiro(rs, "AutoFacturacao", 0);
            }
        } catch (...) {
        }
        if (classe != "GR" && classe != "GT" && classe != "GA" && classe != "GC" && classe != "GD") return false;
        Tratado = true;
        if (enviaAT == 0 || autoFact == 1) return false;
        bool cliente;
        if (modulo == "FC") cliente = true;
        else if (modulo == "FF") cliente = false;
        else return false;
        std::string lado = cliente ? "C" : "F";
        std::string estado = contaTerc == 1 ? "T" : "N";

        (void)CriaDadosTransportePadrao(Conn, ConnTrans, lado, Tipo, Numero, Ano, true, true);

        // The component; a failure to make it is the failed send's answer.
        std::shared_ptr<taxauthority::ATComunicacaoTransporte> com;
        std::shared_ptr<taxauthority::ATComunicacaoUtil> util;
        taxauthority::ATErro erroCriacao;
        try {
            com = taxauthority::ATComunicacaoTransporte::Cria();
            util = taxauthority::ATComunicacaoUtil::Cria();
            com->Timeout = timeout;
        } catch (const AutomationError& e) {
            com.reset();
            erroCriacao = {e.number(), e.description()};
        }

        // The document, one row per line.
        std::string cab = cliente ? "MovCliente" : "MovFornece";
        std::string terc = cliente ? "Clientes" : "Fornece";
        std::string linhas = guiaTransp != 0 ? "HistoricoGuias L With (NoLock)" : "MovProduto L";
        auto rs = Conn.openRecordset(
            "Select H.NumDocAT, H.NumRegisto As NumRegMov, H.Contribuinte, H.Descricao, H.Matricula, H.Data, "
            "H.AtDocCodeID As ATDocCodeID, H.ATCUD As ATCUD, H.VersaoApp, H.Morada As Terc_Morada, H.Local As Terc_Local, "
            "H.CodPostal As Terc_CodPost, H.Pais As Terc_Pais, D.Data_Inicio, D.Hora_Inicio, D.Data_Fim, "
            "D.Hora_Fim, D.Carga_Morada, D.Carga_Localidade, D.Carga_CodPostal, D.Carga_Pais, D.Descarga_Morada, "
            "D.Descarga_Localidade, D.Descarga_CodPostal, D.Descarga_Pais, L.Descricao As Pro_Desc, "
            "L.QuantNormal As Pro_Quant, L.Unidade As Pro_Uni, L.Preco As Pro_Preco, L.GuiaRef As Pro_GuiaRef "
            "From " + cab + " H With (NoLock) Inner Join " + terc + " T On T.Codigo = H.Codigo "
            "Inner Join DadosTransporte D On D.Tipo = H.Tipo And D.Numero = H.Numero And D.Ano = H.Ano "
            "Inner Join " + linhas + " On L.Tipo = H.Tipo And L.Numero = H.Numero And L.Ano = H.Ano "
            "Where H.Tipo = ? And H.Numero = ? And H.Ano = ? Order By L.NumRegisto",
            {std::string(Tipo), std::string(Numero), std::string(Ano)});
        if (rs.eof()) return false;
        if (!CampoTexto(rs, "ATDocCodeID").empty()) return false;
        Variant versao = rs.value("VersaoApp");
        if (!versao.isNull() && CampoTexto(rs, "VersaoApp") < "000100000111") return false;

        std::int32_t numReg = CampoInteiro(rs, "NumRegMov", 0);
        std::string numDocAT = CampoTexto(rs, "NumDocAT"), atcud = CampoTexto(rs, "ATCUD"), contribuinte = CampoTexto(rs, "Contribuinte"),
                    nome = CampoTexto(rs, "Descricao"), matricula = CampoTexto(rs, "Matricula"),
                    data = DataTexto(rs.value("Data")), tMorada = CampoTexto(rs, "Terc_Morada"),
                    tLocal = CampoTexto(rs, "Terc_Local"), tCod = CampoTexto(rs, "Terc_CodPost"),
                    tPais = CampoTexto(rs, "Terc_Pais"), cMorada = CampoTexto(rs, "Carga_Morada"),
                    cLocal = CampoTexto(rs, "Carga_Localidade"), cCod = CampoTexto(rs, "Carga_CodPostal"),
                    cPais = CampoTexto(rs, "Carga_Pais"), dMorada = CampoTexto(rs, "Descarga_Morada"),
                    dLocal = CampoTexto(rs, "Descarga_Localidade"), dCod = CampoTexto(rs, "Descarga_CodPostal"),
                    dPais = CampoTexto(rs, "Descarga_Pais");
        std::string inicio = CampoTexto(rs, "Data_Inicio") + "T" + CampoTexto(rs, "Hora_Inicio") + ":00";
        std::string dataFim = CampoTexto(rs, "Data_Fim"), horaFim = CampoTexto(rs, "Hora_Fim");
        std::string fim = !text::trim(dataFim).empty() && !text::trim(horaFim).empty() ? dataFim + "T" + horaFim + ":00" : "";
        for (; !rs.eof(); rs.moveNext())
            if (com)
                com->AdicionaLinha(CampoTexto(rs, "Pro_Desc"), duplo(rs, "Pro_Quant"), CampoTexto(rs, "Pro_Uni"),
                                   duplo(rs, "Pro_Preco"), CampoTexto(rs, "Pro_GuiaRef"));
        rs.close();

        if (data < dataIni) return false;

        // Test mode and the values.
        std::string emitente = frame::callState().gContribuinteEmpresa;
        bool teste = emitente == "599999990";
        if (teste) emitente = "299999990";
        auto desconhecido = [](const std::string& v) { return text::trim(v).empty() ? std::string("Desconhecido") : v; };
        std::string paisE = maiusculas(paisEmpresa), paisT = maiusculas(tPais), paisC = maiusculas(cPais),
                    paisD = maiusculas(dPais);

        if (paisE != "PT" || paisT != "PT" || paisC != "PT" || paisD != "PT") {
            guardaTransporte(ConnTrans, cliente, numReg, Tipo, Numero, Ano,
                             {-1, -1000,
                              "As moradas a reportar à AT tem que ser nacionais. Este documento não será reportado.",
                              std::nullopt});
            return false;
        }
        if (!passwordLida) {
            guardaTransporte(ConnTrans, cliente, numReg, Tipo, Numero, Ano,
                             {-1, taxauthority::erro::Configuracao,
                              "A password de comunicação com a AT (Transp_WebPassword) não pode ser decifrada.",
                              std::nullopt});
            return true;
        }

        // Send, with at most one repetition.
        bool resultado = false;
        bool repetido = false;
        for (;;) {
            std::shared_ptr<taxauthority::ATResultadoTransporte> r;
            if (com)
                r = com->Envia(teste, taxauthority::SerieCertificadoCliente(teste),
                               taxauthority::SerieCertificadoAdicional(), subUtilizador, password, emitente,
                               frame::callState().gNomeEmpresa, "Desconhecido", desconhecido(localidadeEmpresa),
                               NormalizaCodigoPostal(codPostEmpresa), paisE, numDocAT, data, "", estado, classe, lado,
                               contribuinte, nome, desconhecido(tMorada), desconhecido(tLocal),
                               NormalizaCodigoPostal(tCod), paisT, desconhecido(cMorada),
                               cLocal.empty() ? std::string("Desconhecido") : cLocal, NormalizaCodigoPostal(cCod),
                               paisC, desconhecido(dMorada), dLocal, NormalizaCodigoPostal(dCod), paisD, inicio, fim,
                               matricula, atcud);
            if (r && activaLog == 1) {
                Variant quando;
                try {
                    quando = frame::DataHoraServidor(ConnTrans);
                } catch (...) {
                    quando = NullValue{};
                }
                // A record of an exchange that happened: it stands after a rollback.
                auto e = db::executeOutsideTransaction(
                    ConnTrans,
                    "Insert Into DocTranspATRet (Tipo, Numero, Ano, DataEnvio, ReturnCode, ReturnMessage, ReturnText) "
                    "Values (?, ?, ?, ?, ?, ?, ?)",
                    {std::string(Tipo), std::string(Numero), std::string(Ano),
                     quando, r->CodigoRetorno,
                     TextoMensagemAT(r->MensagemRetorno), TextoMensagemAT(com->TextoRetorno())});
                if (e) RegistaLogAT(ConnTrans, Tipo, Numero, Ano, "", "DocTranspATRet não foi gravado: " + *e);
            }
            if (!r) {
                resultado = true;
                taxauthority::ATErro e = com ? com->UltimoErro() : erroCriacao;
                guardaTransporte(ConnTrans, cliente, numReg, Tipo, Numero, Ano,
                                 {-1, e.Numero, TextoMensagemAT(e.Descricao), std::nullopt});
                // What was sent and whatever came back are kept, never lost.
                const std::string enviado = com ? com->UltimoEnviado() : std::string();
                RegistaLogAT(ConnTrans, Tipo, Numero, Ano, enviado,
                             TextoSemRespostaAT(!enviado.empty(), e.Numero, e.Descricao,
                                                com ? com->UltimoRecebido() : std::string()));
                break;
            }
            if (r->CodigoRetorno == -100) {
                resultado = false;
                guardaTransporte(ConnTrans, cliente, numReg, Tipo, Numero, Ano,
                                 {1, 0, r->MensagemRetorno, r->CodigoDocumentoAT});
                break;
            }
            if (r->CodigoRetorno != 0 || text::trim(r->CodigoDocumentoAT).empty()) {
                resultado = true;
                guardaTransporte(ConnTrans, cliente, numReg, Tipo, Numero, Ano,
                                 {-1, r->CodigoRetorno, TextoMensagemAT(r->MensagemRetorno), std::nullopt});
                int c = r->CodigoRetorno;
                if ((c == 9 || c == 10 || c == 11) && !repetido) {
                    if (util) util->PreparaNovaTentativa();
                    repetido = true;
                    continue;
                }
                MsgRetorno = r->MensagemRetorno;
                break;
            }
            resultado = false;
            guardaTransporte(ConnTrans, cliente, numReg, Tipo, Numero, Ano,
                             {1, 0, r->MensagemRetorno, r->CodigoDocumentoAT});
            break;
        }
        com.reset();
        util.reset();
        renovaSelo(ConnTrans, Tipo, Numero, Ano, false);
        return resultado;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Dispatcher
// ---------------------------------------------------------------------------

bool ComunicaDocumentoAT(db::Connection& Conn, db::Connection& ConnTrans, std::string_view Tipo,
                         std::string_view Numero, std::string_view Ano, std::string& MsgRetorno) {
    try {
        // The whole hand-over (a transport document, or a registration with its
        // repetition and the status changes that follow it) runs inside the
        // caller's transaction: it is given a bounded time, well under the
        // command time-out of the writers that may wait on that transaction.
        taxauthority::LimiteTempoAT limite(taxauthority::TempoMaximoDocumentoAT(ConnTrans.commandTimeout()));
        std::string nif = frame::callState().gContribuinteEmpresa;
        double modo = numeroDe(frame::ObtemCampo(Conn, "ParamGeral", "ModoEnvioAT", "", ""));
        double transp = numeroDe(frame::ObtemCampo(Conn, "ParamGeral", "Transp_ModoReporte", "", ""));
        if (modo != 1 && transp != 2) return false;

        bool tratado = false;
        std::string msg;
        bool r = false;
        try {
            r = ComunicaDocumentoTransporteAT(Conn, ConnTrans, Tipo, Numero, Ano, tratado, msg);
        } catch (...) {
        }
        if (tratado) {
            MsgRetorno = msg;
            return r;
        }
        MsgRetorno.clear();

        std::string sub, password, estab;
        std::int16_t timeout = 5;
        try {
            auto rs = Conn.openRecordset("Select DesactivaEnvioTempoReal, Saft_WebSubUtilizador, Saft_WebPassword, "
                                         "Saft_WebTimeout, EstabelecimentoEmpresa From ParamGeral With (NoLock)");
            if (rs.eof()) return false;
            if (CampoInteiro(rs, "DesactivaEnvioTempoReal", 0) != 0) return false;
            sub = CampoTexto(rs, "Saft_WebSubUtilizador");
            auto pw = util::decryptNovo(CampoTexto(rs, "Saft_WebPassword"));
            if (!pw) {
                // Never sent with a password that is not the company's.
                RegistaLogAT(Conn, Tipo, Numero, Ano, "",
                             "A password de comunicação com a AT (Saft_WebPassword) não pode ser decifrada; o "
                             "documento não foi comunicado.");
                return false;
            }
            password = *pw;
            std::int32_t t = CampoInteiro(rs, "Saft_WebTimeout", 5);
            timeout = static_cast<std::int16_t>(t < -32768 || t > 32767 ? 5 : t);
            estab = CampoTexto(rs, "EstabelecimentoEmpresa");
        } catch (...) {
            return false;
        }
        std::string modulo;
        try {
            auto rs = Conn.openRecordset("Select Modulo From TabTipoMov With (NoLock) Where Codigo = ?",
                                         {std::string(Tipo)});
            if (!rs.eof()) modulo = CampoTexto(rs, "Modulo");
        } catch (...) {
        }
        // Its failures are recorded by the registration itself; the closing goes on.
        (void)ComunicaFaturaAT(ConnTrans, Conn, std::string(Tipo), std::string(Numero), std::string(Ano), sub,
                               password, timeout, estab, modulo, nif);
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace wcv::authority
