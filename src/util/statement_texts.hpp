// Statement texts and database administration of the utility object.
//
// The statement builders give statement text with "?" markers and the values
// to bind, never values pasted into text. Table and column names must be
// plain names (letters, digits and "_"); they enter the text in brackets.
//
// EDiv members: InsertSQL (insertSQL), UpdateSQL (updateSQL), RunSQL
// (runSQL), GetSQLSeverAccount (getSQLServerAccount), DB_Offline and
// DB_OnLine with the fields errC and errD (DatabaseAdmin). The EDiv arrays
// are used from index 1; these take the elements alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::util {

struct SqlStatement {
    std::string text;
    db::Params params;
};

// "INSERT INTO [T] ([a],[b]) VALUES (?, ?)" with the values in order.
// Numbers, Booleans, texts and date-times are bound as they are; a Boolean
// is replaced in `valores` by the 16-bit integer -1 or 0, as the desktop
// routine leaves it; Empty and Null are bound as NULL. Raises 5 for a name
// that is not plain, no columns, or a number of values other than the number
// of columns; 13 for an object or array value.
SqlStatement insertSQL(std::string_view tabela, const std::vector<std::string>& campos, std::vector<Variant>& valores);

// "UPDATE [T] SET [a]=?,[b]=? " followed by `sWhere`, the caller's own
// condition clause (code text, keyword included, "?" markers bound from
// `whereParams` after the values). Same value rules as insertSQL.
SqlStatement updateSQL(std::string_view tabela, const std::vector<std::string>& campos, std::vector<Variant>& valores,
                       std::string_view sWhere, const db::Params& whereParams = {});

// Runs a statement whose rows, if any, are not fetched: true when it ran.
bool runSQL(db::Connection& conn, std::string_view sql, const db::Params& params = {});

// The Windows account of the SQL Server service behind `conn`, without an
// "NT Service\" or "NT Authority\" prefix; "" when it cannot be read or on the
// embedded database. The connection stays on its own database.
std::string getSQLServerAccount(db::Connection& conn);

// Taking a database offline and back online (SQL Server only).
class DatabaseAdmin {
public:
    std::int32_t errC = 0; // error of the last call; 0 after a success
    std::string errD;

    bool dbOffline(std::string_view baseDados, db::Connection& conn) { return setState(baseDados, conn, false); }
    bool dbOnline(std::string_view baseDados, db::Connection& conn) { return setState(baseDados, conn, true); }

    // The number left in errC when the connection's database cannot do this.
    static constexpr std::int32_t kNotSupported = 445; // object doesn't support this action

private:
    bool setState(std::string_view baseDados, db::Connection& conn, bool online);
};

// The bracketed form of a database name ("]" doubled).
std::string bracketName(std::string_view name);

} // namespace wcv::util
