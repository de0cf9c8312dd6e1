// Data access: the one SQL layer of the component, shaped after the ADO objects
// that the business code was written against (Connection, Recordset, Field,
// Command, Parameter), with two back ends:
//
//  - SQLite (embedded; the demo and the tests): server text "sqlite:<folder>"
//    opens "<folder>/<Database>.sqlite". Login and Password are not used.
//  - ODBC through unixODBC (SQL Server in production): any other server text;
//    the driver is named in the installation settings ([database] OdbcDriver).
//
// Statement text is written once for both (see docs/sql-conventions.md): the
// SQLite back end rewrites `With (NoLock)` hints and `Top n`, and registers the
// functions and the text collation that the statements rely on. Host values
// are always bound as parameters ("?" markers, bound in order); names that come
// from outside are checked with checkName() before they enter statement text.
//
// Errors are AutomationError (number and description), raised as DbError
// carrying the provider's native code and SQL state as well.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "wcorvelin/automation.hpp"

namespace wcv::db {

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

// Column and parameter types, numbered as ADO numbers them (DataTypeEnum).
enum class DataType : int {
    Empty = 0,             // parameters: take the type from the value
    SmallInt = 2,          // 16-bit integer
    Integer = 3,           // 32-bit integer
    Single = 4,
    Double = 5,
    Currency = 6,          // money: 64-bit fixed point, 4 decimals
    Date = 7,
    Boolean = 11,          // bit
    Decimal = 14,
    TinyInt = 16,
    UnsignedTinyInt = 17,  // SQL Server tinyint
    BigInt = 20,
    Guid = 72,
    Binary = 128,
    Char = 129,
    WChar = 130,
    Numeric = 131,
    DBTimeStamp = 135,     // datetime columns
    VarChar = 200,
    LongVarChar = 201,     // text, varchar(max)
    VarWChar = 202,
    LongVarWChar = 203,    // ntext, nvarchar(max)
    VarBinary = 204,
    LongVarBinary = 205,   // image, varbinary(max)
};

bool isTextType(DataType t) noexcept;
bool isLongType(DataType t) noexcept;   // 201, 203, 205: read and written in pieces
bool isBinaryType(DataType t) noexcept; // 128, 204, 205

enum class ParamDirection : int { Input = 1, Output = 2, InputOutput = 3, ReturnValue = 4 };
enum class CommandType : int { Text = 1, StoredProc = 4 };

// ForwardOnly: read-only, one pass (the reads of the business code).
// Updatable: the rows of one table, keyset-like; AddNew / field assignment /
// Update / CancelUpdate (optimistic: the row is written by Update).
enum class CursorType : int { ForwardOnly = 0, Updatable = 1 };

// Error numbers, as ADO and the OLE DB providers report them.
namespace hr {
inline constexpr int Fail = -2147467259;               // 0x80004005 provider error (login, open, lock)
inline constexpr int AuthFailed = -2147217843;         // 0x80040E4D login failed
inline constexpr int ErrorsInCommand = -2147217900;    // 0x80040E14 statement refused by the server
inline constexpr int IntegrityViolation = -2147217873; // 0x80040E2F constraint violated
inline constexpr int CantConvertValue = -2147217913;   // 0x80040E07 value cannot be converted
inline constexpr int Timeout = -2147217871;            // 0x80040E31 time-out expired
inline constexpr int NoCurrentRecord = 3021;           // BOF or EOF is true
inline constexpr int ItemNotFound = 3265;              // no field / parameter of that name or position
inline constexpr int ArgumentsWrong = 3001;            // arguments of the wrong type or out of range
inline constexpr int ObjectClosed = 3704;              // operation not allowed when the object is closed
inline constexpr int ObjectOpen = 3705;                // operation not allowed when the object is open
inline constexpr int NotInThisContext = 3219;          // operation not allowed in this context
inline constexpr int NotUpdatable = 3251;              // the recordset does not support updating
inline constexpr int NoTransaction = 3220;             // commit or rollback without a transaction
inline constexpr int MultipleStep = -2147217887;       // 0x80040E21 an assigned value cannot be converted
inline constexpr int MissingParams = -2147217904;      // 0x80040E10 no value given for a parameter
inline constexpr int RowNotFound = -2147217864;        // 0x80040E38 row cannot be located for updating
} // namespace hr

// A data-access error: the number and description an ADO host would see, plus
// the provider's own code and the ODBC SQL state ("" on SQLite). An error
// that a statement met in the database engine carries the engine's own text
// (`fromEngine`); answerText() gives the text of ours that answers carry in
// its place.
class DbError : public AutomationError {
public:
    DbError(int number, std::string description, int nativeError = 0, std::string sqlState = {},
            bool fromEngine = false);
    int nativeError() const noexcept { return native_; }
    const std::string& sqlState() const noexcept { return state_; }
    bool fromEngine() const noexcept { return engine_; }

private:
    int native_;
    std::string state_;
    bool engine_;
};

// The text that an answer carries for an error: for an error of the database
// engine, a text of this library saying what was refused (a value that
// another row already has, a field left empty, a text too long for its
// field, naming the table and field where the engine names them; a message
// raised on purpose by a trigger of the database passes as it is); for any
// other error its own description.
std::string answerText(const DbError& e);
// The same for whatever a routine caught: a database error as above, an
// automation error its description, anything else its what().
std::string answerText(const std::exception& e);

// ---------------------------------------------------------------------------
// Parameters of plain statements: values bound in order to the "?" markers.
// ---------------------------------------------------------------------------

// Raw bytes of binary columns and parameters.
using Bytes = std::string;

struct Param {
    Variant value;
    DataType type = DataType::Empty; // Empty: from the value's own type

