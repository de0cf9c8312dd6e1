// The settings rows one public call reads again and again (the company's
// parameters, the service settings, a movement type, a tax rate, a
// warehouse, the client of the document), read once per call: while a
// StatementMemoScope lives on the thread, a forward-only query that reads only
// settings tables is answered, the second time the same text is sent with the
// same bound values to the same database, from the rows the first one
// brought back, without a round trip to the server.
//
// What keeps it exact:
//  - nothing outlives the outermost scope (the public call): the next call
//    reads again and sees what another process changed in between;
//  - a statement the thread writes (any text sent with execute or as an
//    insert, on any connection to the database) drops the kept rows of every
//    settings table it names, but for a write that sets only a counter (a
//    movement type's last number), which leaves the reads of the other
//    columns standing; a stored procedure other than the movement,
//    log and balance procedures drops them all; a rollback drops them all,
//    since rows read inside the transaction may no longer stand;
//  - only reads of settings tables are kept, and of those never a counter
//    (a movement type's last number), a read that takes locks, or a read
//    with a subquery, a clock or another table in it;
//  - reads of a few columns of the single-row tables of settings are
//    answered from the whole row, read once per call;
//  - a read without locks ("With (NoLock)") may be answered by the same read
//    made with locks earlier in the call, never the other way round.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::db {

// Opens the thread's memo of settings rows for the scope's life; a scope
// inside another (a nested call) shares the outer one.
class StatementMemoScope {
public:
    StatementMemoScope();
    ~StatementMemoScope();
    StatementMemoScope(const StatementMemoScope&) = delete;
    StatementMemoScope& operator=(const StatementMemoScope&) = delete;

private:
    bool owner_ = false;
};

namespace detail {

class Cursor;

// Whether a memo of settings rows is open on this thread.
bool memoActive() noexcept;

// A read of some columns of a single-row settings table (the company's
// parameters, the service settings), without condition: "Select [Top 1] a, b
// From ParamGeral [With (NoLock)]"; or of a settings row by its unique code
// ("Select Modulo, Recibo As R From TabTipoMov With (NoLock) Where Codigo =
// ?", a movement type, a client or a currency; a user's settings by the
// user). Within
// a call such reads are answered
// from the whole row, read once (`wholeSql`), so that the call's many reads
// of one or two of its columns each cost no round trip after the first.
struct MemoProjection {
    std::string wholeSql;             // bound with the statement's own values
    std::vector<std::string> columns; // as the statement spells them
    std::vector<std::string> names;   // of the answer's columns (an alias, or the column)
    bool top1 = false;
    bool keyed = false; // a row by its code ("... Where Codigo = ?")
};
// Null when the statement is no such read.
std::shared_ptr<const MemoProjection> memoProjectionOf(std::string_view sql);
// The projection's columns of the whole row's answer; null when a column is
// not among them (the statement is then sent as written, and the server
// answers as it would).
std::unique_ptr<Cursor> memoProject(std::unique_ptr<Cursor> whole, const MemoProjection& projection);

// Whether the text is the whole row of a table read by its code, as
// memoProjectionOf gives it.
bool memoWholeRow(std::string_view sql);

// Whether a read of this text may be kept, and the settings tables it reads
// (lower case; empty when it may not be kept).
std::vector<std::string> memoTablesOf(std::string_view sql);
// The settings tables a written statement names (lower case).
std::vector<std::string> memoTablesWritten(std::string_view sql);
// Whether a written statement sets nothing but counters of one settings
// table ("Update TabTipoMov Set UltNumero = ? Where ..."): the kept reads of
// the table's other columns still stand.
bool memoSetsCountersOnly(std::string_view sql);
// The text of a read without locks ("With (NoLock)") with its hints taken
// out, whose kept answer (a committed read's) also answers it; empty when
// there is none.
std::string memoLockingTextOf(std::string_view sql);
// While it lives, the whole row is being read for a projection of its
// columns (memoProjectionOf), which a row whose counter has been written
// since still answers.
class MemoProjectionRead {
public:
    MemoProjectionRead() noexcept;
    ~MemoProjectionRead();
    MemoProjectionRead(const MemoProjectionRead&) = delete;
    MemoProjectionRead& operator=(const MemoProjectionRead&) = delete;
};
// Whether a statement moves the connection to another database ("Use").
bool memoChangesDatabase(std::string_view sql);
// Whether a stored procedure is known to write no settings table.
bool memoKeepsAcrossProcedure(std::string_view name);

} // namespace detail
} // namespace wcv::db
