// The call set-up that every public method runs before anything else, and the
// frame those methods share: when the set-up fails the method does no work and
// answers with code -100 and the fixed set-up failure message.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frame/sql_helper.hpp"
#include "platform/db/db.hpp"

namespace wcv::frame {

// The one message of a failed call set-up, used by every public method.
inline constexpr std::string_view kSetUpFailureMessage = "Erro ao ler a configuração do serviço.";
inline constexpr std::int32_t kSetUpFailureCode = -100;

// Sets the calling thread's call state up for one call against a company
// database: checks the regional settings, opens a connection of its own,
// clears the call state and loads the service settings (CorvelinWebS), the
// company parameters (ParamGeral), the ISO code of the default currency
// (Cambios) and the acting user's settings (UtilConfGeral), makes sure the
// view v_Atribui exists and closes its connection. False when the regional
// settings are not usable, the connection cannot be opened, or the service
// settings or the company parameters cannot be read or hold no row. Never
// raises; the connection's error is not passed on.
//
// What it reads is kept per company database and taken again while nothing
// may have changed: the database's data version (moved by every commit, of
// any process) and the settings file are as they were. The view is looked
// for only until it has been seen once. Embedded databases only: on ODBC the
// rows are read on every set-up.
bool IniciaSessao(std::string_view Server, std::string_view Login, std::string_view Password,
                  std::string_view Database);
// The same, but a successful set-up leaves its connection open in `keep`
// (closed, new) instead of closing it, for the method's own first connection.
bool IniciaSessao(std::string_view Server, std::string_view Login, std::string_view Password,
                  std::string_view Database, db::Connection& keep);

// Why the calling thread's last set-up failed (which file, table or
// setting), for the host's diagnostics; empty after a successful one. The
// result of the call keeps the fixed set-up failure text.
const std::string& SetUpProblem();
// Whether the calling thread's last set-up failed because the company
// database could not be opened (rather than for its settings or rows).
bool SetUpCouldNotConnect();

// A result that carries the error triple under its published names.
template <class R>
concept HasErrorTriple = requires(R r) {
    r.int_Error = true;
    r.int_ErrorCode = std::int32_t{0};
    r.int_ErrorDesc = std::string();
};

// Runs the set-up; on failure calls `fail(-100, message)` and answers false.
// For results that are not a single object (collections, arrays, texts).
bool setUpOrFail(std::string_view Server, std::string_view Login, std::string_view Password,
                 std::string_view Database, const std::function<void(std::int32_t, const std::string&)>& fail);

// Runs the set-up; on failure fills the result's error triple with True, -100
// and the set-up failure message and answers false:
//   cTax r; if (!frame::setUpOrFail(r, Server, Login, Password, Database)) return r;
template <HasErrorTriple R>
bool setUpOrFail(R& result, std::string_view Server, std::string_view Login, std::string_view Password,
                 std::string_view Database) {
    return setUpOrFail(Server, Login, Password, Database, [&](std::int32_t code, const std::string& text) {
        result.int_Error = true;
        result.int_ErrorCode = code;
        result.int_ErrorDesc = text;
    });
}

// Opens one of the method's own connections after a successful set-up; on
// failure fills the result's error triple with the connection helper's last
// error (LastErrC, LastErrD) and answers false:
//   if (!frame::openOrFail(r, sql, conn, Server, Login, Password, Database)) return r;
template <HasErrorTriple R>
bool openOrFail(R& result, SQL& sql, db::Connection& connection, std::string_view Server, std::string_view Login,
                std::string_view Password, std::string_view Database) {
    if (sql.OpenConnection(connection, Server, Login, Password, Database)) return true;
    result.int_Error = true;
    result.int_ErrorCode = sql.LastErrC;
    result.int_ErrorDesc = sql.LastErrD;
    return false;
}

} // namespace wcv::frame
