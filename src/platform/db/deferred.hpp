// Writes that must stand whatever becomes of an open transaction: the records
// of exchanges with outside services (what was sent to the tax authority and
// what it answered cannot be taken back by a rollback).
//
// The business code makes such writes on its reading connection while its
// writing connection holds the call's transaction. On SQL Server that works
// as it stands; the embedded database has a single writer, so the write could
// not take the lock until the transaction ends. One rule serves both:
//
//  - when `conn` itself holds an open transaction, the write is kept and made
//    on `conn` right after that transaction is committed or rolled back
//    (closing a connection rolls back first, then makes the kept writes);
//  - when another connection of this thread to the same embedded database
//    holds an open transaction, the write is kept and made on that connection
//    after its transaction ends;
//  - otherwise it is made at once on `conn`.
//
// Kept writes are made in the order they were kept.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/db/db.hpp"

namespace wcv::db {

// Called with the error text when a kept write fails at the time it is made.
using DeferredFailure = std::function<void(const std::string& error)>;

// Made at once: nullopt when it succeeded, else the error text. Kept: nullopt.
// A kept write that later fails is handed to `onFailure`; without one, the
// failure is written to the standard error stream (values not shown).
std::optional<std::string> executeOutsideTransaction(Connection& conn, std::string sql, Params params,
                                                     DeferredFailure onFailure = {});

// Number of writes kept for the transaction that `conn` (or the connection
// that holds the database for it) has open. For tests and diagnostics.
std::size_t deferredCount(Connection& conn);

} // namespace wcv::db
