#include "stock/line_hours.hpp"
#include "util/text_chars.hpp"

#include <cstdio>

namespace wcv::stock {
namespace {

} // namespace

std::string HoraDe(const Date& when) {
    DateParts p = when.parts();
    const std::string& sep = regional().gSepHora.empty() ? std::string(":") : regional().gSepHora;
    char buf[8];
    std::string out;
    std::snprintf(buf, sizeof buf, "%02d", p.hour);
    out += buf;
    out += sep;
    std::snprintf(buf, sizeof buf, "%02d", p.minute);
    out += buf;
    out += sep;
    std::snprintf(buf, sizeof buf, "%02d", p.second);
    out += buf;
    return out;
}

void ActualizaHoraMovProduto(db::Connection& conn, db::Connection& conn2, const std::string& CliFor,
                             std::int32_t NumRegisto, const std::string& Tipo, const std::string& Numero,
                             const std::string& Ano, std::string& Hora) {
    try {
        if (text::isBlank(Hora)) {
            db::Recordset rs;
            if (CliFor == "C" || CliFor == "F") {
                rs = conn.openRecordset(std::string("Select Top 1 DataSys From ") +
                                            (CliFor == "C" ? "MovCliente" : "MovFornece") +
                                            " With (NoLock) Where Tipo = ? And Numero = ? And Ano = ?",
                                        {Tipo, Numero, Ano});
            } else if (CliFor.empty()) {
                rs = conn.openRecordset("Select DataSys From MovProduto With (NoLock) Where NumRegisto = ?",
                                        {NumRegisto});
            }
            if (rs.isOpen() && !rs.eof()) {
                Variant d = rs.value("DataSys");
                if (!d.isNull() && !d.isEmpty()) Hora = HoraDe(d.toDate());
            }
        }
        if (text::isBlank(Hora)) {
            Hora.clear();
            return;
        }
        if (NumRegisto > 0)
            conn2.executeBehind("Update MovProduto Set Hora = ? Where NumRegisto = ?", {Hora, NumRegisto});
        else
            conn2.executeBehind("Update MovProduto Set Hora = ? Where Tipo = ? And Numero = ? And Ano = ?",
                                {Hora, Tipo, Numero, Ano});
    } catch (...) {
    }
}

} // namespace wcv::stock
