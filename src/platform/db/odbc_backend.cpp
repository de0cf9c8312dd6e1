// The ODBC back end (unixODBC; SQL Server through FreeTDS or the vendor's
// driver). Results are read whole when the statement runs, so any number of
// recordsets can be open at once even on drivers that allow one active
// statement per connection; output parameters are read after the results.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <mutex>

#include "platform/db/backend.hpp"

namespace wcv::db::detail {

// Wraps a value in braces and doubles each closing brace inside it, so the value ends only at the
// last one: a}b becomes {a}}b}. An opening brace needs no doubling, and an empty value becomes {}.
std::string odbcQuote(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string odbcConnectionString(std::string_view driver, std::string_view server, std::string_view login,
                                 std::string_view password, std::string_view database, std::string_view extra) {
    // Every value travels in braces: a ";" or "=" in a host's text stays part
    // of that value and cannot add attributes to the connection.
    std::string s = "Driver=" + odbcQuote(driver) + ";Server=" + odbcQuote(server) + ";Database=" +
                    odbcQuote(database) + ";UID=" + odbcQuote(login) + ";PWD=" + odbcQuote(password) + ";";
    if (!extra.empty()) {
        // The extra text is whole attributes, not a single value, so it goes in as written and
        // without braces; the caller answers for its syntax. "Encrypt=yes" ends up as
        // "...;Encrypt=yes;", and text that already ends in a semicolon gets no second one.
        s += extra;
        if (extra.back() != ';') s += ';';
    }
    return s;
}

namespace {

// One environment serves the whole process. The static initialiser runs once, on the first call,
// even when several threads arrive together, and the handle is kept until the process ends.
SQLHENV environment() {
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        // The driver manager keeps disconnected connections warm and hands
        // them out again to an identical connection string (unixODBC does
        // so when pooling is enabled in odbcinst.ini: Pooling=Yes, and the
        // driver's CPTimeout). Set before the environment is made.
        SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER),
                      SQL_IS_UINTEGER);
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        // The version has to be declared before a connection handle is allocated on the
        // environment, or the driver manager refuses with a sequence error. It also selects the
        // ODBC 3 state codes that numberFor compares, such as HYT00 and 42S02.
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLSetEnvAttr(e, SQL_ATTR_CP_MATCH, reinterpret_cast<SQLPOINTER>(SQL_CP_STRICT_MATCH), SQL_IS_UINTEGER);
        return e;
    }();
    return env;
}

// SQL_SUCCESS_WITH_INFO counts as success because a value read in pieces answers with it until its
// last piece. SQL_NO_DATA does not count, so callers for whom it is a normal ending test for it
// before they call this.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A handle's error copied out of the driver: state and native code come from the first record,
// text joins the messages of them all.
struct Diag {
    std::string state, text;
    int native = 0;
};

// Records are numbered from 1, and the loop ends at the first number the driver has no record for.
// Call it before anything else is done with the handle, since the next ODBC call on it replaces
// its records. The text is never empty: a handle without records gets a general sentence.
Diag diagnose(SQLSMALLINT type, SQLHANDLE h) {
    Diag d;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[8] = {0}, msg[2048] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!ok(SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len))) break;
        if (i == 1) {
            d.state = reinterpret_cast<char*>(state);
            d.native = native;
        }
        if (!d.text.empty()) d.text += " ";
        d.text += reinterpret_cast<char*>(msg);
    }
    if (d.text.empty()) d.text = "ODBC call failed";
    return d;
}

// The order of the tests decides the answer. Timeouts, integrity errors and refused logins mean
// the same while connecting as later, so they come first; anything else while connecting is a
// plain failure. For a statement, 23000 gives IntegrityViolation, 22018 gives CantConvertValue and
// 42S02 falls through to ErrorsInCommand.
int numberFor(const Diag& d, bool connecting) {
    const std::string& s = d.state;
    if (s == "HYT00" || s == "HYT01") return hr::Timeout;
    // rfind with position 0 looks only at the start of the state, so this is a prefix test for the
    // whole class 23.
    if (s.rfind("23", 0) == 0) return hr::IntegrityViolation;
    if (s == "28000") return hr::AuthFailed;
    if (connecting) return hr::Fail;
    if (s.rfind("22", 0) == 0) return hr::CantConvertValue;
    // Drivers that report every statement error as HY000 (the SQLite driver).
    if (d.text.find("constraint failed") != std::string::npos) return hr::IntegrityViolation;
    return hr::ErrorsInCommand;
}

// The diagnostics are copied before the throw, because unwinding destroys the Stmt and frees the
// handle they are read from.
[[noreturn]] void raise(SQLSMALLINT type, SQLHANDLE h, bool connecting = false) {
    Diag d = diagnose(type, h);
    // A connection's failure is answered with the driver's text (the
    // connection helper's last error); a statement's with a text of ours.
    if (connecting) fail(numberFor(d, connecting), d.text, d.native, d.state);
    failFromEngine(numberFor(d, connecting), d.text, d.native, d.state);
}

