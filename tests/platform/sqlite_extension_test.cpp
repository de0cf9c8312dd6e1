// The loadable SQLite extension: the sqlite3 shell reads and queries a
// company database once the extension is loaded, and cannot before; the
// extension holds the registration alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "library/company_database.hpp"
#include "support/temp_folder.hpp"
#include "support/bounded_command.hpp"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the sqlite3 shell on `file` with `sql` (after loading the extension
// when asked): its output and error text together, and its exit status.
std::pair<std::string, int> shell(const std::string& file, const std::string& sql, bool load) {
    std::string cmd = wcv::testing::bounded("sqlite3 -batch -bail ") + quoted(file);
    if (load) cmd += " -cmd " + quoted(".load " + std::string(WCORVELIN_SQLITE_EXTENSION));
    cmd += " " + quoted(sql) + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {"cannot run the sqlite3 shell", -1};
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = ::pclose(p);
    wcv::testing::failIfStuck(status, "sqlite3 " + sql);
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

// The extension is the registration alone: it publishes its two entry points
// and needs no library beyond SQLite and the C and C++ run-times (not the
// company library's ODBC, cairo, PDF, curl...).
TEST(SqliteExtensionModule, PublishesItsEntryPointsAndNeedsOnlySqlite) {
    const std::string module = WCORVELIN_SQLITE_EXTENSION;
    auto lines = [](const std::string& cmd) {
        std::vector<std::string> out;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return out;
        std::array<char, 4096> buf;
        while (std::fgets(buf.data(), buf.size(), p)) {
            std::string l = buf.data();
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            out.push_back(l);
        }
        ::pclose(p);
        return out;
    };
    const auto symbols = lines("nm -D --defined-only " + quoted(module) + " | awk '{print $3}'");
    std::set<std::string> published(symbols.begin(), symbols.end());
    EXPECT_EQ(published, (std::set<std::string>{"sqlite3_extension_init", "sqlite3_wcorvelinsqlite_init"}));

    const auto needed = lines("readelf -d " + quoted(module) + " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
    ASSERT_FALSE(needed.empty()) << "readelf named no library the extension needs";
    const std::regex allowed(R"(lib(sqlite3|stdc\+\+|m|gcc_s|c)\.so(\.[0-9]+)*)");
    bool sqlite = false;
    for (const std::string& lib : needed) {
        EXPECT_TRUE(std::regex_match(lib, allowed)) << "the extension needs " << lib;
        sqlite = sqlite || lib.rfind("libsqlite3.so", 0) == 0;
    }
    EXPECT_TRUE(sqlite) << "the extension does not name the system's SQLite library";
}

} // namespace
