// The contract between the data-access layer and its back ends (SQLite, ODBC),
// and the value conversions both share so that the same column reads back the
// same way through either of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/db.hpp"

namespace wcv::db::detail {

struct Column {
    std::string name;
    DataType type = DataType::VarWChar;
    std::int64_t size = 0;    // declared characters or bytes; 0 unknown
    std::string table;        // base table ("" for expressions)
    std::string baseName;     // column of the base table
    bool autoIncrement = false;
};

// Hash and equality of the name table: looked up by a string_view, so that a
// lookup needs no string of its own.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameTable = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

// The columns of a result. A kept statement hands the same object to every
// run, so the table of names that lookups by name in a wide row use is made
// once per statement, not once per recordset.
class Columns : public std::vector<Column> {
public:
    Columns() = default;
    explicit Columns(std::vector<Column> cols) : std::vector<Column>(std::move(cols)) {}
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;

    // The position of the first column of each name, its ASCII letters in
    // lower case; null when some name has letters beyond ASCII (those are
    // compared by the shared folding rule). Made at the first call.
    const NameTable* nameTable() const;
    // Whether nameTable() has been made already.
    bool hasNameTable() const noexcept { return built_.load(std::memory_order_acquire); }
    // Whether no two columns share a name (as names compare). Worked out at
    // the first call.
    bool uniqueNames() const;

private:
    mutable std::atomic<int> unique_{-1}; // unknown, no, yes
    mutable std::once_flag once_;
    mutable std::atomic<bool> built_{false};
    mutable std::unique_ptr<NameTable> names_;
};

// A query's result, read one row after the other. Values come back already
// converted to the column's type (readValue); binary values as a String
// holding the raw bytes.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Shared with the statement cache: the same vector for every run of a statement.
    virtual std::shared_ptr<const Columns> columns() const = 0;
    virtual bool fetch() = 0;           // next row; false at the end
    virtual Variant value(int index) = 0; // of the current row
    // value(index) for a reader that asks for it only once on this row: the
    // cursor may hand over the value it holds instead of a copy.
    virtual Variant take(int index) { return value(index); }
};

// A write sent behind (Connection::executeBehind, Command::executeBehind): a
// statement text with its values, or a stored-procedure call whose return and
// output values nobody reads. `self` is the caller's connection, which an
// embedded procedure's stand-in runs on; `context` the caller's words for
// what the write was for ("" when none), put before the error when it fails.
struct BehindWrite {
    std::string sql;                 // the statement, or the procedure's name
    Params params;                   // of a statement
    bool procedure = false;
    std::vector<Parameter> arguments; // of a procedure
    Connection* self = nullptr;
    int timeout = 0;                  // of a procedure
    std::string context;
};

// The text a kept procedure call has inside a batch sent to SQL Server:
// "Exec Name ?, ?" (its return value, which nobody reads, left out).
std::string behindProcedureText(std::string_view name, const std::vector<Parameter>& params);
// The batch that sends kept writes to SQL Server ahead of `carrier` in one
// round trip: the writes without their row counts, the batch ended at the
// first one that fails (so that the carrier does not run), then an empty
// result named BehindDone that tells the writes' success from the carrier's
// own answer, then the carrier. Without a carrier: the writes alone.
std::string behindBatch(const std::vector<std::string>& writes, std::string_view carrier);
inline constexpr std::string_view kBehindDone = "BehindDone";
// A kept write's error with its caller's words before it ("" : as it is).
DbError behindError(const DbError& e, const std::string& context);

class ConnectionImpl {
public:
    virtual ~ConnectionImpl() = default;
    virtual std::string backendName() const = 0;
    // The back end itself: a test run's statement log wraps it
    // (statement_log.hpp), so connections are compared and cast through this.
    virtual ConnectionImpl& backend() { return *this; }
    virtual void close() = 0;
    virtual void setCommandTimeout(int seconds) = 0;
    virtual std::int64_t execute(std::string_view sql, const Params& params) = 0;
    virtual std::unique_ptr<Cursor> query(std::string_view sql, const Params& params) = 0;
    // A query read once, forward, by a recordset of the caller's: where the
    // thread's memo of settings rows (statement_memo.hpp) holds its answer,
    // the rows come from there.
    virtual std::unique_ptr<Cursor> queryForwardOnly(std::string_view sql, const Params& params) {
        return query(sql, params);
    }
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // See Connection::beginRead (nothing where the back end gains nothing).
    virtual void beginRead() {}
    virtual void endRead() noexcept {}
    virtual Variant lastIdentity() = 0;
    // Runs an insert and answers the identity the database gave its row, read
    // with the insert itself (on SQL Server the batch identityBatch(sql)).
    virtual Variant insertIdentity(std::string_view sql, const Params& params) {
        execute(sql, params);
        return lastIdentity();
    }
    // See Connection::dataVersion (none where the back end cannot tell).
    virtual std::optional<std::string> dataVersion() { return std::nullopt; }
    // Primary-key columns of a table (empty when it has none or it is unknown).
    virtual std::vector<std::string> primaryKey(const std::string& table) = 0;
    // Runs a stored procedure with typed parameters; fills output and return
    // values; when `rows` is given, the first result set goes there.
    virtual std::int64_t callProcedure(Connection& self, const std::string& name, std::vector<Parameter>& params,
                                       int timeoutSeconds, Recordset* rows) = 0;