// Owns one statement handle and frees it on every way out of the scope, exceptions included.
// Copying is forbidden because two owners would free the same handle twice. If the allocation
// fails, the error is read from the connection, as there is no statement to ask.
class Stmt {
public:
    explicit Stmt(SQLHDBC dbc, int timeout) {
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h))) raise(SQL_HANDLE_DBC, dbc);
        // Zero or less leaves the driver's own default in place. The number of seconds travels in
        // the pointer argument itself; it is not the address of a variable.
        if (timeout > 0)
            SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
    }
    ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    [[noreturn]] void error() { raise(SQL_HANDLE_STMT, h); }
    SQLHSTMT h = SQL_NULL_HSTMT;
};

// A bound parameter's storage, alive until the statement's results are read.
struct Bound {
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, io = SQL_PARAM_INPUT, digits = 0;
    // For text and binary this is a length, for a decimal the number of digits.
    SQLULEN columnSize = 0;
    // The raw bytes of the C value in the form cType names. It can be longer than the value when
    // room for an output is reserved; ind tells how much of it counts.
    std::string buf;
    // Going in, the length of the value or SQL_NULL_DATA; for an output the driver overwrites it
    // with what the server returned.
    SQLLEN ind = 0;
};

// Turns a value into the bytes, C type and SQL type that bindAll hands to the driver. A declared
// type decides the form and the value is converted to it first; with DataType::Empty the value
// keeps its own type and the form follows from that. Output directions also get room for the
// answer, which boundValue later decodes by cType.
void prepareBound(Bound& b, const Variant& value, DataType type, std::int64_t size, ParamDirection dir) {
    Variant v = type == DataType::Empty ? value : convertForType(value, type, 0, true);
    b.io = dir == ParamDirection::Output || dir == ParamDirection::ReturnValue ? SQL_PARAM_OUTPUT
           : dir == ParamDirection::InputOutput                               ? SQL_PARAM_INPUT_OUTPUT
                                                                               : SQL_PARAM_INPUT;
    // The number's bytes are copied into buf because the driver reads them at execution, long
    // after the local x is gone.
    auto setNum = [&](auto x, SQLSMALLINT c, SQLSMALLINT s) {
        b.buf.assign(reinterpret_cast<const char*>(&x), sizeof x);
        b.cType = c;
        b.sqlType = s;
        b.ind = 0;
    };
    DataType t = type;
    // An undeclared parameter takes its type from the value it holds. Null, empty and text values
    // reach the default and go as Unicode text.
    if (t == DataType::Empty) {
        switch (v.type()) {
        case VarType::Boolean: t = DataType::Boolean; break;
        case VarType::Integer: case VarType::Long: case VarType::Byte: t = DataType::Integer; break;
        case VarType::Single: case VarType::Double: t = DataType::Double; break;
        case VarType::Currency: t = DataType::Currency; break;
        case VarType::Date: t = DataType::DBTimeStamp; break;
        case VarType::Array: t = DataType::LongVarBinary; break;
        default: t = DataType::VarWChar; break;
        }
    }
    bool null = v.isNull() || v.isEmpty();
    switch (t) {
    case DataType::Boolean: setNum(static_cast<SQLINTEGER>(null ? 0 : (v.toBool() ? 1 : 0)), SQL_C_SLONG, SQL_BIT); break;
    case DataType::Integer: case DataType::SmallInt: case DataType::TinyInt: case DataType::UnsignedTinyInt:
        setNum(static_cast<SQLINTEGER>(null ? 0 : v.toInt32()), SQL_C_SLONG, SQL_INTEGER);
        break;
    case DataType::BigInt:
        setNum(static_cast<SQLBIGINT>(null ? 0 : static_cast<long long>(v.toDouble())), SQL_C_SBIGINT, SQL_BIGINT);
        break;
    case DataType::Single: case DataType::Double: case DataType::Numeric: case DataType::Decimal:
        setNum(null ? 0.0 : v.toDouble(), SQL_C_DOUBLE, SQL_DOUBLE);
        break;
    case DataType::Currency:
        // Money goes as decimal text, with 19 digits of which 4 follow the point, so no binary
        // floating point rounds it. The length is taken before the buffer grows for an output, or
        // the padding would count as part of the number.
        b.buf = null ? std::string() : v.toCurrency().toString();
        b.cType = SQL_C_CHAR;
        b.sqlType = SQL_DECIMAL;
        b.columnSize = 19;
        b.digits = 4;
        b.ind = static_cast<SQLLEN>(b.buf.size());
        if (b.io != SQL_PARAM_INPUT) b.buf.resize(32);
        break;
    case DataType::Date: case DataType::DBTimeStamp: {
        // The structure starts zeroed, so the fraction of a second stays 0 and only whole seconds
        // are sent. The column size 19 is the length of a timestamp written that way, as in
        // 2024-01-31 13:45:00.
        SQL_TIMESTAMP_STRUCT ts{};
        if (!null) {
            DateParts p = v.toDate().parts();
            ts.year = static_cast<SQLSMALLINT>(p.year);
            ts.month = static_cast<SQLUSMALLINT>(p.month);
            ts.day = static_cast<SQLUSMALLINT>(p.day);
            ts.hour = static_cast<SQLUSMALLINT>(p.hour);
            ts.minute = static_cast<SQLUSMALLINT>(p.minute);
            ts.second = static_cast<SQLUSMALLINT>(p.second);
        }
        setNum(ts, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP);
        b.columnSize = 19;
        break;
    }
    default:
        if (isBinaryType(t)) {
            b.buf = null ? std::string() : convertForType(v, DataType::LongVarBinary, 0, true).toString();
            b.cType = SQL_C_BINARY;
            // SQL Server's sized varbinary ends at 8000 bytes; a longer value has to be declared
            // as the long type.
            b.sqlType = b.buf.size() > 8000 || t == DataType::LongVarBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
        } else {
            // UTF-8 text; sent as Unicode unless the parameter is declared
            // as a non-Unicode text.
            b.buf = null ? std::string() : (v.isString() ? *v.get<std::string>() : v.toString());
            b.cType = SQL_C_CHAR;
            bool narrow = t == DataType::VarChar || t == DataType::Char || t == DataType::LongVarChar;
            // 4000 is the most characters a sized nvarchar holds on SQL Server, but the count here
            // is UTF-8 bytes. As no character takes fewer UTF-8 bytes than UTF-16 units, the test
            // can only err towards the long type: 2001 two-byte letters are 4002 bytes and go as
            // long text.
            bool isLong = b.buf.size() > 4000 || isLongType(t);
            b.sqlType = narrow ? (isLong ? SQL_LONGVARCHAR : SQL_VARCHAR) : (isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR);
        }
        // The real length is noted before the buffer may grow below. The column size is at least
        // 1, since drivers refuse a size of zero: an empty text without a declared size has length
        // 0 and column size 1, while "abc" declared with size 50 has length 3 and column size 50.
        b.ind = static_cast<SQLLEN>(b.buf.size());
        b.columnSize = std::max<SQLULEN>(b.buf.size(), size > 0 ? static_cast<SQLULEN>(size) : 1);
        break;
    }
    if (b.io != SQL_PARAM_INPUT) {
        // Room for the value the server hands back.
        std::size_t room = b.cType == SQL_C_CHAR || b.cType == SQL_C_BINARY
                               ? static_cast<std::size_t>(size > 0 ? size * 4 + 1 : 8001)
                               : b.buf.size();
        if (b.buf.size() < room) b.buf.resize(room);
        // Decimals are left out because their column size is a count of digits and must stay 19,
        // whatever the size of the buffer.
        if ((b.cType == SQL_C_CHAR && b.sqlType != SQL_DECIMAL) || b.cType == SQL_C_BINARY)
            b.columnSize = std::max<SQLULEN>(b.columnSize, room - 1);
    }
    // This comes last because every branch above sets the indicator itself and would overwrite the
    // null mark.
    if (null) b.ind = SQL_NULL_DATA;
}

