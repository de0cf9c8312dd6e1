// Test runs can record every statement text and stored-procedure call the
// data layer sends, exactly as the ODBC back end hands them to SQL Server
// (before the embedded back end's rewrite), so that a check can prove each of
// them valid T-SQL without a SQL Server at hand (scripts/tsql_check.py).
//
// Switched on only when the library is built with WCORVELIN_STATEMENT_LOG
// (the test build) and the process's environment variable
// WCORVELIN_STATEMENT_LOG names the record file; a build without it records
// nothing and never reads the variable.
#pragma once

#include <memory>

#include "platform/db/backend.hpp"

namespace wcv::db::detail {

// The connection itself when recording is off; otherwise a connection that
// records each distinct statement and procedure call, then hands it on.
std::shared_ptr<ConnectionImpl> recordStatements(std::shared_ptr<ConnectionImpl> impl);

} // namespace wcv::db::detail
