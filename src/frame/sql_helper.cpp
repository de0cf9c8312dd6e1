#include "frame/sql_helper.hpp"

namespace wcv {

void SQL::ResetError() {
    LastErrC = 0;
    LastErrD.clear();
}

bool SQL::OpenConnection(db::Connection& connection, std::string_view Server, std::string_view Login,
                         std::string_view Password, std::string_view Database) {
    try {
        connection.setConnectionTimeout(db::Connection::DefaultConnectionTimeout);
        connection.setCommandTimeout(db::Connection::DefaultCommandTimeout);
        connection.open(Server, Login, Password, Database);
        return true;
    } catch (...) {
        // A provider's failure carries its own number and text; anything
        // else is told as the provider's generic failure.
        ErrorInfo e = errorOf(std::current_exception());
        LastErrC = e.number == err::InternalError ? db::hr::Fail : e.number;
        LastErrD = std::move(e.description);
    }
    return false;
}

} // namespace wcv
