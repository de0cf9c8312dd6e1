#include "fiscal/print_checks.hpp"

#include "authority/qr_code.hpp"
#include "fiscal/db_read.hpp"
#include "fiscal/fiscal_util.hpp"
#include "fiscal/layout_check.hpp"
#include "fiscal/seal.hpp"
#include "fiscal/signature.hpp"
#include "frame/activity_log.hpp"
#include "util/text_chars.hpp"

namespace wcv::fiscal {
namespace {

using detail::textOf;

constexpr std::string_view kTituloImpressao = "IMPRESSÃO DE DOCUMENTOS";
constexpr std::string_view kTituloAssinaturas = "Controlo de Assinaturas";
constexpr std::string_view kTituloTransporte = "Controlo de Documentos de Transporte";
constexpr std::string_view kTituloControlo = "Controlo Impressão de Documentos";

// The key as the checks bind it.
struct Chave {
    std::string tipo, numero, ano;
    db::Params params() const { return {tipo, numero, ano}; }
};

// Values carried from one check to the next.
struct Trabalho {
    std::string modulo;
    int controloHash = 0;
    std::string classe;
    int transporteAT = 0;
    int recibo = 0;
    std::string estado;
    std::string qrCode;
};

ResultadoImpressao recusa(int verificacao, std::string_view titulo = {}, std::string mensagem = {}) {
    ResultadoImpressao r;
    r.permitida = false;
    r.verificacao = verificacao;
    r.titulo = std::string(titulo);
    r.mensagem = std::move(mensagem);
    return r;
}

// The same refusal with the value that failed.
ResultadoImpressao comValor(ResultadoImpressao r, std::string valor) {
    r.valor = std::move(valor);
    return r;
}

// The text of an exception caught by a check.
std::string erroDe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const AutomationError& a) {
        return "erro " + std::to_string(a.number()) + ": " + db::answerText(a);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

// A stored text as the refusal quotes it.
std::string citado(const Variant& v) { return v.isNull() ? std::string("Null") : "\"" + textOf(v) + "\""; }

std::string crlf(std::string_view a, std::string_view b) {
    std::string s(a);
    s.append(kCrLf).append(b);
    return s;
}

int intOr0(const Variant& v) { return static_cast<int>(detail::numberOf(v)); }

// A stored date as "yyyy-mm-dd" (its text for a value that is no date).
std::string isoDateOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    if (auto d = v.get<Date>()) return d->isoDate();
    return textOf(v);
}

bool clientModule(std::string_view m) { return m == "CL" || m == "FC"; }
bool partyModule(std::string_view m) { return !detail::headerTableOfModule(m).empty(); }

// 1. The company's opening year.
std::optional<ResultadoImpressao> anoAbertura(db::Connection& conn, const Chave& k) {
    std::string anoCalculo;
    try {
        if (auto v = detail::firstValue(conn, "Select Top 1 AnoCalculo From ParamGeral With (NoLock)"))
            anoCalculo = textOf(*v);
    } catch (...) {
        // The year cannot be read: the document is not printed unchecked.
        return comValor(recusa(1, kTituloImpressao,
                               crlf("Não pode imprimir este documento porque é anterior ao ano de abertura da empresa!",
                                    "Ano de abertura: ")),
                        "ParamGeral.AnoCalculo não pôde ser lido (" + erroDe(std::current_exception()) + ")");
    }
    if (conv::leadingNumber(anoCalculo) > conv::leadingNumber(k.ano))
        return comValor(recusa(1, kTituloImpressao,
                               crlf("Não pode imprimir este documento porque é anterior ao ano de abertura da empresa!",
                                    "Ano de abertura: " + anoCalculo)),
                        "ParamGeral.AnoCalculo \"" + anoCalculo + "\" posterior ao ano do documento \"" + k.ano + "\"");
    return std::nullopt;
}

// 3. Printable type and summary documents.
std::optional<ResultadoImpressao> tipoImprimivel(db::Connection& conn, const Chave& k, Trabalho& w) {
    bool imprimivel = false;
    std::string porque = "o tipo " + k.tipo + " ou o documento não é imprimível";
    try {
        imprimivel = DocumentoImprimivel(conn, k.tipo, k.numero, k.ano);
    } catch (...) {
        imprimivel = false;
        porque = "o documento e o seu tipo não puderam ser lidos (" + erroDe(std::current_exception()) + ")";
    }
    if (!imprimivel) return comValor(recusa(3), porque);
    const auto m3 = [](std::string valor) {
        return comValor(recusa(3, kTituloImpressao,
                               crlf("Este tipo de movimento não pode ser impresso (documento resumo)!",
                                    "Favor contactar o responsável.")),
                        std::move(valor));
    };
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Modulo, ControloHash, TipoMovClassifica, DocTranspEnviaAT, Recibo, Saft_DocResumo From TabTipoMov "
            "With (NoLock) Where Codigo = ?",
            {k.tipo});
        if (rs.eof()) return std::nullopt;
        if (!rs.value("Modulo").isNull()) w.modulo = textOf(rs.value("Modulo"));
        w.controloHash = intOr0(rs.value("ControloHash"));
        w.classe = textOf(rs.value("TipoMovClassifica"));
        w.transporteAT = intOr0(rs.value("DocTranspEnviaAT"));
        w.recibo = intOr0(rs.value("Recibo"));
        if (intOr0(rs.value("Saft_DocResumo")) == 1) return m3("TabTipoMov.Saft_DocResumo = 1 no tipo " + k.tipo);
    } catch (...) {
        return m3("o tipo " + k.tipo + " não pôde ser lido (" + erroDe(std::current_exception()) + ")");
    }
    return std::nullopt;
}

