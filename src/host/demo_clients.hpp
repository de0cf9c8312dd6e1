// The clients' steps of `wcorvelin demo`.
#pragma once

#include <functional>
#include <string>

namespace wcv::host {

// Reports one demo step: whether it did what it should, what it was, what it gave.
using DemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// On the demo database: creates a client, reads it by code and by name, finds
// it in the list, changes it, reads its balance and statement, checks its
// portal login and changes its password.
void runClientsDemo(const std::string& server, const std::string& database, const DemoStep& step);

} // namespace wcv::host
