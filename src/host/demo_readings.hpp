// The meter readings' steps of `wcorvelin demo`.
#pragma once

#include <functional>
#include <string>

namespace wcv::host {

using ReadingsDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// On the demo database: gives the template client a meter with two processed
// readings (as the desktop ERP keeps them), lists its reading points and
// history, checks two new readings, inserts one and deletes it again.
void runReadingsDemo(const std::string& server, const std::string& database, const ReadingsDemoStep& step);

} // namespace wcv::host
