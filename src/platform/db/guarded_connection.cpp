// The wrapper every connection of the layer runs in (backend.hpp,
// guardConnection), on both back ends:
//
//  - it lists each round trip in the thread's statement traces, as the ODBC
//    back end sends it, and gives a test's armed server failure in place of
//    the statement (statement_trace.hpp);
//  - a transaction the server has given up is rolled back and stays refused.
//    SQL Server rolls the whole transaction of a deadlock victim (SQLSTATE
//    40001, error 1205) back before it answers; a command time-out (HYT00)
//    cancels the statement and leaves the transaction open without it. Either
//    way what the transaction has written is no longer whole: the connection
//    rolls it back at once, and every further statement of the caller fails
//    with the same error until the caller ends the transaction (a commit
//    fails too, and writes nothing). Without this, a routine that answers
//    failures with neutral values would go on, its later statements would run
//    in a new transaction of the driver's, and the caller's commit would
//    store half a document.
#include <chrono>
#include <optional>
#include <thread>

#include "platform/db/backend.hpp"
#include "platform/db/statement_trace.hpp"

namespace wcv::db {

namespace {
thread_local StatementTrace* tTrace = nullptr;
// Depth of procedure calls of this thread: the statements of an embedded
// stand-in are the procedure's body, run on the server.
thread_local int tInsideProcedure = 0;
// The clear text of the last statement the server gave up on this thread.
thread_local std::optional<std::string> tGivenUp;

void waitFor(std::chrono::nanoseconds d) {
    // The thread waits as it would for the server's answer (a sleep, which
    // the system may end a little late).
    std::this_thread::sleep_for(d);
}
} // namespace

std::optional<std::string> serverGiveUp() noexcept { return tGivenUp; }
void resetServerGiveUp() noexcept { tGivenUp.reset(); }

StatementTrace::StatementTrace() : outer_(tTrace) { tTrace = this; }
StatementTrace::~StatementTrace() { tTrace = outer_; }

void StatementTrace::failStatement(std::size_t n, std::string sqlState) {
    failAt_ = statements_ + n;
    failState_ = std::move(sqlState);
    failGiven_ = false;
}

std::string StatementTrace::sent(Kind kind, std::string_view text, bool inTransaction) {
    if (tInsideProcedure) return {};
    std::string fail;
    const bool statement = kind == Kind::Statement || kind == Kind::Procedure;
    for (StatementTrace* t = tTrace; t; t = t->outer_) {
        t->entries_.push_back(Entry{kind, std::string(text), inTransaction});
        if (statement) {
            ++t->statements_;
            if (!t->failGiven_ && t->failAt_ != 0 && t->statements_ == t->failAt_) {
                t->failGiven_ = true;
                if (fail.empty()) fail = t->failState_;
            }
        }
        if (t->delay_.count() > 0) waitFor(t->delay_);
    }
    return fail;
}

namespace detail {

std::string identityBatch(std::string_view insertSql) {
    std::string s(insertSql);
    s += ";Select Scope_Identity()";
    return s;
}

std::string procedureCallText(std::string_view name, const std::vector<Parameter>& params) {
    std::string text = "{";
    const bool hasReturn = !params.empty() && params.front().direction == ParamDirection::ReturnValue;
    if (hasReturn) text += "? = ";
    text += "call ";
    text += name;
    const std::size_t nargs = params.size() - (hasReturn ? 1 : 0);
    if (nargs) {
        text += "(";
        for (std::size_t i = 0; i < nargs; ++i) text += i ? ",?" : "?";
        text += ")";
    }
    text += "}";
    return text;
}

namespace {

bool isDeadlock(const DbError& e) { return e.sqlState() == "40001" || e.nativeError() == 1205; }
// The command's time-out, and the lock time-out of a server told to wait no
// longer for locks (error 1222).
bool isTimeout(const DbError& e) {
    return e.sqlState() == "HYT00" || e.sqlState() == "HYT01" || e.nativeError() == 1222;
}

// The server's answer to an armed failure, as the ODBC back end reports it.
DbError serverAnswer(const std::string& state) {
    if (state == "40001")
        return DbError(hr::ErrorsInCommand,
                       "Transaction (Process ID 57) was deadlocked on lock resources with another process and has "
                       "been chosen as the deadlock victim. Rerun the transaction.",
                       1205, state);
    if (state == "HYT00" || state == "HYT01") return DbError(hr::Timeout, "Query timeout expired", 0, state);
    return DbError(hr::ErrorsInCommand, "The server refused the statement (SQLSTATE " + state + ").", 0, state);
}

// What the caller is told when the server has given its statement up: inside
// a transaction the whole transaction is gone; outside one only the statement.
DbError givenUp(const DbError& e, bool inTransaction) {
    const std::string code = " (SQLSTATE " + (e.sqlState().empty() ? std::string("40001") : e.sqlState()) + ")";
    std::string text;
    if (isDeadlock(e))
        text = inTransaction ? "O servidor escolheu esta operação como vítima de um bloqueio mútuo com outra" + code +
                                   " e desfez-a: nada do que ela gravava ficou gravado. Repita a operação."
                             : "O servidor escolheu uma instrução desta operação como vítima de um bloqueio mútuo "
                               "com outra" + code + " e não a executou. Repita a operação.";
    else
        text = inTransaction ? "O servidor não respondeu a tempo" + code +
                                   ": a operação foi desfeita e nada do que ela gravava ficou gravado. Repita a "
                                   "operação."
                             : "O servidor não respondeu a tempo" + code +
                                   " a uma instrução desta operação, que não foi executada. Repita a operação.";
    return DbError(e.number(), std::move(text), e.nativeError(), e.sqlState());
}

class GuardedConnection final : public ConnectionImpl {
public:
    explicit GuardedConnection(std::shared_ptr<ConnectionImpl> inner) : inner_(std::move(inner)) {}

