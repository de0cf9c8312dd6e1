#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "support/regional.hpp"
#include "wcorvelin/automation.hpp"

using namespace wcv;
using wcv::test::errorOf;

namespace {

class VariantConv : public wcv::test::RegionalTest {};

struct IntCase {
    Variant in;
    std::int64_t expected; // when err == 0
    int err;
};

} // namespace

TEST_F(VariantConv, CIntAndCLngRoundHalvesToEvenAndRaise) {
    const IntCase int16Cases[] = {
        {Variant(2.5), 2, 0},           {Variant(3.5), 4, 0},         {Variant(-2.5), -2, 0},
        {Variant(-3.5), -4, 0},         {Variant(0.5), 0, 0},         {Variant(1.5), 2, 0},
        {Variant(2.6), 3, 0},           {Variant(-0.4), 0, 0},        {Variant(true), -1, 0},
        {Variant(false), 0, 0},         {Variant(), 0, 0},            {Variant(32767.4), 32767, 0},
        {Variant(32767.5), 0, 6},       {Variant(-32768.5), -32768, 0}, {Variant(-32769.0), 0, 6},
        {Variant(*Currency::parse("2.5")), 2, 0}, {Variant(*Currency::parse("-7.5")), -8, 0},
        {Variant("12"), 12, 0},         {Variant(" 3,5 "), 4, 0},     {Variant("1.234"), 1234, 0},
        {Variant("-4,5"), -4, 0},       {Variant("&H10"), 16, 0},     {Variant("1E400"), 0, 6},
        {Variant(""), 0, 13},           {Variant("abc"), 0, 13},      {Variant(Null), 0, 94},
        {Variant(VariantArray{Variant(1)}), 0, 13}, {Variant(ObjectRef{}), 0, 13},
        {Variant(std::nan("")), 0, 6},  {Variant(Date(1.5)), 2, 0},
    };
    for (const auto& c : int16Cases) {
        SCOPED_TRACE(c.in.isNull() || c.in.isArray() || c.in.isObject() ? "special" : c.in.toString());
        if (c.err) EXPECT_EQ(errorOf([&] { (void)c.in.toInt16(); }), c.err);
        else EXPECT_EQ(c.in.toInt16(), c.expected);
    }
    const IntCase int32Cases[] = {
        {Variant(2147483647.4), 2147483647, 0}, {Variant(2147483647.5), 0, 6}, {Variant(-2147483648.5), -2147483648LL, 0},
        {Variant(std::int16_t(-5)), -5, 0},   {Variant(4.5), 4, 0},           {Variant(5.5), 6, 0},
        {Variant("100.000"), 100000, 0},     {Variant(Null), 0, 94},         {Variant("x1"), 0, 13},
    };
    for (const auto& c : int32Cases) {
        if (c.err) EXPECT_EQ(errorOf([&] { (void)c.in.toInt32(); }), c.err);
        else EXPECT_EQ(c.in.toInt32(), c.expected);
    }
    EXPECT_EQ(errorOf([] { (void)Variant(-1).toByte(); }), 6);
    EXPECT_EQ(errorOf([] { (void)Variant(true).toByte(); }), 6);
    EXPECT_EQ(Variant(254.5).toByte(), 254);
}

TEST_F(VariantConv, BooleanIsMinusOneAndTextsConvert) {
    EXPECT_EQ(Variant(true).toDouble(), -1.0);
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_EQ(Variant(true).toCurrency().raw(), -10000);
    struct Case { Variant in; bool expected; int err; } cases[] = {
        {Variant("True"), true, 0},  {Variant(" false "), false, 0}, {Variant("0"), false, 0},
        {Variant("0,5"), true, 0},   {Variant(-1), true, 0},        {Variant(0.0), false, 0},
        {Variant(), false, 0},       {Variant("sim"), false, 13},   {Variant(""), false, 13},
        {Variant(Null), false, 94},  {Variant(*Currency::parse("0.0001")), true, 0},
    };
    for (const auto& c : cases) {
        if (c.err) EXPECT_EQ(errorOf([&] { (void)c.in.toBool(); }), c.err);
        else EXPECT_EQ(c.in.toBool(), c.expected);
    }
}

