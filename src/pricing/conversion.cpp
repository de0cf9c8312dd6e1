// Net prices, inherent tax and currency conversion arithmetic.
#include "pricing/conversion.hpp"
#include "util/text_chars.hpp"

#include <algorithm>
#include <vector>

#include "frame/call_memo.hpp"
#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "pricing/reading.hpp"
#include "util/rounding.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::pricing {

using util::Arredonda;
namespace mode = util::mode;

using detail::amountOf;
using detail::settingOf;

Currency precoSemIva(Currency Valor, Currency taxa, std::int32_t Casas) {
    return Arredonda(Valor.dividedBy(1.0 + taxa.toDouble() / 100.0), Casas, mode::HalfAwayFromZero);
}

Currency taxaInerente(Currency Valor, Currency taxa, RoundingPair par) {
    return Arredonda(Valor.times(taxa.toDouble() / 100.0), par.casas, par.tipo);
}

Currency converteCambio(Currency Valor, std::string& Moeda, std::string_view Sentido, const CambioSettings& s) {
    if (text::isBlank(Moeda)) Moeda = s.cambioDef;
    if (equalsNoCase(Moeda, s.cambioDef)) return Valor;
    const bool formulaB = s.formulaB ? s.formulaB() : false;
    if (Sentido != "-" && Sentido != "+") return Currency{};

    auto rate = [&](const std::string& codigo) {
        std::optional<Currency> r = s.taxa ? s.taxa(codigo) : std::optional<Currency>(Currency::fromInt(1));
        if (!r || r->isZero())
            raise(ErroCambio, "Não é possível converter o valor: a taxa de câmbio da moeda " + codigo +
                                  " é 0 ou não pode ser lida.");
        return *r;
    };
    const bool referencia = equalsNoCase(Moeda, s.cambioEuro);
    const Currency rr = rate(s.cambioEuro);
    if (Sentido == "-") {
        if (referencia) return formulaB ? Valor * rr : Valor.dividedBy(rr);
        const Currency rm = rate(Moeda);
        return formulaB ? (Valor * rr).dividedBy(rm) : Valor.dividedBy(rr) * rm;
    }
    if (referencia) return formulaB ? Valor.dividedBy(rr) : Valor * rr;
    const Currency rm = rate(Moeda);
    return formulaB ? (Valor * rm).dividedBy(rr) : Valor.dividedBy(rm) * rr;
}

Currency RetiraIvaPreco(db::Connection& conn, std::string_view CodigoIva, Currency Valor, std::string_view Produto,
                        std::int32_t Casas) {
    if (Casas < 0) Casas = frame::callState().gCasaDecPreco;
    try {
        db::Recordset rs = conn.openRecordset(
            "Select Medic, Medic_RetiraIvaCompras, IvaTaxaCompra From produtos With (NoLock) "
            "Where codigo = ? And Medic = '1'",
            {db::Param(std::string(Produto))});
        if (!rs.eof() && db::textOrEmpty(rs.value("Medic")) == "1" && settingOf(rs.value("Medic_RetiraIvaCompras")) == 1)
            return precoSemIva(Valor, amountOf(rs.value("IvaTaxaCompra")), Casas);
    } catch (const std::exception&) {
        // The medicine rule is passed over; the VAT code decides.
    }
    try {
        db::Recordset rs = conn.openRecordset("Select Incluido, Taxa From TabIva With (NoLock) Where codigo = ?",
                                              {db::Param(std::string(CodigoIva))});
        if (rs.eof()) return Valor;
        if (settingOf(rs.value("Incluido")) == 1) return precoSemIva(Valor, amountOf(rs.value("Taxa")), Casas);
    } catch (const std::exception&) {
    }
    return Arredonda(Valor, Casas, mode::HalfAwayFromZero);
}

