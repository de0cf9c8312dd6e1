// The posting part of `wcorvelin demo`: finalizing, deleting and paying
// drafts.
#pragma once

#include <functional>
#include <string>

#include "host/demo_docs.hpp"

namespace wcv::host {

// On the demo database: finalizes a new draft invoice and shows its number,
// ATCUD, signature phrase and totals; deletes a second draft; pays the
// finalized invoice in two parts. Without a signing key (or a general
// cipher key) in the installation settings, a throwaway key is made for the
// demo database alone, and the step says so.
void runPostingDemo(const std::string& server, const std::string& database, const DemoStep& step);

// Runs `work` with the installation's keys, or with throwaway ones made for
// the demo alone when there are none; `made` names the keys that were made
// ("" when the installation has both).
void withDemoKeys(const std::function<void(const std::string& made)>& work);

} // namespace wcv::host
