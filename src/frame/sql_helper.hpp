// The connection helper: the one place where a connection to the company
// database is opened with the four strings the host passed to the call.
// A failed opening never raises: it answers false and keeps the error's
// number and description in LastErrC / LastErrD until ResetError or the next
// failure overwrites them (a success leaves them as they were).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv {

class SQL {
public:
    std::int32_t LastErrC = 0;
    std::string LastErrD;

    void ResetError();
    // Opens `connection` (new and closed, owned by the caller) on `Database` of
    // `Server` as `Login`/`Password`, with the 10-second connection and
    // 90-second command time-outs. The strings are passed on exactly as given.
    bool OpenConnection(db::Connection& connection, std::string_view Server, std::string_view Login,
                        std::string_view Password, std::string_view Database);
};

} // namespace wcv
