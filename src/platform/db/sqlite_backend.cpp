// The embedded back end. Every connection of the process to one file shares
// SQLite's cache and reads uncommitted data, so that a reading connection sees
// what the call's writing connection holds in its open transaction (as the
// business code's NoLock reads do on SQL Server). A write that meets a table
// lock of another connection waits for its release (unlock notification,
// bounded by the command time-out) unless that connection belongs to the same
// thread and holds a write transaction: waiting could never end, so it fails
// at once. Other processes are kept apart by the WAL journal and a busy
// time-out.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/db/backend.hpp"
#include "platform/db/sqlite_backend.hpp"

namespace wcv::db {
namespace detail {
std::optional<Procedure> findProcedure(std::string_view name);
}

namespace sqlite {
namespace {

using detail::Column;
using detail::fail;

class SqliteConnection;

struct Registry {
    std::mutex m;
    std::vector<SqliteConnection*> conns;
};
Registry& registry() {
    static Registry r;
    return r;
}

int errorNumber(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return hr::IntegrityViolation;
    case SQLITE_ERROR: return hr::ErrorsInCommand;
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE: return hr::CantConvertValue;
    case SQLITE_INTERRUPT:
    case SQLITE_BUSY: return hr::Timeout;
    default: return hr::Fail;
    }
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
    std::shared_ptr<const std::vector<Column>> cols; // null until first run
    bool inferred = false; // some columns take their type from the first row
};

class SqliteConnection final : public detail::ConnectionImpl, public std::enable_shared_from_this<SqliteConnection> {
public:
    SqliteConnection(sqlite3* db, std::string file, int commandTimeout)
        : db_(db), file_(std::move(file)), timeout_(commandTimeout) {
        owner_.store(std::this_thread::get_id());
        sqlite3_progress_handler(db_, 4000, &SqliteConnection::progress, this);
        auto& r = registry();
        std::lock_guard lock(r.m);
        r.conns.push_back(this);
    }
    ~SqliteConnection() override { close(); }

    std::string backendName() const override { return "sqlite"; }

    void close() override {
        if (!db_) return;
        {
            auto& r = registry();
            std::lock_guard lock(r.m);
            r.conns.erase(std::remove(r.conns.begin(), r.conns.end(), this), r.conns.end());
        }
        // Statements held by open recordsets stay until those close; SQLite
        // finishes closing the connection then.
        evict();
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        tx_ = false;
    }

    void setCommandTimeout(int seconds) override {
        timeout_ = seconds;
        if (db_) sqlite3_busy_timeout(db_, seconds > 0 ? seconds * 1000 : 1000 * 3600);
    }

    sqlite3* db() const { return db_; }
    const std::string& file() const { return file_; }
    std::thread::id owner() const { return owner_.load(); }
    void touch() { owner_.store(std::this_thread::get_id()); }

    [[noreturn]] void raiseLast(int rc) {
        fail(errorNumber(rc), sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
    }

    // ---- statements ---------------------------------------------------------

    struct Handle {
        SqliteConnection* conn = nullptr;
        sqlite3_stmt* stmt = nullptr;
        Statement* cached = nullptr; // null: owned, finalized on release
        std::shared_ptr<SqliteConnection> keep;
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        Handle(Handle&& o) noexcept { *this = std::move(o); }
        Handle& operator=(Handle&& o) noexcept {
            std::swap(conn, o.conn);
            std::swap(stmt, o.stmt);
            std::swap(cached, o.cached);
            std::swap(keep, o.keep);
            return *this;
        }
        ~Handle() { release(); }
        void release() {
            if (!stmt) return;
            if (cached && conn->db_) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                cached->inUse = false;
            } else {
                sqlite3_finalize(stmt);
                if (cached) cached->stmt = nullptr;
            }
            stmt = nullptr;
        }
    };

