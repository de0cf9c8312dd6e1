// A fresh embedded company database in a temporary folder, with an open
// connection on it, for the tests of the call set-up and the record helpers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "library/company_database.hpp"
#include "platform/db/db.hpp"

namespace wcv::frame::fixture {

class CompanyDb : public ::testing::Test {
protected:
    static constexpr const char* kDatabase = "GESTAO2023";
    std::filesystem::path folder;
    db::Connection conn;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wcvframeXXXXXX").string();
        folder = mkdtemp(tmpl.data());
        db::createCompanyDatabase(folder.string(), kDatabase);
        conn.open(server(), "", "", kDatabase);
        callState().clearSettings();
        callState().gUtilizador = "WS";
    }
    void TearDown() override {
        if (conn.isOpen()) conn.close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string server() const { return "sqlite:" + folder.string(); }
    // A second connection on the same database.
    db::Connection another() {
        db::Connection c;
        c.open(server(), "", "", kDatabase);
        return c;
    }
    std::int64_t count(const std::string& sql, const db::Params& params = {}) {
        db::Recordset rs = conn.openRecordset(sql, params);
        return rs.field(0).value().toInt32();
    }
};

} // namespace wcv::frame::fixture