// Binds in list order, which must be the order of the markers in the text; ODBC numbers them from
// 1. The driver keeps the addresses of buf and ind and uses them at execution and when outputs
// arrive, so neither the vector nor a buffer may be resized or moved until the statement is
// finished.
void bindAll(Stmt& st, std::vector<Bound>& bs) {
    for (std::size_t i = 0; i < bs.size(); ++i) {
        Bound& b = bs[i];
        // An empty value still gets a one-byte buffer to point at. The indicator stays 0 or null,
        // so the extra byte is not sent as data.
        if (b.buf.empty()) b.buf.resize(1);
        SQLRETURN rc = SQLBindParameter(st.h, static_cast<SQLUSMALLINT>(i + 1), b.io, b.cType, b.sqlType, b.columnSize,
                                        b.digits, b.buf.data(), static_cast<SQLLEN>(b.buf.size()), &b.ind);
        if (!ok(rc)) st.error();
    }
}

// Decodes what the driver left in the buffer, choosing by the C type it was bound with. It is
// meaningful only after all results have been consumed, because outputs arrive last. The bytes are
// copied out with memcpy since a character buffer promises no alignment for numbers.
Variant boundValue(const Bound& b, DataType type) {
    if (b.ind == SQL_NULL_DATA) return Variant(Null);
    switch (b.cType) {
    case SQL_C_SLONG: { SQLINTEGER v; std::memcpy(&v, b.buf.data(), sizeof v); return readInt(v, type == DataType::Empty ? DataType::Integer : type); }
    case SQL_C_SBIGINT: { SQLBIGINT v; std::memcpy(&v, b.buf.data(), sizeof v); return readInt(v, type); }
    case SQL_C_DOUBLE: { double v; std::memcpy(&v, b.buf.data(), sizeof v); return readReal(v, type); }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, b.buf.data(), sizeof ts);
        auto d = Date::fromParts(DateParts{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second});
        // Parts that make no valid date come back as Null instead of raising an error.
        return d ? Variant(*d) : Variant(Null);
    }
    default: {
        // The indicator can exceed the buffer when the driver reports the full length of a value
        // it had to cut, so the count is limited to what is there. A negative indicator other than
        // null gives an empty value.
        std::size_t n = b.ind >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(b.ind), b.buf.size()) : 0;
        std::string s = b.buf.substr(0, n);
        if (b.cType == SQL_C_BINARY) return Variant(std::move(s));
        return readText(s, type);
    }
    }
}