    Handle prepare(std::string_view sql) {
        if (!db_) fail(hr::ObjectClosed, "Operation is not allowed when the object is closed.");
        touch();
        Handle h;
        h.conn = this;
        auto it = cache_.find(sql);
        if (it != cache_.end() && !it->second.inUse) {
            it->second.inUse = true;
            h.stmt = it->second.stmt;
            h.cached = &it->second;
            return h;
        }
        std::string text = rewrite(sql);
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        for (;;) {
            arm();
            int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &st, &tail);
            if (rc == SQLITE_OK) break;
            if ((rc & 0xFF) == SQLITE_LOCKED) {
                waitForUnlock();
                continue;
            }
            raiseLast(rc);
        }
        if (!st) fail(hr::ErrorsInCommand, "The statement text is empty.");
        for (const char* p = tail; p && *p;) {
            if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
                ++p;
            } else if (p[0] == '-' && p[1] == '-') {
                while (*p && *p != '\n') ++p;
            } else if (p[0] == '/' && p[1] == '*') {
                const char* end = std::strstr(p + 2, "*/");
                p = end ? end + 2 : p + std::strlen(p);
            } else {
                sqlite3_finalize(st);
                fail(hr::ErrorsInCommand, "Only one statement may be run at a time.");
            }
        }
        h.stmt = st;
        if (it == cache_.end()) {
            if (cache_.size() >= 128) evict();
            auto& entry = cache_[std::string(sql)];
            entry.stmt = st;
            entry.inUse = true;
            h.cached = &entry;
        }
        return h;
    }

