// The frame of every public method: the call set-up, the method's own
// connections, the single handler that turns any failure into the result's
// error triple, and the clean-up. A public method writes only its work:
//
//   std::shared_ptr<cTax> Iva::getTaxByCodigo(...) {
//       return frame::objectCall<cTax>(*sql_, {Server, Login, Password, Database},
//           [&](frame::PublicCall& call, cTax& result) {
//               db::Connection& conn = call.open();
//               ...
//           });
//   }
//
// How each failure is answered:
//   - the set-up fails: -100 and the set-up failure message;
//   - a connection cannot be opened: the connection helper's LastErrC/LastErrD;
//   - anything raised by the work: the number and description that
//     errorOf() gives for it (the one mapping of the whole library).
// Every connection opened through the call is closed when the call ends; one
// still in a transaction is rolled back first (so is every updatable
// recordset's pending edit, through the connection's own close).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/call_memo.hpp"
#include "frame/session.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/db.hpp"
#include "platform/db/statement_trace.hpp"
#include "platform/settings/settings.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::frame {

// The four connection strings every public method takes first.
struct ConnectArgs {
    std::string_view Server;
    std::string_view Login;
    std::string_view Password;
    std::string_view Database;
};

// Raised by PublicCall::open when a connection cannot be opened; carries the
// connection helper's last error so that the frame answers with it.
class ConnectionRefused : public std::exception {
public:
    ConnectionRefused(std::int32_t number, std::string text) : number_(number), text_(std::move(text)) {}
    std::int32_t number() const noexcept { return number_; }
    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::int32_t number_;
    std::string text_;
};

// One public call in progress on this thread.
class PublicCall {
public:
    PublicCall(SQL& sql, const ConnectArgs& args);
    ~PublicCall(); // closes quietly whatever is still open
    PublicCall(const PublicCall&) = delete;
    PublicCall& operator=(const PublicCall&) = delete;

    // Runs the call set-up (IniciaSessao). A public method run while another
    // public method of this thread is in progress on the same company
    // database and with the same strings reuses its caller's set-up.
    bool setUp();

    // Opens one more of the method's own connections (raises ConnectionRefused
    // when it cannot be opened). The connection stays owned by the call.
    db::Connection& open();

    // Closes every connection the call opened, rolling back an open
    // transaction; failures are ignored. Runs again at the end of the call.
    void closeAll() noexcept;

    const ConnectArgs& args() const noexcept { return args_; }
    SQL& sql() noexcept { return sql_; }

private:
    friend void noteReason(std::string_view text) noexcept;
    // The call and the calls nested in it see one state of the settings
    // file, looked at once when the outermost call begins.
    settings::Settings::CallScope settings_;
    // The settings rows the call and the calls nested in it read, kept until
    // the outermost call ends.
    CallMemoScope memo_;
    SQL& sql_;
    ConnectArgs args_;
    std::vector<std::unique_ptr<db::Connection>> connections_;
    // The set-up's connection, still open: the first open() takes it.
    std::unique_ptr<db::Connection> setUpConnection_;
    bool nested_ = false;    // reuses an outer call's set-up
    bool setUpDone_ = false; // ran its own set-up successfully
    PublicCall* outer_ = nullptr;
};

// Notes why the public call in progress on this thread answers as it does
// where the answer cannot say it (an empty text, nothing, the fixed set-up
// text): the C entry gives it beside the result as "reason". Only the
// outermost call's reason is kept; the first one noted holds.
void noteReason(std::string_view text) noexcept;

// The number and description of a failure (what the error triple receives).
struct Failure {
    std::int32_t number = 0;
    std::string text;
};

// The one mapping from a raised failure to (number, description):
// an automation error its own; an error of the database engine its number
// with a text of ours (db::answerText); a refused connection the helper's
// last error;
// lack of memory 7; anything else 51 "Internal error: ...".
Failure failureOf(std::exception_ptr e) noexcept;

// Runs `work(call)` inside the frame; every failure (set-up, connection,
// anything raised) reaches `fail(number, text)` exactly once, and the work
// does not go on after it. Answers true when the work ended normally.
template <class Work, class Fail> bool run(SQL& sql, const ConnectArgs& args, Work&& work, Fail&& fail) {
    PublicCall call(sql, args);
    if (!call.setUp()) {
        call.closeAll();
        fail(kSetUpFailureCode, std::string(kSetUpFailureMessage));
        return false;
    }
    Failure f;
    try {
        work(call);
        call.closeAll();
        return true;
    } catch (...) {
        f = failureOf(std::current_exception());
    }
    call.closeAll();
    fail(f.number, f.text);
    return false;
}

// Sets a result's error triple.
// Sets a result's error triple. When the server gave up a statement of the
// call (a deadlock victim, a time-out), the text is the server's: the refusal
// is its consequence, and the host learns that the call may be made again.
template <HasErrorTriple R> void setError(R& r, std::int32_t code, std::string_view text) {
    r.int_Error = true;
    r.int_ErrorCode = code;
    if (auto server = db::serverGiveUp()) r.int_ErrorDesc = std::move(*server);
    else r.int_ErrorDesc = std::string(text);
}

// A public method whose result is one object with an error triple: the
// result is made new, `work(call, result)` fills it, and a failure fills its
// error triple (after the values the work had put in are dropped).
template <HasErrorTriple R, class Work>
std::shared_ptr<R> objectCall(SQL& sql, const ConnectArgs& args, Work&& work) {
    auto result = std::make_shared<R>();
    run(
        sql, args, [&](PublicCall& call) { work(call, *result); },
        [&](std::int32_t number, const std::string& text) {
            *result = R();
            setError(*result, number, text);
        });
    return result;
}

} // namespace wcv::frame
