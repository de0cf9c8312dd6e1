// Test support: a freshly generated RSA signing key and a private settings
// file that holds it, pointed to by WCORVELIN_CONFIG for the test's lifetime.
#pragma once

#include <string>

#include "platform/signing/signer.hpp"

namespace wcv::testing {

struct TestKey {
    signing::KeyTexts texts;  // the eight Base64 components
    std::string publicPem;    // the public key, PEM (for the openssl tool)
    std::string settingsText; // the [signing] section holding the key
};

// One 1024-bit key per test process.
const TestKey& testKey();

// Writes `text` to a new settings file with mode 0600 (or `mode`) and points
// WCORVELIN_CONFIG at it; the previous value comes back on destruction.
class ScopedSettingsFile {
public:
    explicit ScopedSettingsFile(const std::string& text, unsigned mode = 0600);
    ~ScopedSettingsFile();
    ScopedSettingsFile(const ScopedSettingsFile&) = delete;
    ScopedSettingsFile& operator=(const ScopedSettingsFile&) = delete;
    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_, path_, previous_;
    bool hadPrevious_ = false;
};

} // namespace wcv::testing
