// Fields of a wide row asked for by name many times (as a row copied or
// sealed column by column is read): the same column is found on every
// lookup, whatever the case of the name, the first of two columns of one
// name wins, an absent name is absent and a name with accented letters is
// found by the same folding rule as before.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db_fixture.hpp"

using namespace wcv;
using namespace wcv::db;

namespace {

constexpr int kColumns = 30;

std::string name(int i) { return "Col" + std::to_string(100 + i); }

class FieldNames : public ::testing::Test {
protected:
    db::testing::TempFolder folder;
    Connection conn;
    void SetUp() override {
        sqlite::createEmptyDatabase((folder.path / "Names.sqlite").string());
        conn.open(folder.server(), "", "", "Names");
        std::string cols, values;
        for (int i = 0; i < kColumns; ++i) {
            cols += (i ? ", " : "") + name(i) + " Integer";
            values += (i ? ", " : "") + std::to_string(i);
        }
        conn.execute("Create Table Wide (" + cols + ")");
        conn.execute("Insert Into Wide Values (" + values + ")");
        conn.execute("Insert Into Wide Values (" + values + ")");
    }
    // Every column, then a second column named as the sixth (other case),
    // and with `accented` one named with accented letters.
    std::string select(bool accented) const {
        return "Select *, " + name(5) + " * 100 As COL105" + (accented ? ", " + name(7) + " As Descrição" : "") +
               " From Wide";
    }
};

} // namespace

TEST_F(FieldNames, ManyLookupsOfAWideRowFindTheSameColumns) {
    for (bool accented : {false, true})
    for (CursorType type : {CursorType::ForwardOnly, CursorType::Updatable}) {
        SCOPED_TRACE(accented ? "with an accented name" : "ASCII names");
        Recordset rs = conn.openRecordset(select(accented), {}, type);
        int rows = 0;
        for (; !rs.eof(); rs.moveNext(), ++rows) {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < kColumns; ++i) {
                    std::string n = name(i);
                    if (round == 1)
                        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    if (round == 2)
                        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    ASSERT_TRUE(rs.hasField(n)) << n;
                    EXPECT_EQ(rs.value(n).toInt32(), i) << n;
                }
            // The first of the two columns named Col105.
            EXPECT_EQ(rs.value("col105").toInt32(), 5);
            EXPECT_EQ(rs.field("COL105").name(), name(5));
            EXPECT_FALSE(rs.hasField("Col1000"));
            EXPECT_FALSE(rs.hasField("Col10"));
            EXPECT_FALSE(rs.hasField(""));
            EXPECT_THROW(rs.value("Nenhuma"), AutomationError);
            EXPECT_EQ(rs.hasField("DESCRIÇÃO"), accented);
            if (accented) {
                EXPECT_EQ(rs.value("descrição").toInt32(), 7);
            }
        }
        EXPECT_EQ(rows, 2);
    }
}

TEST_F(FieldNames, ALongAliasInAWideRowIsFound) {
    // Names are looked up through the table of names up to a length; a
    // longer alias (SQLite allows one) is still found, in any case.
    for (std::size_t len : {127u, 128u, 129u, 300u}) {
        const std::string alias = "A" + std::string(len - 1, 'x');
        Recordset rs = conn.openRecordset("Select *, " + name(3) + " As " + alias + " From Wide");
        for (int round = 0; round < 12; ++round) { // past the scans made before the table
            ASSERT_TRUE(rs.hasField(alias)) << len;
            std::string upper = alias;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(rs.value(upper).toInt32(), 3) << len;
            EXPECT_FALSE(rs.hasField(alias + "y")) << len;
        }
        try {
            rs.value(alias + "y");
            FAIL() << len;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), hr::ItemNotFound);
        }
    }
}

// A narrow row (looked up by scanning its names): read column by column in
// order, backwards and at random, each name gives its own column; of two
// columns of one name the first wins, also when the lookup before was of
// the column just before the second.
TEST_F(FieldNames, ANarrowRowFindsEachNameWhateverTheOrderOfLookups) {
    struct Case {
        const char* sql;
        std::vector<std::pair<const char*, int>> lookups; // name, value expected
    };
    const Case cases[] = {
        {"Select Col100 As A, Col101 As B, Col102 As C, Col103 As D From Wide",
         {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"d", 3}, {"C", 2}, {"b", 1}, {"A", 0}, {"C", 2}, {"A", 0}, {"D", 3}}},
        {"Select Col100 As A, Col101 As B, Col102 As a, Col103 As C From Wide",
         {{"A", 0}, {"B", 1}, {"a", 0}, {"C", 3}, {"B", 1}, {"A", 0}, {"C", 3}, {"a", 0}}},
        {"Select Col101 As B, Col100 As A, Col102 As b From Wide", {{"A", 0}, {"b", 1}, {"B", 1}, {"a", 0}, {"b", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Recordset rs = conn.openRecordset(c.sql);
        ASSERT_FALSE(rs.eof());
        for (const auto& [n, expected] : c.lookups) EXPECT_EQ(rs.value(n).toInt32(), expected) << n;
        EXPECT_FALSE(rs.hasField("E"));
    }
}
