// The mail step of `wcorvelin demo`.
#pragma once

#include <functional>
#include <string>

namespace wcv::host {

class LocalSmtpSink;

using MailDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// Sends `file` with Docs.SendByEmail when an SMTP server is given
// ("host:port": the local sink's, or WCORVELIN_DEMO_SMTP): the demo company's
// mail account is pointed at it first. Without one it says so and how to
// give one. With the local sink (`sink`), also checks that the sink received
// the message with `file` attached, byte for byte.
void runMailDemo(const std::string& server, const std::string& database, const std::string& smtp,
                 const std::string& file, const MailDemoStep& step, const LocalSmtpSink* sink = nullptr);

} // namespace wcv::host
