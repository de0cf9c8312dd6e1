// The posting part of `wcorvelin demo`: finalizing, deleting and paying
// drafts.
#pragma once

#include <memory>
#include <functional>
#include <string>

#include "host/demo_docs.hpp"

namespace wcv::host {

// On the demo database: finalizes a new draft invoice and shows its number,
// ATCUD, signature phrase and totals; deletes a second draft; pays the
// finalized invoice in two parts. Without a signing key (or a general
// cipher key) in the installation settings, a throwaway key is made for the
// demo database alone, and the step says so.
// While the installation settings hold no signing key or no general cipher
// key, points the settings at a private copy that adds throwaway ones for the
// rest of the demo (the step says which); the settings are restored when the
// returned object goes.
std::shared_ptr<void> demoKeys(const DemoStep& step);

void runPostingDemo(const std::string& server, const std::string& database, const DemoStep& step);

// Runs `work` with the installation's keys, or with throwaway ones made for
// the demo alone when there are none; `made` names the keys that were made
// ("" when the installation has both).
void withDemoKeys(const std::function<void(const std::string& made)>& work);

} // namespace wcv::host
