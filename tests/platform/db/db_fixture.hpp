// A temporary folder with an empty embedded database, reachable natively
// ("sqlite:<folder>") or through the SQLite ODBC driver.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::db::testing {

// The SQLite ODBC driver of the machine (package libsqliteodbc); "" when absent.
inline std::string sqliteOdbcDriver() {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wcvdbXXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string server() const { return "sqlite:" + path.string(); }
};

// Sqlite: the native back end; Odbc: ODBC through the SQLite ODBC driver;
// SqlServer: ODBC on a real SQL Server, when WCORVELIN_TEST_MSSQL holds an
// ODBC connection string for it.
enum class Backend { Sqlite, Odbc, SqlServer };

inline std::string backendName(Backend b) {
    return b == Backend::Sqlite ? "Sqlite" : b == Backend::Odbc ? "OdbcSqlite" : "SqlServer";
}

// The ODBC connection string of the SQL Server to test against; "" when none
// is given. Its login must be allowed to create and drop databases.
inline std::string sqlServerConnectionString() {
    const char* s = std::getenv("WCORVELIN_TEST_MSSQL");
    return s ? s : "";
}

// Opens `conn` on database `name` of `folder` through the chosen back end (on
// SQL Server: the database `name` of that server).
inline void openOn(Connection& conn, Backend b, const TempFolder& folder, const std::string& name) {
    if (b == Backend::Sqlite) {
        conn.open(folder.server(), "", "", name);
    } else if (b == Backend::SqlServer) {
        conn.openOdbc(sqlServerConnectionString());
        conn.execute("Use [" + name + "]");
    } else {
        conn.openOdbc("Driver=" + sqliteOdbcDriver() + ";Database=" +
                      (folder.path / (name + ".sqlite")).string() + ";Timeout=2000;");
    }
}

} // namespace wcv::db::testing
