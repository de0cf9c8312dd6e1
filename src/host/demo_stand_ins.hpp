// The local stand-ins that `wcorvelin demo` starts when asked: the tax
// authority (--fake-authority) and an SMTP server that keeps what it is sent
// (--smtp-sink).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/stand_ins.hpp"

namespace wcv::host {

// What the demo is asked to start besides itself.
struct DemoOptions {
    bool fakeAuthority = false; // the stand-in tax authority on 127.0.0.1
    bool smtpSink = false;      // the local SMTP sink on 127.0.0.1
};

using StandInDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// The stand-ins of one demo run, stopped when it goes. Each one asked for is
// started with its files in `work` (the demo's private folder, certificates
// made by openssl for the run) and reported as a step: a stand-in that cannot
// start is a step that did not do what it should, with the reason.
class DemoStandIns {
public:
    DemoStandIns(const DemoOptions& options, const std::filesystem::path& work, const StandInDemoStep& step);
    ~DemoStandIns();
    DemoStandIns(const DemoStandIns&) = delete;
    DemoStandIns& operator=(const DemoStandIns&) = delete;

    // The running stand-in authority, or null.
    LocalAuthority* authority() const { return authority_.get(); }
    // The running SMTP sink, or null.
    const LocalSmtpSink* sink() const { return sink_.get(); }
    // The settings the demo adds for the run: the [taxauthority] section of
    // the stand-in authority ("" without one).
    std::string settingsText() const;

private:
    std::unique_ptr<LocalAuthority> authority_;
    std::unique_ptr<LocalSmtpSink> sink_;
};

} // namespace wcv::host
