// The arithmetic of a draft document: a line's net price, discounts, VAT and
// withholding, and the draft's totals by VAT code. Pure: the roundings that
// depend on the client's settings come in as a function of (value, kind),
// the kinds being those of pricing::tipovalor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wcorvelin/automation.hpp"

namespace wcv::docs {

using Rounder = std::function<Currency(Currency value, std::int32_t kind)>;

// A price that includes VAT at `rate` percent, without it (4 decimals).
Currency netOfVat(Currency price, Currency rate);

// A per-unit discount amount of a discount table as a percentage of the
// price the line is charged at: `unitPrice` (VAT included when `included`)
// and its VAT-free form `netUnitPrice`.
Currency discountAmountAsPercent(Currency amount, Currency quantity, Currency unitPrice, Currency netUnitPrice,
                                 Currency rate, bool included, const Rounder& round);

// The three cascading discount values of a line value (4 decimals, not
// rounded): each percentage is taken of what the earlier ones left.
struct CascadeValues {
    Currency v1, v2, v3;
    Currency sum() const { return v1 + v2 + v3; }
};
CascadeValues cascade(Currency lineValue, Currency d1, Currency d2, Currency d3);

// `percent` of `base`, computed in double precision and brought back to 4
// decimals (ties to even).
Currency percentOf(Currency percent, Currency base);

// The withholding rate of a service line: the item's own rate, else the
// document's, kept between 0 and 100.
Currency retentionRate(Currency itemRate, Currency documentRate);

// One line of a draft as read back after writing.
struct DraftLine {
    std::string ivaTabela;
    Currency ivaTaxa;
    Currency valorIliq, totalDesconto, valorIva, valorIRS;
    Currency outrosComIva;   // other taxes subject to VAT
    Currency outrosValorIva; // VAT of the other taxes
    Currency outrosSemIva;   // other taxes not subject to VAT
};

struct VatGroup {
    std::string code;
    Currency rate, value, discount, vat;
};

// The lines grouped by VAT code in the order codes first occur, with the
// document accumulators. `groups` has at least four entries (empty ones at
// the end); more than four means the document has too many VAT codes.
struct DraftGroups {
    std::vector<VatGroup> groups;
    Currency outrosSemIva, retencao, ivaLinhas;
};
DraftGroups groupByVat(const std::vector<DraftLine>& lines);

struct DraftTotals {
    std::vector<VatGroup> groups; // rounded
    Currency valor, desconto, iva, total, retencao;
};
// The rounded totals: per group (kinds 1-3), the VAT recomputed per group
// when FormulaIva is 1, the totals (kinds 7-9) and the document total
// (kind 10), net of the withholding.
DraftTotals draftTotals(const DraftGroups& g, Currency formulaIva, const Rounder& round);

} // namespace wcv::docs
