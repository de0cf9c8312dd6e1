// The amount in words and the print conversion reading the currency table of
// an embedded company database.
#include <gtest/gtest.h>

#include "library/company_database.hpp"
#include "platform/db/db_fixture.hpp"
#include "util/currency_print.hpp"
#include "util/regional_fixture.hpp"
#include "support/company_template.hpp"

using namespace wcv;

namespace {

// Gives each test a fresh company database whose currency table holds three known rows: one
// complete, one with a null word and one with a null rate. Those nulls are what the tests below
// rely on.
class CurrencyTable : public wcv::testing::RegionalTest {
protected:
    void SetUp() override {
        wcv::testing::RegionalTest::SetUp();
        wcv::testing::makeCompanyDatabase(folder.path.string(), "UTIL", true);
        conn.open(folder.server(), "", "", "UTIL");
        // Rows already in the table go first, so that the words and rates come only from the
        // inserts below.
        conn.execute("Delete From Cambios");
        const char* insert = "Insert Into Cambios (Codigo, Valor, unidsing, unidplur, decsing, decplur) Values (?, ?, ?, ?, ?, ?)";
        conn.execute(insert, {Variant("EUR"), Variant(2.0), Variant(" Euro "), Variant("Euros"), Variant("Cêntimo"),
                              Variant("Cêntimos")});
        conn.execute(insert, {Variant("USD"), Variant(1.1), Variant("Dólar"), Variant("Dólares"), Variant(Null),
                              Variant("Cents")});
        conn.execute(insert, {Variant("GBP"), Variant(Null), Variant("Libra"), Variant("Libras"), Variant("Penny"),
                              Variant("Pence")});
    }
    void TearDown() override {
        // The connection closes before the base class undoes its own setup, the reverse of the
        // order in SetUp.
        conn.close();
        wcv::testing::RegionalTest::TearDown();
    }

    // Declared before the connection so that it is destroyed after it, and the folder outlasts any
    // open database in it.
    db::testing::TempFolder folder;
    db::Connection conn;
    const CurrencyCodes codes{"AOA", "EUR"};
};

// The text must be one that Currency::parse accepts, because the result is dereferenced at once.
Variant amount(const char* s) { return Variant(*Currency::parse(s)); }

} // namespace

TEST_F(CurrencyTable, WordsOfTheCurrencyRow) {
    EXPECT_EQ(ediv().Extenso(conn, amount("1.5"), "EUR"), "Um Euro e Cinquenta Cêntimos");
    // One cent needs the singular word, which is null in this row, so only the number and its
    // trailing space remain.
    EXPECT_EQ(ediv().Extenso(conn, amount("2.01"), "usd"), "Dois Dólares e Um ") << "code without case; null column";
    EXPECT_EQ(ediv().Extenso(conn, amount("0"), "USD"), " Zero Dólares");
    EXPECT_EQ(ediv().Extenso(conn, amount("2"), "XYZ"), "Dois Escudos");
    EXPECT_EQ(ediv().Extenso(conn, amount("2"), ""), "Dois Euros");
    // Pasted into the query, this code would match every row; as a bound value it matches none and
    // gets the words for an unknown code.
    EXPECT_EQ(ediv().Extenso(conn, amount("2"), "x' Or '1'='1"), "Dois Escudos") << "the code is a bound value";
    conn.close();
    EXPECT_EQ(ediv().Extenso(conn, amount("2"), "EUR"), "Dois") << "a failed read leaves the currency words out";
}

TEST_F(CurrencyTable, RatesOfTheCurrencyRows) {
    std::string moeda = "USD";
    // Rates 2.0 and 1.1 give 10 / 2 * 1.1 = 5.5.
    EXPECT_DOUBLE_EQ(ConverteMoeda(codes, conn, Variant(10), moeda, "-").toDouble(), 5.5);
    moeda = "usd";
    EXPECT_DOUBLE_EQ(ConverteMoeda(codes, conn, Variant(5.5), moeda, "+").toDouble(), 10);
    moeda = "GBP";
    EXPECT_EQ(ConverteMoeda(codes, conn, Variant(10), moeda, "-"), Variant(0.0)) << "a null rate counts as 0";
    moeda = "EUR";
    EXPECT_DOUBLE_EQ(ConverteMoeda(codes, conn, Variant(10), moeda, "-").toDouble(), 5);
    conn.execute("Delete From Cambios Where Codigo = ?", {Variant("EUR")});
    // The variable still holds the reference code, whose row is now gone: its rate counts as 0 and
    // cannot divide, so the result is empty.
    EXPECT_TRUE(ConverteMoeda(codes, conn, Variant(10), moeda, "-").isEmpty());
    conn.close();
    moeda = "USD";
    EXPECT_EQ(ConverteMoeda(codes, conn, Variant(10), moeda, "+"), Variant(0.0)) << "failed reads leave the rates at 0";
}
