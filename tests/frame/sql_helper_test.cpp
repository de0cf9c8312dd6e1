/*
 * Checks how the SQL helper opens connections and reports failures. OpenConnection answers true or
 * false and, on failure, leaves code and text in LastErrC and LastErrD, which stay through later
 * successes until ResetError clears them. Callers must therefore go by the returned value, not by
 * LastErrC.
 */
#include <gtest/gtest.h>

#include "library/company_database.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/db_fixture.hpp"

namespace wcv {
namespace {

using db::testing::TempFolder;

TEST(SqlHelper, OpensAndKeepsTheLastFailureUntilReset) {
    TempFolder folder;
    db::createCompanyDatabase(folder.path.string(), "DEMO");
    SQL helper;
    EXPECT_EQ(helper.LastErrC, 0);

    db::Connection bad;
    EXPECT_FALSE(helper.OpenConnection(bad, folder.server(), "sa", "x", "NOPE"));
    EXPECT_FALSE(bad.isOpen());
    EXPECT_EQ(helper.LastErrC, db::hr::Fail);
    EXPECT_NE(helper.LastErrD.find("NOPE"), std::string::npos);

    db::Connection good;
    EXPECT_TRUE(helper.OpenConnection(good, folder.server(), "sa", "x", "DEMO"));
    EXPECT_TRUE(good.isOpen());
    // The test sets neither timeout itself; both are in place once the helper has opened the
    // connection.
    EXPECT_EQ(good.connectionTimeout(), 10);
    EXPECT_EQ(good.commandTimeout(), 90);
    EXPECT_EQ(helper.LastErrC, db::hr::Fail); // a success does not clear the last failure

    helper.ResetError();
    EXPECT_EQ(helper.LastErrC, 0);
    EXPECT_EQ(helper.LastErrD, "");
}

TEST(SqlHelper, DatabaseWithBlanksIsPassedOnUnchanged) {
    TempFolder folder;
    db::createCompanyDatabase(folder.path.string(), "DEMO");
    SQL helper;
    db::Connection c;
    // DEMO exists, so trimming the name would let this open. The quotes in the message show that
    // both blanks were kept.
    EXPECT_FALSE(helper.OpenConnection(c, folder.server(), "", "", " DEMO "));
    EXPECT_NE(helper.LastErrD.find("\" DEMO \""), std::string::npos);
}

TEST(SqlHelper, UnreachableOdbcServerFailsWithTheDriversError) {
    SQL helper;
    db::Connection c;
    // Keeps the wait short should the driver try to reach a server.
    c.setConnectionTimeout(1);
    EXPECT_FALSE(helper.OpenConnection(c, "odbc-no-such-driver", "sa", "pw", "DB"));
    EXPECT_NE(helper.LastErrC, 0);
    EXPECT_FALSE(helper.LastErrD.empty());
    EXPECT_EQ(helper.LastErrD.find("pw"), std::string::npos); // the password never shows
}

} // namespace
} // namespace wcv
