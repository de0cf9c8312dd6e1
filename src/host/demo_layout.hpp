// The layout printing's step of `wcorvelin demo`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace wcv::host {

using LayoutDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// On the demo database: stores the demo layouts' checksums, writes a finished
// two-page invoice as the desktop ERP keeps one and prints it through the
// demo layout FAT01 into a PDF in `folder`, checking that the file was made.
void runLayoutDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                   const LayoutDemoStep& step);

} // namespace wcv::host