TEST_F(VariantConv, CurrencyFromTextKeepsEveryDigit) {
    EXPECT_EQ(Variant("922.337.203.685.477,5807").toCurrency().raw(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Variant("-1.234,56785").toCurrency().toString(), "-1234.5678");
    EXPECT_EQ(Variant("1.234,56775").toCurrency().toString(), "1234.5678");
    EXPECT_EQ(errorOf([] { (void)Variant("922337203685478").toCurrency(); }), 6);
    EXPECT_EQ(errorOf([] { (void)Variant("1e20").toCurrency(); }), 6);
    EXPECT_EQ(errorOf([] { (void)Variant("dez").toCurrency(); }), 13);
    EXPECT_EQ(errorOf([] { (void)Variant(Null).toCurrency(); }), 94);
    EXPECT_EQ(errorOf([] { (void)Variant(1e16).toCurrency(); }), 6);
    EXPECT_EQ(Variant(std::int32_t(7)).toCurrency().raw(), 70000);
}

TEST_F(VariantConv, ToStringUsesRegionalDecimalSeparator) {
    struct Case { Variant in; const char* pt; const char* us; } cases[] = {
        {Variant(12.5), "12,5", "12.5"},
        {Variant(-0.25), "-0,25", "-0.25"},
        {Variant(0.1 + 0.2), "0,3", "0.3"},
        {Variant(1.0 / 3.0), "0,333333333333333", "0.333333333333333"},
        {Variant(1e15), "1E+15", "1E+15"},
        {Variant(123456789012345.0), "123456789012345", "123456789012345"},
        {Variant(1.5e-20), "1,5E-20", "1.5E-20"},
        {Variant(0.1f), "0,1", "0.1"},
        {Variant(*Currency::parse("-1234.5")), "-1234,5", "-1234.5"},
        {Variant(std::int16_t(-7)), "-7", "-7"},
        {Variant(), "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.in.toString(), c.pt);
    use(wcv::test::usRegional());
    for (const auto& c : cases) EXPECT_EQ(c.in.toString(), c.us);
    // A value about to go gives the same text (a text it holds is handed over).
    for (const auto& c : cases) EXPECT_EQ(Variant(c.in).toString(), c.us);
    const std::string longText(100, 'x');
    Variant going(longText);
    EXPECT_EQ(std::move(going).toString(), longText);
    EXPECT_EQ(errorOf([] { (void)Variant(Null).toString(); }), 94);
    EXPECT_EQ(errorOf([] { (void)Variant(VariantArray{}).toString(); }), 13);
}

TEST_F(VariantConv, ToDateFromNumbersAndTexts) {
    EXPECT_EQ(Variant(45306.5).toDate().isoDateTime(), "2024-01-15T12:00:00");
    EXPECT_EQ(Variant("15-01-2024").toDate().isoDate(), "2024-01-15");
    EXPECT_EQ(Variant(-1.25).toDate().isoDateTime(), "1899-12-29T06:00:00");
    EXPECT_EQ(Variant(-657434.5).toDate().isoDateTime(), "0100-01-01T12:00:00");
    EXPECT_EQ(errorOf([] { (void)Variant(-657435.0).toDate(); }), 6);
    EXPECT_EQ(errorOf([] { (void)Variant(2958466.0).toDate(); }), 6);
    EXPECT_EQ(Variant(2958465.5).toDate().isoDate(), "9999-12-31");
    EXPECT_EQ(errorOf([] { (void)Variant(Null).toDate(); }), 94);
    EXPECT_EQ(errorOf([] { (void)Variant("31-02-2024").toDate(); }), 13);
    EXPECT_EQ(errorOf([] { (void)Variant(VariantArray{}).toDate(); }), 13);
    EXPECT_EQ(Variant().toDate(), Date());
}

TEST_F(VariantConv, NullEmptyAndTypeCodes) {
    EXPECT_EQ(Variant().type(), VarType::Empty);
    EXPECT_EQ(Variant(Null).type(), VarType::Null);
    EXPECT_EQ(Variant(std::int16_t(1)).type(), VarType::Integer);
    EXPECT_EQ(Variant(1).type(), VarType::Long);
    EXPECT_EQ(Variant::fromInt64(5000000000LL).type(), VarType::Double);
    EXPECT_EQ(Variant::fromInt64(-5).type(), VarType::Long);
    EXPECT_EQ(Variant().toDouble(), 0.0);
    EXPECT_EQ(errorOf([] { (void)Variant(Null).toDouble(); }), 94);
    EXPECT_EQ(errorOf([] { (void)Variant(1).toObject(); }), 424);
    EXPECT_EQ(errorOf([] { (void)Variant(1).toArray(); }), 13);
    EXPECT_TRUE(Variant(VariantArray{Variant(1), Variant("a")}) == Variant(VariantArray{Variant(1), Variant("a")}));
    EXPECT_FALSE(Variant(1) == Variant(std::int16_t(1)));
}