// Result rows read whole.
class BufferedCursor final : public Cursor {
public:
    std::shared_ptr<const Columns> columns() const override { return std::make_shared<const Columns>(cols); }
    // The cursor starts before the first row, so value() may be called only after a fetch that
    // returned true. Once the rows are used up each further call returns false and cur stays on
    // the last row.
    bool fetch() override {
        if (next >= rows.size()) return false;
        cur = next++;
        return true;
    }
    // The index counts from 0 and is not checked against the row's width.
    Variant value(int i) override { return rows[cur][static_cast<std::size_t>(i)]; }

    std::vector<Column> cols;
    std::vector<std::vector<Variant>> rows;
    // next is the row the coming fetch delivers, cur the one value() reads.
    std::size_t next = 0, cur = 0;
};

// Asks for one text attribute of a column, counted from 1. A driver that does not support the
// attribute yields an empty string, which callers take as "not known" and not as an error.
std::string colAttr(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field) {
    SQLCHAR buf[512] = {0};
    SQLSMALLINT len = 0;
    if (!ok(SQLColAttribute(h, col, field, buf, sizeof buf, &len, nullptr))) return {};
    return reinterpret_cast<char*>(buf);
}

// The fallback when the driver's type name says nothing usable. Codes not listed, such as
// SQL_TYPE_TIME, become VarWChar and are therefore read as text.
DataType typeFromSql(SQLSMALLINT t) {
    switch (t) {
    case SQL_BIT: return DataType::Boolean;
    case SQL_TINYINT: return DataType::UnsignedTinyInt;
    case SQL_SMALLINT: return DataType::SmallInt;
    case SQL_INTEGER: return DataType::Integer;
    case SQL_BIGINT: return DataType::BigInt;
    case SQL_REAL: return DataType::Single;
    case SQL_FLOAT: case SQL_DOUBLE: return DataType::Double;
    case SQL_DECIMAL: case SQL_NUMERIC: return DataType::Numeric;
    case SQL_TYPE_DATE: case SQL_TYPE_TIMESTAMP: case SQL_DATETIME: return DataType::DBTimeStamp;
    case SQL_CHAR: return DataType::Char;
    case SQL_WCHAR: return DataType::WChar;
    case SQL_VARCHAR: return DataType::VarChar;
    case SQL_WVARCHAR: return DataType::VarWChar;
    case SQL_LONGVARCHAR: return DataType::LongVarChar;
    case SQL_WLONGVARCHAR: return DataType::LongVarWChar;
    case SQL_BINARY: return DataType::Binary;
    case SQL_VARBINARY: return DataType::VarBinary;
    case SQL_LONGVARBINARY: return DataType::LongVarBinary;
    case SQL_GUID: return DataType::Guid;
    default: return DataType::VarWChar;
    }
}

