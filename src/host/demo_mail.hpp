// The mail step of `wcorvelin demo`.
#pragma once

#include <functional>
#include <string>

namespace wcv::host {

using MailDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// Sends `file` with Docs.SendByEmail when an SMTP server is given
// ("host:port", from WCORVELIN_DEMO_SMTP): the
// demo company's mail account is pointed at it first. Without one it says so.
void runMailDemo(const std::string& server, const std::string& database, const std::string& smtp,
                 const std::string& file, const MailDemoStep& step);

} // namespace wcv::host
