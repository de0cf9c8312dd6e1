// The company database of the tests (support/company_db.hpp) for the VAT-rate
// and lookup-list classes, with the four connection strings their methods take.
#pragma once

#include <string>

#include "support/company_db.hpp"

namespace wcv::taxes::fixture {

class TaxesDb : public wcv::testing::CompanyDb {
protected:
    const std::string login = "sa";
    const std::string password = "secret";
    std::int64_t rows(const std::string& table) { return count("Select Count(*) From " + table); }
};

} // namespace wcv::taxes::fixture
