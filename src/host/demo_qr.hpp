// The fiscal QR code's step of `wcorvelin demo`.
#pragma once

#include <optional>
#include <string>

#include "platform/db/db.hpp"

#include "host/demo_clients.hpp"

namespace wcv::host {

// On the demo database: takes the latest finalized invoice, runs the checks
// before printing it (which store its QR code the first time) and shows the
// stored QR-code text. Without a finalized invoice in the database the step
// says so and shows nothing.
// The key of the latest finalized invoice (signed, of an invoice class: FT,
// FS or FR), none when there is none yet.
struct DemoDocKey {
    std::string tipo, numero, ano;
};
std::optional<DemoDocKey> latestFinalizedInvoice(db::Connection& conn);

void runQrDemo(const std::string& server, const std::string& database, const DemoStep& step);

} // namespace wcv::host
