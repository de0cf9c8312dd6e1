// Test support: the stand-in tax authority (fake_authority.py) on the
// loopback, with certificates made by openssl once per test run, and the
// installation settings that point the component at it. The stand-in itself
// is the one the demo starts (host/stand_ins.hpp).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/stand_ins.hpp"

namespace wcv::test {

class FakeAuthority : public host::LocalAuthority {
public:
    // The certificates of the stand-ins: those the test run made once before
    // its first test (ctest's set-up: tests/CMakeLists.txt; the variable
    // WCORVELIN_TEST_PKI names another folder), when that folder holds them
    // and was made within the day; otherwise certificates of this process
    // alone, made in a new temporary folder and removed when it ends. No
    // process ever replaces a folder that another one uses. Empty when they
    // cannot be made.
    static const std::string& pki() {
        namespace fs = std::filesystem;
        struct OwnFolder {
            std::string path;
            ~OwnFolder() {
                std::error_code ec;
                if (!path.empty()) fs::remove_all(path, ec);
            }
        };
        static OwnFolder own;
        static const std::string dir = [] {
            const char* named = std::getenv("WCORVELIN_TEST_PKI");
            const std::string run = named ? named : WCORVELIN_TEST_PKI;
            std::error_code ec;
            const auto made = fs::last_write_time(run, ec);
            if (!ec && fs::file_time_type::clock::now() - made < std::chrono::hours(20) &&
                host::LocalAuthority::hasCertificates(run))
                return run;
            std::string tmpl = (fs::temp_directory_path(ec) / "wcv-at-pki-XXXXXX").string();
            if (ec || !::mkdtemp(tmpl.data())) return std::string();
            own.path = tmpl;
            std::string problem;
            if (!host::LocalAuthority::makeCertificates(own.path, problem)) return std::string();
            return own.path;
        }();
        return dir;
    }

    FakeAuthority() : host::LocalAuthority(pki()) {}
};

} // namespace wcv::test
