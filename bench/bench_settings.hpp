// The settings the benches run under: a private settings file of the run's
// own (the library's scoped settings file) holding a bench-only signing key
// and cipher key. Made on first use, removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/settings/settings.hpp"
#include "platform/signing/signer.hpp"

namespace wcv::bench {

inline void useBenchSettings() {
    static const settings::ScopedFile file(platform::signing::settingsSection(platform::signing::newKey()) +
                                           "[keys]\nChaveCifraGeral=benchkey0123456\n");
    if (!file.made()) {
        std::fprintf(stderr, "bench: no settings file could be made in the temporary folder\n");
        std::exit(1);
    }
}

} // namespace wcv::bench
