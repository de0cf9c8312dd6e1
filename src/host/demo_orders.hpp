// The customer orders' part of `wcorvelin demo`.
#pragma once

#include "host/demo_docs.hpp"

namespace wcv::host {

// On the demo database: creates an order of two lines for a new client and
// new items, reads it back, lists the orders, and finalizes the order into a
// signed working document.
void runOrdersDemo(const std::string& server, const std::string& database, const DemoStep& step);

} // namespace wcv::host