// 4. The document signature.
std::optional<ResultadoImpressao> assinatura(db::Connection& conn, const Chave& k, Trabalho& w) {
    if (w.controloHash != 1 || k.ano < "2011" || !partyModule(w.modulo)) return std::nullopt;
    const bool cliente = clientModule(w.modulo);
    const std::string tabela(detail::headerTableOfModule(w.modulo));
    const auto m4 = [](std::string valor) {
        return comValor(recusa(4, kTituloAssinaturas,
                               crlf("Não pode Imprimir este Documento porque a Assinatura não é Válida!",
                                    "Por favor contacte o seu administrador.")),
                        std::move(valor));
    };
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Tipo, Numero, Ano, Data, DataSys, TotalDoc, Hash, HashControl, ValorIRS, VersaoApp, Estado, "
            "QRCode" +
                std::string(cliente ? ", DataPrint, TotalDocPrint" : "") + " From " + tabela +
                " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            k.params());
        if (rs.eof()) return std::nullopt;
        w.qrCode = textOf(rs.value("QRCode"));
        w.estado = textOf(rs.value("Estado"));
        // Values that cannot be handed to the verification refuse it.
        for (const char* c : {"Hash", "HashControl", "Tipo", "Numero", "DataSys"})
            if (rs.value(c).isNull()) return m4(tabela + "." + c + " é Null");
        if (!cliente && rs.value("Data").isNull()) return m4(tabela + ".Data é Null");
        std::string data = isoDateOf(rs.value("Data"));
        Currency total = rs.value("TotalDoc").isNull() ? Currency() : rs.value("TotalDoc").toCurrency();
        Variant irs = rs.value("ValorIRS");
        if (cliente && w.recibo == 1) {
            data = isoDateOf(rs.value("DataPrint"));
            total = rs.value("TotalDocPrint").isNull() ? Currency() : rs.value("TotalDocPrint").toCurrency();
        }
        std::string hash = textOf(rs.value("Hash"));
        int hashControl = intOr0(rs.value("HashControl"));
        std::string tipo = textOf(rs.value("Tipo"));
        std::string numero = textOf(rs.value("Numero"));
        std::string dataSys = textOf(rs.value("DataSys"));
        Variant versao = rs.value("VersaoApp");
        rs.close();
        if (w.estado == "A") {
            // The annulled copy holds the totals the signature was made over.
            try {
                db::Recordset log = conn.openRecordset(
                    "Select TotalDoc, ValorIRS" + std::string(cliente ? ", DataPrint, TotalDocPrint" : "") +
                        " From LOG_" + tabela + " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                    k.params());
                if (!log.eof()) {
                    total = log.value("TotalDoc").isNull() ? Currency() : log.value("TotalDoc").toCurrency();
                    irs = log.value("ValorIRS");
                    if (cliente && w.recibo == 1) {
                        data = isoDateOf(log.value("DataPrint"));
                        total = log.value("TotalDocPrint").isNull() ? Currency()
                                                                    : log.value("TotalDocPrint").toCurrency();
                    }
                }
            } catch (...) {
                // The document row's own values stand.
            }
        }
        if (!ValidaAssinatura(conn, hash, hashControl, tipo, numero, data, dataSys, total, cliente ? "C" : "F", irs,
                              versao))
            return m4("Hash \"" + hash.substr(0, 40) + (hash.size() > 40 ? "…" : "") + "\" (HashControl " +
                      std::to_string(hashControl) + ") não confere com a data " + data + " e o total " +
                      total.toString());
    } catch (...) {
        return m4("a assinatura não pôde ser verificada (" + erroDe(std::current_exception()) + ")");
    }
    return std::nullopt;
}

