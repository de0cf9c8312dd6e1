// Starting the demo's local stand-ins (see demo_stand_ins.hpp).
#include "host/demo_stand_ins.hpp"

#include <system_error>

namespace wcv::host {

namespace fs = std::filesystem;

DemoStandIns::DemoStandIns(const DemoOptions& options, const fs::path& work, const StandInDemoStep& step) {
    if (options.fakeAuthority) {
        const std::string what = "Local stand-in tax authority";
        const fs::path pki = work / "authority-pki";
        std::error_code ec;
        fs::create_directories(pki, ec);
        std::string problem;
        auto authority = std::make_unique<LocalAuthority>(pki, work);
        if (ec) {
            step(false, what, "not started: the folder " + pki.string() + " could not be made");
        } else if (!LocalAuthority::makeCertificates(pki, problem)) {
            step(false, what, "not started: " + problem);
        } else if (!authority->start()) {
            step(false, what, "not started: " + authority->problem());
        } else {
            // Every request is accepted; a transport document gets this code.
            authority->script(R"J([{"code":0,"message":"Documento registado (demonstração)","atdoccode":"DEMOAT000001"}])J");
            step(true, what,
                 "listening on " + authority->base() +
                     " (fake_authority.py, certificates made by openssl for this run); the demo's private settings "
                     "file points the tax-authority component at it");
            authority_ = std::move(authority);
        }
    }
    if (options.smtpSink) {
        const std::string what = "Local SMTP sink";
        auto sink = std::make_unique<LocalSmtpSink>(work / "smtp-sink");
        if (!sink->start()) {
            step(false, what, "not started: " + sink->problem());
        } else {
            step(true, what, "listening on " + sink->address() + " (smtp_sink.py, keeps every message it is sent)");
            sink_ = std::move(sink);
        }
    }
}

DemoStandIns::~DemoStandIns() = default;

std::string DemoStandIns::settingsText() const { return authority_ ? authority_->settingsText() : std::string(); }

} // namespace wcv::host