// Copies the statement's current result into memory: first the column descriptions, then all the
// rows, each read according to the type settled for its column. The rows no longer depend on the
// statement, which can move on to its next result or be freed.
std::unique_ptr<BufferedCursor> readResult(Stmt& st) {
    auto cur = std::make_unique<BufferedCursor>();
    SQLSMALLINT ncols = 0;
    SQLNumResultCols(st.h, &ncols);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(ncols); ++i) {
        SQLCHAR name[256] = {0};
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(SQLDescribeCol(st.h, i, name, sizeof name, &nameLen, &sqlType, &size, &digits, &nullable))) st.error();
        Column c;
        c.name = reinterpret_cast<char*>(name);
        std::int64_t declSize = 0;
        std::string typeName = colAttr(st.h, i, SQL_DESC_TYPE_NAME);
        // The type name is tried before the SQL code because different server types can share a
        // code: SQL Server's money and decimal both arrive as SQL_DECIMAL, which typeFromSql can
        // only call Numeric.
        DataType declared = typeName.empty() ? DataType::Empty : typeFromDeclared(typeName, &declSize);
        c.type = declared != DataType::Empty ? declared : typeFromSql(sqlType);
        c.size = declared != DataType::Empty && declSize > 0 ? declSize : static_cast<std::int64_t>(size);
        // For long types the size the driver reports is dropped in favour of the declared one,
        // which is 0 when none was given.
        if (isLongType(c.type)) c.size = declSize;
        c.table = colAttr(st.h, i, SQL_DESC_BASE_TABLE_NAME);
        c.baseName = colAttr(st.h, i, SQL_DESC_BASE_COLUMN_NAME);
        // Some drivers name the base table but not the base column; the result's own column name
        // then stands in for it. With no table either, as for an expression, the base name stays
        // empty.
        if (c.baseName.empty() && !c.table.empty()) c.baseName = c.name;
        SQLLEN autoUnique = 0;
        SQLColAttribute(st.h, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
        // The variable starts at 0, so a driver that does not answer leaves the column marked as
        // not auto-incremented.
        c.autoIncrement = autoUnique == SQL_TRUE;
        cur->cols.push_back(std::move(c));
    }
    for (;;) {
        SQLRETURN rc = SQLFetch(st.h);
        if (rc == SQL_NO_DATA) break;
        if (!ok(rc)) st.error();
        std::vector<Variant> row;
        row.reserve(cur->cols.size());
        // Columns are fetched from left to right, one after the other, because many drivers let
        // SQLGetData move only forward within a row.
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(ncols); ++i) {
            DataType t = cur->cols[i - 1].type;
            SQLLEN ind = 0;
            switch (t) {
            case DataType::Boolean: case DataType::Integer: case DataType::SmallInt: case DataType::TinyInt:
            case DataType::UnsignedTinyInt: case DataType::BigInt: {
                // Booleans and integers of every width are read as 64 bits, and readInt brings
                // them to the column's type.
                SQLBIGINT v = 0;
                if (!ok(SQLGetData(st.h, i, SQL_C_SBIGINT, &v, 0, &ind))) st.error();
                row.push_back(ind == SQL_NULL_DATA ? Variant(Null) : readInt(v, t));
                break;
            }
            case DataType::Single: case DataType::Double: {
                double v = 0;
                if (!ok(SQLGetData(st.h, i, SQL_C_DOUBLE, &v, 0, &ind))) st.error();
                row.push_back(ind == SQL_NULL_DATA ? Variant(Null) : readReal(v, t));
                break;
            }
            case DataType::Date: case DataType::DBTimeStamp: {
                SQL_TIMESTAMP_STRUCT ts{};
                if (!ok(SQLGetData(st.h, i, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind))) st.error();
                // This break leaves the switch, not the loop, so the row goes on with its next
                // column.
                if (ind == SQL_NULL_DATA) { row.push_back(Variant(Null)); break; }
                auto d = Date::fromParts(DateParts{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second});
                row.push_back(d ? Variant(*d) : Variant(Null));
                break;
            }
            default: {
                // Texts, money, decimals and binaries: read in pieces until the end.
                bool binary = isBinaryType(t);
                SQLSMALLINT ctype = binary ? SQL_C_BINARY : SQL_C_CHAR;
                std::string value;
                char piece[16384];
                bool isNull = false;
                for (;;) {
                    // Each call continues where the one before stopped, and the indicator gives
                    // what was left before that call. A text of 40000 bytes arrives with 40000,
                    // 23617 and 7234 in the indicator and adds 16383, 16383 and 7234 bytes.
                    SQLRETURN rc = SQLGetData(st.h, i, ctype, piece, sizeof piece, &ind);
                    // Reached when the last piece was still reported with SQL_SUCCESS_WITH_INFO;
                    // the value is then complete, not missing.
                    if (rc == SQL_NO_DATA) break;
                    if (!ok(rc)) st.error();
                    if (ind == SQL_NULL_DATA) { isNull = true; break; }
                    // The driver ends each text piece with a zero byte, so a text piece carries
                    // one byte less than the buffer; binary data fills it whole.
                    std::size_t room = binary ? sizeof piece : sizeof piece - 1;
                    std::size_t got = (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > room) ? room
                                                                                                    : static_cast<std::size_t>(ind);
                    value.append(piece, got);
                    // Plain success means nothing was cut off, so this was the last piece.
                    if (rc == SQL_SUCCESS) break;
                }
                if (isNull) row.push_back(Variant(Null));
                else if (binary) row.push_back(Variant(std::move(value)));
                else row.push_back(readText(value, t));
                break;
            }
            }
        }
        cur->rows.push_back(std::move(row));
    }
    return cur;
}

