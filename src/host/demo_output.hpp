// The document output's step of `wcorvelin demo`.
#pragma once

#include <filesystem>
#include <string>

#include "host/demo_clients.hpp"

namespace wcv::host {

// On the demo database, after the finalize and pay steps: the latest
// finalized invoice and the receipt that paid it are printed through their
// layouts (Docs.CreatePDF) into PDF files in `pasta` (created when missing),
// and each file is checked to exist (the layouts are the company's, as
// `wcorvelin init` installs them). Without a finalized invoice (or its
// receipt) the step says so and prints nothing. Answers the invoice's PDF file ("" without one).
std::string runOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                          const DemoStep& step);

// On the demo database, after an order was finalized into a working
// document: prints that document with Docs.OrderCreatePDF into `pasta`
// (through the order settings' layout, ENC01 as `wcorvelin init` names it)
// and checks the file. Without such an
// order the step says so.
void runOrderOutputDemo(const std::string& server, const std::string& database, const std::filesystem::path& pasta,
                        const DemoStep& step);

} // namespace wcv::host
