// Pictures read from their columns into memory.
#include "util/picture.hpp"
#include "util/transfer.hpp"
#include "wcorvelin/automation.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv::util {

std::optional<Picture> getImagemFromTable(db::Connection& conn, std::string_view table, std::string_view field,
                                          std::string_view where, const db::Params& params) {
    // Only the picture columns; the names then enter the statement as the code spells them.
    const bool allowed = (equalsNoCase(table, "PCampos") && equalsNoCase(field, "Imagem")) ||
                         (equalsNoCase(table, "Produtos") && equalsNoCase(field, "Foto"));
    if (!allowed) raise(5, "This column holds no pictures");
    std::string sql = "Select [" + std::string(field) + "] From [" + std::string(table) + "] With (NoLock)";
    if (where.find_first_not_of(' ') != std::string_view::npos) sql += " Where " + std::string(where);
    db::Recordset rs = conn.openRecordset(sql, params);
    std::optional<Picture> picture;
    if (!rs.eof()) {
        db::Field f = rs.field(0);
        if (!f.isNull()) picture = decodePicture(f.bytes());
    }
    rs.close();
    return picture;
}

} // namespace wcv::util
