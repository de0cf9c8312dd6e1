// The document output's step of `wcorvelin demo`.
#pragma once

#include <filesystem>
#include <string>

#include "host/demo_clients.hpp"

namespace wcv::host {

// On the demo database, after the finalize and pay steps: the latest
// finalized invoice and the receipt that paid it are printed through their
// layouts (Docs.CreatePDF) into PDF files in `pasta` (created when missing),
// and each file is checked to exist. The receipt layout is installed and the
// layouts' checksums are stored first when they have none. Without a finalized invoice (or its receipt) the step
// says so and prints nothing.
void runOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                   const DemoStep& step);

} // namespace wcv::host
