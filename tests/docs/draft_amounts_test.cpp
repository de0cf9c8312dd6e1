// The arithmetic of draft documents: net prices, discounts, withholding and
// the totals by VAT code, with the client's rounding given as a function.
#include <gtest/gtest.h>

#include "docs/draft_amounts.hpp"
#include "util/rounding.hpp"

using namespace wcv;
using namespace wcv::docs;

namespace {

Currency C(double v) { return Currency::fromDouble(v); }

// Two decimals, half away from zero, for every kind.
Currency twoDecimals(Currency v, std::int32_t) { return util::Arredonda(v, 2, util::mode::HalfAwayFromZero); }

DraftLine line(std::string code, double rate, double value, double discount, double vat, double irs = 0) {
    DraftLine l;
    l.ivaTabela = std::move(code);
    l.ivaTaxa = C(rate);
    l.valorIliq = C(value);
    l.totalDesconto = C(discount);
    l.valorIva = C(vat);
    l.valorIRS = C(irs);
    return l;
}

} // namespace

TEST(DraftAmounts, NetPriceOfAVatInclusivePrice) {
    EXPECT_EQ(netOfVat(C(12.30), C(23)), C(10.00));
    EXPECT_EQ(util::Arredonda(netOfVat(C(10), C(23)), 2, 1), C(8.13));
}

TEST(DraftAmounts, DiscountsCascadeOnWhatTheEarlierOnesLeft) {
    const CascadeValues c = cascade(C(100), C(10), C(10), C(10));
    EXPECT_EQ(c.v1, C(10));
    EXPECT_EQ(c.v2, C(9));
    EXPECT_EQ(c.v3, C(8.1));
    EXPECT_EQ(c.sum(), C(27.1));
    EXPECT_EQ(percentOf(C(23), C(100) - c.sum()), C(16.767));
}

TEST(DraftAmounts, ADiscountAmountIsAPercentageOfThePriceTheLineIsChargedAt) {
    // 1.00 off a price of 12.30 that includes 23 % VAT.
    EXPECT_EQ(discountAmountAsPercent(C(1), C(1), C(12.30), C(10), C(23), true, twoDecimals), C(8.1301));
    // 1.00 off a price of 10.00 without VAT is 10 %, not 33 %.
    EXPECT_EQ(discountAmountAsPercent(C(1), C(1), C(10), C(10), C(23), false, twoDecimals), C(10));
    EXPECT_EQ(discountAmountAsPercent(C(1), C(4), C(10), C(10), C(23), false, twoDecimals), C(10));
}

TEST(DraftAmounts, WithholdingRateIsTheItemsElseTheDocumentsAndIsClamped) {
    struct Case { double item, document, expected; };
    for (const Case& c : {Case{0, 25, 25}, Case{10, 25, 10}, Case{0, 150, 100}, Case{0, -5, 0}, Case{120, 0, 100}}) {
        EXPECT_EQ(retentionRate(C(c.item), C(c.document)), C(c.expected)) << c.item << " " << c.document;
    }
    EXPECT_EQ(percentOf(retentionRate(C(0), C(25)), C(200)), C(50));
}

TEST(DraftAmounts, LinesGroupByVatCodeInTheOrderCodesFirstOccur) {
    const DraftGroups g = groupByVat({line("01", 23, 100, 10, 20.7), line("02", 13, 50, 0, 6.5),
                                      line("01", 22, 10, 0, 2.3)});
    ASSERT_EQ(g.groups.size(), 4u);
    EXPECT_EQ(g.groups[0].code, "01");
    EXPECT_EQ(g.groups[0].rate, C(22)); // the later line's rate
    EXPECT_EQ(g.groups[0].value, C(110));
    EXPECT_EQ(g.groups[0].discount, C(10));
    EXPECT_EQ(g.groups[0].vat, C(23));
    EXPECT_EQ(g.groups[1].code, "02");
    EXPECT_EQ(g.groups[2].code, "");
    EXPECT_EQ(g.groups[3].code, "");
    EXPECT_EQ(g.ivaLinhas, C(29.5));

    const DraftGroups five = groupByVat({line("01", 23, 1, 0, 0), line("02", 13, 1, 0, 0), line("03", 6, 1, 0, 0),
                                         line("04", 0, 1, 0, 0), line("05", 5, 1, 0, 0)});
    EXPECT_EQ(five.groups.size(), 5u);
}

TEST(DraftAmounts, TotalsNetOfWithholding) {
    // 1000.00 before withholding, 25.00 withheld.
    const DraftGroups g = groupByVat({line("01", 23, 800, 0, 184, 25), line("04", 0, 16, 0, 0)});
    const DraftTotals t = draftTotals(g, C(0), twoDecimals);
    EXPECT_EQ(t.valor, C(816));
    EXPECT_EQ(t.iva, C(184));
    EXPECT_EQ(t.total, C(975));
    EXPECT_EQ(t.retencao, C(25));
}

TEST(DraftAmounts, FormulaIvaDecidesWhereTheVatTotalComesFrom) {
    // Stored line VAT deliberately off from the rate.
    const DraftGroups g = groupByVat({line("01", 23, 100, 10, 20.00), line("02", 13, 10.005, 0, 1.3)});
    // 0: the rounded sum of the lines' stored VAT.
    EXPECT_EQ(draftTotals(g, C(0), twoDecimals).iva, C(21.3));
    // 1: recomputed per group from the rounded value and discount.
    const DraftTotals one = draftTotals(g, C(1), twoDecimals);
    EXPECT_EQ(one.groups[0].vat, C(20.7));
    EXPECT_EQ(one.groups[1].vat, C(1.3));
    EXPECT_EQ(one.iva, C(22));
    // 2: the rounded group VATs.
    EXPECT_EQ(draftTotals(g, C(2), twoDecimals).iva, C(21.3));
    EXPECT_EQ(one.valor, C(110.01));
    EXPECT_EQ(one.total, C(110.01) - C(10) + C(22));
}

#include "docs/create_update.hpp"

TEST(DraftDates, OnlyYearMonthDayWithDashesIsADocumentDate) {
    for (const char* ok : {"2024-01-31", "2024-02-29", "2099-12-31"}) EXPECT_TRUE(isSqlDateText(ok)) << ok;
    for (const char* bad : {"2024/01/31", "31/01/2024", "2024-02-30", "2023-02-29", "2024-1-31", "2024-01-31 ",
                            " 2024-01-31", "", "20240131", "2024-13-01", "abcd-ef-gh"})
        EXPECT_FALSE(isSqlDateText(bad)) << bad;
}
