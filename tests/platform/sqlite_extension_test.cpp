// The loadable SQLite extension: the sqlite3 shell reads and queries a
// company database once the extension is loaded, and cannot before.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "library/company_database.hpp"
#include "support/temp_folder.hpp"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the sqlite3 shell on `file` with `sql` (after loading the extension
// when asked): its output and error text together, and its exit status.
std::pair<std::string, int> shell(const std::string& file, const std::string& sql, bool load) {
    std::string cmd = "sqlite3 -batch -bail " + quoted(file);
    if (load) cmd += " -cmd " + quoted(".load " + std::string(WCORVELIN_SQLITE_EXTENSION));
    cmd += " " + quoted(sql) + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {"cannot run the sqlite3 shell", -1};
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {out, status};
}

class SqliteExtension : public ::testing::Test {
protected:
    wcv::testing::TempFolder folder{"wcv-sqlite-ext"};
    std::string file = wcv::db::createCompanyDatabase(folder.string(), "Empresa");
};

TEST_F(SqliteExtension, ShellNeedsItForTheCollation) {
    auto [out, status] = shell(file, "Select Codigo From TabIva Where Descricao = 'taxa normal';", false);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("no such collation sequence: CI_AS"), std::string::npos) << out;
}

TEST_F(SqliteExtension, ShellQueriesTheCompanyDatabase) {
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        // The column's collation: case-insensitive, trailing blanks ignored.
        {"Select Codigo From TabIva Where Descricao = 'TAXA NORMAL  ';", "01\n"},
        {"Select Count(*) From TabIva Where Descricao Like 'taxa%' And CompraVenda = 'v';", "3\n"},
        // The server's functions that the statements use.
        {"Select Len('ab  '), Upper('ação'), Concat('a', Null, 'b'), Year('2024-03-05');",
         "2|AÇÃO|ab|2024\n"},
        {"Select IsNumeric('12.5'), IsNumeric('x'), Replicate('0', 3);", "1|0|000\n"},
    };
    for (const Case& c : cases) {
        auto [out, status] = shell(file, c.sql, true);
        EXPECT_EQ(status, 0) << c.sql << "\n" << out;
        EXPECT_EQ(out, c.expected) << c.sql;
    }
}

TEST_F(SqliteExtension, ShellWritesThroughTheCollatedIndexes) {
    auto [out, status] = shell(file,
                               "Insert Into TabIva (Codigo, Descricao) Values ('99', 'Nova');"
                               "Select Codigo From TabIva Where Codigo = '99' And Descricao = 'NOVA';",
                               true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "99\n");
}

} // namespace