    Param() = default;
    template <class T>
        requires(std::is_constructible_v<Variant, T &&> && !std::is_same_v<std::remove_cvref_t<T>, Param>)
    Param(T&& v) : value(std::forward<T>(v)) {}
    Param(Variant v, DataType t) : value(std::move(v)), type(t) {}
    // Binary value (bound as a blob).
    static Param bytes(Bytes b) { return Param(Variant(std::move(b)), DataType::LongVarBinary); }
};
using Params = std::vector<Param>;

// ---------------------------------------------------------------------------
// Recordset and Field
// ---------------------------------------------------------------------------

namespace detail {
class RecordsetImpl;
class ConnectionImpl;
} // namespace detail

// A field of the recordset's current row: a light handle; once the recordset
// is closed its operations raise 3704.
class Field {
public:
    const std::string& name() const;
    DataType type() const;
    std::int64_t definedSize() const; // declared size (characters or bytes); 0 when unknown

    // The value of the current row (raises 3021 at BOF/EOF). Null for SQL NULL,
    // Currency (4 decimals) for money columns, Date for date-time columns,
    // Boolean for bit, Integer/Long for integers, String for texts. Binary
    // columns give an array of Byte values; bytes() gives them as raw bytes.
    Variant value() const;
    bool isNull() const;
    Bytes bytes() const;
    std::int64_t actualSize() const; // characters of a text, bytes of a binary value

    // Updatable recordsets: assign the field of the row being added or edited.
    // The value is converted to the column's type at once (a money value is
    // rounded to 4 decimals; a value that cannot be converted, or a text
    // longer than its column, raises hr::MultipleStep), so value() reads it
    // back converted before update().
    void setValue(const Variant& v);
    void setBytes(Bytes b);

    // Long text and binary in pieces. getChunk returns the next `count` units
    // (characters of a text, bytes of a binary value) after the previous piece
    // of the same row; nullopt when nothing is left or the value is NULL.
    std::optional<std::string> getChunk(std::int64_t count);
    // Appends to the value of the row being added or edited (the first piece
    // after addNew or after moving to a row replaces the old value).
    void appendChunk(std::string_view piece);

private:
    friend class Recordset;
    Field(const std::shared_ptr<detail::RecordsetImpl>& rs, int index) : owner_(rs), rs_(rs.get()), index_(index) {}
    detail::RecordsetImpl& rs() const;
    std::weak_ptr<detail::RecordsetImpl> owner_;
    detail::RecordsetImpl* rs_;
    int index_;
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool isOpen() const noexcept;
    // Both true on a recordset without rows; eof() after moving past the last row.
    bool eof() const;
    bool bof() const;
    void moveNext();
    // Updatable recordsets only: back to the first row.
    void moveFirst();

