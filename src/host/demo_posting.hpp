// The posting part of `wcorvelin demo`: finalizing, deleting and paying
// drafts.
#pragma once

#include <memory>
#include <functional>
#include <string>

#include "host/demo_docs.hpp"

namespace wcv::host {

// While the installation settings hold no signing key or no general cipher
// key, points the settings at a private copy (mode 0600) that adds throwaway
// ones for the rest of the demo (the step says which); `extraSettings` (INI
// text, such as the stand-in authority's section) is added to the copy too
// and wins over the installation's. The settings are restored when the
// returned object goes.
std::shared_ptr<void> demoKeys(const DemoStep& step, const std::string& extraSettings = "");

// On the demo database: finalizes the draft invoice `draftId` (the one the
// tour showed; a new one when empty) and shows its number, ATCUD, signature
// phrase and totals, and its real-time registration with the tax authority
// when the settings name a local stand-in (else says it is switched off);
// deletes a second draft; pays the finalized invoice in two parts.
void runPostingDemo(const std::string& server, const std::string& database, const DemoStep& step,
                    const std::string& draftId = {});

// Runs `work` with the installation's keys, or with throwaway ones made for
// the demo alone when there are none; `made` names the keys that were made
// ("" when the installation has both).
void withDemoKeys(const std::function<void(const std::string& made)>& work);

} // namespace wcv::host
