// A temporary folder with an empty embedded database, reachable natively
// ("sqlite:<folder>") or through the SQLite ODBC driver.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/db/db.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::db::testing {

inline constexpr const char* SqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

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

enum class Backend { Sqlite, Odbc };

inline std::string backendName(Backend b) { return b == Backend::Sqlite ? "Sqlite" : "OdbcSqlite"; }

// Opens `conn` on database `name` of `folder` through the chosen back end.
inline void openOn(Connection& conn, Backend b, const TempFolder& folder, const std::string& name) {
    if (b == Backend::Sqlite) {
        conn.open(folder.server(), "", "", name);
    } else {
        conn.openOdbc("Driver=" + std::string(SqliteOdbcDriver) + ";Database=" +
                      (folder.path / (name + ".sqlite")).string() + ";Timeout=2000;");
    }
}

} // namespace wcv::db::testing