// 5. The tax authority's code of transport documents.
std::optional<ResultadoImpressao> codigoTransporte(db::Connection& conn, const Chave& k, const Trabalho& w,
                                                   std::string& aviso) {
    if (w.classe.empty() || w.classe[0] != 'G' || w.transporteAT != 1 || !partyModule(w.modulo)) return std::nullopt;
    const std::string tabela(detail::headerTableOfModule(w.modulo));
    bool precisa = false;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select M.Data, M.ATDocCodeID, M.VersaoApp, M.Pais, D.Carga_Pais, D.Descarga_Pais From " + tabela +
                " M With (NoLock) Left Outer Join DadosTransporte D With (NoLock) On D.Tipo = M.Tipo And D.Numero = "
                "M.Numero And D.Ano = M.Ano Where M.Tipo = ? And M.Numero = ? And M.Ano = ?",
            k.params());
        if (rs.eof()) return std::nullopt;
        std::string inicio;
        if (auto v = detail::firstValue(conn, "Select Top 1 Transp_DataIniReporte From ParamGeral With (NoLock)"))
            inicio = isoDateOf(*v);
        if (text::isBlank(inicio)) inicio = "2013-07-01";
        precisa = textOf(rs.value("Pais")) == "PT" && textOf(rs.value("Carga_Pais")) == "PT" &&
                  textOf(rs.value("Descarga_Pais")) == "PT" && textOf(rs.value("VersaoApp")) >= "000400000234" &&
                  textOf(rs.value("ATDocCodeID")).empty() && isoDateOf(rs.value("Data")) >= inicio;
    } catch (...) {
        precisa = true; // what cannot be read is taken as a document that needs the code
    }
    if (!precisa) return std::nullopt;
    std::string naoPermite;
    try {
        if (auto v = detail::firstValue(conn, "Select Top 1 Transp_NaoPermiteImpSemCodigo From ParamGeral With (NoLock)"))
            naoPermite = textOf(*v);
    } catch (...) {
    }
    if (conv::leadingNumber(naoPermite) == 1)
        return comValor(recusa(5, kTituloTransporte,
                               crlf("Não pode Imprimir este Documento porque não tem o Código atribuido pela AT (Finanças)!",
                                    "Por favor contacte o seu administrador.")),
                        tabela + ".ATDocCodeID vazio com ParamGeral.Transp_NaoPermiteImpSemCodigo = 1");
    aviso = "Não deve Imprimir este Documento porque não tem o Código atribuido pela AT (Finanças)!";
    return std::nullopt;
}

