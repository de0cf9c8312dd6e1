// Special sale conditions of a client and item.
#include "pricing/promotions.hpp"
#include "util/text_chars.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "frame/record_helpers.hpp"
#include "frame/text_conv.hpp"
#include "platform/db/db.hpp"
#include "platform/db/code_list.hpp"
#include "pricing/reading.hpp"
#include "util/ediv.hpp"

namespace wcv::pricing {

using detail::amountOf;

namespace {

constexpr std::int32_t kSemLimite = INT32_MAX;

std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// A text column that may hold Null.
std::optional<std::string> optText(const Variant& v) {
    if (v.isNull()) return std::nullopt;
    return db::textOrEmpty(v);
}

constexpr const char* kSelectTabDescontos =
    "Select NumRegisto, Armazem, Tipo, DataInicial, DataFinal, HoraIni, HoraFim, ControloQuant, PrecoDesc,"
    " PrecoDigit, PrecoPro, Desc1Digit, Desc2Digit, Desc3Digit, DescCli, DescPro, DescontoValor, Produto"
    " From TabDescontos With (NoLock)";

LinhaTabDescontos linhaLida(const db::Recordset& rs) {
    LinhaTabDescontos r;
    r.numRegisto = rs.value("NumRegisto");
    r.armazem = rs.value("Armazem");
    r.tipo = rs.value("Tipo");
    r.dataInicial = rs.value("DataInicial");
    r.dataFinal = rs.value("DataFinal");
    r.horaIni = rs.value("HoraIni");
    r.horaFim = rs.value("HoraFim");
    r.controloQuant = rs.value("ControloQuant");
    r.precoDesc = rs.value("PrecoDesc");
    r.precoDigit = rs.value("PrecoDigit");
    r.precoPro = rs.value("PrecoPro");
    r.desc1 = rs.value("Desc1Digit");
    r.desc2 = rs.value("Desc2Digit");
    r.desc3 = rs.value("Desc3Digit");
    r.descCli = rs.value("DescCli");
    r.descPro = rs.value("DescPro");
    r.descontoValor = rs.value("DescontoValor");
    return r;
}

struct Linha {
    std::int64_t numRegisto = 0;
    std::string armazem, tipo;
    std::optional<std::string> dataInicial, dataFinal, horaIni, horaFim;
    Variant controloQuant;
    Variant precoDesc, precoDigit, precoPro, desc1, desc2, desc3, descCli, descPro, descontoValor;
};

// "hh:mm" of a time text ("hh:mm", "h:mm" or "hhmm").
std::string horaTexto(std::string_view hora) {
    const std::string t = trimmed(hora);
    int h = 0, m = 0;
    if (const auto p = t.find(':'); p != std::string::npos) {
        h = std::atoi(t.substr(0, p).c_str());
        m = std::atoi(t.substr(p + 1).c_str());
    } else {
        const std::int32_t minutos = frame::HoraParaMinutos(t);
        h = minutos / 60;
        m = minutos % 60;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", ((h % 24) + 24) % 24, ((m % 60) + 60) % 60);
    return buf;
}

std::string horaActual() {
    const DateParts p = Date::now().parts();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute);
    return buf;
}

// Days from the start to the end of a period, both included; nullopt when a
// date cannot be read.
std::optional<std::int32_t> diasDoPeriodo(const std::string& ini, const std::string& fim) {
    const auto a = Date::parseIso(ini);
    const auto b = Date::parseIso(fim);
    if (!a || !b) return std::nullopt;
    return static_cast<std::int32_t>(b->datePart().serial() - a->datePart().serial()) + 1;
}

struct Candidato {
    enum Tipo { Nenhum, Datado, SemData } tipo = Nenhum;
    std::int32_t periodo = 0;
    std::int32_t janela = 0;
    std::size_t linha = 0;
};

bool vazio(const std::optional<std::string>& s) { return s && s->empty(); }

} // namespace

std::map<std::string, std::vector<LinhaTabDescontos>> LeTabDescontos(db::Connection& conn, std::string_view Cliente,
                                                                     const std::vector<std::string>& Produtos) {
    std::map<std::string, std::vector<LinhaTabDescontos>> out;
    const db::CodeList list = db::codeList(Produtos);
    if (list.empty()) return out;
    for (const std::string& c : list.codes) out[c];
    db::Params p{std::string(Cliente)};
    p.insert(p.end(), list.params.begin(), list.params.end());
    // In the order of the rows of one item: a code's rows keep their order
    // when the rows of the others are taken out.
    db::Recordset rs = conn.openRecordset(std::string(kSelectTabDescontos) + " Where Cliente = ? And Produto In (" +
                                              list.marks + ") Order By Produto, DataInicial Desc, NumRegisto",
                                          p);
    for (; !rs.eof(); rs.moveNext()) {
        const std::string produto = db::textOrEmpty(rs.value("Produto"));
        LinhaTabDescontos r = linhaLida(rs);
        for (auto& [codigo, linhas] : out)
            if (db::sameText(codigo, produto)) linhas.push_back(r);
    }
    return out;
}

bool listaContemCodigo(std::string_view Lista, std::string_view Codigo) {
    std::size_t i = 0;
    while (i <= Lista.size()) {
        std::size_t j = Lista.find_first_of(";, ", i);
        if (j == std::string_view::npos) j = Lista.size();
        const std::string_view parte = Lista.substr(i, j - i);
        if (!parte.empty() && parte == Codigo) return true;
        i = j + 1;
    }
    return false;
}

void ObtemPrecoTabelaDescontos(db::Connection& conn, std::string_view Cliente, std::string_view Produto,
                               std::string_view Armazem, std::string_view Data, std::string& Flag, Currency& Preco,
                               Currency& Desconto1, Currency& Desconto2, Currency& Desconto3, std::string& Modelo,
                               std::string& PVPAplicado, std::string_view TipoMov, std::string_view Hora,
                               std::int16_t& DescontoValor, const SaldoProdutoFn& Saldo,
                               const std::vector<LinhaTabDescontos>* Lidas) {
    Modelo.clear();
    if (!conn.isOpen()) return;
    Flag = "N";

    // The rows of the client and item in the warehouse (every row listing a
    // warehouse when none is given), in the order of their start dates.
    std::vector<Linha> linhas;
    try {
        std::vector<LinhaTabDescontos> lidas;
        if (!Lidas) {
            db::Recordset rs = conn.openRecordset(std::string(kSelectTabDescontos) +
                                                      " Where Cliente = ? And Produto = ?"
                                                      " Order By DataInicial Desc, NumRegisto",
                                                  {std::string(Cliente), std::string(Produto)});
            for (; !rs.eof(); rs.moveNext()) lidas.push_back(linhaLida(rs));
        }
        for (const LinhaTabDescontos& r : Lidas ? *Lidas : lidas) {
            Linha l;
            l.armazem = db::textOrEmpty(r.armazem);
            const bool noArmazem = Armazem.empty() ? l.armazem.find(';') != std::string::npos
                                                   : listaContemCodigo(l.armazem, Armazem);
            if (!noArmazem) continue;
            l.numRegisto = static_cast<std::int64_t>(r.numRegisto.toDouble());
            l.tipo = db::textOrEmpty(r.tipo);
            l.dataInicial = optText(r.dataInicial);
            l.dataFinal = optText(r.dataFinal);
            l.horaIni = optText(r.horaIni);
            l.horaFim = optText(r.horaFim);
            l.controloQuant = r.controloQuant;
            l.precoDesc = r.precoDesc;
            l.precoDigit = r.precoDigit;
            l.precoPro = r.precoPro;
            l.desc1 = r.desc1;
            l.desc2 = r.desc2;
            l.desc3 = r.desc3;
            l.descCli = r.descCli;
            l.descPro = r.descPro;
            l.descontoValor = r.descontoValor;
            linhas.push_back(std::move(l));
        }
    } catch (const std::exception&) {
        return;
    }

    // The movement-type condition: an empty list holds every type.
    const std::string tipoMov = trimmed(TipoMov);
    std::vector<std::size_t> validas;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (tipoMov.empty() || linhas[i].tipo.empty() || listaContemCodigo(linhas[i].tipo, TipoMov))
            validas.push_back(i);
    }
    if (validas.empty()) return;

