// Test support: the stand-in tax authority (fake_authority.py) on the
// loopback, with certificates made by openssl and shared by the test
// processes of the day, and the installation settings that point the
// component at it. The stand-in itself is the one the demo starts
// (host/stand_ins.hpp).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/stand_ins.hpp"

namespace wcv::test {

class FakeAuthority : public host::LocalAuthority {
public:
    // Certificates are made once and shared by the test processes of the day
    // (made in a private folder, then moved into place in one step); empty
    // when they cannot be made.
    static const std::string& pki() {
        static const std::string dir = [] {
            namespace fs = std::filesystem;
            const std::string fixo = "/tmp/wcv-at-pki-" + std::to_string(::getuid()) + "-1";
            std::error_code ec;
            auto idade = fs::last_write_time(fixo, ec);
            const bool recente = !ec && fs::file_time_type::clock::now() - idade < std::chrono::hours(20);
            if (recente && host::LocalAuthority::hasCertificates(fixo)) return fixo;
            char tmpl[] = "/tmp/wcv-at-pki-XXXXXX";
            if (!::mkdtemp(tmpl)) return std::string();
            const std::string d = tmpl;
            std::string problem;
            if (!host::LocalAuthority::makeCertificates(d, problem)) return std::string();
            if (!recente) fs::remove_all(fixo, ec);
            if (std::rename(d.c_str(), fixo.c_str()) == 0) return fixo;
            return d; // another process put its own in place first
        }();
        return dir;
    }

    FakeAuthority() : host::LocalAuthority(pki()) {}
};

} // namespace wcv::test