    int fieldCount() const;
    Field field(int index) const;            // 0-based; 3265 when out of range
    Field field(std::string_view name) const; // without regard to case; 3265 when missing
    bool hasField(std::string_view name) const;
    Field operator[](std::string_view name) const { return field(name); }
    Variant value(std::string_view name) const;
    Variant value(int index) const; // 0-based; 3265 when out of range
    // The position of the first column of that name (without regard to
    // case); -1 when there is none.
    int indexOf(std::string_view name) const;

    // Updatable recordsets (3251 otherwise).
    bool updatable() const;
    void addNew();
    void update();       // writes the added or edited row
    void cancelUpdate(); // drops the pending changes
    bool editing() const; // a row is being added or has assigned fields
    // Identity the database gave the row that the last update() inserted
    // (Null when the table has none or no row was inserted).
    Variant newIdentity() const;

    void close();

private:
    friend class Connection;
    friend class Command;
    friend class detail::ConnectionImpl;
    explicit Recordset(std::shared_ptr<detail::RecordsetImpl> impl);
    detail::RecordsetImpl& impl() const;
    std::shared_ptr<detail::RecordsetImpl> impl_;
};

// The value of a nullable column read the usual way: Null and Empty give the
// empty text (or zero), anything else its plain conversion (Variant::toString,
// toCurrency, toDouble, toInt32, which would raise for Null).
inline std::string textOrEmpty(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toString(); }
inline Currency amountOrZero(const Variant& v) { return v.isNull() || v.isEmpty() ? Currency() : v.toCurrency(); }
inline double numberOrZero(const Variant& v) { return v.isNull() || v.isEmpty() ? 0.0 : v.toDouble(); }
inline std::int32_t wholeOrZero(const Variant& v) { return v.isNull() || v.isEmpty() ? 0 : v.toInt32(); }
// A date column as its stored "yyyy-mm-dd" (the date alone of a date-time);
// Null and Empty give "", a value that is no date its text.
inline std::string isoDateOrEmpty(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    if (v.type() == VarType::Date) return v.toDate().isoDate();
    return v.toString();
}

// ---------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------

// A connection serves one thread at a time. Its statements, open
// recordsets, transaction and kept writes are not guarded against two
// threads using it at once; it may pass from one thread to another between
// uses (closing it in another thread than the one that opened it is fine).
// Threads that work at once each open a connection of their own: opening is
// cheap, since closed connections are kept warm (below). The library shares
// none: every public call opens its own, and what its caches keep across
// threads are values read, never connections.
class Connection {
public:
    static constexpr int DefaultConnectionTimeout = 10; // seconds
    static constexpr int DefaultCommandTimeout = 90;    // seconds

    Connection();
    ~Connection(); // closes (an open transaction is rolled back)
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens with the host's four strings. "sqlite:<folder>": the embedded
    // database "<folder>/<database>.sqlite" (database a plain name; login and
    // password not used). Anything else: ODBC to that SQL Server with SQL
    // Server authentication. Raises DbError with the provider's number and
    // text; 3705 when already open.
    // A NUL character in any of the four strings is refused (hr::Fail).
    //
    // An embedded database's connections are kept warm: close() rolls back
    // what is left open and hands the connection to a pool of that file, and
    // the next open() of the file takes it from there (microseconds instead
    // of a new connection that parses the schema). What the caller sees does
    // not change: each open connection is its own, begins with no
    // transaction and no identity, and sees the other connections of the
    // process as before. On ODBC the driver manager's pooling does the same.
    void open(std::string_view server, std::string_view login, std::string_view password,
              std::string_view database);
    // ODBC with a complete connection string (tests, tools). Never logged.
    void openOdbc(std::string_view connectionString);
    void close();
    bool isOpen() const noexcept;
    std::string backendName() const; // "sqlite", "odbc" or "" when closed
    // What names the database the connection is open on, and its server: the
    // same for every connection to one database, "" when closed.
    const std::string& place() const noexcept { return place_; }

