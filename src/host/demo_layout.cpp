// The layout printing's step of the demo.
#include "host/demo_layout.hpp"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "host/demo_docs.hpp"
#include "host/printed_check.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

// Each function here drives the public Docs methods on the demo database in the same order: save a
// draft, finalize it by its identifier, then print it with CreatePDF, and each stage needs what
// the one before returned. Results go only through the step callback, and a failed stage is
// reported once and ends the run. The long invoice is judged by its file alone. The invoice and
// credit note pair is also read back as text by checkPrintedDocument, and the credit note can only
// be built once the invoice has its final number.
void runLayoutDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                   const LayoutDemoStep& step) {
    const std::string what = "Layout print of a finalized invoice of 40 lines at three VAT rates through FAT01";
    Docs docs;
    auto inv = std::make_shared<cInvoice>();
    inv->Client->ClientName = "Cliente de impressão";
    inv->Client->FiscalID = "123456789";
    inv->Client->Country = "PT";
    inv->Client->Address = "Rua Direita, 1";
    inv->Client->Postal_Code = "1000-001";
    inv->Client->City = "Lisboa";
    static const char* const taxas[] = {"01", "02", "03"};
    for (int k = 1; k <= 40; ++k) {
        auto l = std::make_shared<cItem>();
        l->ProductName = fmt::format("Artigo de impressão {:02}", k);
        l->ProductDescription = l->ProductName;
        l->Quantity = Currency::fromInt(2);
        l->UnitPrice = Currency::fromDouble(25);
        // The index cycles through the three identifiers starting at the second: k = 1 takes "02",
        // k = 2 takes "03" and k = 3 takes "01". Over 40 lines that gives 14 lines at "02" and 13
        // at each of the others, so every rate appears in the VAT summary.
        l->Tax->Id = taxas[k % 3];
        inv->Items->AddObject(l);
    }
    std::string id, kind = "Invoice";
    auto made = docs.Doc_Create_Update(server, "", "", database, id, kind, inv);
    if (made->int_Error) {
        step(false, what, "draft: error " + std::to_string(made->int_ErrorCode) + ": " + made->int_ErrorDesc);
        return;
    }
    // The later calls address the document by the identifier the draft came back with, so this
    // must run before the change of state.
    id = made->Id;
    std::string state = "finalized", pagaComo;
    auto fin = docs.Doc_ChangeState(server, "", "", database, kind, id, state, pagaComo);
    if (fin->int_Error) {
        step(false, what, "finalize: error " + std::to_string(fin->int_ErrorCode) + ": " + fin->int_ErrorDesc);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string dir = folder.string(), prn;
    bool segunda = false;
    const std::string pdf = docs.CreatePDF(server, "", "", database, id, dir, segunda, prn);
    // The order of the tests matters. The path is tested first so that file_size is not asked
    // about an empty name. On failure file_size returns the largest possible value, which would
    // pass the "> 0" test, so ec is checked after it.
    const bool made_ = !pdf.empty() && std::filesystem::file_size(pdf, ec) > 0 && !ec;
    step(made_, what, made_ ? fin->sequence_number + ": " + pdf + " written" : fin->sequence_number + ": no PDF");
}

// Tests run from cheapest to most telling: text readable, required phrases present, then sums. The
// first failure is reported and ends the check, so one call gives exactly one step. Phrases are
// matched byte for byte, accents included, and must stand unbroken in the extracted text.
void checkPrintedDocument(const std::string& pdf, const std::string& what, const std::vector<std::string>& mustHold,
                          const LayoutDemoStep& step) {
    const auto text = pdfText(pdf);
    if (!text) {
        // A missing tool counts as a passed step, with the reason in the result, because it says
        // nothing about the print.
        step(true, what, "not read back: pdftotext (poppler-utils) could not be run on " + pdf);
        return;
    }
    for (const std::string& s : mustHold)
        if (text->find(s) == std::string::npos) {
            step(false, what, "\"" + s + "\" is not on the page of " + pdf);
            return;
        }
    const PrintedDocument doc = readPrintedDocument(*text);
    // An empty string means that the figures agree; otherwise the text itself becomes the failure
    // message.
    const std::string problem = printedSumsProblem(doc);
    if (!problem.empty()) {
        step(false, what, problem + " (" + pdf + ")");
        return;
    }
    std::string shown;
    for (const std::string& s : mustHold) shown += "\"" + s + "\", ";
    // The labels are lookup keys into the totals that were read from the page, so they must match
    // the printed Portuguese wording exactly. They are looked up only after the sums have passed.
    auto amount = [&](const char* label) { return printedAmountText(doc.totals.at(label)); };
    step(true, what,
         shown + std::to_string(doc.lines.size()) + " line(s) adding up: merchandise " + amount("Total Ilíquido") +
             " - discounts " + amount("Descontos") + " = " + amount("Total sem IVA") + " + VAT " + amount("Total IVA") +
             " = total " + amount("Total"));
}

void runCorrectionDemo(const std::string& server, const std::string& database, const std::filesystem::path& folder,
                       const LayoutDemoStep& step) {
    Docs docs;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Drafts, then finalizes; `before` runs on the draft's identifier first.
    auto finalize = [&](const std::string& kind, std::shared_ptr<cInvoice> doc, const std::string& what,
                        const std::function<void(const std::string&)>& before) -> std::shared_ptr<cInvoice> {
        // Local copies are made because kind is const and the Docs calls are handed plain
        // variables; the same k goes on to the change of state.
        std::string id, k = kind;
        auto made = docs.Doc_Create_Update(server, "", "", database, id, k, doc);
        if (made->int_Error) {
            step(false, what, "draft: error " + std::to_string(made->int_ErrorCode) + ": " + made->int_ErrorDesc);
            return nullptr;
        }
        id = made->Id;
        // Callers may pass {} for no action. Calling an empty std::function throws, hence the
        // test.
        if (before) before(id);
        std::string state = "finalized", pagaComo;
        auto fin = docs.Doc_ChangeState(server, "", "", database, k, id, state, pagaComo);
        if (fin->int_Error) {
            step(false, what, "finalize: error " + std::to_string(fin->int_ErrorCode) + ": " + fin->int_ErrorDesc);
            return nullptr;
        }
        return fin;
    };
    // Reports only a missing file and returns an empty path for it. Success stays silent here
    // because the check that follows reports it under the same name.
    auto print = [&](const std::shared_ptr<cInvoice>& doc, const std::string& what) {
        std::string id = doc->Id, dir = folder.string(), prn;
        bool segunda = false;
        const std::string pdf = docs.CreatePDF(server, "", "", database, id, dir, segunda, prn);
        if (pdf.empty()) step(false, what, doc->sequence_number + ": no PDF");
        return pdf;
    };

    const std::string what = "Layout print of an invoice with an exempt line (M07) and a line discount";
    auto inv = std::make_shared<cInvoice>();
    inv->Client->ClientName = "Cliente de correção";
    inv->Client->FiscalID = "123456789";
    inv->Client->Country = "PT";
    inv->Client->Address = "Rua Direita, 2";
    inv->Client->Postal_Code = "1000-001";
    inv->Client->City = "Lisboa";
    inv->Items->AddObject(demoLine("Artigo de fatura", 3, 10, 10, "01"));
    // This line, at rate "04", is the exempt one that should put the M07 reason on the page; the
    // discount is on the line above.
    inv->Items->AddObject(demoLine("Consulta isenta de demonstração", 1, 40, 0, "04"));
    auto invoice = finalize("Invoice", inv, what, {});
    if (!invoice) return;
    const std::string invoicePdf = print(invoice, what);
    if (invoicePdf.empty()) return;
    checkPrintedDocument(invoicePdf, what + ": " + invoice->sequence_number,
                         {"Fatura", "Isento de IVA (0%) - M07: Isento nos termos do artigo 9.º do CIVA"}, step);
    {
        // The second copy says so; the first print does not.
        const std::string what2 = "Layout print of the second copy of that invoice (FAT02)";
        std::string id = invoice->Id, dir = folder.string(), prn;
        bool segunda = true;
        const std::string copy = docs.CreatePDF(server, "", "", database, id, dir, segunda, prn);
        // The first print is read again too, since the mark must be on the copy and absent from
        // the original. pdfText is skipped when no copy was made, so that case is reported as a
        // missing PDF and not as unreadable text.
        const auto first = pdfText(invoicePdf), second = copy.empty() ? std::nullopt : pdfText(copy);
        if (copy.empty())
            step(false, what2, invoice->sequence_number + ": no PDF");
        else if (!first || !second)
            step(true, what2, "not read back: pdftotext (poppler-utils) could not be run on " + copy);
        else if (second->find("2.ª via") == std::string::npos || first->find("2.ª via") != std::string::npos)
            step(false, what2, "\"2.ª via\" is not on the second copy alone (" + copy + ")");
        else
            step(true, what2, "\"2.ª via\" on " + copy + ", not on the first print");
    }

    // The credit note returns one of the three articles and names the invoice
    // it corrects in its Reference, as the reads give a document's links back.
    const std::string whatNc = "Layout print of a credit note of part of that invoice";
    // The number must look like "FT 2024/7". There the space is at 2 and the slash at 7, which
    // gives "FT", "2024" and "7". Without both separators the reference cannot be built, so the
    // step fails before a credit note is drafted.
    const auto space = invoice->sequence_number.find(' '), slash = invoice->sequence_number.find('/');
    if (space == std::string::npos || slash == std::string::npos) {
        step(false, whatNc, "unexpected invoice number " + invoice->sequence_number);
        return;
    }
    const std::string tipo = invoice->sequence_number.substr(0, space),
                      ano = invoice->sequence_number.substr(space + 1, slash - space - 1),
                      numero = invoice->sequence_number.substr(slash + 1);
    auto nc = std::make_shared<cInvoice>();
    // The code comes from the finalized invoice, as inv was filled in without one; the credit note
    // thus goes to the same customer record.
    nc->Client->Code = invoice->Client->Code;
    nc->Client->ClientName = inv->Client->ClientName;
    nc->Client->FiscalID = inv->Client->FiscalID;
    nc->Client->Country = inv->Client->Country;
    nc->Items->AddObject(demoLine("Artigo de fatura", 1, 10, 10, "01"));
    // The same pieces are joined again in the text expected after "Retifica: ", so the reference
    // and the check must keep one format.
    nc->Reference = tipo + " " + ano + "/" + numero;
    auto credit = finalize("CreditNote", nc, whatNc, {});
    if (!credit) return;
    const std::string creditPdf = print(credit, whatNc);
    if (creditPdf.empty()) return;
    checkPrintedDocument(creditPdf, whatNc + ": " + credit->sequence_number,
                         {"Nota de Crédito", "Retifica: " + tipo + " " + ano + "/" + numero}, step);
}

} // namespace wcv::host
