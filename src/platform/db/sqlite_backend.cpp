// The embedded back end. The connections of one thread to one file share
// SQLite's cache and read uncommitted data, so that a reading connection sees
// what the call's writing connection holds in its open transaction (as the
// business code's NoLock reads do on SQL Server). A write that meets a table
// lock of another connection of that cache waits for its release (unlock
// notification, bounded by the command time-out) unless that connection
// belongs to the same thread and holds a write transaction: waiting could
// never end, so it fails at once.
//
// Each thread has a cache of its own (its cache group): SQLite serialises
// every statement on a shared cache behind one mutex, so threads sharing one
// would run their calls one at a time. Between groups, as between processes,
// the WAL journal keeps writers apart and lets readers run beside them,
// each on the last committed state. A transaction begun by beginTrans takes
// the database's write lock when it begins (BEGIN IMMEDIATE), so that a
// check followed by a write inside it holds across threads and processes; a
// writer that finds the lock taken waits for it (busy handler, bounded by the
// command time-out). A statement whose read snapshot went stale before it
// could write is started again when nothing of it has run; recordsets of the
// thread that hold that snapshot read their remaining rows first.
//
// Connections are kept warm: closing one hands its SQLite connection, with
// its prepared statements, to a pool per database file and cache group
// (rolled back and reset), and the next opening of that file by a thread of
// that group takes it from there.
#include <sqlite3.h>

#include <cstdlib>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/backend.hpp"
#include "platform/db/sqlite_backend.hpp"
#include "platform/files/path_watch.hpp"
#include "platform/db/schema_files.hpp"
#include "platform/settings/settings.hpp"

namespace wcv::db {
namespace detail {
std::optional<Procedure> findProcedure(std::string_view name);
}

namespace sqlite {
namespace {

using detail::Column;
using detail::Columns;
using detail::fail;
using detail::failFromEngine;

class SqliteConnection;
class SqliteCursor;

// The open connections of the process, in shards by cache group: a thread
// opening and closing its connections meets only the threads of groups of
// the same shard.
struct Registry {
    static constexpr int Shards = 16;
    struct Shard {
        std::mutex m;
        std::vector<SqliteConnection*> conns;
    };
    Shard shards[Shards];

    Shard& of(int group) { return shards[static_cast<unsigned>(group) % Shards]; }
    // Calls f on every open connection, each under its shard's lock, until f
    // answers true; whether it did.
    template <class F>
    bool any(F f) {
        for (auto& s : shards) {
            std::lock_guard lock(s.m);
            for (auto* c : s.conns)
                if (f(c)) return true;
        }
        return false;
    }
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
    std::shared_ptr<const Columns> cols; // null until first run
    bool inferred = false; // some columns take their type from the first row
    // The columns with the types the last run's first row gave (used again
    // while a run's first row gives the same types).
    std::shared_ptr<const Columns> lastInferred;
    // How often SQLite had compiled the statement again (after a change of
    // the schema, by this process or another) when `cols` were read: a
    // different count means the columns may have changed.
    int reprepares = 0;
    // When the statement was last handed out (statementUses()), so that a
    // full cache lets go of the statements used longest ago.
    std::uint64_t lastUse = 0;
};

// A count of the statements handed out by every connection of the process:
// the order of their uses.
std::uint64_t nextStatementUse() {
    static std::atomic<std::uint64_t> uses{0};
    return uses.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Prepared statements of one connection by their text as the caller wrote it.
// Kept on the heap and handed on by its pointer as the connection goes to the
// pool and back: moving the map itself would hash a statement's text again
// (the map keeps no hash codes of its keys).
using StatementCache = std::unordered_map<std::string, Statement, TextHash, std::equal_to<>>;

// ---- the pool of warm connections ---------------------------------------------

// Where a connection finds the committed state of its WAL database (see
// SqliteConnection::walVersion): unknown until first asked, then the mapped
// WAL index, or none when the connection cannot tell that way.
struct WalIndex {
    bool known = false;
    const volatile unsigned char* header = nullptr;
};

struct IdleConnection {
    sqlite3* db = nullptr;
    std::unique_ptr<StatementCache> cache; // none until the connection is first used
    WalIndex wal;
};

void closeIdle(IdleConnection& c) {
    if (c.cache)
        for (auto& [text, st] : *c.cache) sqlite3_finalize(st.stmt);
    c.cache.reset();
    sqlite3_close_v2(c.db);
    c.db = nullptr;
}

// What the connections of one cache group to one file share.
struct FileShared {
    // Transactions begun by beginTrans and not yet ended: while there are
    // any, other connections of the group may read rows that are not
    // committed.
    std::atomic<int> openTransactions{0};
    // Recordsets of the group whose statement has rows left: while there are
    // any, the group reads the state of their start, which may be older than
    // the last commit.
    std::atomic<int> openReads{0};
};

// One cache group's share of a file in the pool.
struct PoolGroup {
    std::shared_ptr<FileShared> shared = std::make_shared<FileShared>();
    std::uint64_t epoch = 0; // changes whenever the group's shared cache of the file starts afresh
    std::vector<IdleConnection> idle;
};

struct PoolFile {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t lastUse = 0;
    std::unordered_map<int, PoolGroup> groups; // by cache group
};

// ---- cache groups ------------------------------------------------------------

// SQLite joins a connection to the shared cache of a file already opened in
// the process through the same VFS object. Each group past the first opens
// its files through a VFS of its own: the default one under another name
// (same methods, so the file locks and the WAL index of the file stay one
// for the whole process), which makes the caches apart.
struct GroupVfs {
    std::mutex m;
    std::vector<std::unique_ptr<std::pair<std::string, sqlite3_vfs>>> made; // [g - 1] for group g
};

// The VFS name of group `g` (none for group 0: the default VFS).
const char* vfsOfGroup(int g) {
    if (g == 0) return nullptr;
    static auto* vfs = new GroupVfs; // used until the process ends
    std::lock_guard lock(vfs->m);
    while (static_cast<int>(vfs->made.size()) < g) {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base) fail(hr::Fail, "SQLite has no default VFS.");
        auto entry = std::make_unique<std::pair<std::string, sqlite3_vfs>>(
            "wcorvelin-group-" + std::to_string(vfs->made.size() + 1), *base);
        entry->second.zName = entry->first.c_str();
        entry->second.pNext = nullptr;
        if (sqlite3_vfs_register(&entry->second, 0) != SQLITE_OK) fail(hr::Fail, "Cannot register a SQLite VFS.");
        vfs->made.push_back(std::move(entry));
    }
    return vfs->made[static_cast<std::size_t>(g - 1)]->first.c_str();
}

// Group numbers are handed to threads as they first open a file and taken
// back when they end, so that the number of groups (and of caches of a file)
// stays that of the threads working at once.
struct GroupSlots {
    std::mutex m;
    std::vector<int> free;
    int next = 0;
};
GroupSlots& groupSlots() {
    static auto* s = new GroupSlots; // threads may end after static objects are gone
    return *s;
}
struct ThreadGroup {
    int id = -1;
    ~ThreadGroup() {
        if (id < 0) return;
        auto& s = groupSlots();
        std::lock_guard lock(s.m);
        s.free.push_back(id);
    }
};
int groupOfThisThread() {
    thread_local ThreadGroup g;
    if (g.id < 0) {
        auto& s = groupSlots();
        std::lock_guard lock(s.m);
        if (s.free.empty()) {
            g.id = s.next++;
        } else {
            // The lowest free number: its caches are the likeliest to be warm.
            auto lowest = std::min_element(s.free.begin(), s.free.end());
            g.id = *lowest;
            s.free.erase(lowest);
        }
    }
    return g.id;
}

// The last connection a thread closed, kept by that thread for its next
// opening of the same file, which takes it back without the pool's lock
// (threads opening and closing connections at once would queue on it). It
// is good while the path still names that file; a file the pool lets go of
// takes the spares of every thread with it (see Pool::drop). A thread that
// ends hands its spare to the pool. Lock order: the pool, the list of
// spares, one spare.
struct Spare {
    std::mutex m;
    IdleConnection conn;
    std::string key; // the file's identity
    int group = -1;
    std::uint64_t epoch = 0, fork = 0;
    std::shared_ptr<FileShared> shared;

