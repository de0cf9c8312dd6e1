#include "fiscal/seal_text.hpp"
#include "fiscal/db_read.hpp"

#include <gtest/gtest.h>

#include "support/regional.hpp"

using namespace wcv;
using namespace wcv::fiscal;

namespace {
class SealText : public wcv::test::RegionalTest {};
} // namespace

TEST_F(SealText, ValueForms) {
    // amount: "." decimal point, no grouping, no trailing zeros; Null is 0.
    EXPECT_EQ(seal::amount(Variant(Currency::fromDouble(12.5))), "12.5");
    EXPECT_EQ(seal::amount(Variant(-3.0)), "-3");
    EXPECT_EQ(seal::amount(Variant(Currency())), "0");
    EXPECT_EQ(seal::amount(Variant(Null)), "0");
    EXPECT_EQ(seal::amount(Variant()), "0");
    EXPECT_EQ(seal::amount(Variant(1234567.12345)), "1234567.1234"); // 4 decimals, ties to even
    // text: as stored; numbers and dates regional; Null empty.
    EXPECT_EQ(fiscal::detail::textOf(Variant("a]§b")), "a]§b");
    EXPECT_EQ(fiscal::detail::textOf(Variant(Null)), "");
    EXPECT_EQ(fiscal::detail::textOf(Variant(2.5)), "2,5");
    EXPECT_EQ(fiscal::detail::textOf(Variant(true)), "1"); // a bit as stored, not "True"
    EXPECT_EQ(fiscal::detail::textOf(Variant(*Date::parseIso("2024-03-05"))), "05-03-2024");
    EXPECT_EQ(fiscal::detail::textOf(Variant(*Date::parseIso("2024-03-05 10:15:02"))), "05-03-2024 10:15:02");
    // whole (CondPag): leading number of the text, nearest whole 16-bit number.
    EXPECT_EQ(seal::whole(Variant("30 dias")), "30");
    EXPECT_EQ(seal::whole(Variant("Pronto")), "0");
    EXPECT_EQ(seal::whole(Variant(Null)), "0");
    EXPECT_EQ(seal::whole(Variant("40000")), "0");
    EXPECT_EQ(seal::whole(Variant("2.6")), "3");
    // regional amount (ValCambio).
    EXPECT_EQ(seal::regionalAmount(Variant(Currency::fromDouble(1.2345))), "1,2345");
    EXPECT_EQ(seal::regionalAmount(Variant(Null)), "0");
    // stamp (DataSys).
    EXPECT_EQ(seal::stamp(Variant(*Date::parseIso("2024-03-05 10:15:02"))), "2024-03-05T10:15:02");
    EXPECT_EQ(seal::stamp(Variant(Null)), "");
}

TEST_F(SealText, FramingOfFieldsAndParts) {
    SealWriter w;
    w.field("FT").field("").field("x#§§§§§#y").count(0).endPart().field("L1").endPart();
    EXPECT_EQ(w.str(), "[FT]§[]§[x#§§§§§#y]§[0]§#§§§§§#[L1]§#§§§§§#");
    HeaderSealWriter h;
    h.value("FT").value("").value("0");
    EXPECT_EQ(h.str(), "FT;;0;");
}
