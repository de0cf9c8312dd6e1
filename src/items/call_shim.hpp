// Temporary stand-in for the public-call frame (frame/public_call.hpp) with
// the same shape, until that frame is merged; then this file goes.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "frame/session.hpp"
#include "frame/sql_helper.hpp"

namespace wcv::items::shim {

// Runs the body of a public call with connections it can open on demand, and turns failures into
// an error number and text. The run function resets the error state, does the set-up and hands the
// body a PublicCall, which closes its connections when it goes. A connection that cannot be opened
// throws OpenFailed, which run catches; objectCall builds on run to answer an object that carries
// its own error.
struct OpenFailed {
    std::int32_t number;
    std::string text;
};

class PublicCall {
public:
    PublicCall(SQL& sql, const std::array<std::string, 4>& args) : sql_(sql), args_(args) {}
    // A transaction still open is rolled back, so a body must commit before it returns. The try
    // stands inside the loop so that one failing connection does not keep the others from being
    // closed.
    ~PublicCall() {
        for (auto& c : conns_) {
            try {
                if (c.isOpen()) {
                    if (c.inTransaction()) c.rollbackTrans();
                    c.close();
                }
            } catch (...) {
            }
        }
    }
    db::Connection& open() {
        // Growing a deque at its end leaves references to earlier elements valid, so a body may
        // hold several connections.
        conns_.emplace_back();
        if (!sql_.OpenConnection(conns_.back(), args_[0], args_[1], args_[2], args_[3]))
            throw OpenFailed{sql_.LastErrC, sql_.LastErrD};
        return conns_.back();
    }
    const std::array<std::string, 4>& args() const { return args_; }

private:
    SQL& sql_;
    std::array<std::string, 4> args_;
    std::deque<db::Connection> conns_;
};

template <class R> void setError(R& r, std::int32_t code, std::string_view text) {
    r.int_Error = true;
    r.int_ErrorCode = code;
    r.int_ErrorDesc = std::string(text);
}

inline bool run(SQL& sql, const std::array<std::string, 4>& args, const std::function<void(PublicCall&)>& body,
                const std::function<void(std::int32_t, const std::string&)>& onFailure) {
    sql.ResetError();
    if (!frame::setUpOrFail(args[0], args[1], args[2], args[3], onFailure)) return false;
    PublicCall call(sql, args);
    try {
        return frame::trapFailure([&] { body(call); }, onFailure);
    } catch (const OpenFailed& f) {
        onFailure(f.number, f.text);
        return false;
    }
}

template <class R, class Body>
std::shared_ptr<R> objectCall(SQL& sql, const std::array<std::string, 4>& args, Body&& body) {
    auto result = std::make_shared<R>();
    // A failure resets the object in place before marking it, so nothing half filled is answered.
    run(sql, args, [&](PublicCall& call) { body(call, *result); },
        [&](std::int32_t n, const std::string& t) {
            *result = R();
            setError(*result, n, t);
        });
    return result;
}

} // namespace wcv::items::shim