    Spare();
    ~Spare();
    void clear() {
        conn = IdleConnection{};
        key.clear();
        shared.reset();
    }
    // In a child made by fork the connection is the parent's: left alone.
    void abandon() {
        conn.cache.reset();
        clear();
    }
};
struct Spares {
    std::mutex m;
    std::vector<Spare*> all;
};
Spares& spares() {
    static auto* s = new Spares; // threads may end after static objects are gone
    return *s;
}
Spare::Spare() {
    auto& l = spares();
    std::lock_guard lock(l.m);
    l.all.push_back(this);
}
Spare& spare() {
    thread_local Spare s;
    return s;
}

std::atomic<bool> forkedChild{false};
std::atomic<std::uint64_t> forks{0}; // moves in the child of every fork

struct Pool {
    static constexpr std::size_t MaxIdlePerGroup = 8;
    static constexpr std::size_t MaxFiles = 8;
    std::mutex m;
    std::uint64_t clock = 0;
    std::uint64_t epochs = 0;
    std::unordered_map<std::string, PoolFile> files;       // by file identity (device:inode)
    std::unordered_map<std::string, std::string> identity; // path as opened -> identity

    Pool() {
        static std::once_flag once;
        std::call_once(once, [] {
            ::pthread_atfork(nullptr, nullptr, [] {
                forkedChild = true;
                ++forks;
            });
        });
    }
    ~Pool() {
        if (forkedChild) return;
        for (auto& [key, f] : files)
            for (auto& [g, group] : f.groups)
                for (auto& c : group.idle) closeIdle(c);
    }
    // In a child made by fork the parent's connections are not this
    // process's: they are left alone (never used, never closed).
    void forgetAfterFork() {
        if (!forkedChild.exchange(false)) return;
        (void)new std::unordered_map<std::string, PoolFile>(std::move(files)); // left as it is, on purpose
        files.clear();
        identity.clear();
        // The parent's other threads are not here; this thread's spare holds
        // the parent's connection until it is next used (then abandoned).
        Spare* mine = &spare();
        auto& l = spares();
        std::lock_guard lock(l.m);
        l.all.assign(1, mine);
    }
    // Takes the file `key` out of the pool; its idle connections go to `out`.
    void drop(const std::string& key, std::vector<IdleConnection>& out) {
        auto it = files.find(key);
        if (it == files.end()) return;
        for (auto& [g, group] : it->second.groups)
            for (auto& c : group.idle) out.push_back(std::move(c));
        {
            auto& l = spares();
            std::lock_guard lock(l.m);
            for (Spare* s : l.all) {
                std::lock_guard one(s->m);
                if (!s->conn.db || s->key != key || s->fork != forks.load()) continue;
                out.push_back(std::move(s->conn));
                s->clear();
            }
        }
        files.erase(it); // `key` may be this entry's own
    }
};
Pool& pool() {
    static Pool p;
    return p;
}

// Hands a clean connection to the pool of its file and group (closes it when
// that pool is full, holds another file of the same path, or its group's
// cache started afresh since).
void returnToPool(IdleConnection warm, const std::string& key, int group, std::uint64_t epoch) {
    auto& p = pool();
    {
        std::lock_guard lock(p.m);
        p.forgetAfterFork();
        auto it = p.files.find(key);
        if (it != p.files.end()) {
            auto g = it->second.groups.find(group);
            if (g != it->second.groups.end() && g->second.epoch == epoch &&
                g->second.idle.size() < Pool::MaxIdlePerGroup) {
                it->second.lastUse = ++p.clock;
                g->second.idle.push_back(std::move(warm));
                return;
            }
        }
    }
    closeIdle(warm);
}

Spare::~Spare() {
    {
        auto& l = spares();
        std::lock_guard lock(l.m);
        l.all.erase(std::remove(l.all.begin(), l.all.end(), this), l.all.end());
    }
    if (!conn.db) return;
    if (fork != forks.load() || forkedChild.load()) {
        abandon();
        return;
    }
    returnToPool(std::move(conn), key, group, epoch);
}


// SQLite counts every allocation under one process-wide mutex unless told
// not to; the counts are never read here, and threads calling at once would
// queue on it. Set before SQLite starts (it refuses the setting afterwards).
const bool memoryCountsOff = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

class SqliteConnection final : public detail::ConnectionImpl, public std::enable_shared_from_this<SqliteConnection> {
public:
    SqliteConnection(IdleConnection warm, std::string identity, int group, std::shared_ptr<FileShared> shared,
                     int commandTimeout)
        : db_(warm.db), file_(std::move(identity)), group_(group), shared_(std::move(shared)),
          timeout_(commandTimeout), cache_(warm.cache ? std::move(warm.cache) : std::make_unique<StatementCache>()), wal_(warm.wal) {
        owner_.store(std::this_thread::get_id());
        sqlite3_progress_handler(db_, 4000, &SqliteConnection::progress, this);
        // A warm connection starts as a new one would: no identity of the
        // previous user's inserts.
        sqlite3_set_last_insert_rowid(db_, 0);
        auto& r = registry().of(group_);
        std::lock_guard lock(r.m);
        r.conns.push_back(this);
    }
    ~SqliteConnection() override { close(); }

    std::string backendName() const override { return "sqlite"; }

    void close() override {
        if (!db_) return;
        {
            auto& r = registry().of(group_);
            std::lock_guard lock(r.m);
            r.conns.erase(std::remove(r.conns.begin(), r.conns.end(), this), r.conns.end());
        }
        bool clean = true;
        reading_ = false;
        if (!sqlite3_get_autocommit(db_)) clean = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
        // Recordsets still open read their remaining rows now: their
        // statements would otherwise keep the connection, and a read snapshot
        // that other connections of the thread could not write past.
        readOpenRecordsets();
        // Only a connection with no statement of an open recordset goes back to
        // the pool (the statements of its cache are reset when released).
        clean = clean && live_ == 0 && sqlite3_get_autocommit(db_);
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        sqlite3_busy_handler(db_, nullptr, nullptr);
        IdleConnection warm{db_, {}, wal_};
        if (clean) {
            warm.cache = std::move(cache_);
            giveBack(std::move(warm));
        } else {
            // Statements held by open recordsets stay until those close;
            // SQLite finishes closing the connection then.
            evict();
            sqlite3_close_v2(db_);
        }
        db_ = nullptr;
        setTransaction(false);
    }

    // Keeps a clean connection as its thread's spare (when the thread has
    // none and the connection is of its group), or hands it to the pool.
    void giveBack(IdleConnection warm) {
        if (group_ == groupOfThisThread() && !forkedChild.load()) {
            pool(); // its fork handler is in place before anything is kept
            Spare& s = spare();
            std::lock_guard lock(s.m);
            if (!s.conn.db) {
                s.conn = std::move(warm);
                s.key = file_;
                s.group = group_;
                s.epoch = epoch_;
                s.shared = shared_;
                s.fork = forks.load();
                return;
            }
        }
        returnToPool(std::move(warm), file_, group_, epoch_);
    }

    void setCommandTimeout(int seconds) override {
        timeout_ = seconds;
        if (db_) sqlite3_busy_handler(db_, &SqliteConnection::busy, this);
    }

