#include "frame/public_call.hpp"

#include <new>

#include "platform/automation/answer_reason.hpp"

namespace wcv::frame {

namespace {

// The public call in progress on this thread (innermost first), so that a
// public method run from inside another reuses its caller's set-up.
thread_local PublicCall* tCurrent = nullptr;

bool sameStrings(const ConnectArgs& a, const ConnectArgs& b) {
    return a.Server == b.Server && a.Login == b.Login && a.Password == b.Password && a.Database == b.Database;
}

} // namespace

PublicCall::PublicCall(SQL& sql, const ConnectArgs& args) : sql_(sql), args_(args), outer_(tCurrent) {
    tCurrent = this;
    if (!outer_) {
        db::resetServerGiveUp();
        clearAnswerReason();
    }
}

PublicCall::~PublicCall() {
    closeAll();
    tCurrent = outer_;
}

bool PublicCall::setUp() {
    // A caller on this thread that is itself set up on the same database with
    // the same strings already holds this call's settings: nothing the nested
    // method could read would differ, so the set-up is not run again.
    for (PublicCall* c = outer_; c; c = c->outer_) {
        if (c->nested_ || c->setUpDone_) {
            if (sameStrings(c->args_, args_)) {
                nested_ = true;
                return true;
            }
        }
    }
    // The set-up opens its connection with the method's own strings and
    // helper: the method's first connection is that one, not another opening.
    auto conn = std::make_unique<db::Connection>();
    setUpDone_ = IniciaSessao(args_.Server, args_.Login, args_.Password, args_.Database, *conn);
    if (setUpDone_ && conn->isOpen()) setUpConnection_ = std::move(conn);
    // The result keeps the fixed set-up text; the host learns why beside it.
    if (!setUpDone_) noteReason(SetUpProblem());
    return setUpDone_;
}

db::Connection& PublicCall::open() {
    if (setUpConnection_) {
        connections_.push_back(std::move(setUpConnection_));
        return *connections_.back();
    }
    auto conn = std::make_unique<db::Connection>();
    if (!sql_.OpenConnection(*conn, args_.Server, args_.Login, args_.Password, args_.Database))
        throw ConnectionRefused(sql_.LastErrC, sql_.LastErrD);
    connections_.push_back(std::move(conn));
    return *connections_.back();
}

void noteReason(std::string_view text) noexcept {
    // A nested call's refusal may be one its caller expects and passes over.
    if (tCurrent && !tCurrent->outer_) noteAnswerReason(text);
}

void PublicCall::closeAll() noexcept {
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
        db::Connection& conn = **it;
        try {
            if (conn.isOpen()) {
                if (conn.inTransaction()) conn.rollbackTrans();
                conn.close();
            }
        } catch (...) {
        }
    }
    connections_.clear();
    if (setUpConnection_) {
        try {
            setUpConnection_->close();
        } catch (...) {
        }
        setUpConnection_.reset();
    }
}

Failure failureOf(std::exception_ptr e) noexcept {
    try {
        try {
            if (e) std::rethrow_exception(e);
        } catch (const ConnectionRefused& r) {
            return {r.number(), r.text()};
        } catch (const db::DbError& d) {
            // An answer never carries the database engine's own text.
            return {d.number(), db::answerText(d)};
        } catch (...) {
            const ErrorInfo info = errorOf(std::current_exception());
            return {info.number, info.description};
        }
    } catch (...) {
        return {err::OutOfMemory, {}};
    }
    const ErrorInfo info = errorOf(e);
    return {info.number, info.description};
}

} // namespace wcv::frame
