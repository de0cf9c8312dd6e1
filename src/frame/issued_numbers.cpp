#include "frame/issued_numbers.hpp"

#include "frame/record_helpers.hpp"

#include <mutex>
#include <set>

namespace wcv::frame {

void GaranteNumerosEmitidos(db::Connection& connection) {
    // The embedded schema has the table (see schema/175_issued_numbers.sql).
    if (connection.backendName() != "odbc") return;
    static std::mutex lock;
    static std::set<std::string> known;
    {
        std::lock_guard guard(lock);
        if (known.count(connection.place())) return;
    }
    connection.execute(
        "If Object_Id(N'WcvNumerosEmitidos', N'U') Is Null Create Table WcvNumerosEmitidos "
        "(Serie nvarchar(30) Not Null Primary Key, Ultimo nvarchar(20) Not Null)");
    std::lock_guard guard(lock);
    known.insert(connection.place());
}

std::string UltimoNumeroEmitido(db::Connection& connection, std::string_view serie) {
    db::Recordset rs = connection.openRecordset("Select Ultimo From WcvNumerosEmitidos Where Serie = ?",
                                                {Variant(std::string(serie))});
    const std::string last = rs.eof() ? std::string() : db::textOrEmpty(rs.field(0).value());
    rs.close();
    return last;
}

void RegistaNumeroEmitido(db::Connection& connection, std::string_view serie, const std::string& numero) {
    const Variant s{std::string(serie)}, n{numero};
    connection.execute("Insert Into WcvNumerosEmitidos (Serie, Ultimo) Select ?, ? Where Not Exists "
                       "(Select Serie From WcvNumerosEmitidos Where Serie = ?)",
                       {s, n, s});
    connection.execute("Update WcvNumerosEmitidos Set Ultimo = ? Where Serie = ? And "
                       "(Len(Ultimo) < Len(?) Or (Len(Ultimo) = Len(?) And Ultimo < ?))",
                       {n, s, n, n, n});
}

std::string SeguinteAoEmitido(db::Connection& connection, std::string_view serie) {
    const std::string last = UltimoNumeroEmitido(connection, serie);
    if (last.empty()) return {};
    const std::size_t first = last.find_first_not_of('0');
    return NumeroSeguinte(first == std::string::npos ? std::string("0") : last.substr(first));
}

} // namespace wcv::frame
