#include "fiscal/movement_rules.hpp"
#include "util/text_chars.hpp"

#include <algorithm>

#include "fiscal/db_read.hpp"
#include "fiscal/fiscal_util.hpp"
#include "fiscal/rules.hpp"
#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"

namespace wcv::fiscal {

using detail::firstValue;
using detail::numberOf;
using detail::textOf;

namespace {

void refuse(int mostraMsg, const std::string& texto) {
    // The service always passes 0; -1 would present the text to an
    // interactive user instead, which this component has not.
    if (mostraMsg == 0) frame::callState().gMsgErro = texto;
}

// A date column's value as "yyyy-mm-dd" (a text is taken as it stands).
std::string isoOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    if (auto d = v.get<Date>()) return d->isoDate();
    if (auto s = v.get<std::string>()) {
        if (auto d = Date::parseIso(*s)) return d->isoDate();
        return *s;
    }
    return v.toDate().isoDate();
}

} // namespace

bool ValidaControloHashTipoMov(db::Connection& conn, std::string_view tipo, std::string& ano, int mostraMsg) {
    if (text::isBlank(ano)) ano = std::to_string(Date::today().year());
    std::string modulo;
    double controloHash = 0, copia = 0;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Modulo, ControloHash, CopiaDocumentoOriginal From TabTipoMov With (NoLock) Where Codigo = ?",
            {std::string(tipo)});
        if (!rs.eof()) {
            modulo = textOf(rs.value("Modulo"));
            controloHash = numberOf(rs.value("ControloHash"));
            copia = numberOf(rs.value("CopiaDocumentoOriginal"));
        }
    } catch (const AutomationError&) {
        return true; // a type whose row cannot be read passes
    }
    bool result = true;
    if (controloHash == 0 && copia == 0 && (modulo == "CL" || modulo == "FC")) {
        result = false;
        refuse(mostraMsg, TextoTipoSemAssinatura(tipo));
    }
    if (controloHash == 1 || copia == 1) {
        // Unsigned documents of the document's own year: a control of 0 or
        // none, each looked up on its own branch so that the index on type,
        // year and control finds it without reading the year's signed
        // documents.
        bool unsigned_ = true;
        try {
            unsigned_ = firstValue(conn, kDocumentosPorAssinar, {std::string(tipo), ano, std::string(tipo), ano})
                            .has_value();
        } catch (const AutomationError&) {
            unsigned_ = true; // the search could not be made: refused
        }
        if (unsigned_) {
            result = false;
            refuse(mostraMsg, TextoMovimentosSemAssinatura(tipo, ano));
        }
    }
    return result;
}

bool ValidaClassificacaoSAFT(db::Connection& conn, std::string_view tipo, std::string_view data, int mostraMsg) {
    if (text::isBlank(tipo) || text::isBlank(data)) return true;
    std::string modulo, classe;
    {
        db::Recordset rs = conn.openRecordset(
            "Select Modulo, TipoMovClassifica From TabTipoMov With (NoLock) Where Codigo = ?", {std::string(tipo)});
        if (!rs.eof()) {
            modulo = textOf(rs.value("Modulo"));
            classe = textOf(rs.value("TipoMovClassifica"));
        }
    }
    if (modulo != "FC" && modulo != "CL") return true;
    // Each refusal keeps its own text.
    if (text::isBlank(classe)) {
        refuse(mostraMsg, TextoSemClassificacaoSAFT());
        return false;
    }
    if (auto texto = RegraDataClassificacaoSAFT(classe, data)) {
        refuse(mostraMsg, *texto);
        return false;
    }
    return true;
}

