// The layout printing's step of `wcorvelin demo`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace wcv::host {

using LayoutDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// On the demo database, through the public methods: drafts an invoice of 40
// lines at three VAT rates (two pages), finalizes it and prints it through
// its layout FAT01 (Docs.CreatePDF) into `folder`, checking that the file
// was made.
void runLayoutDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                   const LayoutDemoStep& step);

} // namespace wcv::host
