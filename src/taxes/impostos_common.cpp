// Shared parts of the other-tax engine.
#include <string>

#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "pricing/reading.hpp"
#include "taxes/impostos_internal.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::taxes::detail {

Parte parteDe(std::string_view strCliFor) {
    if (equalsNoCase(strCliFor, "C")) return Parte::Cliente;
    if (equalsNoCase(strCliFor, "F")) return Parte::Fornecedor;
    raise(ErroImpostos, "The partner kind \"" + std::string(strCliFor) +
                            "\" is neither \"C\" (client) nor \"F\" (supplier).");
}

std::vector<Entrada> entradasDaLista(std::string_view lista, Parte parte) {
    std::vector<std::string> partes;
    gEDiv().StripString(std::string(lista), "§", partes);
    std::vector<Entrada> out;
    // The first part (before the first separator, or the whole text when there
    // is none) is never an entry.
    for (std::size_t i = 1; i < partes.size(); ++i) {
        const std::string& p = partes[i];
        if (p.empty()) continue;
        if (parte == Parte::Cliente) {
            out.push_back(Entrada{p, "N", "S"});
            continue;
        }
        if (i > static_cast<std::size_t>(MaxGruposImpostos))
            raise(ErroImpostos, "The supplier's list of taxes holds more than " + std::to_string(MaxGruposImpostos) +
                                    " entries.");
        const std::u32string chars = text::toChars(p);
        if (chars.size() < 3)
            raise(ErroImpostos, "The supplier's list of taxes holds the malformed entry \"" + p + "\".");
        Entrada e;
        e.codigo = text::fromChars(std::u32string_view(chars).substr(0, chars.size() - 3));
        e.actUpc = text::fromChar(chars[chars.size() - 2]);
        e.processa = text::fromChar(chars[chars.size() - 1]);
        out.push_back(std::move(e));
    }
    return out;
}

std::int32_t casasDaLinha(std::int32_t decIvaLin, std::int32_t casaDec) noexcept {
    if (casaDec < decIvaLin) return casaDec > 0 ? casaDec : 2;
    return decIvaLin;
}

namespace {
std::optional<Terceiro> leTerceiroDaBase(db::Connection& conn, Parte parte, std::string_view codigo) {
    db::Recordset rs = conn.openRecordset(
        parte == Parte::Cliente
            ? "Select ArreIvaLin, DecIvaLin, Impostos From Clientes With (NoLock) "
              "Where Codigo = ? And IsNull(Impostos, '') <> ''"
            : "Select ArreIvaLin, DecIvaLin, Impostos From Fornece With (NoLock) "
              "Where Codigo = ? And IsNull(Impostos, '') <> ''",
        {std::string(codigo)});
    if (rs.eof()) return std::nullopt;
    Terceiro t;
    t.modo = pricing::detail::settingOf(rs.value("ArreIvaLin"));
    t.casas = casasDaLinha(pricing::detail::settingOf(rs.value("DecIvaLin")), frame::callState().gCasaDec);
    t.entradas = entradasDaLista(db::textOrEmpty(rs.value("Impostos")), parte);
    return t;
}
} // namespace

std::optional<Terceiro> leTerceiro(db::Connection& conn, Parte parte, std::string_view codigo) {
    // Every line of a document asks: within a document call the partner's
    // list is read once.
    frame::CallMemo* memo = frame::callMemo();
    std::string key;
    if (memo) {
        key = std::string(parte == Parte::Cliente ? "impostos|C|" : "impostos|F|") + std::string(codigo);
        if (auto kept = memo->find<std::optional<Terceiro>>(key)) return *kept;
    }
    std::optional<Terceiro> t = leTerceiroDaBase(conn, parte, codigo);
    if (memo) memo->keep(key, t);
    return t;
}

bool flagIgual(const Variant& v, std::int32_t valor) {
    if (v.isNull() || v.isEmpty()) return false;
    try {
        return v.toInt32() == valor;
    } catch (const AutomationError&) {
        return false;
    }
}

std::vector<Configuracao> configuracoes(db::Connection& conn, std::string_view produto,
                                        const std::vector<std::string>& codigos) {
    std::vector<Configuracao> out;
    if (codigos.empty()) return out;
    std::string sql =
        "Select Codigo, ValorUnitario, Factor1, Factor2, Factor3, Incid_Iliquido, Incid_Desconto, "
        "ValorResulSujeitoIVA, CalculaPrecoZero, UltValorComIVA From ProdutosImpostos With (NoLock) "
        "Where Produto = ? And ValorUnitario + Factor1 + Factor2 + Factor3 > 0 And Codigo In (";
    db::Params params{std::string(produto)};
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        sql += i ? ", ?" : "?";
        params.emplace_back(codigos[i]);
    }
    sql += ")";
    db::Recordset rs = conn.openRecordset(sql, params);
    for (; !rs.eof(); rs.moveNext()) {
        Configuracao c;
        c.codigo = db::textOrEmpty(rs.value("Codigo"));
        c.valorUnitario = valor(rs.value("ValorUnitario"));
        c.factor1 = valor(rs.value("Factor1"));
        c.factor2 = valor(rs.value("Factor2"));
        c.factor3 = valor(rs.value("Factor3"));
        c.incidIliquido = rs.value("Incid_Iliquido");
        c.incidDesconto = rs.value("Incid_Desconto");
        c.sujeitoIva = rs.value("ValorResulSujeitoIVA");
        c.calculaPrecoZero = rs.value("CalculaPrecoZero");
        c.ultValorComIva = pricing::detail::amountOf(rs.value("UltValorComIVA"));
        out.push_back(std::move(c));
    }
    return out;
}

Currency percentagem(Currency v, Currency taxa) { return v.times(taxa.toDouble() / 100.0); }

Calculo aplicaRegra(const Configuracao& c, Currency quantidade, Currency valorIliq, Currency totalDesconto) {
    Calculo r;
    const Currency zero{};
    const bool iliq = flagIgual(c.incidIliquido, 1);
    const bool desc = flagIgual(c.incidDesconto, 1);
    if (c.valorUnitario > zero) {
        r.imposto = quantidade * c.valorUnitario;
    } else if (iliq || desc) {
        if (iliq) r.base = valorIliq;
        if (desc) r.base -= totalDesconto;
        if (c.factor1 > zero) {
            r.imposto = percentagem(r.base, c.factor1);
            if (c.factor2 > zero) r.imposto = percentagem(r.imposto, c.factor2);
            if (c.factor3 > zero) r.imposto = percentagem(r.imposto, c.factor3);
        }
    } else if (flagIgual(c.incidIliquido, 0) && flagIgual(c.incidDesconto, 0) &&
               (c.factor1 > zero || c.factor2 > zero || c.factor3 > zero)) {
        const Currency um = Currency::fromInt(1);
        r.f1 = c.factor1.isZero() ? um : c.factor1;
        r.f2 = c.factor2.isZero() ? um : c.factor2;
        r.f3 = c.factor3.isZero() ? um : c.factor3;
        r.imposto = quantidade * r.f1 * r.f2 * r.f3;
        r.porFactores = true;
    }
    return r;
}

Currency valor(const Variant& v) {
    if (v.isNull()) raise(err::InvalidUseOfNull);
    return pricing::detail::amountOf(v);
}

} // namespace wcv::taxes::detail
