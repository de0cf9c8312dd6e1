// Conversions shared by the back ends.
#include <gtest/gtest.h>

#include "platform/db/backend.hpp"
#include "platform/db/db.hpp"

namespace wcv::db::detail {
namespace {

// The type name is matched whatever its case. The size comes from the parentheses for a type with
// a length, so nvarchar(50) gives 50, while nvarchar(max) gives the same type and size as ntext.
// For numeric(18,4) it is 19, not the declared 18. An unknown name gives Empty and 0 instead of
// raising.
TEST(DbValues, DeclaredTypes) {
    struct Case {
        const char* decl;
        DataType type;
        std::int64_t size;
    } cases[] = {
        {"nvarchar(50)", DataType::VarWChar, 50}, {"NVARCHAR(max)", DataType::LongVarWChar, 1073741823},
        {"varchar(10)", DataType::VarChar, 10},   {"money", DataType::Currency, 8},
        {"datetime", DataType::DBTimeStamp, 16},  {"bit", DataType::Boolean, 2},
        {"int", DataType::Integer, 4},            {"INTEGER", DataType::Integer, 4},
        {"smallint", DataType::SmallInt, 2},      {"ntext", DataType::LongVarWChar, 1073741823},
        {"text", DataType::LongVarChar, 2147483647}, {"image", DataType::LongVarBinary, 2147483647},
        {"numeric(18,4)", DataType::Numeric, 19}, {"float", DataType::Double, 8},
        {"char(3)", DataType::Char, 3},           {"whatever", DataType::Empty, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a call that leaves the size unwritten fails, even for the unknown
        // type, whose size must be set to 0.
        std::int64_t size = -1;
        EXPECT_EQ(typeFromDeclared(c.decl, &size), c.type) << c.decl;
        EXPECT_EQ(size, c.size) << c.decl;
    }
}

// The readers of nullable columns: Null and Empty read as "" or 0 instead of
// raising; every other value keeps its plain conversion.
TEST(DbValues, NullableColumnReaders) {
    for (const Variant& v : {Variant(Null), Variant()}) {
        EXPECT_EQ(textOrEmpty(v), "");
        EXPECT_EQ(amountOrZero(v), Currency());
        EXPECT_EQ(numberOrZero(v), 0.0);
        EXPECT_EQ(wholeOrZero(v), 0);
    }
    EXPECT_EQ(textOrEmpty(Variant(std::string(" a "))), " a ");
    EXPECT_EQ(textOrEmpty(Variant(true)), "True");
    EXPECT_EQ(amountOrZero(Variant(std::string("12"))), Currency::fromDouble(12));
    EXPECT_EQ(numberOrZero(Variant(std::int32_t(7))), 7.0);
    EXPECT_EQ(wholeOrZero(Variant(std::int16_t(-3))), -3);
    // Only Null and Empty turn into 0: text that is no number still raises, so bad data is not
    // mistaken for a missing value.
    EXPECT_THROW(wholeOrZero(Variant(std::string("x"))), AutomationError);
    EXPECT_EQ(isoDateOrEmpty(Variant(Null)), "");
    EXPECT_EQ(isoDateOrEmpty(Variant(*Date::parseIso("2024-03-05 10:15:02"))), "2024-03-05");
    // Text passes through as it stands: the day-first form is neither reordered nor refused,
    // unlike a real date, which loses its time of day above.
    EXPECT_EQ(isoDateOrEmpty(Variant(std::string("05-03-2024"))), "05-03-2024");
}

TEST(DbValues, StoreDateTexts) {
    Date noon = *Date::fromParts(DateParts{2024, 2, 29, 12, 0, 5});
    EXPECT_EQ(dateToStoreText(noon), "2024-02-29 12:00:05");
    // A time of midnight is left out of the text.
    EXPECT_EQ(dateToStoreText(*Date::fromParts(2024, 2, 29)), "2024-02-29");
    // Every field at its edges, the years of one to four digits and a day
    // past the platform's last (a year of five digits, written whole).
    const struct {
        // Days since 1899-12-30, with the time as the fraction: the last row adds 1.5 to
        // 9999-12-31 and so gets noon of the day after.
        double serial;
        const char* text;
    } edges[] = {
        {0.0, "1899-12-30"},
        {Date::fromParts(DateParts{100, 1, 1, 0, 0, 1})->serial(), "0100-01-01 00:00:01"},
        {Date::fromParts(DateParts{9999, 12, 31, 23, 59, 59})->serial(), "9999-12-31 23:59:59"},
        {Date::fromParts(DateParts{2024, 10, 9, 9, 10, 0})->serial(), "2024-10-09 09:10:00"},
        {Date::fromParts(9999, 12, 31)->serial() + 1, "10000-01-01"},
        {Date::fromParts(9999, 12, 31)->serial() + 1.5, "10000-01-01 12:00:00"},
    };
    for (const auto& e : edges) EXPECT_EQ(dateToStoreText(Date(e.serial)), e.text) << e.serial;
    // A space or a T may part date and time, and fractions round to the nearest second: 04.600
    // gives 05.
    for (const char* t : {"2024-02-29 12:00:05", "2024-02-29T12:00:05", "2024-02-29 12:00:04.600"})
        EXPECT_EQ(dateFromStoreText(t), noon) << t;
    // The whole text must be a real date, year first; a trailing character or an empty text gives
    // no value.
    for (const char* t : {"2023-02-29", "2024-13-01", "15-03-2024", "2024-03-15x", ""})
        EXPECT_FALSE(dateFromStoreText(t)) << t;
}

TEST(DbValues, ValuesForTextParametersTakeInvariantForms) {
    // With a comma as the regional separator, 2.5 must still become "2.5", not "2,5".
    regional().gSepDecimal.assign(1, ',');
    EXPECT_EQ(convertForType(Variant(2.5), DataType::VarWChar, 0, true), Variant("2.5"));
    // Raw money counts ten-thousandths, so -15 is -0.0015.
    EXPECT_EQ(convertForType(Variant(Currency::fromRaw(-15)), DataType::VarWChar, 0, true), Variant("-0.0015"));
    EXPECT_EQ(convertForType(Variant(*Date::fromParts(DateParts{2024, 3, 15, 14, 5, 9})), DataType::VarWChar, 50, true),
              Variant("2024-03-15T14:05:09"));
    regional().gSepDecimal.clear();
    EXPECT_EQ(convertForType(Variant("ação!"), DataType::VarWChar, 3, true), Variant("açã")); // characters, not bytes
    // The last argument decides what happens to text that is too long: true cuts it to the size,
    // false raises.
    EXPECT_THROW(convertForType(Variant("abcd"), DataType::VarWChar, 3, false), DbError);
    // At the size's edge, in characters whatever the bytes: more bytes than
    // the size may still fit; a long text type is never cut.
    const struct {
        const char* text;
        DataType type;
        std::int64_t size;
        const char* stored;
    } edges[] = {
        {"ção", DataType::VarWChar, 3, "ção"},   {"çãoé", DataType::VarWChar, 3, "ção"},
        {"abc", DataType::VarWChar, 3, "abc"},   {"abcd", DataType::VarChar, 3, "abc"},
        {"ãããã", DataType::LongVarWChar, 2, "ãããã"}, {"", DataType::VarWChar, 1, ""},
    };
    for (const auto& e : edges) {
        EXPECT_EQ(convertForType(Variant(e.text), e.type, e.size, true), Variant(e.stored)) << e.text;
        // Rows stored unchanged fit their size, so they must also pass when cutting is not
        // allowed. The view compares the characters, not the two pointers.
        if (std::string_view(e.text) == e.stored) {
            EXPECT_NO_THROW(convertForType(Variant(e.text), e.type, e.size, false)) << e.text;
        }
    }
    EXPECT_THROW(convertForType(Variant("x"), DataType::Integer, 0, false), DbError);
    // Empty becomes Null whatever the target type, without a conversion error.
    EXPECT_TRUE(convertForType(Variant(), DataType::Integer, 0, false).isNull());
}

TEST(DbValues, MoneyReadsRoundToFourDecimals) {
    EXPECT_EQ(readReal(0.1 + 0.2, DataType::Currency), Variant(Currency::fromRaw(3000)));
    EXPECT_EQ(readInt(12, DataType::Currency), Variant(Currency::fromInt(12)));
    // 12.34565 lies halfway between two money values and gives the even one, raw 123456; rounding
    // halves up would give 123457.
    EXPECT_EQ(readText("12.34565", DataType::Currency), Variant(Currency::fromRaw(123456)));
}

} // namespace
} // namespace wcv::db::detail
