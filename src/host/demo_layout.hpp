// The layout printing's step of `wcorvelin demo`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wcv::host {

using LayoutDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// On the demo database, through the public methods: drafts an invoice of 40
// lines at three VAT rates (two pages), finalizes it and prints it through
// its layout FAT01 (Docs.CreatePDF) into `folder`, checking that the file
// was made.
void runLayoutDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                   const LayoutDemoStep& step);

// Checks a printed document as a reader would (pdftotext -layout): the texts
// it must hold are on the page and its figures add up to the cent (lines,
// VAT summary, totals). The step's result says what was checked, or that the
// text could not be read (pdftotext missing: the print itself is not faulted).
void checkPrintedDocument(const std::string& pdf, const std::string& what, const std::vector<std::string>& mustHold,
                          const LayoutDemoStep& step);

// On the demo database, through the public methods: an invoice with a line
// discount and an exempt line (reason M07), then a credit note returning part
// of it, its lines marked with the invoice they return as the desktop program
// marks them; both printed through FAT01 into `folder` and checked: the
// exemption reason and the corrected invoice are named, the figures add up.
void runCorrectionDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                       const LayoutDemoStep& step);

} // namespace wcv::host