    // Keeps a write to send ahead of this connection's next statement, in the
    // same round trip (the connection layer's guard, guarded_connection.cpp);
    // a back end without a guard sends it at once.
    virtual void keepBehind(BehindWrite write) { sendBehind(std::vector<BehindWrite>{std::move(write)}, true); }
    // Kept writes handed to the back end right before the statement that
    // carries them (`alone`: none follows; they go now, as a round trip of
    // their own). The embedded database runs them one by one at once (there
    // is no network); SQL Server gets them in the carrier's batch.
    virtual void sendBehind(std::vector<BehindWrite> writes, bool alone);
    // After a statement failed: whether it was one of the kept writes sent
    // with it that failed (the carrier then did not run).
    virtual bool behindFailed() const noexcept { return false; }

    // Recordsets built by the layer from a cursor.
    static Recordset makeRecordset(std::shared_ptr<ConnectionImpl> conn, std::unique_ptr<Cursor> cursor,
                                   CursorType type);
};

std::shared_ptr<ConnectionImpl> openSqlite(std::string_view folder, std::string_view database, int connectionTimeout,
                                           int commandTimeout);
// Closes the warm connections that the pool keeps to the embedded database
// `file` (before the file is replaced).
void dropPooledConnections(const std::string& file);
std::shared_ptr<ConnectionImpl> openOdbc(std::string_view connectionString, int connectionTimeout,
                                         int commandTimeout);

// The connection of this thread to the same embedded database as `conn` that
// holds an open transaction (SQLite has a single writer, so `conn` could not
// write until it ends); null when none, and always for ODBC connections.
ConnectionImpl* sqliteWriterOnThisThread(ConnectionImpl& conn);

// Writes kept until a transaction ends (deferred.cpp): made on `conn` once its
// transaction has been committed or rolled back.
void flushDeferred(ConnectionImpl& conn);
bool hasDeferred(ConnectionImpl& conn);

// ODBC connection string with every value in braces ("}" doubled), so that no
// value can add attributes.
std::string odbcConnectionString(std::string_view driver, std::string_view server, std::string_view login,
                                 std::string_view password, std::string_view database, std::string_view extra);
std::string odbcQuote(std::string_view value);

// The batch that runs an insert and reads the identity of its row in the
// insert's own scope (a trigger's insert into another table does not change
// it, as it changes @@IDENTITY): one round trip.
std::string identityBatch(std::string_view insertSql);
// The ODBC text of a stored-procedure call: "{? = call Name(?,?)}" (the
// "? =" when the first parameter is the return value).
std::string procedureCallText(std::string_view name, const std::vector<Parameter>& params);
// Whether a procedure call can carry the writes kept before it, in the same
// batch: its arguments are inputs only (its return value read back as the
// batch's last result) and it answers no rows of its own to the caller.
bool procedureCarriesKept(const std::vector<Parameter>& params, bool rowsWanted);
// The text of such a call inside a batch: "Declare @WcvRetorno Int;Exec
// @WcvRetorno = Name ?, ?;Select @WcvRetorno As WcvRetorno" ("Exec Name ?, ?"
// without a return value).
std::string carriedProcedureText(std::string_view name, const std::vector<Parameter>& params);
inline constexpr std::string_view kCarriedReturn = "WcvRetorno";

// Every connection the layer opens, wrapped: what it sends is listed in the
// thread's statement traces (statement_trace.hpp), and a transaction that the
// server has given up (deadlock victim, time-out) is rolled back at once and
// refuses every further statement until the caller ends it.
// `place` names the database (never its password), so that the memo of
// settings rows keeps apart what two databases answer.
std::shared_ptr<ConnectionImpl> guardConnection(std::shared_ptr<ConnectionImpl> impl, std::string place);

// ---- shared conversions -------------------------------------------------

// Column type from a declared type name ("nvarchar(50)", "money", "datetime",
// "int", "ntext", "image" ...): the type and the declared size. Unknown names
// give Empty.
DataType typeFromDeclared(std::string_view declared, std::int64_t* size);

// A value read from the store, brought to the column's type: money as
// Currency rounded to 4 decimals, date-times as Date, bit as Boolean, integers
// as Integer/Long, texts as String. Values that cannot be brought stay as read.
Variant readInt(std::int64_t v, DataType type);
Variant readReal(double v, DataType type);
Variant readText(std::string_view v, DataType type);

// A value assigned to a field or parameter of that type (raises
// DbError MultipleStep when it cannot be converted or a text is longer than
// `size` characters and `cut` is false; cuts it when `cut` is true).
Variant convertForType(const Variant& v, DataType type, std::int64_t size, bool cut);

// Date-time texts of the store: "yyyy-mm-dd" at midnight, else
// "yyyy-mm-dd hh:mm:ss". Reading accepts "T", a missing seconds part and
// fractions of a second.
std::string dateToStoreText(Date d);
std::optional<Date> dateFromStoreText(std::string_view text);

std::size_t utf8Length(std::string_view s);
// Byte offset of the `chars`-th character (clamped to the end).
std::size_t utf8Offset(std::string_view s, std::size_t chars);

// Case-insensitive name comparison without allocation.
bool sameName(std::string_view a, std::string_view b) noexcept;
// An ASCII letter in lower case; any other byte as it is.
constexpr char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[noreturn]] void fail(int number, std::string description, int nativeError = 0, std::string sqlState = {});
// An error that a statement met in the database engine, with the engine's own
// text (DbError::fromEngine).
[[noreturn]] void failFromEngine(int number, std::string engineText, int nativeError, std::string sqlState = {});

using hr::MissingParams;
using hr::MultipleStep;

} // namespace wcv::db::detail
