// Rounding by the trading partner, cascaded discounts and margin.
#include "pricing/partner_rounding.hpp"

#include "wcorvelin/collection.hpp"

#include <iterator>

#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "pricing/reading.hpp"
#include "util/rounding.hpp"

namespace wcv::pricing {

using util::Arredonda;
namespace mode = util::mode;

namespace {
struct PairColumns {
    const char* decimals;
    const char* mode;
};
constexpr PairColumns kPairColumns[] = {
    {"decvalor", "arrevalor"},         {"decdesc", "arredesc"},
    {"deciva", "arreiva"},             {"decmerlin", "arremerlin"},
    {"decdesclin", "arredesclin"},     {"decivalin", "arreivalin"},
    {"decmergeral", "arremergeral"},   {"decdescgeral", "arredescgeral"},
    {"decivageral", "arreivageral"},   {"dectotalgeral", "arretotalgeral"},
};
} // namespace

const char* decimalsColumn(std::int32_t tipoValor) noexcept {
    return tipoValor >= 1 && tipoValor <= 10 ? kPairColumns[tipoValor - 1].decimals : nullptr;
}
const char* modeColumn(std::int32_t tipoValor) noexcept {
    return tipoValor >= 1 && tipoValor <= 10 ? kPairColumns[tipoValor - 1].mode : nullptr;
}

Currency arredondaPorPar(Currency Valor, std::int32_t Casas, std::int32_t casaDec, RoundingPair par) {
    if (Valor.isZero()) return Valor;
    if (Casas < 0) Casas = casaDec;
    if (Casas < par.casas) return Arredonda(Valor, Casas, mode::HalfAwayFromZero);
    return Arredonda(Valor, par.casas, par.tipo);
}

Currency descontoCascata(Currency& Valor, Currency Desc1, Currency Desc2, Currency Desc3, std::int32_t Casas,
                         std::int32_t casaDec) {
    // Each step that fails (an overflow on absurd amounts) is passed over and
    // leaves its part at 0, as the callers expect a discount in every case.
    Currency v = Valor, d1, d2, d3, total;
    try { v = Arredonda(Valor, casaDec, mode::HalfAwayFromZero); Valor = v; } catch (const AutomationError&) {}
    try { d1 = v.times(Desc1.toDouble() / 100.0); } catch (const AutomationError&) {}
    try { d2 = (v - d1).times(Desc2.toDouble() / 100.0); } catch (const AutomationError&) {}
    try { d3 = (v - (d1 + d2)).times(Desc3.toDouble() / 100.0); } catch (const AutomationError&) {}
    try { total = Arredonda(d1 + d2 + d3, Casas, mode::HalfAwayFromZero); } catch (const AutomationError&) {}
    return total;
}

namespace {
std::string pairKey(const char* tabela, std::string_view codigo, std::int32_t tipoValor) {
    return std::string("rounding|") + tabela + "|" + std::string(codigo) + "|" + std::to_string(tipoValor);
}

// Reads every rounding pair of the partner in one statement and keeps each in
// the call's memo, as the reads of one pair would find them. False when the
// statement fails (a partner table without one of the columns): the pairs are
// then read one by one.
bool keepAllPairs(db::Connection& conn, frame::CallMemo& memo, const char* tabela, std::string_view codigo) {
    const std::string done = std::string("rounding-all|") + tabela + "|" + std::string(codigo);
    if (memo.find<bool>(done)) return true;
    std::string sql = "Select ";
    for (const PairColumns& c : kPairColumns) {
        if (&c != kPairColumns) sql += ", ";
        sql += c.decimals;
        sql += ", ";
        sql += c.mode;
    }
    sql += std::string(" From ") + tabela + " With (NoLock) Where codigo = ?";
    RoundingPair pairs[std::size(kPairColumns)];
    try {
        db::Recordset rs = conn.openRecordset(sql, {db::Param(std::string(codigo))});
        if (!rs.eof()) {
            for (std::size_t i = 0; i < std::size(kPairColumns); ++i) {
                pairs[i].casas = detail::settingOf(rs.value(static_cast<int>(2 * i)));
                pairs[i].tipo = detail::settingOf(rs.value(static_cast<int>(2 * i + 1)));
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(kPairColumns); ++i)
        memo.keep(pairKey(tabela, codigo, static_cast<std::int32_t>(i + 1)), pairs[i]);
    memo.keep(done, true);
    return true;
}
} // namespace

RoundingPair parDoTerceiro(db::Connection& conn, std::string_view CliFor, std::string_view Codigo,
                           std::int32_t TipoValor) {
    RoundingPair par;
    const char* tabela = equalsNoCase(CliFor, "C") ? "Clientes" : equalsNoCase(CliFor, "F") ? "Fornece" : nullptr;
    const char* dec = decimalsColumn(TipoValor);
    const char* arre = modeColumn(TipoValor);
    if (!tabela || !dec || !arre) return par;
    // Within a document call each partner's pair is read once.
    frame::CallMemo* memo = frame::callMemo();
    std::string key;
    if (memo) {
        key = pairKey(tabela, Codigo, TipoValor);
        if (auto kept = memo->find<RoundingPair>(key)) return *kept;
    }
    // Within a document call the partner's every pair is read at its first
    // use, in one statement (a call rounds by several of them).
    if (memo && keepAllPairs(conn, *memo, tabela, Codigo)) {
        if (auto kept = memo->find<RoundingPair>(key)) return *kept;
    }
    try {
        // Table and column names come from the fixed lists above.
        const std::string sql = std::string("Select ") + dec + " As Casas, " + arre + " As Modo From " + tabela +
                                " With (NoLock) Where codigo = ?";
        db::Recordset rs = conn.openRecordset(sql, {db::Param(std::string(Codigo))});
        if (!rs.eof()) {
            par.casas = detail::settingOf(rs.value("Casas"));
            par.tipo = detail::settingOf(rs.value("Modo"));
        }
    } catch (const std::exception&) {
        return RoundingPair{};
    }
    if (memo) memo->keep(key, par);
    return par;
}

Currency ArredondaTerceiro(db::Connection& conn, std::string_view CliFor, std::string_view Codigo, Currency Valor,
                           std::int32_t TipoValor, std::int32_t Casas) {
    if (Valor.isZero()) return Valor;
    const std::int32_t casaDec = frame::callState().gCasaDec;
    const RoundingPair par = parDoTerceiro(conn, CliFor, Codigo, TipoValor);
    try {
        return arredondaPorPar(Valor, Casas, casaDec, par);
    } catch (const AutomationError&) {
        return Valor; // only an amount at the very edge of the range cannot be rounded up
    }
}

Currency CalculaDescontoCascata(Currency& Valor, Currency Desc1, Currency Desc2, Currency Desc3, std::int32_t Casas) {
    return descontoCascata(Valor, Desc1, Desc2, Desc3, Casas, frame::callState().gCasaDec);
}

Currency CalculaMargem(const Currency& PrecoVenda, const Currency& Quantidade, const Currency& PrecoCusto,
                       const Currency& Extra) {
    const Currency custo = PrecoCusto * Quantidade;
    const Currency venda = PrecoVenda * Quantidade;
    if (custo.isZero()) return Currency{};
    return (Currency::fromInt(100) * (venda + (Extra - custo))).dividedBy(custo);
}

} // namespace wcv::pricing
