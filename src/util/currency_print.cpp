#include "util/currency_print.hpp"

#include <cmath>

#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv {

Variant ConverteMoeda(const CurrencyCodes& cs, const CurrencyRateReader& rate, const Variant& Valor, std::string& Moeda,
                      const std::string& Sentido) {
    try {
        if (text::trim(Moeda).empty()) Moeda = cs.gCambioDef;
        const double valor = Valor.toDouble();
        if (equalsNoCase(Moeda, cs.gCambioDef)) return Variant(valor);
        const bool toReference = equalsNoCase(Moeda, cs.gCambioEuro);
        auto read = [&](const std::string& code) {
            try {
                double r = rate ? rate(code) : 0.0;
                return std::isfinite(r) ? r : 0.0;
            } catch (...) {
                return 0.0; // a failed read leaves the rate at 0
            }
        };
        if (Sentido == "-") {
            const double reference = read(cs.gCambioEuro);
            if (toReference) {
                if (reference == 0) return Variant(); // no value
                return Variant(valor / reference);
            }
            const double other = read(Moeda);
            const double q = reference == 0 ? 0.0 : valor / reference;
            return Variant(q * other);
        }
        if (Sentido == "+") {
            const double reference = read(cs.gCambioEuro);
            if (toReference) return Variant(valor * reference);
            const double other = read(Moeda);
            const double q = other == 0 ? 0.0 : valor / other;
            return Variant(q * reference);
        }
        return Variant();
    } catch (...) {
        return Variant();
    }
}

} // namespace wcv
