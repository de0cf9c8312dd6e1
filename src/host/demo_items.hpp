// The item steps of `wcorvelin demo`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace wcv::host {

// One step's report: whether it did what it should, what it was, what came of it.
using DemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// On the fresh demo database `database` of `server`: creates an item and reads
// it back with its stock, lists items, lists them for a customer with a price,
// a promotion and a combined discount, stores a picture and reads it back,
// updates and deletes items, and reads the equivalents and the variant
// references of an item. `work` is a private folder for the picture files.
void runItemsDemo(const std::string& server, const std::string& database, const std::filesystem::path& work,
                  const DemoStep& step);

} // namespace wcv::host
