// A printed document read back as a reader reads it: the text of its PDF
// (pdftotext -layout), its lines, VAT summary and totals, and the sums a
// reader makes of them (the demo checks its prints with it).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wcv::host {

struct PrintedDocument {
    // One document line; the quantity in ten-thousandths (it prints with the
    // four decimals it is stored with), the rate and amounts in thousandths.
    struct Line {
        std::string code;
        std::int64_t quantity = 0, price = 0, discount = 0, net = 0, rate = 0;
    };
    std::vector<Line> lines;
    // One row of the VAT summary: rate, base and VAT in thousandths, and the
    // exemption reason printed on the row (empty on a taxed row).
    struct VatRow {
        std::int64_t rate = 0, base = 0, vat = 0;
        std::string reason;
    };
    std::vector<VatRow> vat;
    // The totals by their printed label ("Total Ilíquido", "Descontos",
    // "Total sem IVA", "Total IVA", "Retenção IRS", "Total", "Total recebido").
    std::map<std::string, std::int64_t> totals;
    int pages = 0;
};

// An amount as the layouts print it ("1.234,56", "25,000", "-3,10") in
// thousandths.
std::int64_t printedAmount(const std::string& text);
// A quantity as the layouts print it ("1,0050") in ten-thousandths.
std::int64_t printedQuantity(const std::string& text);

// An amount in thousandths as the layouts print it, to the cent ("1.234,56"
// without the thousands separator: "1234,56").
std::string printedAmountText(std::int64_t thousandths);

// Reads the lines, VAT summary and totals of a document printed through the
// layouts a new company gets, from its text as pdftotext -layout gives it.
PrintedDocument readPrintedDocument(const std::string& text);

// The sums a reader makes of an invoice or working document: each line's
// quantity times price (to the cent) less its discount is its net value; the
// lines add up to the merchandise, discount and net totals; merchandise less
// discounts is the net total; the VAT summary's bases add up to the net total
// and its VAT to the VAT total; net plus VAT less withholding is the total.
// Empty when they all hold, else the first that does not.
std::string printedSumsProblem(const PrintedDocument& doc);

// The text of a PDF file as `pdftotext -layout` lays it out; nullopt when the
// program cannot be run (it is not installed) or fails.
std::optional<std::string> pdfText(const std::string& pdf);

} // namespace wcv::host