// 7. The exemption reasons of VAT slots at rate 0.
std::optional<ResultadoImpressao> motivosIsencao(db::Connection& conn, const Chave& k, const Trabalho& w) {
    std::string classe = text::trim(w.classe);
    if (classe.empty() || classe == "@@@" || classe == "RC" || classe == "RG" || !partyModule(w.modulo))
        return std::nullopt;
    const bool cliente = clientModule(w.modulo);
    std::string tabela(detail::headerTableOfModule(w.modulo));
    if (w.estado == "A") tabela = "LOG_" + tabela;
    const auto m7 = [](std::string valor) {
        return comValor(recusa(7, kTituloControlo, "Não definiu o motivo de Isenção do IVA!"), std::move(valor));
    };
    try {
        db::Recordset rs = conn.openRecordset(
            "Select TabIva1, TabIva2, TabIva3, TabIva4, TaxIva1, TaxIva2, TaxIva3, TaxIva4, TabIva1MotivoIse, "
            "TabIva2MotivoIse, TabIva3MotivoIse, TabIva4MotivoIse" +
                std::string(cliente ? ", ImpSelo" : "") + " From " + tabela +
                " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            k.params());
        if (rs.eof()) return std::nullopt;
        if (cliente && !rs.value("ImpSelo").isNull() && rs.value("ImpSelo").toCurrency() != Currency())
            return std::nullopt;
        // A Null VAT code is a slot not in use, as an empty one.
        std::string codigos[4];
        bool todosVazios = true;
        for (int n = 0; n < 4; ++n) {
            codigos[n] = text::trim(textOf(rs.value("TabIva" + std::to_string(n + 1))));
            if (!codigos[n].empty()) todosVazios = false;
        }
        if (todosVazios) {
            if (text::trim(textOf(rs.value("TabIva1MotivoIse"))).empty())
                return m7("sem códigos de IVA e " + tabela + ".TabIva1MotivoIse vazio");
            return std::nullopt;
        }
        for (int n = 0; n < 4; ++n) {
            if (codigos[n].empty()) continue;
            std::string s = std::to_string(n + 1);
            Variant taxa = rs.value("TaxIva" + s);
            // A slot whose rate cannot be read cannot be judged: refused.
            if (taxa.isNull()) return m7(tabela + ".TaxIva" + s + " é Null (código " + codigos[n] + ")");
            if (taxa.toCurrency() == Currency() && text::trim(textOf(rs.value("TabIva" + s + "MotivoIse"))).empty())
                return m7(tabela + ".TabIva" + s + " \"" + codigos[n] + "\" à taxa 0 com TabIva" + s +
                          "MotivoIse " + citado(rs.value("TabIva" + s + "MotivoIse")));
        }
    } catch (...) {
        // The slots cannot be read: the document is not printed unchecked.
        return m7("as taxas de IVA não puderam ser lidas (" + erroDe(std::current_exception()) + ")");
    }
    return std::nullopt;
}

// 8. Copies of documents that the ERP did not issue.
std::optional<ResultadoImpressao> copiaNaoEmitida(db::Connection& conn, const Chave& k, const Trabalho& w) {
    if (!partyModule(w.modulo)) return std::nullopt;
    const auto m8 = [](std::string valor) {
        return comValor(recusa(8, kTituloControlo,
                               "Não pode imprimir este Documento porque não foi gerado a partir do WCorvelin!"),
                        std::move(valor));
    };
    try {
        db::Recordset rs = conn.openRecordset(
            "Select SerieRecuperado, NumeroRecuperado, Utilizador, Hash, HashControl, VersaoApp, Hash_Varno, "
            "NotaCertificacao From " +
                std::string(detail::headerTableOfModule(w.modulo)) +
                " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
            k.params());
        if (rs.eof()) return std::nullopt;
        for (const char* c : {"SerieRecuperado", "NumeroRecuperado", "Utilizador", "Hash", "HashControl", "VersaoApp",
                              "Hash_Varno", "NotaCertificacao"})
            if (rs.value(c).isNull()) return std::nullopt;
        if (textOf(rs.value("Utilizador")) == "00" && textOf(rs.value("VersaoApp")).empty() &&
            textOf(rs.value("Hash")).empty() && textOf(rs.value("Hash_Varno")).empty() &&
            textOf(rs.value("SerieRecuperado")).empty() && textOf(rs.value("NumeroRecuperado")).empty() &&
            intOr0(rs.value("HashControl")) == 0 &&
            textOf(rs.value("NotaCertificacao")) == "Cópia do documento original")
            return m8("Utilizador \"00\" sem assinatura nem versão, NotaCertificacao \"Cópia do documento original\"");
    } catch (...) {
        return m8("o documento não pôde ser lido (" + erroDe(std::current_exception()) + ")");
    }
    return std::nullopt;
}

} // namespace

