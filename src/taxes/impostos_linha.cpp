// Other taxes of one line: a document line (stored in ImpostosMovProduto), a
// working-document line (stored in MovProcessosImpostos), an order line that
// exists only as values, and a supplier's income tax.
#include <string>
#include <vector>

#include "frame/call_state.hpp"
#include "frame/record_helpers.hpp"
#include "pricing/reading.hpp"
#include "util/rounding.hpp"
#include "taxes/impostos.hpp"
#include "taxes/impostos_internal.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::taxes {

using namespace detail;
using util::Arredonda;

namespace {

// The codes a partner is charged: every client entry; a supplier entry with
// at least one of its two flags "S".
std::vector<std::string> codigosPermitidos(const Terceiro& t, Parte parte) {
    std::vector<std::string> out;
    for (const auto& e : t.entradas)
        if (parte == Parte::Cliente || e.actUpc == "S" || e.processa == "S") out.push_back(e.codigo);
    return out;
}

bool mesmoCodigo(std::string_view a, std::string_view b) { return equalsNoCase(text::trim(a), text::trim(b)); }

// The values of an origin line that the rules read.
struct Linha {
    Currency quantidade, preco, valorIliq, totalDesconto, taxaIva;
    std::string tabIva;
};

// One computed tax of a line, ready to be stored.
struct ImpostoLinha {
    std::string codigo;
    Currency valorUnitario;
    Calculo calculo;
    Currency imposto, valorIva, taxaIva, ultValorComIva;
    std::string tabIva;
    std::string processa, actUpc;
};

// The taxes of a line by the rules, skipping those that store nothing.
std::vector<ImpostoLinha> calculaImpostos(const std::vector<Configuracao>& configs, const Linha& l,
                                          const Terceiro& t, Parte parte, bool comUltValor) {
    std::vector<ImpostoLinha> out;
    for (const auto& c : configs) {
        ImpostoLinha r;
        r.codigo = c.codigo;
        r.valorUnitario = c.valorUnitario;
        if (comUltValor && c.ultValorComIva > Currency{})
            r.ultValorComIva = Arredonda(l.quantidade * c.ultValorComIva, t.casas, t.modo);
        r.calculo = aplicaRegra(c, l.quantidade, l.valorIliq, l.totalDesconto);
        const bool sujeito = flagIgual(c.sujeitoIva, 1);
        Currency iva;
        if (sujeito && !r.calculo.imposto.isZero()) iva = percentagem(r.calculo.imposto, l.taxaIva);
        if (flagIgual(c.calculaPrecoZero, 0) && l.preco.isZero()) continue;
        if (r.calculo.base.isZero() && r.calculo.imposto.isZero()) continue;
        r.imposto = Arredonda(r.calculo.imposto, t.casas, t.modo);
        if (sujeito) {
            r.valorIva = Arredonda(iva, t.casas, t.modo);
            r.taxaIva = l.taxaIva;
            r.tabIva = l.tabIva;
        }
        if (parte == Parte::Cliente) {
            r.processa = "S";
            r.actUpc = "N";
        } else {
            r.processa = "N";
            r.actUpc = "N";
            for (const auto& e : t.entradas) // a code listed twice: the last entry wins
                if (mesmoCodigo(e.codigo, c.codigo)) {
                    r.processa = e.processa;
                    r.actUpc = e.actUpc;
                }
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// A document line
// ---------------------------------------------------------------------------

Currency Impostos::CalculaImposto(db::Connection& connLiga, std::string_view strCliFor, std::string_view strTerceiro,
                                  std::string_view strProduto, std::string_view strTabela_Origem_Para_Calculo,
                                  std::int32_t lngNumRegisto_Origem_Para_Calculo,
                                  std::string_view strIdentifica_Origem_Para_Calculo, std::string_view strTipo,
                                  std::string_view strNumero, std::string_view strAno) {
    const Parte parte = parteDe(strCliFor);
    const std::string tabela = db::checkName(strTabela_Origem_Para_Calculo, {"MovProduto", "HistoricoGuias"});

    // Partner and allowed taxes; everything that can refuse does so before
    // anything is written.
    std::vector<Configuracao> configs;
    std::optional<Terceiro> terceiro = leTerceiro(connLiga, parte, strTerceiro);
    if (terceiro) configs = configuracoes(connLiga, strProduto, codigosPermitidos(*terceiro, parte));

    // The origin line (the first that matches).
    std::string sql = "Select Top 1 Tipo, Numero, Ano, Codigo, Identifica, Terceiro, QuantNormal, Preco, ValorIliq, "
                      "TotalDesconto, IvaTabela, IvaTaxa From " +
                      tabela + " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ? And Codigo = ?";
    db::Params params{std::string(strTipo), std::string(strNumero), std::string(strAno), std::string(strProduto)};
    if (lngNumRegisto_Origem_Para_Calculo != 0) {
        sql += " And NumRegisto = ?";
        params.emplace_back(lngNumRegisto_Origem_Para_Calculo);
    } else if (!text::trim(strIdentifica_Origem_Para_Calculo).empty()) {
        sql += " And Identifica = ?";
        params.emplace_back(std::string(strIdentifica_Origem_Para_Calculo));
    }
    sql += " Order By NumRegisto";
    db::Recordset rs = connLiga.openRecordset(sql, params);
    if (rs.eof()) return Currency{};
    const std::string tipo = db::textOrEmpty(rs.value("Tipo")), numero = db::textOrEmpty(rs.value("Numero")),
                      ano = db::textOrEmpty(rs.value("Ano")), produto = db::textOrEmpty(rs.value("Codigo")),
                      identifica = db::textOrEmpty(rs.value("Identifica")), terceiroLinha = db::textOrEmpty(rs.value("Terceiro"));
    std::vector<ImpostoLinha> linhas;
    if (!configs.empty()) {
        Linha l;
        l.quantidade = valor(rs.value("QuantNormal"));
        l.preco = valor(rs.value("Preco"));
        l.valorIliq = valor(rs.value("ValorIliq"));
        l.totalDesconto = valor(rs.value("TotalDesconto"));
        l.taxaIva = valor(rs.value("IvaTaxa"));
        l.tabIva = db::textOrEmpty(rs.value("IvaTabela"));
        linhas = calculaImpostos(configs, l, *terceiro, parte, true);
    }
    rs.close();

    // The line's earlier taxes give way to these, so that a line computed
    // again keeps one set of rows.
    const bool ligadaALinha = !text::trim(identifica).empty();
    const db::Params chaveLinha{tipo, numero, ano, produto, letraDe(parte), terceiroLinha, identifica};
    const char* apagaLinha = "Delete From ImpostosMovProduto Where Tipo = ? And Numero = ? And Ano = ? And "
                             "Produto = ? And CliFor = ? And Terceiro = ? And Identifica = ?";
    if (ligadaALinha) connLiga.execute(apagaLinha, chaveLinha);

    const std::string& utilizador = frame::callState().gUtilizador;
    try {
        for (const auto& r : linhas) {
            const Date dataSys = frame::DataHoraServidor(connLiga);
            connLiga.execute(
                "Insert Into ImpostosMovProduto (Tipo, Numero, Ano, CliFor, Terceiro, Produto, Identifica, "
                "CodigoImposto, ValorUnitario, Factor1, Factor2, Factor3, Incidencia, Imposto, ValorIVA, TaxaIVA, "
                "TabIVA, UltValorComIVA, Processa, Act_UPC, Utilizador, DataSys) "
                "Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {tipo, numero, ano, letraDe(parte), terceiroLinha, produto, identifica, r.codigo, r.valorUnitario,
                 r.calculo.f1, r.calculo.f2, r.calculo.f3, r.calculo.base, r.imposto, r.valorIva, r.taxaIva,
                 r.tabIva, r.ultValorComIva, r.processa, r.actUpc, utilizador, dataSys});
        }
    } catch (...) {
        // Leave no half-stored line behind, whatever the caller does next.
        if (ligadaALinha) {
            try {
                connLiga.execute(apagaLinha, chaveLinha);
            } catch (...) {
            }
        }
        throw;
    }
    return Currency{};
}

bool Impostos::TerceiroTemImpostos(db::Connection& connLiga, std::string_view strCliFor,
                                   std::string_view strTerceiro) {
    const Parte parte = parteDe(strCliFor);
    const std::optional<Terceiro> terceiro = leTerceiro(connLiga, parte, strTerceiro);
    return terceiro && !codigosPermitidos(*terceiro, parte).empty();
}

// ---------------------------------------------------------------------------
// A working-document line
// ---------------------------------------------------------------------------

Currency Impostos::CalculaImposto_MovProcessos(db::Connection& connRead, db::Connection& connSave,
                                               std::string_view strCliFor, std::string_view strTerceiro,
                                               std::string_view strTipo, std::string_view strNumero,
                                               std::string_view strAno, std::string_view strProduto,
                                               std::string_view strIdentifica_MovProcessos) {
    const Parte parte = parteDe(strCliFor);
    std::vector<Configuracao> configs;
    std::optional<Terceiro> terceiro = leTerceiro(connRead, parte, strTerceiro);
    if (terceiro) configs = configuracoes(connRead, strProduto, codigosPermitidos(*terceiro, parte));

    const db::Params chave{std::string(strTipo), std::string(strNumero), std::string(strAno),
                           std::string(strIdentifica_MovProcessos)};
    db::Recordset rs = connSave.openRecordset(
        "Select Top 1 Quantidade, Preco, ValorIliquido, ValorDesconto, TabIva, TaxaIva From MovProcessosLinhas "
        "With (NoLock) Where Tipo = ? And Numero = ? And Ano = ? And Identifica = ? Order By NumRegisto",
        chave);
    if (rs.eof()) return Currency{};
    std::vector<ImpostoLinha> linhas;
    if (!configs.empty()) {
        Linha l;
        l.quantidade = valor(rs.value("Quantidade"));
        l.preco = valor(rs.value("Preco"));
        l.valorIliq = valor(rs.value("ValorIliquido"));
        l.totalDesconto = valor(rs.value("ValorDesconto"));
        l.taxaIva = valor(rs.value("TaxaIva"));
        l.tabIva = db::textOrEmpty(rs.value("TabIva"));
        linhas = calculaImpostos(configs, l, *terceiro, parte, false);
    }
    rs.close();

    const char* apagaLinha =
        "Delete From MovProcessosImpostos Where Tipo = ? And Numero = ? And Ano = ? And Identifica = ?";
    connSave.execute(apagaLinha, chave);
    try {
        for (const auto& r : linhas)
            connSave.execute("Insert Into MovProcessosImpostos (Tipo, Numero, Ano, Identifica, CodigoImposto, "
                             "ValorUnitario, Imposto, ValorIVA, TaxaIVA, TabIVA) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             {std::string(strTipo), std::string(strNumero), std::string(strAno),
                              std::string(strIdentifica_MovProcessos), r.codigo, r.valorUnitario, r.imposto,
                              r.valorIva, r.taxaIva, r.tabIva});
    } catch (...) {
        try {
            connSave.execute(apagaLinha, chave);
        } catch (...) {
        }
        throw;
    }
    return Currency{};
}

// ---------------------------------------------------------------------------
// A line without storage
// ---------------------------------------------------------------------------

void Impostos::CalculaImposto_Virtual(db::Connection& connLiga, std::string_view strCliFor,
                                      std::string_view strTerceiro, std::string_view strProduto,
                                      Currency curQuantidade, Currency curValorIliq, Currency curTotalDesconto,
                                      Currency curTaxaIva, Currency& curValorImposto, Currency& curValorIva,
                                      Currency& curValorImpostoNaoSujeitoIVA) {
    curValorImposto = Currency{};
    curValorIva = Currency{};
    curValorImpostoNaoSujeitoIVA = Currency{};
    const Parte parte = parteDe(strCliFor);
    std::optional<Terceiro> terceiro = leTerceiro(connLiga, parte, strTerceiro);
    if (!terceiro) return;
    // Every entry's code is read; a supplier's entry that does not count in
    // the document (Processa "N") contributes nothing below.
    std::vector<std::string> codigos;
    for (const auto& e : terceiro->entradas) codigos.push_back(e.codigo);
    for (const auto& c : configuracoes(connLiga, strProduto, codigos)) {
        Currency imposto = aplicaRegra(c, curQuantidade, curValorIliq, curTotalDesconto).imposto;
        if (flagIgual(c.calculaPrecoZero, 0) && curValorIliq.isZero()) imposto = Currency{};
        if (parte == Parte::Fornecedor)
            for (const auto& e : terceiro->entradas)
                if (mesmoCodigo(e.codigo, c.codigo) && e.processa == "N") imposto = Currency{};
        if (imposto.isZero()) continue;
        if (flagIgual(c.sujeitoIva, 1)) {
            curValorImposto += Arredonda(imposto, terceiro->casas, terceiro->modo);
            curValorIva += Arredonda(percentagem(imposto, curTaxaIva), terceiro->casas, terceiro->modo);
        } else {
            curValorImpostoNaoSujeitoIVA += imposto;
        }
    }
}

Currency Impostos::CalculaImposto_IRS_Integracao(db::Connection& connLiga, std::string_view /*strCliFor*/,
                                                 std::string_view strTerceiro, Currency curValorIncidencia) {
    db::Recordset rs = connLiga.openRecordset(
        "Select TaxaIRS_Integra From Fornece With (NoLock) Where Codigo = ? And FornecedorIRS = 1 And "
        "TaxaIRS_Integra > 0",
        {std::string(strTerceiro)});
    if (rs.eof()) return Currency{};
    return percentagem(curValorIncidencia, valor(rs.value("TaxaIRS_Integra")));
}

} // namespace wcv::taxes
