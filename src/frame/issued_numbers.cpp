#include "frame/issued_numbers.hpp"

#include "frame/record_helpers.hpp"

#include <map>
#include <mutex>

namespace wcv::frame {

namespace {

std::mutex tableLock;
// Per SQL Server database (the connection's place): whether the table could
// be had.
std::map<std::string, bool>& tablesFound() {
    static std::map<std::string, bool> found;
    return found;
}

// Whether the marks can be read and written on this connection's database.
bool marksAvailable(const db::Connection& connection) {
    if (connection.backendName() != "odbc") return true; // the embedded schema has the table
    std::lock_guard guard(tableLock);
    const auto it = tablesFound().find(connection.place());
    return it != tablesFound().end() && it->second;
}

} // namespace

bool HaNumerosEmitidos(const db::Connection& connection) { return marksAvailable(connection); }

void GaranteNumerosEmitidos(db::Connection& connection) {
    if (connection.backendName() != "odbc") return;
    {
        std::lock_guard guard(tableLock);
        if (tablesFound().count(connection.place())) return;
    }
    // A login without the right to create a table leaves the database
    // without marks: numbering then goes above the stored rows alone, as it
    // did before the marks (asked again by the next process).
    bool had = true;
    try {
        connection.execute(
            "If Object_Id(N'WcvNumerosEmitidos', N'U') Is Null Create Table WcvNumerosEmitidos "
            "(Serie nvarchar(30) Not Null Primary Key, Ultimo nvarchar(20) Not Null)");
    } catch (const std::exception&) {
        had = false;
    }
    std::lock_guard guard(tableLock);
    tablesFound()[connection.place()] = had;
}

std::string UltimoNumeroEmitido(db::Connection& connection, std::string_view serie) {
    if (!marksAvailable(connection)) return {};
    db::Recordset rs = connection.openRecordset("Select Ultimo From WcvNumerosEmitidos Where Serie = ?",
                                                {Variant(std::string(serie))});
    const std::string last = rs.eof() ? std::string() : db::textOrEmpty(rs.field(0).value());
    rs.close();
    return last;
}

void RegistaNumeroEmitido(db::Connection& connection, std::string_view serie, const std::string& numero) {
    if (!marksAvailable(connection)) return;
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