    std::string backendName() const override { return inner_->backendName(); }
    ConnectionImpl& backend() override { return inner_->backend(); }
    void close() override {
        lost_.reset();
        inner_->close();
    }
    void setCommandTimeout(int seconds) override { inner_->setCommandTimeout(seconds); }

    std::int64_t execute(std::string_view sql, const Params& params) override {
        return guarded(StatementTrace::Kind::Statement, sql, [&] { return inner_->execute(sql, params); });
    }
    std::unique_ptr<Cursor> query(std::string_view sql, const Params& params) override {
        return guarded(StatementTrace::Kind::Statement, sql, [&] { return inner_->query(sql, params); });
    }
    Variant insertIdentity(std::string_view sql, const Params& params) override {
        return guarded(StatementTrace::Kind::Statement, identityBatch(sql),
                       [&] { return inner_->insertIdentity(sql, params); });
    }
    std::int64_t callProcedure(Connection& self, const std::string& name, std::vector<Parameter>& params,
                               int timeoutSeconds, Recordset* rows) override {
        const std::string text = tInsideProcedure || !tTrace ? std::string() : procedureCallText(name, params);
        return guarded(StatementTrace::Kind::Procedure, text, [&] {
            struct Depth {
                Depth() { ++tInsideProcedure; }
                ~Depth() { --tInsideProcedure; }
            } depth;
            return inner_->callProcedure(self, name, params, timeoutSeconds, rows);
        });
    }

    void begin() override {
        StatementTrace::sent(StatementTrace::Kind::Begin, {});
        lost_.reset();
        inner_->begin();
    }
    void commit() override {
        if (lost_) {
            // Nothing is left to commit: the caller learns that nothing was stored.
            DbError e = *lost_;
            lost_.reset();
            rollbackInner();
            throw e;
        }
        StatementTrace::sent(StatementTrace::Kind::Commit, {});
        inner_->commit();
    }
    void rollback() override {
        if (lost_) {
            lost_.reset();
            rollbackInner();
            return;
        }
        StatementTrace::sent(StatementTrace::Kind::Rollback, {});
        inner_->rollback();
    }
    bool inTransaction() const override { return lost_.has_value() || inner_->inTransaction(); }
    void beginRead() override { inner_->beginRead(); }
    void endRead() noexcept override { inner_->endRead(); }
    Variant lastIdentity() override { return inner_->lastIdentity(); }
    std::optional<std::string> dataVersion() override { return inner_->dataVersion(); }
    std::vector<std::string> primaryKey(const std::string& table) override { return inner_->primaryKey(table); }

private:
    void rollbackInner() noexcept {
        try {
            if (inner_->inTransaction()) inner_->rollback();
        } catch (...) {
        }
    }

    template <class F>
    auto guarded(StatementTrace::Kind kind, std::string_view text, F&& run) -> decltype(run()) {
        if (lost_) throw DbError(*lost_);
        const bool inTransaction = inner_->inTransaction();
        try {
            const std::string failure = tTrace ? StatementTrace::sent(kind, text, inTransaction) : std::string();
            if (!failure.empty()) {
                // As the server answers: a deadlock victim's transaction is
                // already gone when the error arrives.
                if (failure == "40001") rollbackInner();
                throw serverAnswer(failure);
            }
            return run();
        } catch (const DbError& e) {
            if (!isDeadlock(e) && !isTimeout(e)) throw;
            DbError told = givenUp(e, inTransaction);
            tGivenUp = told.description();
            if (inTransaction) {
                rollbackInner();
                lost_ = told;
            }
            throw told;
        }
    }

    std::shared_ptr<ConnectionImpl> inner_;
    std::optional<DbError> lost_; // the server gave the transaction up
};

} // namespace

std::shared_ptr<ConnectionImpl> guardConnection(std::shared_ptr<ConnectionImpl> impl) {
    if (!impl) return impl;
    return std::make_shared<GuardedConnection>(std::move(impl));
}

} // namespace detail
} // namespace wcv::db
