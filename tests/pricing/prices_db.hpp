// The company database of the tests (support/company_db.hpp), schema only,
// under a Portuguese account with the short date dd/MM/yyyy, for the price,
// discount and cost rules; each test adds the rows the rules read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "support/company_db.hpp"
#include "support/regional.hpp"

namespace wcv::pricing::testing {

class PricesDb : public wcv::testing::CompanyDbOn<wcv::test::RegionalTest> {
protected:
    bool demoRows() const override { return false; }
    RegionalSettings settings() const override { return wcv::test::portugueseSlashRegional(); }
    void SetUp() override {
        CompanyDbOn::SetUp();
        frame::callState().gCasaDecPreco = 2;
    }
    using CompanyDbOn::exec;
    void exec(const std::vector<std::string>& statements) {
        for (const auto& sql : statements) conn.execute(sql);
    }
};

inline Currency C(const char* text) { return *Currency::parse(text); }

} // namespace wcv::pricing::testing
