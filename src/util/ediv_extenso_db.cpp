// The words of the currency table for the amount in words.
#include "platform/db/db.hpp"
#include "util/ediv.hpp"

namespace wcv {

// Turns an amount into words by giving the Extenso overload a lookup that reads one currency
// code's singular and plural names from Cambios. An unknown code yields no value, while a null
// column leaves just that word without one.
std::string EDiv::Extenso(db::Connection& connRead, const Variant& Var0, const std::string& Cambio) {
    auto readWords = [&connRead](const std::string& code) -> std::optional<CurrencyWords> {
        db::Recordset rs = connRead.openRecordset(
            "Select unidsing, unidplur, decsing, decplur From Cambios Where Codigo = ?", {Variant(code)});
        if (rs.eof()) return std::nullopt;
        auto text = [&rs](const char* column) -> std::optional<std::string> {
            Variant v = rs.value(column);
            if (v.isNull()) return std::nullopt;
            return v.toString();
        };
        // The text helper reads the current row, so all four words must be fetched before the
        // recordset is closed.
        CurrencyWords w{text("unidsing"), text("unidplur"), text("decsing"), text("decplur")};
        rs.close();
        return w;
    };
    return Extenso(Var0, Cambio, readWords);
}

} // namespace wcv
