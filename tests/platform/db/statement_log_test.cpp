// The record of statements that a test run checks as T-SQL: what reaches the
// back ends is recorded as written (before the embedded back end's rewrite),
// procedure calls with their parameter lists, and nothing of a procedure
// stand-in's own statements.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "db_fixture.hpp"

namespace wcv::db {
namespace {

using testing::Backend;
using testing::TempFolder;

std::vector<nlohmann::json> recorded(const char* path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

class StatementLog : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        path = std::getenv("WCORVELIN_STATEMENT_LOG");
        if (!path || !*path) GTEST_SKIP() << "the test run names no record file (ctest does)";
        if (GetParam() == Backend::Odbc && testing::sqliteOdbcDriver().empty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        sqlite::createEmptyDatabase((folder.path / "Rec.sqlite").string());
        testing::openOn(conn, GetParam(), folder, "Rec");
        conn.execute("Create Table Probe (Id int primary key, Nome nvarchar(20))");
    }
    const char* path = nullptr;
    TempFolder folder;
    Connection conn;
};

TEST_P(StatementLog, RecordsEachTextAsWrittenOnce) {
    // A text of this process alone; on the embedded back end with forms that
    // it rewrites (the SQLite ODBC driver takes the text as it stands).
    const std::string marker = "/* probe " + std::to_string(::getpid()) + " */";
    const std::string select =
        (GetParam() == Backend::Sqlite ? "Select Top 1 Id, IsNull(Nome, N'') As Nome From Probe With (NoLock)"
                                       : "Select Id, Nome From Probe") +
        std::string(" Where Id = ? ") + marker;
    const std::string insert = "Insert Into Probe (Id, Nome) Values (?, ?) " + marker;
    conn.execute(insert, {std::int32_t(1), "a"});
    const int line = __LINE__ + 1;
    for (int i = 0; i < 3; ++i) conn.openRecordset(select, {std::int32_t(1)});
    // The updatable recordset's own statements are recorded as well.
    auto rs = conn.openRecordset("Select Nome, Id From Probe Where Id = ? " + marker, {std::int32_t(1)},
                                 CursorType::Updatable);
    rs.field("Nome").setValue("b");
    rs.update();

    int selects = 0, inserts = 0, updates = 0;
    for (const auto& r : recorded(path)) {
        if (!r.contains("sql")) continue;
        const std::string text = r["sql"];
        if (text == select) {
            ++selects;
            // The sending line, from the top of the source tree.
            EXPECT_EQ(r["from"], "tests/platform/db/statement_log_test.cpp:" + std::to_string(line));
        }
        if (text == insert) ++inserts;
        if (text.rfind("Update [Probe] Set [Nome]=? Where ", 0) == 0) ++updates;
    }
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(inserts, 1);
    EXPECT_GE(updates, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementLog, ::testing::Values(Backend::Sqlite, Backend::Odbc),
                         [](const auto& info) { return testing::backendName(info.param); });

TEST(StatementLogProcedures, RecordsTheCallAndNotTheStandInsStatements) {
    const char* path = std::getenv("WCORVELIN_STATEMENT_LOG");
    if (!path || !*path) GTEST_SKIP() << "the test run names no record file (ctest does)";
    TempFolder folder;
    sqlite::createEmptyDatabase((folder.path / "Rec.sqlite").string());
    Connection conn;
    conn.open(folder.server(), "", "", "Rec");
    conn.execute("Create Table Probe (Id int primary key)");
    Command cmd(conn, "sp_columns", CommandType::StoredProc);
    cmd.createParameter("RETURN_VALUE", DataType::Integer, ParamDirection::ReturnValue);
    cmd.createParameter("@table_name", DataType::VarWChar, ParamDirection::Input, 128, "Probe");
    auto rows = cmd.executeQuery();
    EXPECT_FALSE(rows.eof());

    bool call = false;
    for (const auto& r : recorded(path)) {
        if (r.contains("sql")) {
            // The stand-in reads SQLite's own catalogue: never sent to SQL Server.
            // (Other tests of the same run may read it themselves: only what
            // the library sends counts.)
            const std::string from = r.value("from", std::string());
            if (from.rfind("tests/", 0) == 0) continue;
            EXPECT_EQ(r["sql"].get<std::string>().find("pragma_table_info"), std::string::npos) << r.dump();
        } else if (r["procedure"] == "sp_columns" && r["parameters"].size() == 2) {
            call = r["parameters"][0] == nlohmann::json({{"name", "RETURN_VALUE"},
                                                          {"type", "adInteger"},
                                                          {"direction", "adParamReturnValue"},
                                                          {"size", 0}}) &&
                   r["parameters"][1] == nlohmann::json({{"name", "@table_name"},
                                                          {"type", "adVarWChar"},
                                                          {"direction", "adParamInput"},
                                                          {"size", 128}});
            if (call) break;
        }
    }
    EXPECT_TRUE(call);
}

} // namespace
} // namespace wcv::db