ResultadoImpressao VerificaImpressao(db::Connection& conn, std::string_view tipo, std::string_view numero,
                                     std::string_view ano, std::string_view codigoLayout) {
    try {
        if (text::isBlank(tipo) || text::isBlank(numero) || text::isBlank(ano)) return {};
        const Chave k{std::string(tipo), std::string(numero), std::string(ano)};
        Trabalho w;
        ResultadoImpressao ok;

        if (auto r = anoAbertura(conn, k)) return *r;

        bool layout = false;
        std::string porque = "a soma de controlo do layout \"" + std::string(codigoLayout) +
                             "\" não confere com a guardada (PDocumentos.Imagem)";
        try {
            layout = ValidaLayoutImpressao(conn, codigoLayout, true);
        } catch (...) {
            layout = false;
            porque = "o layout \"" + std::string(codigoLayout) + "\" não pôde ser verificado (" +
                     erroDe(std::current_exception()) + ")";
        }
        if (!layout)
            return comValor(
                recusa(2, kTituloImpressao,
                       crlf("O Layout de Impressão foi alterado indevidamente!", "Favor contactar o responsável.")),
                porque);

        if (auto r = tipoImprimivel(conn, k, w)) return *r;
        if (auto r = assinatura(conn, k, w)) return *r;
        if (auto r = codigoTransporte(conn, k, w, ok.aviso)) return *r;

        if (k.ano >= "2011" && AssinaturaActiva()) {
            bool selo = false;
            try {
                std::string t = k.tipo, n = k.numero, a = k.ano;
                selo = ValidaSeloControlo(conn, t, n, a, 0);
            } catch (...) {
                selo = false;
            }
            if (!selo) {
                ResultadoImpressao r = comValor(recusa(6), "o selo de controlo (Hash_Varno) não confere com o documento");
                r.aviso = TextoAnomaliaDocumento(k.tipo, k.numero, k.ano);
                return r;
            }
        }

        if (auto r = motivosIsencao(conn, k, w)) return *r;
        if (auto r = copiaNaoEmitida(conn, k, w)) return *r;

        if (text::isBlank(w.qrCode) && !authority::ActualizaQRCodeDocumento(k.tipo, k.numero, k.ano, conn, conn, false))
            return comValor(
                recusa(9, kTituloControlo, "Não pode imprimir este documento porque não foi gerado o QR-Code!"),
                "QRCode vazio e não pôde ser gerado");
        return ok;
    } catch (...) {
        // Nothing escapes the checks; what could not be checked does not print.
        return comValor(recusa(0), erroDe(std::current_exception()));
    }
}

std::string DescreveRecusa(const ResultadoImpressao& r, std::string_view tipo, std::string_view numero,
                           std::string_view ano) {
    static const char* const nomes[] = {"erro inesperado",
                                        "ano de abertura da empresa",
                                        "soma de controlo do layout",
                                        "tipo imprimível e documentos resumo",
                                        "assinatura do documento",
                                        "código AT do documento de transporte",
                                        "selo de controlo",
                                        "motivos de isenção do IVA",
                                        "documento não emitido pelo programa",
                                        "QR-Code"};
    const int n = r.verificacao >= 0 && r.verificacao <= 9 ? r.verificacao : 0;
    std::string texto = "As verificações antes da impressão recusaram o documento " + std::string(tipo) + " " +
                        std::string(ano) + "/" + std::string(numero) + ": verificação " + std::to_string(n) + " (" +
                        nomes[n] + ")";
    std::string mensagem = r.mensagem;
    for (std::size_t p; (p = mensagem.find(kCrLf)) != std::string::npos;) mensagem.replace(p, kCrLf.size(), " ");
    if (!mensagem.empty()) texto += ": " + mensagem;
    if (!r.valor.empty()) texto += " Valor recusado: " + r.valor + ".";
    return texto;
}

bool ValidaImpressao(db::Connection& conn, bool mostraMsg, std::string_view tipo, std::string_view numero,
                     std::string_view ano, std::string_view codigoLayout) {
    ResultadoImpressao r = VerificaImpressao(conn, tipo, numero, ano, codigoLayout);
    if (mostraMsg) {
        // The service has no window: the message goes to the activity log.
        auto regista = [&](const std::string& titulo, const std::string& texto) {
            if (texto.empty()) return;
            frame::RegistaLogGeral(conn, "", "I", tipo, numero, ano, "", "", texto, titulo, Currency(), "", true);
        };
        regista(r.titulo.empty() ? std::string(kTituloControlo) : r.titulo, r.mensagem);
        regista(std::string(r.verificacao == 6 ? kTituloControlo : kTituloTransporte), r.aviso);
    }
    return r.permitida;
}

} // namespace wcv::fiscal
