#include "authority/atcud.hpp"

#include "fiscal/doc_number.hpp"
#include "fiscal/movement_rules.hpp"

namespace wcv::authority {

std::string ObtemATCUD(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view data,
                       bool tipoDeMovimento) {
    try {
        // The series row as the series check and the QR code read it (the
        // call's memo answers it when they did); a type without its row in
        // the types table reads the series alone.
        const std::string ano(data.substr(0, 4));
        db::Recordset rs;
        const char* column = "CodigoSerie";
        if (tipoDeMovimento) rs = conn.openRecordset(fiscal::kTipoESerieDoAno, {ano, std::string(tipo)});
        if (!tipoDeMovimento || rs.eof()) {
            rs = conn.openRecordset(
                "Select CodigoValidaAT From TabTipoMovSeriesAT With (NoLock) Where Tipo = ? And Ano = ?",
                {std::string(tipo), ano});
            if (rs.eof()) return {};
            column = "CodigoValidaAT";
        }
        Variant v = rs.value(column);
        if (v.isNull() || v.isEmpty()) return {};
        return fiscal::TextoATCUD(v.toString(), numero);
    } catch (...) {
        return {};
    }
}

} // namespace wcv::authority