bool ValidaSerieAT(db::Connection& conn, std::string_view tipo, std::string_view data, int mostraMsg) {
    const std::string ano(data.substr(0, 4));
    // Unreadable or empty: 0, every year validated.
    double primeiroAno =
        numberOf(Variant(frame::ObtemCampo(conn, "ParamGeral_OutrosDados", "QRCode_AnoIniValidaSeries", "", "")));
    double anoNum = 0;
    try {
        anoNum = conv::leadingNumber(ano);
    } catch (const AutomationError&) {
    }
    const bool validado = primeiroAno <= anoNum;

    bool found = false;
    std::string classe, modulo, serie, codigo;
    double anulada = 0, finalizada = 0;
    {
        db::Recordset rs;
        if (tipo.size() <= 3) {
            rs = conn.openRecordset(kTipoESerieDoAno, {ano, std::string(tipo)});
        } else {
            rs = conn.openRecordset(
                "Select SerieComunicada, CodigoValidaAT, Anulada, Finalizada From TabTipoMovSeriesAT With (NoLock) "
                "Where Tipo = ? And Ano = ?",
                {std::string(tipo), ano});
        }
        if (!rs.eof()) {
            found = true;
            if (tipo.size() <= 3) {
                classe = textOf(rs.value("TipoMovClassifica"));
                modulo = textOf(rs.value("Modulo"));
            } else {
                classe = "XXXXXXXXXX";
                modulo = "MP";
            }
            serie = textOf(rs.value("SerieComunicada"));
            codigo = textOf(rs.value(tipo.size() <= 3 ? "CodigoSerie" : "CodigoValidaAT"));
            anulada = numberOf(rs.value("Anulada"));
            finalizada = numberOf(rs.value("Finalizada"));
        }
    }

    bool result = true;
    std::string texto;
    if (!found) {
        if (validado) {
            result = false;
            texto = kSerieNaoComunicada;
        }
    } else {
        if (text::isBlank(classe) || classe == "@@@") return true; // a type outside the SAF-T classes
        if (serie.empty()) {
            if (validado) {
                result = false;
                texto = kSerieNaoComunicadaAno;
            }
        } else if (codigo.empty()) {
            if (validado) {
                result = false;
                texto = kSerieSemCodigo;
            }
        } else {
            if (anulada == 1) {
                result = false;
                texto = TextoSerieAnulada();
            }
            if (finalizada == 1) {
                result = false;
                texto = TextoSerieFinalizada();
            }
        }
    }

    if (result && found && ano >= "2022") {
        std::string table;
        if (modulo == "FC" || modulo == "CL") table = "MovCliente";
        else if (modulo == "FF" || modulo == "FO") table = "MovFornece";
        else if (modulo == "MP") table = "MovProcessos";
        if (!table.empty()) {
            // Documents of the year numbered in the form used before 2022:
            // such a number begins with the type, a blank, the year and "/",
            // so only that range of the index on type, year and number is
            // read (it sorts below the type and year followed by "0").
            std::optional<double> contagem;
            try {
                auto trimmed = [](std::string_view t) {
                    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
                    return std::string(t);
                };
                // The comparisons with the type and year pass over trailing
                // blanks; the stored type and year that form the number have none.
                const std::string form = trimmed(tipo) + " " + trimmed(ano);
                auto v = firstValue(conn,
                                    "Select Count(*) As Contagem From " + table +
                                        " With (NoLock) Where Tipo = ? And Ano = ? And NumDocAT >= ? And NumDocAT < ? "
                                        "And NumDocAT = Concat(Tipo, ' ', Ano, '/', Numero)",
                                    {std::string(tipo), ano, form + "/", form + "0"});
                if (v && !v->isNull()) contagem = numberOf(*v);
            } catch (const AutomationError&) {
                contagem.reset();
            }
            if (!contagem) {
                // A count that cannot be read does not let the series pass.
                result = false;
                texto = TextoSerieContagemFalhou();
            } else if (*contagem > 0) {
                result = false;
                texto = TextoSerieUsadaAntesAtualizacao();
            }
        }
    }
    if (!result) refuse(mostraMsg, MensagemSerieAT(texto, tipo, ano));
    return result;
}

