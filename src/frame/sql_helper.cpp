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
    } catch (const AutomationError& e) {
        LastErrC = e.number();
        LastErrD = e.description();
    } catch (const std::exception& e) {
        LastErrC = db::hr::Fail;
        LastErrD = e.what();
    }
    return false;
}

} // namespace wcv
