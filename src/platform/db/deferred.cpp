// Writes kept until a transaction ends (see deferred.hpp).
#include "platform/db/deferred.hpp"

#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/db/backend.hpp"

namespace wcv::db {
namespace {

struct Kept {
    std::string sql;
    Params params;
    DeferredFailure onFailure;
};

struct Store {
    std::mutex m;
    // The key is the address that backend() gives, not owned here: a flush finds a queue only
    // under the same address the write was kept under.
    std::unordered_map<detail::ConnectionImpl*, std::deque<Kept>> byConnection; // by backend()
};
Store& store() {
    static Store s;
    return s;
}

// A callback that throws counts as not having reported, so the failure still reaches standard
// error; only the error text is printed, not the statement.
void report(const Kept& k, const std::string& error) {
    if (k.onFailure) {
        try {
            k.onFailure(error);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "wcorvelin: a write kept for the end of a transaction failed: %s\n", error.c_str());
}

} // namespace

namespace detail {

bool hasDeferred(ConnectionImpl& conn) {
    auto& s = store();
    std::lock_guard lock(s.m);
    auto it = s.byConnection.find(&conn.backend());
    return it != s.byConnection.end() && !it->second.empty();
}

void flushDeferred(ConnectionImpl& conn) {
    std::deque<Kept> kept;
    {
        auto& s = store();
        std::lock_guard lock(s.m);
        auto it = s.byConnection.find(&conn.backend());
        if (it == s.byConnection.end()) return;
        // The queue is taken out under the lock and run after its release, since the mutex is not
        // recursive: a failure callback may keep another write, which starts a new queue instead
        // of deadlocking. If A, B and C are kept and B fails, B is reported and C still runs.
        kept = std::move(it->second);
        s.byConnection.erase(it);
    }
    for (auto& k : kept) {
        try {
            conn.execute(k.sql, k.params);
        } catch (const AutomationError& e) {
            report(k, e.description());
        } catch (const std::exception& e) {
            report(k, e.what());
        }
    }
}

} // namespace detail

namespace {
// The connection's own transaction is looked at first, then a writer of this thread; null means
// that nothing has to be waited for.
detail::ConnectionImpl* holder(Connection& conn) {
    auto& impl = conn.impl();
    if (impl.inTransaction()) return &impl.backend();
    return detail::sqliteWriterOnThisThread(impl);
}
} // namespace

std::optional<std::string> executeOutsideTransaction(Connection& conn, std::string sql, Params params,
                                                     DeferredFailure onFailure) {
    detail::ConnectionImpl* h = nullptr;
    try {
        h = holder(conn);
    } catch (const AutomationError& e) {
        // Nothing was run or kept here, so the error goes back to the caller and onFailure is not
        // called.
        return e.description();
    }
    if (h) {
        auto& s = store();
        std::lock_guard lock(s.m);
        s.byConnection[h].push_back(Kept{std::move(sql), std::move(params), std::move(onFailure)});
        return std::nullopt;
    }
    try {
        conn.execute(sql, params);
        return std::nullopt;
    } catch (const AutomationError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

std::size_t deferredCount(Connection& conn) {
    detail::ConnectionImpl* h = nullptr;
    try {
        h = holder(conn);
    } catch (...) {
        // A count has no way to report an error, so a failed lookup reads as zero.
        return 0;
    }
    if (!h) return 0;
    auto& s = store();
    std::lock_guard lock(s.m);
    auto it = s.byConnection.find(h);
    return it == s.byConnection.end() ? 0 : it->second.size();
}

} // namespace wcv::db
