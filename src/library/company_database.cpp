// Creation of an embedded company database from the schema and seed files
// that the build embeds (schema/*.sql, run in the order of their names).
#include <sqlite3.h>

#include <filesystem>

#include "library/company_database.hpp"
#include "platform/db/backend.hpp"
#include "platform/db/schema_files.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::db {
namespace {

// The seed files of the demo company: 9NN_*.sql.
bool isSeedFile(std::string_view name) {
    // Only the part after the last slash is judged, so "schema/900_x.sql" is tested as
    // "900_x.sql".
    auto slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return !name.empty() && name.front() == '9';
}

// The seed files of the working company that `init` makes: 97N_*.sql.
bool isCompanyFile(std::string_view name) {
    auto slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Such a name also passes isSeedFile.
    return name.rfind("97", 0) == 0;
}

} // namespace

std::string createCompanyDatabase(std::string_view folder, std::string_view name, bool replace, bool demoRows,
                                  bool companyRows) {
    namespace fs = std::filesystem;
    // Checked before the disk is touched, because the name becomes part of the file's path.
    if (name.empty() || !isPlainName(name))
        detail::fail(hr::Fail, "The company database name \"" + std::string(name) + "\" is not a plain name.");
    std::error_code ec;
    fs::path dir{std::string(folder)};
    fs::create_directories(dir, ec);
    if (ec) detail::fail(hr::Fail, "Cannot create the folder " + dir.string() + ": " + ec.message());
    fs::path file = dir / (std::string(name) + ".sqlite");
    if (fs::exists(file)) {
        if (!replace) detail::fail(hr::Fail, "The company database " + file.string() + " already exists.");
        dropCompanyDatabase(file.string());
    }
    sqlite::createEmptyDatabase(file.string());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // The message is copied before the close, since it belongs to the handle; a failed open
        // can still leave a handle to release.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        detail::fail(hr::Fail, msg);
    }
    sqlite::registerFunctions(db);
    // Runs one script. On failure it rolls back, closes the connection and deletes the file before
    // raising, so a later call without `replace` is not refused because of a half-made database.
    auto run = [&](const char* sql, const char* what) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = std::string(what) + ": " + (err ? err : "failed");
            sqlite3_free(err);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
            fs::remove(file, ec);
            detail::fail(hr::Fail, msg);
        }
    };
    // One transaction spans all the scripts, so a script must not begin its own: SQLite refuses a
    // nested BEGIN.
    run("BEGIN", "begin");
    for (std::size_t i = 0; i < schema::fileCount; ++i) {
        const char* file = schema::files[i].name;
        // With `demoRows` alone, a 900 file runs and a 970 file is skipped. Without `demoRows`
        // neither runs, whatever `companyRows` says, and files not starting with 9 run regardless.
        if (isCompanyFile(file) ? demoRows && companyRows : demoRows || !isSeedFile(file))
            run(schema::files[i].text, file);
    }
    run("COMMIT", "commit");
    sqlite3_close_v2(db);
    return file.string();
}

void dropCompanyDatabase(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Warm connections of this process to the file would keep it alive.
    const fs::path canonical = fs::weakly_canonical(path, ec);
    // If the path cannot be resolved, the pool is searched by the path as given.
    detail::dropPooledConnections(ec ? path : canonical.string());
    // The error code keeps a missing file from raising, but a failed removal also goes unreported.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ec);
}

} // namespace wcv::db
