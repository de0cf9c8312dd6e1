// Makes the certificates of the stand-in tax authority for one test run:
//   wcorvelin_test_pki <folder>
// ctest runs it once, before every test (the set-up of the fixture test_run);
// the test processes then read the certificates from <folder>. They are made
// whole in a new folder beside it and put in its place, so the folder is never
// seen half made.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "host/stand_ins.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::cerr << "usage: wcorvelin_test_pki <folder>\n";
        return 2;
    }
    const fs::path target = fs::absolute(argv[1]);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::string made = target.string() + ".new-XXXXXX";
    if (!::mkdtemp(made.data())) {
        std::cerr << "wcorvelin_test_pki: no folder could be made beside " << target << "\n";
        return 1;
    }
    std::string problem;
    if (!wcv::host::LocalAuthority::makeCertificates(made, problem)) {
        std::cerr << "wcorvelin_test_pki: " << problem << "\n";
        fs::remove_all(made, ec);
        return 1;
    }
    // The certificates of an earlier run are moved aside first (rename cannot
    // replace a folder that holds files) and removed once the new ones are in.
    std::string old;
    if (fs::exists(target, ec)) {
        old = target.string() + ".old-XXXXXX";
        if (!::mkdtemp(old.data()) || std::rename(target.c_str(), (old + "/pki").c_str()) != 0) {
            std::cerr << "wcorvelin_test_pki: the earlier certificates in " << target << " could not be moved aside\n";
            fs::remove_all(made, ec);
            return 1;
        }
    }
    if (std::rename(made.c_str(), target.c_str()) != 0) {
        std::cerr << "wcorvelin_test_pki: the certificates could not be put in " << target << "\n";
        fs::remove_all(made, ec);
        return 1;
    }
    if (!old.empty()) fs::remove_all(old, ec);
    std::cout << "Certificates of the stand-in tax authority made in " << target.string() << "\n";
    return 0;
}