// One ODBC connection, open for as long as dbc_ is not null. Statements pass through run, which
// puts the writes waiting in pending_ ahead of them in one batch; runText executes the batch and
// sorts out which results and errors belong to whom. Instances are made by openOdbc, which sets
// weak_.
class OdbcConnection final : public ConnectionImpl {
public:
    OdbcConnection(std::string_view cs, int connectionTimeout, int commandTimeout) : timeout_(commandTimeout) {
        // The lock is held until the constructor ends, so connections are opened one at a time
        // across the process.
        std::lock_guard lock(envMutex());
        if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc_)))
            fail(hr::Fail, "Cannot allocate an ODBC connection.");
        // The login timeout has an effect only when set before SQLDriverConnect.
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connectionTimeout)), 0);
        SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connectionTimeout)), 0);
        // A copy of our own is needed because the ODBC call takes a writable buffer, and because
        // the text is overwritten once the call returns.
        std::string s(cs);
        SQLCHAR out[1024];
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(s.data()), static_cast<SQLSMALLINT>(s.size()),
                                        out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
        std::fill(s.begin(), s.end(), '\0'); // the password is not kept
        if (!ok(rc)) {
            // The diagnostics are read before the handle is freed, as they go with it. The handle
            // is freed here because a constructor that throws gets no destructor call.
            Diag d = diagnose(SQL_HANDLE_DBC, dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = SQL_NULL_HDBC;
            fail(numberFor(d, true), d.text, d.native, d.state);
        }
        SQLCHAR name[128] = {0};
        SQLSMALLINT len = 0;
        // The name of the server product is kept for onSqlite, which chooses between batches and
        // single statements.
        SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &len);
        dbms_ = reinterpret_cast<char*>(name);
    }
    ~OdbcConnection() override { close(); }

    static std::mutex& envMutex() {
        static std::mutex m;
        return m;
    }

    std::string backendName() const override { return "odbc"; }

    // Can be called again without effect, as the destructor does after an explicit close. Kept
    // writes not yet sent are dropped. An open transaction is rolled back first, since
    // SQLDisconnect refuses to close a connection that has one.
    void close() override {
        if (!dbc_) return;
        pending_.clear();
        if (tx_) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            // A pooled connection goes back as a fresh one would be.
            SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
            tx_ = false;
        }
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
    }

    // Takes effect with the next statement, because the timeout is handed over when a Stmt is
    // built.
    void setCommandTimeout(int seconds) override { timeout_ = seconds; }

    void check() const {
        if (!dbc_) fail(hr::ObjectClosed, "Operation is not allowed when the object is closed.");
    }

    // Runs `sql` with `params` bound; returns the rows changed and, when asked,
    // the first result set. Writes kept for this statement (sendBehind) go
    // in the same batch, ahead of it.
    std::int64_t run(std::string_view sql, std::vector<Bound>& bound, std::unique_ptr<BufferedCursor>* rows,
                     bool lastResult = false) {
        check();
        behindFailed_ = false;
        if (pending_.empty()) return runText(std::string(sql), bound, rows, false, lastResult);
        // Holds the values of the kept writes first and the carrier's after them, the same order
        // as the texts in the batch. The list is complete before runText binds it, so no address
        // changes while the driver holds it.
        std::vector<Bound> all;
        std::string batch = takePending(all, sql);
        for (Bound& b : bound) all.push_back(std::move(b));
        try {
            std::int64_t n = runText(std::move(batch), all, rows, true, lastResult);
            restoreBound(bound, all);
            return n;
        } catch (const DbError& e) {
            // The caller's values are handed back on failure too, so its list is never left with
            // moved-out entries.
            restoreBound(bound, all);
            // An error from the kept writes was caused by earlier calls, so it is rethrown with
            // their context; an error of the carrier itself passes unchanged.
            if (behindFailed_) throw behindError(e, pendingContext_);
            throw;
        }
    }

    // The batch of the pending writes ahead of `carrier` ("" : alone), their
    // values bound first.
    std::string takePending(std::vector<Bound>& all, std::string_view carrier) {
        // The queue is emptied before anything is sent, so a batch that fails is not sent again
        // with the next statement.
        std::vector<BehindWrite> writes = std::move(pending_);
        pending_.clear();
        pendingContext_.clear();
        std::vector<std::string> texts;
        for (const BehindWrite& w : writes) {
            // The first context that is not empty speaks for the whole batch.
            if (pendingContext_.empty()) pendingContext_ = w.context;
            if (w.procedure) {
                texts.push_back(behindProcedureText(w.sql, w.arguments));
                for (const Parameter& p : w.arguments) {
                    if (p.direction == ParamDirection::ReturnValue) continue;
                    // Nobody reads its outputs: every argument goes in as a value.
                    Variant v = p.direction == ParamDirection::Output ? Variant(Null)
                                                                       : convertForType(p.value, p.type, p.size, true);
                    // Growing the list here does no harm, because addresses are taken only later,
                    // in bindAll.
                    all.emplace_back();
                    prepareBound(all.back(), v, p.type, p.size, ParamDirection::Input);
                }
            } else {
                texts.push_back(w.sql);
                for (const Param& p : w.params) {
                    all.emplace_back();
                    prepareBound(all.back(), p.value, p.type, 0, ParamDirection::Input);
                }
            }
        }
        return behindBatch(texts, carrier);
    }
    // The carrier's own values (output values among them) back in its list.
    static void restoreBound(std::vector<Bound>& bound, std::vector<Bound>& all) {
        // The carrier's values are the last ones in the combined list: with 5 entries in all and 2
        // in bound, first is 3 and entries 3 and 4 go back. This may run only once the statement
        // is freed, as moving a value changes its address.
        const std::size_t first = all.size() - bound.size();
        for (std::size_t i = 0; i < bound.size(); ++i) bound[i] = std::move(all[first + i]);
    }

    // Sends the pending writes in a batch of their own.
    void runPending() {
        if (pending_.empty()) return;
        behindFailed_ = false;
        std::vector<Bound> all;
        std::string batch = takePending(all, {});
        try {
            // The batch holds nothing but kept writes, so there is no carrier to wait for and it
            // runs unmarked.
            runText(std::move(batch), all, nullptr, false);
        } catch (const DbError& e) {
            // An unmarked run does not set this flag, and here every failure belongs to the kept
            // writes.
            behindFailed_ = true;
            throw behindError(e, pendingContext_);
        }
    }

    // `marked`: the batch begins with kept writes, which end with an empty
    // result named BehindDone; what comes before it is theirs (an error
    // there is theirs, and the carrier did not run).
    std::int64_t runText(std::string text, std::vector<Bound>& bound, std::unique_ptr<BufferedCursor>* rows,
                         bool marked, bool lastResult = false) {
        Stmt st(dbc_, timeout_);
        bindAll(st, bound);
        // True once the results being read belong to the statement itself; in a marked batch that
        // begins after the BehindDone result.
        bool carrier = !marked;
        try {
            SQLRETURN rc =
                SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
            // ODBC 3 answers SQL_NO_DATA to an update or delete that matched no rows, which is a
            // count of 0 and not an error.
            if (rc == SQL_NO_DATA && !marked) return 0;
            if (rc != SQL_NO_DATA && !ok(rc)) st.error();
            // -1 stands for "no count reported". Counts of several statements add up: 3 and 2 give
            // 5, while a batch that reports none stays at -1.
            std::int64_t changed = -1;
            for (bool more = rc != SQL_NO_DATA; more;) {
                SQLSMALLINT ncols = 0;
                SQLNumResultCols(st.h, &ncols);
                if (!carrier) {
                    // Counts and results before the marker are passed over, so the caller gets
                    // only the rows its own statement changed.
                    if (ncols == 1 && colAttr(st.h, 1, SQL_DESC_NAME) == kBehindDone) carrier = true;
                } else if (ncols > 0) {
                    // The first result, or (a carried procedure's return
                    // value, after whatever the procedure answers) the last.
                    if (rows && (!*rows || lastResult)) *rows = readResult(st);
                } else {
                    SQLLEN n = -1;
                    if (ok(SQLRowCount(st.h, &n)) && n >= 0) changed = (changed < 0 ? 0 : changed) + n;
                }
                // All results have to be walked through, even unwanted ones: an error in a later
                // statement of the batch shows up only here, and output parameters are filled in
                // only after the last result.
                rc = SQLMoreResults(st.h);
                if (rc == SQL_NO_DATA) break;
                if (!ok(rc)) st.error();
            }
            if (!carrier) fail(hr::ErrorsInCommand, "The writes sent ahead of a statement did not complete.");
            // A statement that returned no result set gives an empty cursor without columns, so
            // the caller can fetch from it and simply get no row.
            if (rows && !*rows) *rows = std::make_unique<BufferedCursor>();
            return changed;
        } catch (const DbError&) {
            if (!carrier) behindFailed_ = true;
            throw;
        }
    }

    // Adds the writes to the queue in the order given. With `alone` the whole queue goes out at
    // once, earlier writes included; otherwise it waits for the next statement. Writes still
    // waiting when a transaction ends or the connection closes are discarded, so they must be sent
    // before that.
    void sendBehind(std::vector<BehindWrite> writes, bool alone) override {
        // The SQLite driver of the tests runs one statement a call.
        if (onSqlite()) return ConnectionImpl::sendBehind(std::move(writes), alone);
        for (BehindWrite& w : writes) pending_.push_back(std::move(w));
        if (alone) runPending();
    }
    bool behindFailed() const noexcept override { return behindFailed_; }

    // Ordinary statement parameters are inputs only and carry no declared size, so 0 is passed for
    // it.
    std::vector<Bound> bindParams(const Params& params) {
        std::vector<Bound> bs(params.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            prepareBound(bs[i], params[i].value, params[i].type, 0, ParamDirection::Input);
        return bs;
    }

    std::int64_t execute(std::string_view sql, const Params& params) override {
        auto bs = bindParams(params);
        return run(sql, bs, nullptr);
    }

    std::unique_ptr<Cursor> query(std::string_view sql, const Params& params) override {
        auto bs = bindParams(params);
        std::unique_ptr<BufferedCursor> rows;
        run(sql, bs, &rows);
        return rows;
    }

    void begin() override {
        check();
        if (!ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
            raise(SQL_HANDLE_DBC, dbc_);
        // Set only after autocommit is really off, so a failed begin leaves the connection outside
        // a transaction.
        tx_ = true;
    }
    // The common path of commit and rollback. Kept writes still in the queue are dropped in both
    // cases, so they have to be sent beforehand. Autocommit is switched back on whether or not the
    // end succeeded.
    void end(SQLSMALLINT how) {
        check();
        tx_ = false;
        pending_.clear();
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        if (!ok(rc)) raise(SQL_HANDLE_DBC, dbc_);
    }
    void commit() override { end(SQL_COMMIT); }
    void rollback() override { end(SQL_ROLLBACK); }
    bool inTransaction() const override { return dbc_ && tx_; }

    bool onSqlite() const { return dbms_.find("SQLite") != std::string::npos; }

    // Outside SQLite this needs no trip to the server: it returns what the latest insertIdentity
    // stored, and plain execute calls do not change it.
    Variant lastIdentity() override {
        if (!onSqlite()) return identity_;
        // The SQLite ODBC driver of the tests runs one statement a call.
        auto cur = query("Select last_insert_rowid()", {});
        if (!cur->fetch()) return Variant(Null);
        Variant v = cur->value(0);
        // SQLite answers 0 when the connection has not inserted a row yet, which is reported as
        // Null.
        if (v.isNull() || v.toDouble() == 0) return Variant(Null);
        return readReal(v.toDouble(), DataType::Integer);
    }

    Variant insertIdentity(std::string_view sql, const Params& params) override {
        if (onSqlite()) {
            execute(sql, params);
            return lastIdentity();
        }
        auto bs = bindParams(params);
        std::unique_ptr<BufferedCursor> rows;
        run(identityBatch(sql), bs, &rows);
        // Cleared before the result is read, so an insert into a table without an identity gives
        // Null and not the number of an earlier insert.
        identity_ = Variant(Null);
        if (rows->fetch()) {
            Variant v = rows->value(0);
            if (!v.isNull()) identity_ = readReal(v.toDouble(), DataType::Integer);
        }
        return identity_;
    }

    // Returns the key's columns in key order. A driver that cannot answer gives an empty list, the
    // same as a table without a primary key.
    std::vector<std::string> primaryKey(const std::string& table) override {
        check();
        Stmt st(dbc_, timeout_);
        std::string t = table;
        if (!ok(SQLPrimaryKeys(st.h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(t.data()), SQL_NTS)))
            return {};
        auto cur = readResult(st);
        std::vector<std::pair<int, std::string>> keys;
        while (cur->fetch()) keys.emplace_back(cur->value(4).toInt32(), cur->value(3).toString());
        // Pairs compare by position first, so (2, "a") and (1, "z") come out as z, a.
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> out;
        for (auto& k : keys) out.push_back(k.second);
        return out;
    }

    // Takes one of two ways. If writes are waiting and the call can carry them, everything goes in
    // one batch with inputs only, and the return value comes back as a result set. Otherwise the
    // waiting writes are sent first and the call runs alone with real output parameters.
    std::int64_t callProcedure(Connection&, const std::string& name, std::vector<Parameter>& params, int,
                               Recordset* rows) override {
        check();
        if (!pending_.empty() && procedureCarriesKept(params, rows != nullptr)) {
            // The kept writes and the call in one batch: the call written
            // "Exec @WcvRetorno = Name ?, ..." and its return value read
            // back as the batch's last result.
            const bool hasReturn = !params.empty() && params.front().direction == ParamDirection::ReturnValue;
            // The return value has no entry here, so positions in this list can differ from those
            // in params.
            std::vector<Bound> bs;
            for (const Parameter& p : params) {
                if (p.direction == ParamDirection::ReturnValue) continue;
                bs.emplace_back();
                prepareBound(bs.back(), convertForType(p.value, p.type, p.size, true), p.type, p.size,
                             ParamDirection::Input);
            }
            std::unique_ptr<BufferedCursor> result;
            // With lastResult set, each result set replaces the one before, so what remains is the
            // final one, holding the return value.
            const std::int64_t n = run(carriedProcedureText(name, params), bs, hasReturn ? &result : nullptr, true);
            if (hasReturn) {
                Variant v(Null);
                if (result && result->fetch()) v = result->value(0);
                params.front().value = v.isNull() ? v : convertForType(v, params.front().type, params.front().size, true);
            }
            return n;
        }
        runPending(); // an ODBC procedure call with outputs takes no batch in front of it
        const std::string text = procedureCallText(name, params);
        // One entry per parameter, the return value included, so the same index serves both lists
        // when the outputs are read back.
        std::vector<Bound> bs(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const auto& p = params[i];
            // Outputs and return values go in as Null; prepareBound only reserves room for them.
            Variant v = p.direction == ParamDirection::Input || p.direction == ParamDirection::InputOutput
                            ? convertForType(p.value, p.type, p.size, true)
                            : Variant(Null);
            prepareBound(bs[i], v, p.type, p.size, p.direction);
        }
        std::unique_ptr<BufferedCursor> result;
        std::int64_t n = run(text, bs, rows ? &result : nullptr);
        // The outputs can be read now because run has gone through all the results. Nothing is
        // pending any more, so the driver wrote straight into these entries.
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i].direction != ParamDirection::Input) params[i].value = boundValue(bs[i], params[i].type);
        if (rows) *rows = makeRecordset(self(), std::move(result), CursorType::ForwardOnly);
        return n;
    }

    std::shared_ptr<ConnectionImpl> self() { return weak_.lock(); }
    // Weak on purpose: a shared pointer to itself would keep the connection alive for ever.
    std::weak_ptr<ConnectionImpl> weak_;

private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    int timeout_;
    bool tx_ = false;
    std::string dbms_;
    Variant identity_{Null}; // of the last insertIdentity
    std::vector<BehindWrite> pending_; // kept writes for the next statement's batch
    std::string pendingContext_;       // the first of their callers' words
    // Tells whether the latest failure came from kept writes. Both run and runPending reset it
    // before they send anything.
    bool behindFailed_ = false;
};

} // namespace

std::shared_ptr<ConnectionImpl> openOdbc(std::string_view connectionString, int connectionTimeout, int commandTimeout) {
    auto c = std::make_shared<OdbcConnection>(connectionString, connectionTimeout, commandTimeout);
    // Set after construction, because the shared owner does not exist yet while the constructor
    // runs. Without it self() would return null.
    c->weak_ = c;
    return c;
}

} // namespace wcv::db::detail
