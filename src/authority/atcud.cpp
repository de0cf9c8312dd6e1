#include "authority/atcud.hpp"

#include "fiscal/doc_number.hpp"

namespace wcv::authority {

std::string ObtemATCUD(db::Connection& conn, std::string_view tipo, std::string_view numero, std::string_view data) {
    try {
        db::Recordset rs = conn.openRecordset(
            "Select CodigoValidaAT From TabTipoMovSeriesAT With (NoLock) Where Tipo = ? And Ano = ?",
            {std::string(tipo), std::string(data.substr(0, 4))});
        if (rs.eof()) return {};
        Variant v = rs.value("CodigoValidaAT");
        if (v.isNull() || v.isEmpty()) return {};
        return fiscal::TextoATCUD(v.toString(), numero);
    } catch (...) {
        return {};
    }
}

} // namespace wcv::authority