    int connectionTimeout() const noexcept;
    void setConnectionTimeout(int seconds); // before open
    int commandTimeout() const noexcept;
    void setCommandTimeout(int seconds);

    // Runs a statement; the number of rows it changed (-1 when not known).
    // `where` (filled in by the compiler) names the caller's source line for
    // the statement log of test runs (platform/db/statement_log.hpp).
    std::int64_t execute(std::string_view sql, const Params& params = {},
                         std::source_location where = std::source_location::current());
    // Runs a write whose result nobody reads (no rows changed, no identity),
    // sent behind: inside a transaction it is kept and goes to the server in
    // the same round trip as the next statement of this connection (in its
    // batch, ahead of it) or right before the commit; outside one it runs at
    // once. Before any statement of this thread to the same database, on any
    // connection, the kept writes are sent first, in order, so no read misses
    // them; a rollback or close drops those not yet sent. A kept write that
    // fails raises its error from the statement that carried it, prefixed by
    // `context` (the caller's words for what the write was for), and fails the
    // whole transaction: it is rolled back at once, and every later statement
    // and the commit are refused with that error until the caller ends it.
    void executeBehind(std::string_view sql, const Params& params = {}, std::string_view context = {},
                       std::source_location where = std::source_location::current());
    // Opens a recordset on a query. Several may be open at once.
    Recordset openRecordset(std::string_view sql, const Params& params = {},
                            CursorType cursor = CursorType::ForwardOnly,
                            std::source_location where = std::source_location::current());

    // One level; 3219 when one is open. On the embedded database the
    // transaction takes the database's write lock when it begins (other
    // writers, also of other processes, wait for its end within their
    // command time-out): a check and the write that depends on it, inside one
    // transaction, cannot be overtaken. On SQL Server take the lock with the
    // first statement (an update With (TabLockX) of the table).
    void beginTrans();
    void commitTrans(); // 3220 without a transaction
    void rollbackTrans();
    bool inTransaction() const noexcept;

    // A run of reads outside a transaction: on the embedded database they
    // share one read snapshot (one read lock instead of one per statement)
    // until endRead(), which a close() also brings. Does nothing inside a
    // transaction, on ODBC, or when one is open already; writes are not
    // meant between the two.
    void beginRead();
    void endRead() noexcept;

    // Runs an insert of one row and answers the identity the database gave it
    // (Null when the table has none), read with the insert in one round trip:
    // on SQL Server the batch "<insert>;Select Scope_Identity()", the insert's
    // own scope, so that a trigger's insert into another table with an
    // identity does not answer in its place (as @@IDENTITY would).
    Variant insertIdentity(std::string_view sql, const Params& params = {},
                           std::source_location where = std::source_location::current());
    // The identity of the last row inserted on this connection: on the
    // embedded database of any insert (last_insert_rowid); through ODBC of the
    // last insertIdentity() or updatable recordset's insert (nothing is sent
    // to the server). Null if none.
    Variant lastIdentity();

    // A text that changes whenever the database's content may have changed
    // since it was last taken (a commit of any connection or process), for
    // caching what is read from it. nullopt when the back end cannot tell
    // (ODBC) or while uncommitted writes of this process are visible.
    std::optional<std::string> dataVersion();

    detail::ConnectionImpl& impl() const; // for the layer's own parts

private:
    std::shared_ptr<detail::ConnectionImpl> impl_;
    std::string place_;
    int connectionTimeout_ = DefaultConnectionTimeout;
    int commandTimeout_ = DefaultCommandTimeout;
};

// ---------------------------------------------------------------------------
// Command with typed parameters (text or stored procedure)
// ---------------------------------------------------------------------------

struct Parameter {
    std::string name;   // "@Utilizador"; informative, parameters bind by position
    DataType type = DataType::Empty;
    ParamDirection direction = ParamDirection::Input;
    std::int64_t size = 0; // characters or bytes; 0 = no limit
    Variant value;         // after execute: output and return values
};

class Command {
public:
    explicit Command(Connection& connection, std::string text = {}, CommandType type = CommandType::Text,
                     std::source_location where = std::source_location::current());