    const std::string hora = text::isBlank(Hora) ? horaActual() : horaTexto(Hora);
    const std::string data = gEDiv().pData(Variant(std::string(Data)));

    std::optional<std::size_t> escolhida;

    // Undated rows first when the company asks for it: the first undated row
    // of the warehouse, whatever its movement types, hours or stock limit.
    if (frame::ObtemCampo(conn, "ParamGeral", "TabDescontosMandaDataVazia", "", "") == "1") {
        // The first row the table holds, not the first by start date.
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            if (vazio(linhas[i].dataInicial) && vazio(linhas[i].dataFinal) &&
                (!escolhida || linhas[i].numRegisto < linhas[*escolhida].numRegisto))
                escolhida = i;
        }
    }

    if (!escolhida) {
        std::vector<Candidato> candidatos;
        for (std::size_t i : validas) {
            const Linha& l = linhas[i];
            Candidato c;
            c.linha = i;
            const bool horasTodoDia = l.horaIni && l.horaFim && *l.horaIni == "00:00" && *l.horaFim == "00:00";
            if (l.dataInicial && l.dataFinal && data >= *l.dataInicial && data <= *l.dataFinal) {
                // An open start (no first day) has no period of its own: it
                // counts as the longest there is.
                const std::int32_t periodo = diasDoPeriodo(*l.dataInicial, *l.dataFinal).value_or(kSemLimite - 1);
                if (horasTodoDia) {
                    c = {Candidato::Datado, periodo, kSemLimite, i};
                } else if (l.horaIni && l.horaFim && hora >= *l.horaIni && hora <= *l.horaFim) {
                    c = {Candidato::Datado, periodo,
                         std::abs(frame::HoraParaMinutos(*l.horaIni) - frame::HoraParaMinutos(*l.horaFim)), i};
                }
            } else if (vazio(l.dataInicial) && vazio(l.dataFinal) && horasTodoDia) {
                c.tipo = Candidato::SemData;
            }
            // The stock limit, when the row has one.
            if (c.tipo != Candidato::Nenhum && !l.controloQuant.isNull()) {
                Currency limite;
                try { limite = amountOf(l.controloQuant); } catch (const std::exception&) {}
                if (limite > Currency{}) {
                    Currency saldo;
                    try {
                        saldo = Saldo ? Saldo(conn, Produto, Armazem) : Currency{};
                    } catch (const std::exception&) {
                        saldo = Currency{};
                    }
                    if (saldo < limite) c.tipo = Candidato::Nenhum;
                }
            }
            candidatos.push_back(c);
        }

        std::int32_t melhorPeriodo = kSemLimite, melhorJanela = kSemLimite;
        for (const Candidato& c : candidatos) {
            if (c.tipo == Candidato::Datado) {
                if (c.periodo < melhorPeriodo && c.janela <= melhorJanela) {
                    melhorPeriodo = c.periodo;
                    melhorJanela = c.janela;
                    escolhida = c.linha;
                }
            } else if (c.tipo == Candidato::SemData && !escolhida) {
                escolhida = c.linha;
            }
        }
    }
    if (!escolhida) return;
    const Linha& l = linhas[*escolhida];

    // The item's sale prices and discounts and the client's discounts.
    std::optional<std::vector<Variant>> produto, cliente;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select PrecoVenda1, PrecoVenda2, PrecoVenda3, PrecoVenda4, PrecoVenda5, PrecoVenda6, PrecoVenda7,"
            " DescontoVenda1, DescontoVenda2, DescontoVenda3 From Produtos With (NoLock) Where Codigo = ?",
            {std::string(Produto)});
        if (!rs.eof()) {
            produto.emplace();
            for (int k = 0; k < 10; ++k) produto->push_back(rs.field(k).value());
        }
    } catch (const std::exception&) {}
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Desconto1, Desconto2, Desconto3 From Clientes With (NoLock) Where Codigo = ?",
            {std::string(Cliente)});
        if (!rs.eof()) {
            cliente.emplace();
            for (int k = 0; k < 3; ++k) cliente->push_back(rs.field(k).value());
        }
    } catch (const std::exception&) {}

    std::string validade;
    {
        std::string ini = gEDiv().GData(l.dataInicial.value_or(""));
        if (ini.size() > 5) ini.resize(5);
        validade = ini + "/" + gEDiv().GData(l.dataFinal.value_or(""));
    }

    // Each assignment is done on its own: a value that cannot be read leaves
    // what was there.
    auto toma = [](Currency& destino, const Variant& v) {
        try {
            if (!v.isNull()) destino = amountOf(v);
        } catch (const std::exception&) {}
    };
    auto precoDaLinha = [&] {
        Currency digitado;
        try { if (!l.precoDigit.isNull()) digitado = amountOf(l.precoDigit); } catch (const std::exception&) {}
        if (!digitado.isZero()) {
            Preco = digitado;
            Flag = "S";
            return;
        }
        const std::string lista = db::textOrEmpty(l.precoPro);
        if (lista.empty()) return;
        PVPAplicado = lista;
        // Only the seven sale prices of the item can be named.
        if (lista.size() == 1 && lista[0] >= '1' && lista[0] <= '7') {
            // Without the item's row there is no price to give.
            if (produto) {
                toma(Preco, (*produto)[lista[0] - '1']);
                Flag = "S";
            }
        }
    };
    auto descontoValorDaLinha = [&] {
        try {
            if (!l.descontoValor.isNull()) DescontoValor = l.descontoValor.toInt16();
        } catch (const std::exception&) {}
    };
    // The client's or the item's own discounts in place of the typed ones.
    auto descontosProprios = [&](bool zeraValor) {
        if (!db::textOrEmpty(l.descCli).empty()) {
            if (zeraValor) DescontoValor = 0;
            if (cliente) {
                toma(Desconto1, (*cliente)[0]);
                toma(Desconto2, (*cliente)[1]);
                toma(Desconto3, (*cliente)[2]);
                Flag = "S";
            }
        } else if (!db::textOrEmpty(l.descPro).empty()) {
            if (zeraValor) DescontoValor = 0;
            if (produto) {
                toma(Desconto1, (*produto)[7]);
                toma(Desconto2, (*produto)[8]);
                toma(Desconto3, (*produto)[9]);
                Flag = "S";
            }
        }
    };

    const std::string precoDesc = db::textOrEmpty(l.precoDesc);
    if (precoDesc == "P") {
        Modelo = "P";
        precoDaLinha();
    } else if (precoDesc == "D") {
        Modelo = "D";
        Desconto1 = Desconto2 = Desconto3 = Currency{};
        DescontoValor = 0;
        if (db::textOrEmpty(l.descCli).empty() && db::textOrEmpty(l.descPro).empty()) {
            toma(Desconto1, l.desc1);
            toma(Desconto2, l.desc2);
            toma(Desconto3, l.desc3);
            descontoValorDaLinha();
            Flag = "S";
        }
        descontosProprios(true);
    } else if (precoDesc == "T") {
        Modelo = "T";
        precoDaLinha();
        Desconto1 = Desconto2 = Desconto3 = Currency{};
        DescontoValor = 0;
        const Variant* typed[] = {&l.desc1, &l.desc2, &l.desc3};
        Currency* destino[] = {&Desconto1, &Desconto2, &Desconto3};
        for (int k = 0; k < 3; ++k) {
            Currency d;
            toma(d, *typed[k]);
            if (!d.isZero()) {
                *destino[k] = d;
                Flag = "S";
            }
        }
        descontoValorDaLinha();
        descontosProprios(false);
    }
    Flag += validade;
}

} // namespace wcv::pricing
