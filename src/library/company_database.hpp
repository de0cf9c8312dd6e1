// The embedded company database, made from the schema files that every
// subsystem adds (schema/*.sql, embedded by the build): it writes the tables
// of all of them, so it lives at the top of the library.
#pragma once

#include <string>
#include <string_view>

namespace wcv::db {

// Creates the embedded company database "<folder>/<name>.sqlite" from the
// schema and, unless `demoRows` is false, the demo company's seed rows (the
// files from 900 on) (the folder is created when missing); with
// `companyRows` also the rows of the working company that `init` makes (the
// files 970 to 979: signed series of the current year and the next, the receipt type, the
// payment settings). Raises DbError when the file exists (unless `replace`)
// or when the name is not a plain name. Returns the file's path.
std::string createCompanyDatabase(std::string_view folder, std::string_view name, bool replace = false,
                                  bool demoRows = true, bool companyRows = false);

// Removes the embedded company database file `path` (with its journal files)
// and the warm connections of this process to it. Nothing happens when it
// does not exist.
void dropCompanyDatabase(const std::string& path);

} // namespace wcv::db
