// The company database of the tests (support/company_db.hpp), schema only,
// for the pricing rules; each test adds the rows the rules read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/call_state.hpp"
#include "platform/db/db.hpp"
#include "support/company_db.hpp"

namespace wcv::pricing::testing {

class PricingDb : public wcv::testing::CompanyDbOn<> {
protected:
    bool demoRows() const override { return false; }
    void SetUp() override {
        CompanyDbOn::SetUp();
        frame::callState() = frame::CallState{};
    }
    using CompanyDbOn::exec;
    void exec(const std::vector<std::string>& statements) {
        for (const auto& sql : statements) conn.execute(sql);
    }
};

} // namespace wcv::pricing::testing
