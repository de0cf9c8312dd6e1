// The documents' part of `wcorvelin demo`.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "wcorvelin/model.hpp"

namespace wcv::host {

// Reports one demo step: whether it did what it should, what it was and
// what it answered.
using DemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// A document line of `quantity` of the item `name` at `price`, with a
// discount of `discount` % and the VAT rate code `rate`.
std::shared_ptr<cItem> demoLine(const std::string& name, double quantity, double price, double discount,
                                const std::string& rate);

// On the demo database: creates a draft invoice of three lines with two VAT
// rates for a new client and new items, rewrites it, prints its totals,
// lists the client's documents and reads the draft back. Answers the draft's
// identifier (empty when it was not made), which the tour goes on to finalize.
std::string runDocsDemo(const std::string& server, const std::string& database, const DemoStep& step);

} // namespace wcv::host
