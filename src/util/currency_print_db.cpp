// The rates of the currency table for the conversion of printed amounts.
#include "platform/db/db.hpp"
#include "util/currency_print.hpp"
#include "util/field_value.hpp"

namespace wcv {

Variant ConverteMoeda(const CurrencyCodes& codes, db::Connection& conn, const Variant& Valor, std::string& Moeda,
                      const std::string& Sentido) {
    auto rate = [&conn](const std::string& code) -> double {
        Variant v = util::GetFieldValue(conn, "Select Valor From Cambios Where Codigo = ?", "Valor", {Variant(code)});
        return db::numberOrZero(v);
    };
    return ConverteMoeda(codes, rate, Valor, Moeda, Sentido);
}

} // namespace wcv
