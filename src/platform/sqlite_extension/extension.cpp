// A loadable SQLite extension that gives any SQLite client (the sqlite3
// shell, a report tool) what the company database's schema and views need of
// the connection: the CI_AS collation of the text columns and the SQL Server
// functions the statements use. Built beside the library as the module
// wcorvelin_sqlite:
//
//   sqlite3 Empresa.sqlite -cmd '.load /usr/local/lib/wcorvelin_sqlite'
//
// The module calls the SQLite library of the process that loads it, so the
// client must use the system's shared SQLite library (as the Debian shell does).
#include <sqlite3.h>

#include "platform/db/sqlite_backend.hpp"

namespace {

int registerAll(sqlite3* db, char** errorMessage) {
    try {
        wcv::db::sqlite::registerFunctions(db);
        return SQLITE_OK;
    } catch (...) {
        if (errorMessage) *errorMessage = sqlite3_mprintf("%s", "wcorvelin_sqlite: the functions could not be registered");
        return SQLITE_ERROR;
    }
}

} // namespace

extern "C" {

// The entry point SQLite looks for in a file named wcorvelin_sqlite.
__attribute__((visibility("default"))) int sqlite3_wcorvelinsqlite_init(sqlite3* db, char** errorMessage,
                                                                        const sqlite3_api_routines*) {
    return registerAll(db, errorMessage);
}

// The generic entry point, for a copy of the module under another name.
__attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** errorMessage,
                                                                  const sqlite3_api_routines*) {
    return registerAll(db, errorMessage);
}

} // extern "C"