bool ValidaLimitesFaturaSimplificada(db::Connection& conn, std::string_view tipo, std::string_view cliente,
                                     Currency& totalDoc, Currency& ivaDoc, std::string_view tabIva1,
                                     std::string_view tabIva2, std::string_view tabIva3, std::string_view tabIva4,
                                     std::int16_t& sujeitoPassivo, int mostraMsg, std::string& msgErro) {
    auto report = [&](const std::string& texto) {
        if (mostraMsg == 0) msgErro = texto;
    };
    LimitesFaturaSimplificada cfg;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Top 1 FS_AplicaLimites, Retalhista, FS_LimiteBensServicos, FS_LimiteBens, FS_LimitesComIVA, "
            "FS_LimiteBensServicosComIVA, FS_NaoPermirirFecharComIvaIsento From ParamGeral With (NoLock)");
        if (!rs.eof()) {
            if (numberOf(rs.value("FS_AplicaLimites")) == 0) return true;
            cfg.aplicaLimites = true;
            cfg.retalhista = numberOf(rs.value("Retalhista")) != 0;
            auto amount = [&](const char* c) {
                return db::amountOrZero(rs.value(c));
            };
            cfg.limiteBensServicos = amount("FS_LimiteBensServicos");
            cfg.limiteBens = amount("FS_LimiteBens");
            cfg.limitesComIva = numberOf(rs.value("FS_LimitesComIVA")) != 0;
            cfg.limiteBensServicosComIva = numberOf(rs.value("FS_LimiteBensServicosComIVA")) != 0;
            cfg.naoPermiteIvaIsento = numberOf(rs.value("FS_NaoPermirirFecharComIvaIsento")) == 1;
        }
        // Without a settings row every setting counts as 0 and the limits apply.
    } catch (const AutomationError&) {
        return true; // settings that cannot be read let the document pass
    }

    std::string modulo, classe;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Modulo, TipoMovClassifica From TabTipoMov With (NoLock) Where Codigo = ?", {std::string(tipo)});
        if (!rs.eof()) {
            modulo = textOf(rs.value("Modulo"));
            classe = textOf(rs.value("TipoMovClassifica"));
        }
    } catch (const AutomationError&) {
        return true;
    }
    if (modulo != "CL" && modulo != "FC") return true;

    const std::string_view codes[] = {tabIva1, tabIva2, tabIva3, tabIva4};
    if (classe == "FS" && cfg.naoPermiteIvaIsento) {
        bool taxaZero = false;
        for (auto code : codes) {
            if (text::isBlank(code)) continue;
            // The rate as a number (its text would be regional); a code without
            // a row, or a read that fails, counts as rate 0.
            double taxa = 0;
            try {
                if (auto v = firstValue(conn, "Select Top 1 Taxa From TabIva With (NoLock) Where Codigo = ?",
                                        {std::string(code)}))
                    taxa = numberOf(*v);
            } catch (const AutomationError&) {
                taxa = 0;
            }
            if (taxa == 0) taxaZero = true;
        }
        if (totalDoc > Currency() && ivaDoc.isZero()) taxaZero = true;
        if (taxaZero) {
            report(std::string(kTextoFSTaxaZero));
            return false;
        }
    }
    if (classe != "FS") return true;

    std::string nome;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Descricao, Diversos, SujeitoPassivo From Clientes With (NoLock) Where Codigo = ?",
            {std::string(cliente)});
        if (rs.eof()) {
            report(TextoClienteInexistente(cliente));
            return false;
        }
        nome = textOf(rs.value("Descricao"));
        if (numberOf(rs.value("Diversos")) == 0) {
            // A flag beyond the 16-bit range cannot be taken: the one passed in stays.
            double sp = numberOf(rs.value("SujeitoPassivo"));
            if (sp >= -32768.0 && sp <= 32767.0) sujeitoPassivo = static_cast<std::int16_t>(sp);
        }
    } catch (const AutomationError&) {
        // Goes on with an empty name and the flag passed in.
    }

    bool servicos = false;
    if (cfg.retalhista) {
        try {
            db::Params p;
            for (auto code : codes) p.emplace_back(std::string(code));
            auto v = firstValue(conn,
                                "Select Count(*) As Contagem From TabIva With (NoLock) Where Codigo In (?, ?, ?, ?) "
                                "And IvaServicos = 1",
                                p);
            servicos = v && numberOf(*v) > 0;
        } catch (const AutomationError&) {
            servicos = true;
        }
    }
    auto texto = AvaliaLimiteFaturaSimplificada(cfg, totalDoc, ivaDoc, servicos, sujeitoPassivo != 0, nome, cliente,
                                                frame::callState().gCasaDec);
    if (!texto) return true;
    report(*texto);
    return false;
}

std::string DataLiquidacaoIvaCaixa(db::Connection& conn, std::string_view tipo, std::string_view data) {
    double ivaCaixa = numberOf(Variant(frame::ObtemCampo(conn, "TabTipoMov", "IvaCaixa", "Codigo", tipo)));
    if (ivaCaixa == 0) return {};
    std::vector<PeriodoIvaCaixa> periodos;
    db::Recordset rs = conn.openRecordset(
        "Select DataInicial, DataFinal, NumMesesLiquidacao From ParamGeral_IvaCaixa With (NoLock)");
    for (; !rs.eof(); rs.moveNext()) {
        PeriodoIvaCaixa p;
        p.dataInicial = isoOf(rs.value("DataInicial"));
        p.dataFinal = isoOf(rs.value("DataFinal"));
        // Kept within the whole-number range: a larger count is refused as an
        // overflow when the months are added.
        double meses = numberOf(rs.value("NumMesesLiquidacao"));
        p.numMesesLiquidacao = meses != meses ? 0 : static_cast<int>(std::clamp(meses, -2147483648.0, 2147483647.0));
        if (!p.dataInicial.empty()) periodos.push_back(std::move(p));
    }
    return DataLiquidacaoIvaCaixaRegra(periodos, data);
}

std::string GeraReferenciaMultibanco(db::Connection& conn, std::string_view numero, std::string_view ano,
                                     Currency valor, std::string* motivo) {
    ConfigSIBS cfg;
    try {
        db::Recordset rs =
            conn.openRecordset("Select Top 1 Entidade, SubEntidade, CortaNumero, CortaAno From ConfigSIBS With (NoLock)");
        if (rs.eof()) return {};
        cfg.entidade = textOf(rs.value("Entidade"));
        cfg.subEntidade = textOf(rs.value("SubEntidade"));
        auto whole = [&](const char* c) -> std::optional<int> {
            Variant v = rs.value(c);
            if (v.isNull() || v.isEmpty()) return std::nullopt;
            try {
                if (auto s = v.get<std::string>()) {
                    auto n = conv::parseNumber(*s);
                    // Not a whole number that fits: as if not a number.
                    if (!n || !(*n >= -2147483648.0 && *n <= 2147483647.0)) return std::nullopt;
                    return static_cast<int>(*n);
                }
                return v.toInt32();
            } catch (const AutomationError&) {
                return std::nullopt;
            }
        };
        cfg.cortaNumero = whole("CortaNumero");
        cfg.cortaAno = whole("CortaAno");
    } catch (const AutomationError&) {
        return {};
    }
    return ReferenciaMultibanco(cfg, numero, ano, valor, motivo);
}

} // namespace wcv::fiscal
