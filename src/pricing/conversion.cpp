// Net prices, inherent tax and currency conversion arithmetic.
#include "pricing/conversion.hpp"

#include "pricing/rounding.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::pricing {

namespace {
bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
} // namespace

Currency precoSemIva(Currency Valor, Currency taxa, std::int32_t Casas) {
    return Arredonda(Valor.dividedBy(1.0 + taxa.toDouble() / 100.0), Casas, mode::HalfAwayFromZero);
}

Currency taxaInerente(Currency Valor, Currency taxa, RoundingPair par) {
    return Arredonda(Valor.times(taxa.toDouble() / 100.0), par.casas, par.tipo);
}

Currency converteCambio(Currency Valor, std::string& Moeda, std::string_view Sentido, const CambioSettings& s) {
    if (isBlank(Moeda)) Moeda = s.cambioDef;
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

} // namespace wcv::pricing
