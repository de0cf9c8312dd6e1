// Parts of the embedded SQLite back end that are tested on their own.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace wcv::db::sqlite {

// Rewrites statement text written for SQL Server into SQLite's dialect:
// table hints "With (NoLock)" (and the other locking hints) are dropped,
// "Top n" becomes "Limit n" at the end of its select, "IsNull(", "Left(" and
// "Right(" call the registered stand-ins, "@@Identity" the last inserted row
// id, N'...' literals lose their N. String literals, [bracketed] and "quoted"
// names and comments are never changed.
std::string rewrite(std::string_view sql);

// Registers the functions and the CI_AS collation on a connection.
void registerFunctions(sqlite3* db);

// The collation of the schema's text columns: case-insensitive (ASCII and
// Latin-1 letters), accent-sensitive, trailing blanks ignored.
int compareCiAs(std::string_view a, std::string_view b) noexcept;

// SQL Server LIKE under that collation: % _ [set] [^set] and an escape.
bool like(std::string_view pattern, std::string_view text, int escape = -1);

// Creates an empty database file in WAL mode (raises DbError on failure).
void createEmptyDatabase(const std::string& path);

} // namespace wcv::db::sqlite