    void setText(std::string text) { text_ = std::move(text); }
    const std::string& text() const noexcept { return text_; }
    void setType(CommandType type) { type_ = type; }
    CommandType type() const noexcept { return type_; }
    int timeout() const noexcept { return timeout_; }
    void setTimeout(int seconds) { timeout_ = seconds; }

    // Appends a parameter; its position is its order of appending. For a
    // stored procedure a ReturnValue parameter, when present, comes first.
    Parameter& createParameter(std::string name, DataType type, ParamDirection direction = ParamDirection::Input,
                               std::int64_t size = 0, Variant value = {});
    std::vector<Parameter>& parameters() noexcept { return params_; }
    Parameter& parameter(std::string_view name); // without regard to case; 3265 when missing
    Parameter& parameter(int index);             // 0-based

    // Runs the command; rows changed (-1 when not known). Output and return
    // values are in parameters() afterwards.
    std::int64_t execute();
    // Runs the command and returns the recordset it produces (closed when none).
    Recordset executeQuery();
    // Runs the command as Connection::executeBehind does: its return and
    // output values are not set (a stored procedure that returns no rows).
    void executeBehind(std::string_view context = {});

private:
    Connection* conn_;
    std::string text_;
    CommandType type_;
    int timeout_;
    std::vector<Parameter> params_;
    std::source_location where_;
};

// ---------------------------------------------------------------------------
// Stored-procedure stand-ins of the embedded back end
// ---------------------------------------------------------------------------

// The database procedures that the business code calls on SQL Server (for
// example MeteNoLogGeral) are, on SQLite, C++ functions registered by name and
// run when a Command of type StoredProc names them. A stand-in receives the
// connection the command runs on (inside its transaction) and the command's
// parameters in order; it sets output values and the return value in them and
// may hand back a result set.
struct ProcedureCall {
    ProcedureCall(Connection& c, std::vector<Parameter>& p) : connection(c), parameters(p) {}

    Connection& connection;
    std::vector<Parameter>& parameters;
    Recordset result; // leave closed when the procedure returns no rows

    // The input value at `position` among the parameters that are not the
    // return value (0-based); Empty when the caller passed fewer.
    const Variant& arg(std::size_t position) const;
    void setReturnValue(const Variant& v);

private:
    // Where each argument stands among the parameters, found at the first
    // arg() (procedures read a hundred arguments one by one).
    mutable std::vector<std::size_t> inputs_;
    mutable bool indexed_ = false;
};
using Procedure = std::function<void(ProcedureCall&)>;

// Registers (or replaces) a stand-in; names compare without regard to case.
void registerProcedure(std::string name, Procedure procedure);
bool hasProcedure(std::string_view name);
// Registration at static initialisation:
//   static wcv::db::ProcedureRegistrar reg("MeteNoLogGeral", &meteNoLogGeral);
struct ProcedureRegistrar {
    ProcedureRegistrar(std::string name, Procedure procedure) { registerProcedure(std::move(name), std::move(procedure)); }
};

// The embedded database files this process has opened a connection to, as
// "<folder>/<database>.sqlite" (each once, in the order first opened). What
// a caller names as a file is checked against them (util/guarded_files.hpp).
std::vector<std::string> embeddedDatabaseFiles();

// ---------------------------------------------------------------------------
// Names from outside
// ---------------------------------------------------------------------------

// `name` when it equals (without regard to case, untrimmed) one of `allowed`,
// returned in the list's spelling; raises AutomationError 5 otherwise. Use it
// for every table or column name that does not come from the code itself.
std::string checkName(std::string_view name, std::span<const std::string_view> allowed);
std::string checkName(std::string_view name, std::initializer_list<std::string_view> allowed);
// Letters, digits and "_", not starting with a digit, at most 128 characters.
bool isPlainName(std::string_view name) noexcept;

} // namespace wcv::db
