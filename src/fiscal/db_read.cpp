#include "fiscal/db_read.hpp"

#include "frame/record_helpers.hpp"

namespace wcv::fiscal::detail {

std::optional<Variant> firstValue(db::Connection& conn, std::string_view sql, const db::Params& params) {
    db::Recordset rs = conn.openRecordset(sql, params);
    if (rs.eof()) return std::nullopt;
    Variant v = rs.field(0).value();
    rs.close();
    return v;
}

std::string textOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return frame::valueToText(v);
}

double numberOf(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        if (auto s = v.get<std::string>()) return conv::leadingNumber(*s);
        return v.toDouble();
    } catch (const AutomationError&) {
        return 0;
    }
}

std::string_view headerTableOfModule(std::string_view modulo) {
    if (modulo == "CL" || modulo == "FC") return "MovCliente";
    if (modulo == "FO" || modulo == "FF") return "MovFornece";
    return {};
}

} // namespace wcv::fiscal::detail
