// A fresh demo company database for the tests of the VAT-rate and lookup-list
// classes, with the four connection strings their methods take.
#pragma once

#include <string>

#include "frame/frame_fixture.hpp"

namespace wcv::taxes::fixture {

class TaxesDb : public frame::fixture::CompanyDb {
protected:
    const std::string login = "sa";
    const std::string password = "secret";
    std::string db() const { return kDatabase; }
    void exec(const std::string& sql, const db::Params& params = {}) { conn.execute(sql, params); }
    std::int64_t rows(const std::string& table) { return count("Select Count(*) From " + table); }
};

} // namespace wcv::taxes::fixture
