// Makes the company databases the tests copy (support/company_template.hpp)
// for one test run:
//   wcorvelin_test_companies <folder>
// ctest runs it once, before every test (the set-up of the fixture test_run).
// Each database is made whole beside its final name and renamed into place, so
// none is ever seen half made.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "library/company_database.hpp"
#include "support/company_template.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::cerr << "usage: wcorvelin_test_companies <folder>\n";
        return 2;
    }
    const fs::path target = fs::absolute(argv[1]);
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) {
        std::cerr << "wcorvelin_test_companies: the folder " << target << " cannot be made: " << ec.message() << "\n";
        return 1;
    }
    // Those of an earlier run go first: a test never copies one this run did not make.
    for (bool demoRows : {true, false}) fs::remove(target / wcv::testing::companyTemplateName(demoRows), ec);
    std::string work = (target / "new-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::cerr << "wcorvelin_test_companies: no folder could be made in " << target << "\n";
        return 1;
    }
    int rc = 0;
    for (bool demoRows : {true, false}) {
        const std::string name = wcv::testing::companyTemplateName(demoRows);
        try {
            const std::string made =
                wcv::db::createCompanyDatabase(work, name.substr(0, name.find('.')), false, demoRows);
            if (std::rename(made.c_str(), (target / name).c_str()) != 0) {
                std::cerr << "wcorvelin_test_companies: " << name << " could not be put in " << target << "\n";
                rc = 1;
            }
        } catch (const std::exception& e) {
            std::cerr << "wcorvelin_test_companies: " << name << ": " << e.what() << "\n";
            rc = 1;
        }
    }
    fs::remove_all(work, ec);
    return rc;
}