    sqlite3* db() const { return db_; }
    void setEpoch(std::uint64_t e) { epoch_ = e; }
    const std::string& file() const { return file_; }
    int group() const { return group_; }
    std::thread::id owner() const { return owner_.load(); }
    void touch() { owner_.store(std::this_thread::get_id()); }

    [[noreturn]] void raiseLast(int rc) {
        failFromEngine(errorNumber(rc), sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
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
            --conn->live_;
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
        auto it = cache_->find(sql);
        if (it != cache_->end() && !it->second.inUse) {
            it->second.inUse = true;
            it->second.lastUse = nextStatementUse();
            h.stmt = it->second.stmt;
            h.cached = &it->second;
            ++live_;
            return h;
        }
        std::string text = rewrite(sql);
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        waitStart_ = std::chrono::steady_clock::now();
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
        ++live_;
        if (it == cache_->end()) {
            if (cache_->size() >= kCachedStatements) evictOldest();
            auto& entry = (*cache_)[std::string(sql)];
            entry.stmt = st;
            entry.inUse = true;
            entry.lastUse = nextStatementUse();
            h.cached = &entry;
        }
        return h;
    }

    // A connection serves every kind of call of a long-running host (the
    // document road, prints, reads), each with its own statements: a full
    // cache lets go of the quarter used longest ago, so that the statements
    // of the calls that keep coming stay prepared. (Letting go of all of
    // them made every call after a full cache prepare its statements again:
    // a print after a few documents prepared its forty statements anew.)
    static constexpr std::size_t kCachedStatements = 256;
    void evictOldest() {
        std::vector<std::pair<std::uint64_t, StatementCache::iterator>> unused;
        unused.reserve(cache_->size());
        for (auto it = cache_->begin(); it != cache_->end(); ++it)
            if (!it->second.inUse) unused.emplace_back(it->second.lastUse, it);
        const std::size_t drop = std::min(unused.size(), kCachedStatements / 4);
        if (drop == 0) return;
        std::nth_element(unused.begin(), unused.begin() + static_cast<std::ptrdiff_t>(drop - 1), unused.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < drop; ++i) {
            sqlite3_finalize(unused[i].second->second.stmt);
            cache_->erase(unused[i].second);
        }
    }

    void evict() {
        for (auto it = cache_->begin(); it != cache_->end();) {
            if (!it->second.inUse) {
                sqlite3_finalize(it->second.stmt);
                it = cache_->erase(it);
            } else {
                ++it;
            }
        }
    }

    // `borrowed`: the statement runs to its end while `params` lives (a
    // statement executed, not a recordset read later), so texts are bound
    // without a copy of their own; the statement's release clears them.
    void bind(sqlite3_stmt* st, const Params& params, bool borrowed = false) {
        int expected = sqlite3_bind_parameter_count(st);
        if (static_cast<int>(params.size()) < expected)
            fail(detail::MissingParams, "No value given for one or more required parameters.");
        if (static_cast<int>(params.size()) > expected)
            fail(hr::ArgumentsWrong, "More parameter values than parameter markers in the statement.");
        for (int i = 0; i < expected; ++i) {
            const Param& p = params[static_cast<std::size_t>(i)];
            // A value without a declared type is bound as it is (no copy), and
            // so are the bytes of a binary value (a picture of megabytes is
            // not copied once more for its conversion to what it is).
            const bool asIs = p.type == DataType::Empty || (isBinaryType(p.type) && p.value.isString());
            Variant converted;
            if (!asIs) converted = detail::convertForType(p.value, p.type, 0, true);
            const Variant& v = asIs ? p.value : converted;
            const auto keep = borrowed && asIs ? SQLITE_STATIC : SQLITE_TRANSIENT;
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
                // Whole amounts are stored as integers (exact over the whole
                // range); others as a double, which holds about 15
                // significant digits: an amount that would not read back
                // digit for digit is refused rather than stored altered.
                const Currency c = *v.get<Currency>();
                if (c.raw() % Currency::Scale == 0) {
                    rc = sqlite3_bind_int64(st, k, c.raw() / Currency::Scale);
                    break;
                }
                // The double nearest to the decimal: beyond 2^53 ten-thousandths
                // the quotient of the scaled integer is rounded twice, so the
                // decimal text is converted instead.
                const double d = c.raw() > -(std::int64_t{1} << 53) && c.raw() < (std::int64_t{1} << 53)
                                     ? c.toDouble()
                                     : std::strtod(c.toString().c_str(), nullptr);
                Variant back = detail::readReal(d, DataType::Currency);
                if (const Currency* exact = back.get<Currency>(); !exact || *exact != c)
                    fail(hr::CantConvertValue,
                         "The amount " + c.toString() + " (parameter " + std::to_string(k) +
                             ") cannot be stored exactly by the embedded database: amounts with decimals are held "
                             "to 15 significant digits there.");
                rc = sqlite3_bind_double(st, k, d);
                break;
            }
            case VarType::Date: {
                std::string s = detail::dateToStoreText(*v.get<Date>());
                rc = sqlite3_bind_text(st, k, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                break;
            }
            case VarType::String: {
                const std::string& s = *v.get<std::string>();
                rc = isBinaryType(p.type) ? sqlite3_bind_blob64(st, k, s.data(), s.size(), keep)
                                          : sqlite3_bind_text64(st, k, s.data(), s.size(), keep, SQLITE_UTF8);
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
    // A first step refused as busy without waiting (its read snapshot is
    // older than the last commit of another thread or process, so it may not
    // write) is started again, with a short pause, while the command time-out
    // lasts, provided nothing of it has run: outside a transaction, or the
    // BEGIN of one. When recordsets of this thread hold that snapshot, they
    // read their remaining rows first, which ends it.
    int step(sqlite3_stmt* st, bool first) {
        if (first) waitStart_ = std::chrono::steady_clock::now();
        int pause = 1;
        for (;;) {
            arm();
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
            if ((rc & 0xFF) == SQLITE_LOCKED && first) {
                sqlite3_reset(st);
                waitForUnlock();
                continue;
            }
            if ((rc & 0xFF) == SQLITE_BUSY && first && startsAfresh(st) &&
                (retryable(st) || (releaseSnapshots(st) && retryable(st)))) {
                // The busy handler may already have waited: the time-out
                // counts from the statement's start.
                if (!timedOut()) {
                    sqlite3_reset(st);
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    pause = std::min(pause * 2, 50);
                    continue;
                }
                fail(hr::Timeout, "Query timeout expired (the database stayed locked by another process).", rc);
            }
            if ((rc & 0xFF) == SQLITE_INTERRUPT)
                fail(hr::Timeout, "Query timeout expired", rc);
            raiseLast(rc);
        }
    }

    // A busy statement may start again when it has done nothing yet (no
    // transaction of its own open, or it opens one) and the snapshot that
    // keeps it from writing is not held by a statement of this thread,
    // whose end waiting could never bring.
    bool startsAfresh(sqlite3_stmt* st) const { return sqlite3_get_autocommit(db_) || isBegin(st); }
    bool retryable(sqlite3_stmt* st) {
        if (!startsAfresh(st)) return false;
        return !registry().any([&](SqliteConnection* c) {
            if (c->file_ != file_ || !c->db_ || c->owner() != std::this_thread::get_id()) return false;
            for (sqlite3_stmt* o = sqlite3_next_stmt(c->db_, nullptr); o; o = sqlite3_next_stmt(c->db_, o))
                if (o != st && sqlite3_stmt_busy(o)) return true;
            return c != this && sqlite3_txn_state(c->db_, nullptr) != SQLITE_TXN_NONE;
        });
    }
    // Has the open recordsets of this thread's connections to the file read
    // their remaining rows and let go of their statements (see
    // SqliteCursor::readRest); false when there were none.
    bool releaseSnapshots(sqlite3_stmt* st);
    void readOpenRecordsets();
    void attach(SqliteCursor* c) {
        std::lock_guard lock(cursorsM_);
        cursors_.push_back(c);
        ++shared_->openReads;
    }
    void detach(SqliteCursor* c) {
        std::lock_guard lock(cursorsM_);
        auto it = std::find(cursors_.begin(), cursors_.end(), c);
        if (it == cursors_.end()) return;
        cursors_.erase(it);
        --shared_->openReads;
    }
    // Takes the list of open recordsets (they are no longer counted as open).
    std::vector<SqliteCursor*> takeCursors() {
        std::lock_guard lock(cursorsM_);
        shared_->openReads -= static_cast<int>(cursors_.size());
        return std::exchange(cursors_, {});
    }

    bool timedOut() const {
        return timeout_ > 0 && std::chrono::steady_clock::now() - waitStart_ >= std::chrono::seconds(timeout_);
    }
    // Waits for another process's lock, within the command time-out counted
    // from the start of the statement.
    static int busy(void* self, int count) {
        auto* c = static_cast<SqliteConnection*>(self);
        if (c->timedOut()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(count < 5 ? 1 << count : 20));
        return 1;
    }
    static bool isBegin(sqlite3_stmt* st) {
        const char* sql = sqlite3_sql(st);
        while (sql && std::isspace(static_cast<unsigned char>(*sql))) ++sql;
        return sql && sqlite3_strnicmp(sql, "BEGIN", 5) == 0;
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
            auto& r = registry().of(group_);
            std::lock_guard lock(r.m);
            for (auto* c : r.conns) {
                if (c == this || c->file_ != file_ || c->group_ != group_ || !c->db_) continue;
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
        bind(h.stmt, params, true);
        bool readOnly = sqlite3_stmt_readonly(h.stmt) != 0;
        bool first = true;
        while (step(h.stmt, first) == SQLITE_ROW) first = false;
        return readOnly ? -1 : static_cast<std::int64_t>(sqlite3_changes64(db_));
    }

    std::unique_ptr<detail::Cursor> query(std::string_view sql, const Params& params) override;

    // The write lock is taken now, not at the first write: what the
    // transaction reads before it writes stays true until it commits, also
    // against writers of other processes.
    void begin() override {
        endRead();
        execute("BEGIN IMMEDIATE", {});
        setTransaction(true);
    }
    void commit() override {
        execute("COMMIT", {});
        setTransaction(false);
    }
    void rollback() override {
        setTransaction(false);
        if (db_ && !sqlite3_get_autocommit(db_)) execute("ROLLBACK", {});
    }
    void setTransaction(bool open) {
        if (open != tx_) shared_->openTransactions += open ? 1 : -1;
        tx_ = open;
    }
    bool inTransaction() const override { return db_ && tx_ && !sqlite3_get_autocommit(db_); }

    // A deferred transaction that takes its read snapshot at the first read.
    void beginRead() override {
        if (!db_ || reading_ || !sqlite3_get_autocommit(db_)) return;
        execute("BEGIN", {});
        reading_ = true;
    }
    void endRead() noexcept override {
        if (!reading_) return;
        reading_ = false;
        if (!db_ || sqlite3_get_autocommit(db_)) return;
        try {
            execute("COMMIT", {});
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    // A text that changes whenever the database may have changed. None while
    // a connection of the group holds uncommitted writes to the file, which
    // the other connections of the group read. Otherwise the committed state
    // as the WAL index tells it, the same for every thread and process;
    // while the group reads an older state (an open recordset holds it), or
    // where the WAL index cannot be read, the file, the group's shared cache
    // of it and the pager's data version (which moves with every commit, of
    // this process or another).
    std::optional<std::string> dataVersion() override {
        if (!db_) fail(hr::ObjectClosed, "Operation is not allowed when the object is closed.");
        if (shared_->openTransactions.load() > 0) return std::nullopt;
        if (shared_->openReads.load() == 0)
            if (auto v = walVersion()) return v;
        // A read brings the pager up to date with the file.
        execute("PRAGMA schema_version", {});
        unsigned int version = 0;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
        return file_ + "|" + std::to_string(group_) + "|" + std::to_string(epoch_) + "|" + std::to_string(version);
    }

    // The committed state of the database as its WAL index header tells it
    // (the format every version of SQLite shares, as processes of different
    // versions may use one database at once): two copies written one after
    // the other at every commit, with a checksum, read without a lock as
    // SQLite's own readers do. Every commit changes the frame count or the
    // salts (a restarted log). None when the header cannot be read whole, or
    // the database is not in WAL mode.
    std::optional<std::string> walVersion() {
        if (!wal_.known) {
            wal_.known = true;
            wal_.header = mapWalIndex();
        }
        if (!wal_.header) return std::nullopt;
        // Two copies of 48 bytes, read as words (the index is mapped at a page
        // boundary; an index elsewhere not aligned for them is not read).
        if (reinterpret_cast<std::uintptr_t>(wal_.header) % alignof(std::uint64_t) != 0) return std::nullopt;
        constexpr std::size_t Words = 6;
        std::uint64_t copy1[Words], copy2[Words];
        const auto* header = reinterpret_cast<const volatile std::uint64_t*>(wal_.header);
        for (std::size_t i = 0; i < Words; ++i) copy1[i] = header[i];
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (std::size_t i = 0; i < Words; ++i) copy2[i] = header[Words + i];
        if (std::memcmp(copy1, copy2, sizeof copy1) != 0) return std::nullopt; // a commit is writing it
        const auto* first = reinterpret_cast<const unsigned char*>(copy1);
        auto word = [&](std::size_t at) {
            std::uint32_t v;
            std::memcpy(&v, first + at, sizeof v);
            return v;
        };
        if (word(0) != 3007000 || first[12] != 1) return std::nullopt; // its version; written at all
        // The checksum of the first 40 bytes, in the byte order it names.
        const bool native = (first[13] != 0) == (std::endian::native == std::endian::big);
        std::uint32_t s1 = 0, s2 = 0;
        for (std::size_t at = 0; at < 40; at += 8) {
            std::uint32_t a = word(at), b = word(at + 4);
            if (!native) {
                a = __builtin_bswap32(a);
                b = __builtin_bswap32(b);
            }
            s1 += a + s2;
            s2 += b + s1;
        }
        if (s1 != word(40) || s2 != word(44)) return std::nullopt;
        // Change count, then frame count, pages, frame checksum and salts: their
        // bytes as they stand (the text is only ever compared with another).
        constexpr std::string_view tag = "|wal|";
        std::string version;
        version.reserve(file_.size() + tag.size() + 4 + 24);
        version.append(file_).append(tag);
        version.append(reinterpret_cast<const char*>(first + 8), 4);
        version.append(reinterpret_cast<const char*>(first + 16), 24);
        return version;
    }
    // The mapped WAL index of the connection's file, once the connection is
    // known to use one (it stays mapped while the connection is open: its
    // pager keeps the log open, and no other connection may change the
    // journal mode meanwhile).
    const volatile unsigned char* mapWalIndex() {
        try {
            Handle h = prepare("PRAGMA journal_mode");
            if (step(h.stmt, true) != SQLITE_ROW) return nullptr;
            const unsigned char* mode = sqlite3_column_text(h.stmt, 0);
            if (!mode || !detail::sameName(reinterpret_cast<const char*>(mode), "wal")) return nullptr;
            // A read opens the log (and its index) if nothing has yet.
            execute("PRAGMA schema_version", {});
        } catch (...) {
            return nullptr;
        }
        sqlite3_file* f = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods ||
            f->pMethods->iVersion < 2 || !f->pMethods->xShmMap)
            return nullptr;
        volatile void* region = nullptr;
        if (f->pMethods->xShmMap(f, 0, 32768, 0, &region) != SQLITE_OK || !region) return nullptr;
        return static_cast<const volatile unsigned char*>(region);
    }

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
        ProcedureCall call(self, params);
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
    std::string file_; // the file's identity (device:inode)
    int group_;        // the cache group
    std::shared_ptr<FileShared> shared_;
    std::uint64_t epoch_ = 0;
    int timeout_;
    bool tx_ = false;
    bool reading_ = false; // within beginRead()
    std::atomic<std::thread::id> owner_;
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point waitStart_ = std::chrono::steady_clock::now();
    bool armed_ = false;
    std::unique_ptr<StatementCache> cache_; // handed to the pool with the connection
    // Statements handed out and not yet released (of the cache or owned by
    // one use): a connection goes back to the pool only without any.
    int live_ = 0;
    WalIndex wal_;
    std::mutex cursorsM_;
    std::vector<SqliteCursor*> cursors_; // recordsets whose statement has rows left
};

// Reads one row ahead: the current row is held as values, and the statement
// is reset as soon as its last row has been read, so that a recordset left
// open on its last row (a "Top 1" read kept until the call ends) holds no
// read snapshot that would keep the database from being written.
class SqliteCursor final : public detail::Cursor {
public:
    SqliteCursor(SqliteConnection& c, SqliteConnection::Handle h) : conn_(c), h_(std::move(h)) {
        std::shared_ptr<const Columns> declared;
        bool inferred = false;
        auto describe = [&] {
            auto cols = conn_.columnsOf(h_.stmt);
            inferred = false;
            for (const auto& col : cols) inferred = inferred || col.type == DataType::Empty;
            declared = std::make_shared<const Columns>(std::move(cols));
            if (h_.cached) {
                h_.cached->cols = declared;
                h_.cached->inferred = inferred;
                h_.cached->lastInferred.reset();
                h_.cached->reprepares = sqlite3_stmt_status(h_.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
            }
        };
        if (h_.cached && h_.cached->cols) {
            declared = h_.cached->cols;
            inferred = h_.cached->inferred;
        } else {
            describe();
        }
        // The first row is read now: expression columns take their type from it.
        bool row = conn_.step(h_.stmt, true) == SQLITE_ROW;
        // A kept statement that SQLite compiled again at this step (the schema
        // changed: a column added to a table read with "Select *") describes
        // its columns afresh.
        if (h_.cached && sqlite3_stmt_status(h_.stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != h_.cached->reprepares)
            describe();
        if (!inferred) {
            cols_ = std::move(declared);
        } else {
            const std::size_t n = declared->size();
            convert_.resize(n);
            std::vector<DataType> types(n);
            for (std::size_t i = 0; i < n; ++i) {
                convert_[i] = types[i] = (*declared)[i].type;
                if (types[i] != DataType::Empty) continue;
                const int k = static_cast<int>(i);
                int t = row ? sqlite3_column_type(h_.stmt, k) : SQLITE_NULL;
                if (t == SQLITE_INTEGER) {
                    sqlite3_int64 v = sqlite3_column_int64(h_.stmt, k);
                    types[i] = (v >= INT32_MIN && v <= INT32_MAX) ? DataType::Integer : DataType::BigInt;
                } else if (t == SQLITE_FLOAT) {
                    types[i] = DataType::Double;
                } else if (t == SQLITE_BLOB) {
                    types[i] = DataType::LongVarBinary;
                } else {
                    types[i] = DataType::VarWChar;
                }
            }
            // The columns are copied only when their types differ from the
            // last run's.
            const auto& last = h_.cached ? h_.cached->lastInferred : nullptr;
            if (last && last->size() == n &&
                std::equal(types.begin(), types.end(), last->begin(),
                           [](DataType a, const Column& b) { return a == b.type; })) {
                cols_ = last;
            } else {
                std::vector<Column> cols = *declared;
                for (std::size_t i = 0; i < n; ++i) cols[i].type = types[i];
                cols_ = std::make_shared<const Columns>(std::move(cols));
                if (h_.cached) h_.cached->lastInferred = cols_;
            }
        }
        // From here on the statement stands one row past next_ (or is
        // released when there is none).
        if (row) {
            load(next_);
            hasNext_ = true;
            if (conn_.step(h_.stmt, false) != SQLITE_ROW) h_.release();
        } else {
            h_.release();
        }
        if (h_.stmt) {
            conn_.attach(this);
            attached_ = true;
        }
    }
    ~SqliteCursor() override {
        if (attached_) conn_.detach(this);
    }

    // Reads the remaining rows into memory and lets go of the statement, and
    // with it of the read snapshot it holds (called by the connection, which
    // has already forgotten this cursor). False when a row could not be read.
    bool readRest() noexcept {
        try {
            while (h_.stmt) {
                std::vector<Variant> row;
                load(row);
                rest_.push_back(std::move(row));
                if (conn_.step(h_.stmt, false) != SQLITE_ROW) h_.release();
            }
            attached_ = false;
            return true;
        } catch (...) {
            return false;
        }
    }

    std::shared_ptr<const Columns> columns() const override { return cols_; }
    sqlite3_stmt* statement() const { return h_.stmt; }

    bool fetch() override {
        if (!hasNext_) {
            cur_.clear();
            return false;
        }
        cur_.swap(next_);
        hasNext_ = false;
        if (!rest_.empty()) {
            next_ = std::move(rest_.front());
            rest_.pop_front();
            hasNext_ = true;
        } else if (h_.stmt) {
            load(next_);
            hasNext_ = true;
            if (conn_.step(h_.stmt, false) != SQLITE_ROW) {
                h_.release();
                if (attached_) conn_.detach(this);
                attached_ = false;
            }
        }
        return true;
    }

    Variant value(int i) override {
        if (i < 0 || i >= static_cast<int>(cur_.size())) return Variant(Null);
        return cur_[static_cast<std::size_t>(i)];
    }
    // The row's values are all written anew when a later row is loaded into it.
    Variant take(int i) override {
        if (i < 0 || i >= static_cast<int>(cur_.size())) return Variant(Null);
        return std::move(cur_[static_cast<std::size_t>(i)]);
    }

private:
    void load(std::vector<Variant>& row) {
        const std::size_t n = cols_->size();
        row.resize(n);
        for (std::size_t i = 0; i < n; ++i) row[i] = read(static_cast<int>(i));
    }

    Variant read(int i) {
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

    SqliteConnection& conn_;
    SqliteConnection::Handle h_;
    std::shared_ptr<const Columns> cols_;
    std::vector<DataType> convert_; // empty when every column has a declared type
    std::vector<Variant> cur_, next_;
    std::deque<std::vector<Variant>> rest_; // rows read ahead by readRest
    bool hasNext_ = false;
    bool attached_ = false; // known to the connection as holding its statement
};

void SqliteConnection::readOpenRecordsets() {
    for (auto* cursor : takeCursors())
        if (!cursor->readRest()) attach(cursor);
}

bool SqliteConnection::releaseSnapshots(sqlite3_stmt* st) {
    std::vector<std::shared_ptr<SqliteConnection>> mine;
    registry().any([&](SqliteConnection* c) {
        if (c->file_ == file_ && c->db_ && c->owner() == std::this_thread::get_id())
            if (auto keep = c->weak_from_this().lock()) mine.push_back(std::move(keep));
        return false;
    });
    bool any = false;
    for (auto& c : mine) {
        for (auto* cursor : c->takeCursors()) {
            if (cursor->statement() != st && cursor->readRest()) {
                any = true;
            } else {
                c->attach(cursor);
            }
        }
    }
    return any;
}

std::unique_ptr<detail::Cursor> SqliteConnection::query(std::string_view sql, const Params& params) {
    Handle h = prepare(sql);
    h.keep = shared_from_this(); // the recordset may outlive the connection object
    bind(h.stmt, params);
    return std::make_unique<SqliteCursor>(*this, std::move(h));
}

// A connection is used by one thread at a time: the call that opened it, or
// the thread that took it from the pool or kept it as its spare (handed over
// under the pool's or the spare's lock). Other threads look at a connection
// only for its file and owner, and call SQLite on it only when they own it.
// So SQLite's own lock of each connection (taken around every call into it:
// stepping, binding, each column read) is left out; the locks of the shared
// cache and of the file stay.
sqlite3* openFile(const std::string& path, int flags, const char* vfs = nullptr) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_NOMUTEX, vfs);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        fail(hr::Fail, msg, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

// The planner's statistics of the company database (sqlite_stat1, SQLite's
// own table, no data of the ERP) are the ones the library ships
// (schema/180_planner_statistics.sql, which every company database runs when
// it is made): taken once on a company filled as a busy year fills it, so
// that each statement's plan is chosen as for a grown company whatever the
// size of this one. They are never taken from the file's own rows: a plan
// then depends neither on the size the company had when a connection was
// opened nor on how long the process has run since (a long-running host
// keeps its connections warm while the company grows), and a small company
// reads through the same indexes as a large one. A database whose
// statistics differ (made by an earlier build, without them, analyzed by
// another tool) has the shipped ones written again when a connection to the
// file is opened; one that cannot take them now (busy, read-only) is tried
// again at the next opening.
void keepStatistics(sqlite3* db) {
    struct Shipped {
        std::string_view text;
        std::set<std::string> rows; // "tbl|idx|stat"
    };
    static const Shipped shipped = [] {
        Shipped s;
        for (std::size_t i = 0; i < schema::fileCount; ++i)
            if (std::string_view(schema::files[i].name).ends_with("_planner_statistics.sql")) s.text = schema::files[i].text;
        // The rows, one a line: ('tbl', 'idx', 'stat') or ('tbl', NULL, 'stat').
        static const std::regex row(R"(^\('([^']*)', (?:NULL|'([^']*)'), '([^']*)'\)[,;]?\s*$)");
        std::string_view text = s.text;
        while (!text.empty()) {
            const std::size_t eol = text.find('\n');
            const std::string line(text.substr(0, eol));
            text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
            std::smatch m;
            if (std::regex_match(line, m, row)) s.rows.insert(m[1].str() + "|" + m[2].str() + "|" + m[3].str());
        }
        return s;
    }();
    if (shipped.text.empty()) return;
    std::set<std::string> present;
    bool table = false;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'", -1, &q,
                           nullptr) == SQLITE_OK)
        table = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    q = nullptr;
    if (table && sqlite3_prepare_v2(db, "SELECT tbl, idx, stat FROM sqlite_stat1", -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW) {
            auto text = [&](int i) {
                const unsigned char* t = sqlite3_column_text(q, i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            present.insert(text(0) + "|" + text(1) + "|" + text(2));
        }
    sqlite3_finalize(q);
    if (table && present == shipped.rows) return;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    const std::string text(shipped.text);
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The statistics this connection plans with (the file's, as they now are).
    sqlite3_exec(db, "ANALYZE sqlite_schema", nullptr, nullptr, nullptr);
}

// The indexes of the embedded schema (schema/*.sql, "CREATE INDEX IF NOT
// EXISTS" lines) that a database made by an earlier build lacks are added
// when a connection to the file is opened (not when a warm one is taken
// again): an index changes no row of the ERP's data, only how the reads find
// them. Unique indexes are left out (they would refuse rows that such a
// database may already hold). A database that cannot take them now (busy,
// read-only) is tried again at the next opening; statements run the same
// without them, only slower.
void addMissingIndexes(sqlite3* db) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Only a company database (one with the company parameters) takes them.
    std::unordered_set<std::string> present;
    bool company = false;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE type IN ('index', 'table')", -1, &q,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(q, 0);
            const unsigned char* n = sqlite3_column_text(q, 1);
            if (!t || !n) continue;
            const std::string name = lower(reinterpret_cast<const char*>(n));
            if (std::strcmp(reinterpret_cast<const char*>(t), "index") == 0) present.insert(name);
            else if (name == "paramgeral") company = true;
            else if (name.rfind("wcv", 0) == 0) present.insert("table " + name);
        }
    sqlite3_finalize(q);
    if (!company) return;
    // (name, statement) of each index the schema leaves in place, and (name,
    // "DROP INDEX ...") of each one it makes and drops again (an earlier
    // build may have left it, or added it on open), read from the schema once.
    static std::vector<std::pair<std::string, std::string>> dropped;
    static const std::vector<std::pair<std::string, std::string>> indexes = [&] {
        static constexpr std::string_view kCreate = "create index if not exists ";
        static constexpr std::string_view kDrop = "drop index if exists ";
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i < schema::fileCount; ++i) {
            std::string_view text = schema::files[i].text;
            while (!text.empty()) {
                const std::size_t eol = text.find('\n');
                std::string_view line = text.substr(0, eol);
                text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
                const std::string l = lower(std::string(line));
                if (l.find(';') == std::string::npos) continue;
                if (l.rfind(kCreate, 0) == 0) {
                    out.emplace_back(l.substr(kCreate.size(), l.find(' ', kCreate.size()) - kCreate.size()),
                                     std::string(line.substr(0, line.find(';'))));
                } else if (l.rfind(kDrop, 0) == 0) {
                    const std::string name = l.substr(kDrop.size(), l.find_first_of(" ;", kDrop.size()) - kDrop.size());
                    std::erase_if(out, [&](const auto& e) { return e.first == name; });
                    dropped.emplace_back(name, std::string(line.substr(0, line.find(';'))));
                }
            }
        }
        return out;
    }();
    // The tables of the library's own (named Wcv...), which the ERP ignores,
    // that a database made by an earlier build lacks: their whole
    // "CREATE TABLE IF NOT EXISTS Wcv... ( ... );" statements of the schema.
    static const std::vector<std::pair<std::string, std::string>> ownTables = [&] {
        static constexpr std::string_view kCreate = "create table if not exists wcv";
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i < schema::fileCount; ++i) {
            const std::string_view text = schema::files[i].text;
            const std::string l = lower(std::string(text));
            for (std::size_t at = l.find(kCreate); at != std::string::npos; at = l.find(kCreate, at + 1)) {
                if (at > 0 && l[at - 1] != '\n') continue;
                const std::size_t nameAt = at + kCreate.size() - 3;
                const std::size_t end = l.find(';', at);
                if (end == std::string::npos) continue;
                out.emplace_back("table " + l.substr(nameAt, l.find_first_of(" (\n", nameAt) - nameAt),
                                 std::string(text.substr(at, end - at)));
            }
        }
        return out;
    }();
    std::vector<std::string> missing;
    for (const auto& [name, sql] : ownTables)
        if (!present.count(name)) missing.push_back(sql);
    for (const auto& [name, sql] : indexes)
        if (!present.count(name)) missing.push_back(sql);
    for (const auto& [name, sql] : dropped)
        if (present.count(name)) missing.push_back(sql);
    if (!missing.empty() && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // An index over a column this database does not have is skipped.
        for (const std::string& sql : missing) sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    keepStatistics(db);
}

// The page cache of a connection (of its cache group, which shares it): up
// to [database] CacheMiB (64 MiB unless set), so that a long value (a
// picture of up to 16 MiB, rewritten over the one it replaces) and the pages
// a large company's calls keep reading stay in memory instead of being read
// again from the file at each call; SQLite's default of 2,000 KiB held a
// picture of 1 MiB but went through the file for every larger one. Pages are
// taken only as they are read, so a small company costs no more. (A bound
// for the whole process, SQLite's soft heap limit, would need its memory
// counts, which are off: see memoryCountsOff.)
void keepPageCache(sqlite3* db) {
    const std::int64_t mib =
        std::min<std::int64_t>(settings::Settings::current()->positiveWhole("database", "CacheMiB", 64), 1 << 20);
    const std::string pragma = "PRAGMA cache_size = -" + std::to_string(mib << 10);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
}

// The balances that the database keeps itself, each a table and the three
// triggers that keep it from the table it sums (schema files
// "041_stock_balances.sql": MovProdutoSaldos of MovProduto;
// "091_client_balances.sql": WcvSaldosClientes of MovCliente), are added to a
// company database made before them when a connection to the file is opened
// (not when a warm one is taken again): in one transaction, the table, its
// triggers and its rows, filled once from the table it sums. A database that
// has only part of them (another tool dropped one) has them made again from
// that table. A database that cannot take them now (busy, read-only) is
// tried again at the next opening.
void keepBalances(sqlite3* db) {
    struct Kept {
        const char* file;
        const char* table; // the balances; its triggers are <table>_Insere, _Apaga, _Altera
        const char* of;    // the table summed
    };
    static constexpr Kept kKept[] = {{"041_stock_balances.sql", "MovProdutoSaldos", "MovProduto"},
                                     {"091_client_balances.sql", "WcvSaldosClientes", "MovCliente"}};
    for (const Kept& k : kKept) {
        std::string_view text;
        for (std::size_t i = 0; i < schema::fileCount; ++i)
            if (std::strcmp(schema::files[i].name, k.file) == 0) text = schema::files[i].text;
        if (text.empty()) continue;
        const std::string table(k.table);
        const std::string names[] = {table, table + "_Insere", table + "_Apaga", table + "_Altera"};
        // How many of the four are there; 4 also when the summed table is
        // not (nothing to keep).
        auto present = [&] {
            int found = 0;
            bool summed = false;
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE name COLLATE NOCASE IN (?1, ?2, ?3, ?4, ?5)",
                                   -1, &q, nullptr) == SQLITE_OK) {
                for (int i = 0; i < 4; ++i) sqlite3_bind_text(q, i + 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q, 5, k.of, -1, SQLITE_STATIC);
                while (sqlite3_step(q) == SQLITE_ROW) {
                    const char* n = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                    if (n && sqlite3_stricmp(n, k.of) == 0) summed = true;
                    else if (n) ++found;
                }
            }
            sqlite3_finalize(q);
            return summed ? found : 4;
        };
        if (present() == 4) continue;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        // Another process may have added them since the first look.
        bool done = present() == 4;
        if (!done) {
            std::string sql;
            for (int i = 3; i >= 1; --i) sql += "DROP TRIGGER IF EXISTS \"" + names[i] + "\"; ";
            sql += "DROP TABLE IF EXISTS \"" + table + "\"; " + std::string(text);
            done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        if (!done || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// The stored definition of a table of the database ("" when there is none).
std::string storedDefinition(sqlite3* db, const char* table) {
    std::string sql;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1,
                           &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, table, -1, SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
            sql = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
    return sql;
}

bool numbersNeverGivenAgain(std::string definition) {
    for (char& c : definition) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return definition.find("AUTOINCREMENT") != std::string::npos;
}

// The column list of the embedded schema's "CREATE TABLE <table> (" ... ")",
// from its opening parenthesis ("" when the schema has no such table).
std::string schemaColumns(std::string_view table) {
    auto upper = [](std::string_view s) {
        std::string u(s);
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    };
    const std::string lead = "CREATE TABLE " + upper(table) + " (";
    for (std::size_t i = 0; i < schema::fileCount; ++i) {
        const std::string_view text = schema::files[i].text;
        const std::size_t at = upper(text).find(lead);
        if (at == std::string::npos) continue;
        const std::size_t open = at + lead.size() - 1;
        const std::size_t end = text.find("\n);", open);
        if (end == std::string::npos) return {};
        return std::string(text.substr(open, end + 2 - open));
    }
    return {};
}

// The names of a table's columns, in upper case.
std::unordered_set<std::string> columnNames(sqlite3* db, const std::string& table) {
    std::unordered_set<std::string> names;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW)
            if (const unsigned char* n = sqlite3_column_text(q, 1)) {
                std::string name(reinterpret_cast<const char*>(n));
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                names.insert(std::move(name));
            }
    sqlite3_finalize(q);
    return names;
}

// Rebuilds `table` as the schema defines it now, keeping every row with its
// record number and the table's indexes; false (nothing changed) when any
// step fails or the table has a column the schema's definition lacks.
// Runs inside the caller's transaction.
bool rebuildAsSchema(sqlite3* db, const char* table, const std::string& columns) {
    auto run = [&](const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    const std::string name(table), staged = name + "_Renumerada";
    std::vector<std::string> indexes;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE "
                           "AND sql IS NOT NULL",
                           -1, &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(q) == SQLITE_ROW) indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    }
    sqlite3_finalize(q);
    if (!run("DROP TABLE IF EXISTS \"" + staged + "\"") || !run("CREATE TABLE \"" + staged + "\" " + columns))
        return false;
    const auto before = columnNames(db, name);
    const auto after = columnNames(db, staged);
    std::string list;
    for (const std::string& c : before) {
        if (!after.count(c)) return false; // a column the new definition would lose
        list += (list.empty() ? "\"" : ", \"") + c + "\"";
    }
    if (list.empty()) return false;
    return run("INSERT INTO \"" + staged + "\" (" + list + ") SELECT " + list + " FROM \"" + name + "\"") &&
           run("DROP TABLE \"" + name + "\"") && run("ALTER TABLE \"" + staged + "\" RENAME TO \"" + name + "\"") &&
           std::all_of(indexes.begin(), indexes.end(), run);
}

// The record numbers of meter readings are handed to hosts as reading
// identifiers, and a host deletes a reading by its identifier. A readings
// table made by an earlier build numbers its rows without AUTOINCREMENT, so
// deleting the newest row frees its number for the next reading, and a
// deletion sent again would remove that newer reading. Such a table is
// rebuilt once, when a connection to the file is first opened, as the schema
// now defines it: every row keeps its number (AUTOINCREMENT then continues
// above the highest), the indexes are made again, all in one transaction.
// A database that cannot take it now (busy, read-only) is tried again at the
// next opening. Numbers freed before the rebuild cannot be known.
void keepReadingNumbersUnique(sqlite3* db) {
    for (const char* table : {"MovLeituras", "MovLeiturasREC"}) {
        const std::string stored = storedDefinition(db, table);
        if (stored.empty() || numbersNeverGivenAgain(stored)) continue;
        const std::string columns = schemaColumns(table);
        if (!numbersNeverGivenAgain(columns)) continue;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        // Another process may have rebuilt it since the first look.
        const std::string now = storedDefinition(db, table);
        const bool done = !now.empty() && !numbersNeverGivenAgain(now) && rebuildAsSchema(db, table, columns) &&
                          sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!done && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace

void createEmptyDatabase(const std::string& path) {
    // A cache of its own: a shared one is found by the path's name, and a
    // warm connection that opened a file under this name before (a file
    // since moved away with its folder) would take the new database's first
    // writes into that other file, and no file would be made here.
    sqlite3* db = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE);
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

namespace {
// The identity of the file a path named when it was last looked at, and the
// watch's stamp taken before that look.
struct KnownPath {
    std::string file, key;
    std::shared_ptr<platform::files::PathWatch> watch;
    std::uint64_t stamp = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};
} // namespace

std::shared_ptr<ConnectionImpl> openSqlite(std::string_view folder, std::string_view database, int,
                                           int commandTimeout) {
    using namespace sqlite;
    std::string file(folder);
    if (!file.empty() && file.back() != '/') file += '/';
    file.append(database).append(".sqlite");
    struct stat st {};
    // The pool and the lock checks know a file by its identity: a file
    // replaced under the same path is another database, and two spellings of
    // one path are one. The thread remembers the identity of the path it
    // opened last, good while the watch of the path tells no change (a file
    // made, removed or renamed there, or a folder of the path); otherwise the
    // path is looked at (see platform/files/path_watch.hpp).
    thread_local KnownPath known;
    std::string key;
    if (known.stamp != 0 && known.file == file && platform::files::stampOf(*known.watch) == known.stamp) {
        key = known.key;
        st.st_dev = known.dev;
        st.st_ino = known.ino;
    } else {
        known = KnownPath{};
        auto watch = platform::files::watchOf(file, false);
        const std::uint64_t stamp = watch ? platform::files::stampOf(*watch) : 0;
        // The server's own words, then the file that was looked for.
        const bool found = ::stat(file.c_str(), &st) == 0;
        if (!found || !S_ISREG(st.st_mode)) {
            const char* why = found                                    ? " is not a file"
                              : errno == ENOENT || errno == ENOTDIR ? " does not exist"
                                                                     : " cannot be reached";
            fail(hr::Fail, "Cannot open database \"" + std::string(database) +
                               "\" requested by the login. The login failed. (The embedded database file " + file +
                               why + ".)");
        }
        key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        if (stamp != 0) known = KnownPath{file, key, std::move(watch), stamp, st.st_dev, st.st_ino};
    }

    const int group = groupOfThisThread();
    {
        Spare& s = spare();
        std::unique_lock lock(s.m);
        if (!s.conn.db) {
        } else if (s.fork != forks.load()) {
            s.abandon();
        } else if (s.key == key && s.group == group) {
            const std::uint64_t epoch = s.epoch;
            auto conn = std::make_shared<SqliteConnection>(std::move(s.conn), key, group, std::move(s.shared),
                                                           commandTimeout);
            s.clear();
            lock.unlock();
            conn->setEpoch(epoch);
            conn->setCommandTimeout(commandTimeout);
            return conn;
        } else {
            // Another file: the spare goes where the pool would have put it.
            IdleConnection other = std::move(s.conn);
            std::string otherKey = std::move(s.key);
            const std::uint64_t otherEpoch = s.epoch;
            s.clear();
            lock.unlock();
            returnToPool(std::move(other), otherKey, group, otherEpoch);
        }
    }
    IdleConnection warm;
    std::uint64_t epoch = 0;
    std::shared_ptr<FileShared> shared;
    std::vector<IdleConnection> stale;
    {
        auto& p = pool();
        std::lock_guard lock(p.m);
        p.forgetAfterFork();
        // Connections to an earlier file of this path go first: SQLite would
        // otherwise join the new connection to their shared cache.
        if (auto known = p.identity.find(file); known != p.identity.end() && known->second != key) p.drop(known->second, stale);
        p.identity[file] = key;
        auto it = p.files.find(key);
        if (it == p.files.end()) {
            // The least recently used file leaves a full pool.
            while (p.files.size() >= Pool::MaxFiles) {
                auto lru = std::min_element(p.files.begin(), p.files.end(), [](const auto& a, const auto& b) {
                    return a.second.lastUse < b.second.lastUse;
                });
                p.drop(lru->first, stale);
            }
            if (p.identity.size() > 4 * Pool::MaxFiles) {
                for (auto i = p.identity.begin(); i != p.identity.end();)
                    i = p.files.count(i->second) || i->first == file ? std::next(i) : p.identity.erase(i);
            }
            it = p.files.emplace(key, PoolFile{}).first;
            it->second.dev = st.st_dev;
            it->second.ino = st.st_ino;
        }
        PoolFile& f = it->second;
        f.lastUse = ++p.clock;
        auto [gi, newGroup] = f.groups.try_emplace(group);
        PoolGroup& g = gi->second;
        if (newGroup) g.epoch = ++p.epochs;
        if (!g.idle.empty()) {
            warm = std::move(g.idle.back());
            g.idle.pop_back();
        } else if (!newGroup) {
            // No connection of the group holds the file open: its shared
            // cache of the file starts afresh, and so does its data version.
            auto& r = registry().of(group);
            std::lock_guard rl(r.m);
            bool open = std::any_of(r.conns.begin(), r.conns.end(), [&](SqliteConnection* c) {
                return c->file() == key && c->group() == group && c->db();
            });
            if (!open) g.epoch = ++p.epochs;
        }
        epoch = g.epoch;
        shared = g.shared;
    }
    for (auto& c : stale) closeIdle(c);

    const bool fresh = warm.db == nullptr;
    if (fresh) {
        // Every call writes to the company database (its settings, logs and the
        // journal, whose -wal and -shm files lie beside the file): a file or a
        // folder that cannot be written is told as such when a handle is opened
        // on it, instead of the engine's "unable to open database file" at the
        // first read. (A pooled handle was checked when it was opened.)
        auto notWritable = [](const std::string& path) {
            if (::access(path.c_str(), W_OK) == 0) return std::string();
            return std::string(errno == EROFS ? "lies on a read-only file system"
                                              : "cannot be written by this account");
        };
        if (std::string why = notWritable(file); !why.empty())
            fail(hr::Fail, "The embedded database file " + file + " is read-only: it " + why +
                               "; the library writes to every company database it opens.");
        const std::string folderOfFile = file.substr(0, file.find_last_of('/') + 1);
        if (std::string why = notWritable(folderOfFile.empty() ? std::string(".") : folderOfFile); !why.empty())
            fail(hr::Fail, "The folder " + folderOfFile + " of the embedded database file " + file +
                               " is read-only: it " + why + "; the database's journal (" + file +
                               "-wal, -shm) is written beside the file.");
        warm.db = openFile(file, SQLITE_OPEN_READWRITE, vfsOfGroup(group));
    }
    auto conn = std::make_shared<SqliteConnection>(std::move(warm), key, group, std::move(shared), commandTimeout);
    conn->setEpoch(epoch);
    conn->setCommandTimeout(commandTimeout);
    if (!fresh) return conn;

    sqlite3* db = conn->db();
    registerFunctions(db);
    keepBalances(db);
    addMissingIndexes(db);
    keepReadingNumbersUnique(db);
    sqlite3_exec(db, "PRAGMA read_uncommitted = 1", nullptr, nullptr, nullptr);
    keepPageCache(db);
    // Other processes are kept apart by the WAL journal (persistent in the
    // file; set here for files made elsewhere, when nobody else holds them).
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(q, 0);
        bool wal = mode && detail::sameName(reinterpret_cast<const char*>(mode), "wal");
        sqlite3_finalize(q);
        q = nullptr;
        if (!wal) sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(q);
    return conn;
}

void dropPooledConnections(const std::string& file) {
    using namespace sqlite;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return;
    std::vector<IdleConnection> stale;
    {
        auto& p = pool();
        std::lock_guard lock(p.m);
        p.forgetAfterFork();
        p.drop(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), stale);
    }
    for (auto& c : stale) closeIdle(c);
}

ConnectionImpl* sqliteWriterOnThisThread(ConnectionImpl& conn) {
    auto* self = dynamic_cast<sqlite::SqliteConnection*>(&conn.backend());
    if (!self || !self->db()) return nullptr;
    ConnectionImpl* writer = nullptr;
    sqlite::registry().any([&](sqlite::SqliteConnection* c) {
        if (c == self || !c->db() || c->file() != self->file()) return false;
        if (c->owner() != std::this_thread::get_id() || !c->inTransaction()) return false;
        writer = c;
        return true;
    });
    return writer;
}

} // namespace detail
} // namespace wcv::db
