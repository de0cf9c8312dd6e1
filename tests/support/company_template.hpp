// The company databases of the tests' fixture, made once per test run: ctest's
// set-up (wcorvelin_test_companies, tests/CMakeLists.txt) makes one with the
// demo company's rows and one of the schema alone with createCompanyDatabase
// and names their folder in WCORVELIN_TEST_COMPANIES; each test then copies
// the one it needs instead of running the schema again (most of a test's time
// otherwise: every ALTER TABLE of the schema makes SQLite read the whole
// schema anew). A test process run outside ctest, or a run whose set-up made
// nothing, makes its database itself.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "library/company_database.hpp"
#include "platform/db/backend.hpp"

namespace wcv::testing {

// The file name of the made company database, with or without the demo rows.
inline std::string companyTemplateName(bool demoRows) { return demoRows ? "demo.sqlite" : "schema.sqlite"; }

// "<folder>/<name>.sqlite" as db::createCompanyDatabase(folder, name, true,
// demoRows) makes it, replacing the file of an earlier call (the pool's warm
// connections to it closed first). Returns its path.
inline std::string makeCompanyDatabase(const std::string& folder, const std::string& name, bool demoRows) {
    namespace fs = std::filesystem;
    const char* made = std::getenv("WCORVELIN_TEST_COMPANIES");
    std::error_code ec;
    const fs::path from = made && *made ? fs::path(made) / companyTemplateName(demoRows) : fs::path();
    if (from.empty() || !fs::is_regular_file(from, ec)) return db::createCompanyDatabase(folder, name, true, demoRows);
    const fs::path file = fs::path(folder) / (name + ".sqlite");
    if (fs::exists(file, ec)) {
        const fs::path canonical = fs::weakly_canonical(file, ec);
        db::detail::dropPooledConnections(ec ? file.string() : canonical.string());
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix, ec);
    }
    fs::create_directories(folder, ec);
    if (!fs::copy_file(from, file, fs::copy_options::overwrite_existing, ec))
        return db::createCompanyDatabase(folder, name, true, demoRows);
    return file.string();
}

} // namespace wcv::testing
