// The one company database of the tests: made from schema/ (with the demo
// company's rows unless a fixture asks for the schema alone; copied from the
// one the test run made, support/company_template.hpp) in a temporary
// folder of its own, with an open connection and the call state reset to the
// acting user "WS". Each test adds the rows it needs.
//
// CompanyDbOn<Base> puts it over another fixture (the regional one:
// CompanyDbOn<wcv::test::RegionalTest>); CompanyDb over ::testing::Test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frame/call_state.hpp"
#include "library/company_database.hpp"
#include "platform/db/db.hpp"
#include "support/company_template.hpp"
#include "support/regional.hpp"
#include "support/temp_folder.hpp"

namespace wcv::testing {

template <class Base = ::testing::Test> class CompanyDbOn : public Base {
protected:
    // A name as the ERP gives its company databases: the year is its suffix.
    static constexpr const char* kDatabase = "GESTAO2023";

    // Whether the database holds the demo company's rows (schema/9NN_*.sql).
    virtual bool demoRows() const { return true; }

    void SetUp() override {
        Base::SetUp();
        // Made anew (replacing the last one) when a test runs SetUp again.
        makeCompanyDatabase(folder.string(), kDatabase, demoRows());
        conn.open(server(), "", "", kDatabase);
        frame::callState().clearSettings();
        frame::callState().gUtilizador = "WS";
    }
    void TearDown() override {
        if (conn.isOpen()) conn.close();
        frame::callState() = frame::CallState{};
        Base::TearDown();
    }

    std::string server() const { return folder.server(); }
    std::string db() const { return kDatabase; }
    // A second connection on the same database.
    db::Connection another() const {
        db::Connection c;
        c.open(server(), "", "", kDatabase);
        return c;
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn.execute(sql, params); }
    Variant value(const std::string& sql, const db::Params& params = {}) {
        db::Recordset rs = conn.openRecordset(sql, params);
        return rs.eof() ? Variant() : rs.field(0).value();
    }
    std::string text(const std::string& sql, const db::Params& params = {}) {
        Variant v = value(sql, params);
        return v.isNull() || v.isEmpty() ? std::string() : v.toString();
    }
    std::int64_t count(const std::string& sql, const db::Params& params = {}) {
        db::Recordset rs = conn.openRecordset(sql, params);
        return rs.field(0).value().toInt32();
    }

    TempFolder folder{"wcv-company"};
    db::Connection conn;
};

class CompanyDb : public CompanyDbOn<> {};

} // namespace wcv::testing
