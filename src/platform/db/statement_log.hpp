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
#include <source_location>

#include "platform/db/backend.hpp"

namespace wcv::db::detail {

// The connection itself when recording is off; otherwise a connection that
// records each distinct statement and procedure call, then hands it on.
std::shared_ptr<ConnectionImpl> recordStatements(std::shared_ptr<ConnectionImpl> impl);

// The source line that sends the statements run on this thread while the
// object lives (the record notes it, so that the check tells the library's
// statements from the test suite's own). Nests.
class StatementOrigin {
public:
    explicit StatementOrigin(const std::source_location& where) noexcept;
    ~StatementOrigin();
    StatementOrigin(const StatementOrigin&) = delete;
    StatementOrigin& operator=(const StatementOrigin&) = delete;

private:
    const std::source_location* previous_;
};

// While it lives, this thread's statements are a procedure's body on the
// server (an embedded stand-in run for a write sent behind): not recorded.
class StatementLogPause {
public:
    StatementLogPause() noexcept;
    ~StatementLogPause();
    StatementLogPause(const StatementLogPause&) = delete;
    StatementLogPause& operator=(const StatementLogPause&) = delete;
};

} // namespace wcv::db::detail