    void evict() {
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (!it->second.inUse) {
                sqlite3_finalize(it->second.stmt);
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void bind(sqlite3_stmt* st, const Params& params) {
        int expected = sqlite3_bind_parameter_count(st);
        if (static_cast<int>(params.size()) < expected)
            fail(detail::MissingParams, "No value given for one or more required parameters.");
        if (static_cast<int>(params.size()) > expected)
            fail(hr::ArgumentsWrong, "More parameter values than parameter markers in the statement.");
        for (int i = 0; i < expected; ++i) {
            const Param& p = params[static_cast<std::size_t>(i)];
            Variant v = p.type == DataType::Empty ? p.value : detail::convertForType(p.value, p.type, 0, true);
            int rc = SQLITE_OK, k = i + 1;
            switch (v.type()) {
            case VarType::Empty:
            case VarType::Null: rc = sqlite3_bind_null(st, k); break;
            case VarType::Boolean: rc = sqlite3_bind_int(st, k, *v.get<bool>() ? 1 : 0); break;
            case VarType::Integer: rc = sqlite3_bind_int(st, k, *v.get<std::int16_t>()); break;
            case VarType::Long: rc = sqlite3_bind_int(st, k, *v.get<std::int32_t>()); break;
            case VarType::Byte: rc = sqlite3_bind_int(st, k, *v.get<std::uint8_t>()); break;
            case VarType::Single: rc = sqlite3_bind_double(st, k, *v.get<float>()); break;
            case VarType::Double: rc = sqlite3_bind_double(st, k, *v.get<double>()); break;
            case VarType::Currency: {
                auto raw = v.get<Currency>()->raw();
                rc = raw % Currency::Scale == 0 ? sqlite3_bind_int64(st, k, raw / Currency::Scale)
                                                : sqlite3_bind_double(st, k, v.get<Currency>()->toDouble());
                break;
            }
            case VarType::Date: {
                std::string s = detail::dateToStoreText(*v.get<Date>());
                rc = sqlite3_bind_text(st, k, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                break;
            }
            case VarType::String: {
                const std::string& s = *v.get<std::string>();
                rc = isBinaryType(p.type)
                         ? sqlite3_bind_blob64(st, k, s.data(), s.size(), SQLITE_TRANSIENT)
                         : sqlite3_bind_text64(st, k, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case VarType::Array: {
                Bytes b = detail::convertForType(v, DataType::LongVarBinary, 0, true).toString();
                rc = sqlite3_bind_blob64(st, k, b.data(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            default:
                fail(hr::ArgumentsWrong, "Parameter " + std::to_string(k) + " holds a value that cannot be bound.");
            }
            if (rc != SQLITE_OK) raiseLast(rc);
        }
    }

    // One step; a first step that meets a table lock waits and starts again.
    int step(sqlite3_stmt* st, bool first) {
        for (;;) {
            arm();
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
            if ((rc & 0xFF) == SQLITE_LOCKED && first) {
                sqlite3_reset(st);
                waitForUnlock();
                continue;
            }
            if ((rc & 0xFF) == SQLITE_INTERRUPT)
                fail(hr::Timeout, "Query timeout expired", rc);
            raiseLast(rc);
        }
    }

    // ---- lock waits -----------------------------------------------------------

    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool fired = false;
    };
    static void unlocked(void** args, int n) {
        for (int i = 0; i < n; ++i) {
            auto* w = static_cast<Waiter*>(args[i]);
            std::lock_guard lock(w->m);
            w->fired = true;
            w->cv.notify_all();
        }
    }

    void waitForUnlock() {
        {
            auto& r = registry();
            std::lock_guard lock(r.m);
            for (auto* c : r.conns) {
                if (c == this || c->file_ != file_ || !c->db_) continue;
                if (c->owner() == std::this_thread::get_id() && sqlite3_txn_state(c->db_, nullptr) == SQLITE_TXN_WRITE)
                    fail(hr::Fail, "The table is locked by another connection of the same thread that holds an open "
                                   "write transaction; waiting cannot release it (database table is locked).",
                         SQLITE_LOCKED_SHAREDCACHE);
            }
        }
        Waiter w;
        if (sqlite3_unlock_notify(db_, &SqliteConnection::unlocked, &w) != SQLITE_OK)
            fail(hr::Fail, "Deadlock: the connection that holds the lock waits for this one (database table is locked).",
                 SQLITE_LOCKED);
        std::unique_lock lock(w.m);
        bool ok = timeout_ <= 0 ? (w.cv.wait(lock, [&] { return w.fired; }), true)
                                : w.cv.wait_for(lock, std::chrono::seconds(timeout_), [&] { return w.fired; });
        if (!ok) {
            lock.unlock();
            sqlite3_unlock_notify(db_, nullptr, nullptr);
            fail(hr::Timeout, "Query timeout expired (the table stayed locked by another connection).",
                 SQLITE_LOCKED_SHAREDCACHE);
        }
    }

    // ---- time-out of running statements ---------------------------------------

    // The clock starts at the handler's first call (after a few thousand
    // steps of the statement), so short statements never read it.
    void arm() { armed_ = false; }
    static int progress(void* self) {
        auto* c = static_cast<SqliteConnection*>(self);
        if (c->timeout_ <= 0) return 0;
        auto now = std::chrono::steady_clock::now();
        if (!c->armed_) {
            c->armed_ = true;
            c->deadline_ = now + std::chrono::seconds(c->timeout_);
            return 0;
        }
        return now > c->deadline_ ? 1 : 0;
    }

    // ---- the operations --------------------------------------------------------

    std::int64_t execute(std::string_view sql, const Params& params) override {
        Handle h = prepare(sql);
        bind(h.stmt, params);
        bool readOnly = sqlite3_stmt_readonly(h.stmt) != 0;
        bool first = true;
        while (step(h.stmt, first) == SQLITE_ROW) first = false;
        return readOnly ? -1 : static_cast<std::int64_t>(sqlite3_changes64(db_));
    }

    std::unique_ptr<detail::Cursor> query(std::string_view sql, const Params& params) override;

    void begin() override {
        execute("BEGIN", {});
        tx_ = true;
    }
    void commit() override {
        execute("COMMIT", {});
        tx_ = false;
    }
    void rollback() override {
        tx_ = false;
        if (db_ && !sqlite3_get_autocommit(db_)) execute("ROLLBACK", {});
    }
    bool inTransaction() const override { return db_ && tx_ && !sqlite3_get_autocommit(db_); }

    Variant lastIdentity() override {
        if (!db_) fail(hr::ObjectClosed, "Operation is not allowed when the object is closed.");
        sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
        return id == 0 ? Variant(Null) : Variant::fromInt64(id);
    }

    std::vector<std::string> primaryKey(const std::string& table) override {
        std::vector<std::pair<int, std::string>> keys;
        Handle h = prepare("Select name, pk From pragma_table_info(?) Where pk > 0");
        bind(h.stmt, {Param(table)});
        bool first = true;
        while (step(h.stmt, first) == SQLITE_ROW) {
            first = false;
            keys.emplace_back(sqlite3_column_int(h.stmt, 1),
                              reinterpret_cast<const char*>(sqlite3_column_text(h.stmt, 0)));
        }
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> out;
        for (auto& k : keys) out.push_back(k.second);
        return out;
    }

    std::int64_t callProcedure(Connection& self, const std::string& name, std::vector<Parameter>& params, int,
                               Recordset* rows) override {
        auto proc = detail::findProcedure(name);
        if (!proc) fail(hr::ErrorsInCommand, "Could not find stored procedure '" + name + "'.");
        // Arguments reach the procedure converted to their declared types and
        // sizes, as the server hands them to a procedure.
        for (auto& p : params)
            if (p.direction == ParamDirection::Input || p.direction == ParamDirection::InputOutput)
                p.value = detail::convertForType(p.value, p.type, p.size, true);
        ProcedureCall call{self, params, Recordset()};
        (*proc)(call);
        if (rows) *rows = std::move(call.result);
        return -1;
    }

    std::vector<Column> columnsOf(sqlite3_stmt* st) {
        std::vector<Column> cols;
        int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            Column c;
            c.name = sqlite3_column_name(st, i) ? sqlite3_column_name(st, i) : "";
            const char* decl = sqlite3_column_decltype(st, i);
            c.type = decl ? detail::typeFromDeclared(decl, &c.size) : DataType::Empty;
            if (decl && c.type == DataType::Empty) c.type = DataType::VarWChar;
            const char* table = sqlite3_column_table_name(st, i);
            const char* origin = sqlite3_column_origin_name(st, i);
            if (table && origin) {
                c.table = table;
                c.baseName = origin;
                const char *dtype = nullptr, *coll = nullptr;
                int notNull = 0, pk = 0, autoinc = 0;
                if (sqlite3_table_column_metadata(db_, sqlite3_column_database_name(st, i), table, origin, &dtype,
                                                  &coll, &notNull, &pk, &autoinc) == SQLITE_OK)
                    c.autoIncrement = autoinc || (pk && dtype && detail::sameName(dtype, "integer"));
            }
            cols.push_back(std::move(c));
        }
        return cols;
    }

private:
    friend class SqliteCursor;
    sqlite3* db_;
    std::string file_;
    int timeout_;
    bool tx_ = false;
    std::atomic<std::thread::id> owner_;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> cache_;
};

class SqliteCursor final : public detail::Cursor {
public:
    SqliteCursor(SqliteConnection& c, SqliteConnection::Handle h) : conn_(c), h_(std::move(h)) {
        std::shared_ptr<const std::vector<Column>> declared;
        bool inferred = false;
        if (h_.cached && h_.cached->cols) {
            declared = h_.cached->cols;
            inferred = h_.cached->inferred;
        } else {
            auto cols = conn_.columnsOf(h_.stmt);
            for (const auto& col : cols) inferred = inferred || col.type == DataType::Empty;
            declared = std::make_shared<const std::vector<Column>>(std::move(cols));
            if (h_.cached) {
                h_.cached->cols = declared;
                h_.cached->inferred = inferred;
            }
        }
        // The first row is read now: expression columns take their type from it.
        peeked_ = conn_.step(h_.stmt, true) == SQLITE_ROW;
        if (!inferred) {
            cols_ = std::move(declared);
        } else {
            auto cols = *declared;
            convert_.resize(cols.size());
            for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
                convert_[i] = cols[i].type;
                if (cols[i].type != DataType::Empty) continue;
                int t = peeked_ ? sqlite3_column_type(h_.stmt, i) : SQLITE_NULL;
                if (t == SQLITE_INTEGER) {
                    sqlite3_int64 v = sqlite3_column_int64(h_.stmt, i);
                    cols[i].type = (v >= INT32_MIN && v <= INT32_MAX) ? DataType::Integer : DataType::BigInt;
                } else if (t == SQLITE_FLOAT) {
                    cols[i].type = DataType::Double;
                } else if (t == SQLITE_BLOB) {
                    cols[i].type = DataType::LongVarBinary;
                } else {
                    cols[i].type = DataType::VarWChar;
                }
            }
            cols_ = std::make_shared<const std::vector<Column>>(std::move(cols));
        }
        if (!peeked_) h_.release();
    }

    std::shared_ptr<const std::vector<Column>> columns() const override { return cols_; }

    bool fetch() override {
        if (!h_.stmt) return false;
        if (peeked_) {
            peeked_ = false;
            return true;
        }
        if (conn_.step(h_.stmt, false) == SQLITE_ROW) return true;
        h_.release();
        return false;
    }

    Variant value(int i) override {
        if (!h_.stmt) return Variant(Null);
        sqlite3_stmt* st = h_.stmt;
        // Expression columns (no declared type) give their values as stored.
        DataType type = convert_.empty() ? (*cols_)[static_cast<std::size_t>(i)].type : convert_[static_cast<std::size_t>(i)];
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return Variant(Null);
        case SQLITE_INTEGER: return detail::readInt(sqlite3_column_int64(st, i), type);
        case SQLITE_FLOAT: return detail::readReal(sqlite3_column_double(st, i), type);
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(st, i);
            int n = sqlite3_column_bytes(st, i);
            return Variant(std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)));
        }
        default: {
            const unsigned char* p = sqlite3_column_text(st, i);
            int n = sqlite3_column_bytes(st, i);
            std::string_view s(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            if (isBinaryType(type)) return Variant(std::string(s));
            return detail::readText(s, type);
        }
        }
    }

private:
    SqliteConnection& conn_;
    SqliteConnection::Handle h_;
    std::shared_ptr<const std::vector<Column>> cols_;
    std::vector<DataType> convert_; // empty when every column has a declared type
    bool peeked_ = false;
};

std::unique_ptr<detail::Cursor> SqliteConnection::query(std::string_view sql, const Params& params) {
    Handle h = prepare(sql);
    h.keep = shared_from_this(); // the recordset may outlive the connection object
    bind(h.stmt, params);
    return std::make_unique<SqliteCursor>(*this, std::move(h));
}

sqlite3* openFile(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        fail(hr::Fail, msg, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

} // namespace

void createEmptyDatabase(const std::string& path) {
    sqlite3* db = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    char* err = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "cannot set the journal mode";
        sqlite3_free(err);
        sqlite3_close_v2(db);
        fail(hr::Fail, msg);
    }
    sqlite3_close_v2(db);
}

} // namespace sqlite

namespace detail {

std::shared_ptr<ConnectionImpl> openSqlite(std::string_view folder, std::string_view database, int,
                                           int commandTimeout) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::weakly_canonical(std::filesystem::path(std::string(folder)), ec);
    if (ec) dir = std::filesystem::path(std::string(folder));
    std::filesystem::path file = dir / (std::string(database) + ".sqlite");
    if (!std::filesystem::is_regular_file(file, ec))
        fail(hr::Fail, "Cannot open database \"" + std::string(database) + "\" requested by the login. The login failed.");
    sqlite3* db = sqlite::openFile(file.string(), SQLITE_OPEN_READWRITE);
    auto conn = std::make_shared<sqlite::SqliteConnection>(db, file.string(), commandTimeout);
    conn->setCommandTimeout(commandTimeout);
    sqlite::registerFunctions(db);
    sqlite3_exec(db, "PRAGMA read_uncommitted = 1", nullptr, nullptr, nullptr);
    // Other processes are kept apart by the WAL journal (persistent in the
    // file; set here for files made elsewhere, when nobody else holds them).
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        bool wal = mode && detail::sameName(reinterpret_cast<const char*>(mode), "wal");
        sqlite3_finalize(st);
        st = nullptr;
        if (!wal) sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    return conn;
}

ConnectionImpl* sqliteWriterOnThisThread(ConnectionImpl& conn) {
    auto* self = dynamic_cast<sqlite::SqliteConnection*>(&conn);
    if (!self || !self->db()) return nullptr;
    auto& r = sqlite::registry();
    std::lock_guard lock(r.m);
    for (auto* c : r.conns) {
        if (c == self || !c->db() || c->file() != self->file()) continue;
        if (c->owner() == std::this_thread::get_id() && c->inTransaction()) return c;
    }
    return nullptr;
}

} // namespace detail
} // namespace wcv::db
