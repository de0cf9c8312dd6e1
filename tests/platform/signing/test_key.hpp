// Test support: a freshly generated RSA signing key and the settings text
// that holds it (see util/scoped_settings.hpp for the settings file).
#pragma once

#include <string>

#include "platform/signing/signer.hpp"

namespace wcv::testing {

struct TestKey {
    platform::signing::KeyTexts texts;  // the eight Base64 components
    std::string publicPem;    // the public key, PEM (for the openssl tool)
    std::string settingsText; // the [signing] section holding the key
};

// One 1024-bit key per test process.
const TestKey& testKey();
// A new key at each call (a key other than testKey()).
TestKey anotherTestKey();

} // namespace wcv::testing