void LeTaxasInerentes(db::Connection& conn, const std::string (&CodigosIva)[4]) {
    frame::CallMemo* memo = frame::callMemo();
    if (!memo) return;
    std::vector<std::string> porLer;
    for (const std::string& codigo : CodigosIva)
        if (!memo->find<Currency>("TaxaInerente|" + codigo) &&
            std::find(porLer.begin(), porLer.end(), codigo) == porLer.end())
            porLer.push_back(codigo);
    if (porLer.size() < 2) return;
    std::string sql = "Select ";
    db::Params params;
    for (std::size_t i = 0; i < porLer.size(); ++i) {
        if (i) sql += ", ";
        sql += "(Select Top 1 TaxaInerente From TabIva With (NoLock) Where codigo = ?) As Taxa" + std::to_string(i + 1);
        params.emplace_back(porLer[i]);
    }
    std::vector<Currency> taxas;
    try {
        db::Recordset rs = conn.openRecordset(sql, params);
        if (rs.eof()) return;
        for (std::size_t i = 0; i < porLer.size(); ++i)
            taxas.push_back(amountOf(rs.field(static_cast<int>(i)).value()));
    } catch (const std::exception&) {
        return;
    }
    for (std::size_t i = 0; i < porLer.size(); ++i) memo->keep("TaxaInerente|" + porLer[i], taxas[i]);
}

Currency CalculaTaxaInerente(db::Connection& conn, std::string_view CodigoIva, Currency Valor, std::string_view CliFor,
                             std::string_view Terceiro) {
    Currency taxa;
    // Within a document call each rate's inherent tax is read once (a rate
    // that is not there counts as none, as below).
    frame::CallMemo* memo = frame::callMemo();
    const std::string key = memo ? "TaxaInerente|" + std::string(CodigoIva) : std::string();
    if (auto kept = memo ? memo->find<Currency>(key) : std::nullopt) {
        taxa = *kept;
    } else {
        try {
            db::Recordset rs = conn.openRecordset("Select TaxaInerente From TabIva With (NoLock) Where codigo = ?",
                                                  {db::Param(std::string(CodigoIva))});
            if (!rs.eof()) taxa = amountOf(rs.value("TaxaInerente"));
        } catch (const std::exception&) {
            return Currency{};
        }
        if (memo) memo->keep(key, taxa);
    }
    if (taxa.isZero()) return Currency{};

    RoundingPair par;
    try {
        db::Recordset rs;
        if (equalsNoCase(CliFor, "C") || equalsNoCase(CliFor, "F")) {
            const std::string sql = std::string("Select DecIva As Casas, ArreIva As Modo From ") +
                                    (equalsNoCase(CliFor, "C") ? "Clientes" : "Fornece") +
                                    " With (NoLock) Where Codigo = ?";
            rs = conn.openRecordset(sql, {db::Param(std::string(Terceiro))});
        } else if (equalsNoCase(CliFor, "CX")) {
            rs = conn.openRecordset(
                "Select Top 1 CaiDecIvaGeral As Casas, CaiArreIvaGeral As Modo From ParamGeral With (NoLock)");
        }
        if (rs.isOpen() && !rs.eof()) {
            par.casas = settingOf(rs.value("Casas"));
            par.tipo = settingOf(rs.value("Modo"));
        }
    } catch (const std::exception&) {
        par = RoundingPair{};
    }
    try {
        return taxaInerente(Valor, taxa, par);
    } catch (const AutomationError&) {
        return Currency{};
    }
}

Currency ConverteCambio(db::Connection& conn, Currency Valor, std::string& Moeda, std::string_view Sentido) {
    const frame::CallState& cs = frame::callState();
    CambioSettings s;
    s.cambioDef = cs.gCambioDef;
    s.cambioEuro = cs.gCambioEuro;
    s.formulaB = [&conn]() {
        try {
            db::Recordset rs = conn.openRecordset("Select Top 1 FormulaCalcCambioB From ParamGeral With (NoLock)");
            return !rs.eof() && settingOf(rs.value("FormulaCalcCambioB")) != 0;
        } catch (const std::exception&) {
            return false;
        }
    };
    s.taxa = [&conn](const std::string& codigo) -> std::optional<Currency> {
        try {
            db::Recordset rs =
                conn.openRecordset("Select valor From Cambios With (NoLock) Where codigo = ?", {db::Param(codigo)});
            if (rs.eof()) return Currency::fromInt(1);
            const Variant v = rs.value("valor");
            if (v.isNull() || v.isEmpty() || (v.isString() && text::isBlank(*v.get<std::string>()))) return std::nullopt;
            return amountOf(v);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    return converteCambio(Valor, Moeda, Sentido, s);
}

} // namespace wcv::pricing
