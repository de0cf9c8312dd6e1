/*
 * Checks the exact ODBC connection string: driver, server, database, user and password each stand
 * in braces with "}" doubled, so a semicolon inside stays part of the value.
 */
#include <gtest/gtest.h>

#include "platform/db/backend.hpp"

namespace wcv::db::detail {
namespace {

TEST(OdbcConnectionString, EveryValueIsBracedSoNoneCanAddAttributes) {
    EXPECT_EQ(odbcConnectionString("FreeTDS", "srv\\INST", "sa", "p;w}d", "DB;Trusted_Connection=Yes", ""),
              "Driver={FreeTDS};Server={srv\\INST};Database={DB;Trusted_Connection=Yes};UID={sa};PWD={p;w}}d};");
    // Blanks are kept; the extra options are appended unbraced.
    EXPECT_EQ(odbcConnectionString("FreeTDS", " srv ", "", "", " DB ", "TDS_Version=7.4"),
              "Driver={FreeTDS};Server={ srv };Database={ DB };UID={};PWD={};TDS_Version=7.4;");
}

} // namespace
} // namespace wcv::db::detail
