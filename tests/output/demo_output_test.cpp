// The demo's output step: the latest finalized invoice and its receipt as PDF
// files in the folder it is given.
#include <gtest/gtest.h>

#include <map>

#include "host/demo_output.hpp"
#include "output_fixture.hpp"

namespace wcv::output::testing {
namespace {

namespace fs = std::filesystem;

// Runs the demo's output step on a company database prepared by the fixture, then checks what it
// reported and what it left on disk. Each test writes its documents first, calls runDemo with a
// folder path, and reads the outcomes from the steps map, which the callback fills while the demo
// runs. The files found in the folder, or their absence, are checked against those outcomes.
class OutputDemo : public OutputDb {
protected:
    // Keyed by step name, so a name reported twice keeps its last outcome. Reading a name that was
    // never reported inserts {false, ""}, which makes the EXPECT_TRUE on it fail.
    std::map<std::string, std::pair<bool, std::string>> steps;
    void runDemo(const fs::path& pasta) {
        host::runOutputDemo(server(), kDatabase, pasta, [&](bool ok, const std::string& w, const std::string& r) {
            steps[w] = {ok, r};
        });
    }
};

TEST_F(OutputDemo, InvoiceAndItsReceiptAsPdfFiles) {
    fatura("00000012", 2);
    // fatura does not fill Hash, so the tests that expect an invoice to be printed set it
    // themselves.
    exec("Update MovCliente Set Hash = 'abc' Where Tipo = 'FA'");
    // 2 lines of 61.50 with VAT make 123.00, so this receipt settles the invoice in full.
    recibo("00000001", {{"00000012", 123.0}});
    print::testing::TempDir dir;
    const fs::path pasta = fs::path(dir.file("pdf"));
    runDemo(pasta);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_TRUE(steps["PDF of the finalized invoice"].first) << steps["PDF of the finalized invoice"].second;
    EXPECT_TRUE(steps["The printed invoice read back"].first) << steps["The printed invoice read back"].second;
    EXPECT_NE(steps["The printed invoice read back"].second.find("2 line(s) adding up: merchandise 100,00 - discounts "
                                                                "0,00 = 100,00 + VAT 23,00 = total 123,00"),
              std::string::npos)
        << steps["The printed invoice read back"].second;
    EXPECT_TRUE(steps["PDF of its receipt"].first) << steps["PDF of its receipt"].second;
    EXPECT_TRUE(fs::exists(pasta / "FA_00000012_2024.pdf"));
    EXPECT_TRUE(fs::exists(pasta / "RE_00000001_2024.pdf"));
    EXPECT_NE(pdfText((pasta / "RE_00000001_2024.pdf").string()).find("FA 00000012"), std::string::npos);
}

TEST_F(OutputDemo, ALaterTransportDocumentIsNotTakenForTheInvoice) {
    fatura("00000012", 1);
    exec("Update MovCliente Set Hash = 'abc' Where Tipo = 'FA'");
    // A goods-transport document finalized after the invoice.
    tipoMov("GT", "FC", 0, "GT");
    // Dated one day after the invoice of 2024-03-05 and with a Hash of its own, so choosing by
    // date and Hash alone would take this row.
    exec("Insert Into MovCliente (Tipo, Numero, Ano, Data, Codigo, Modulo, TipoMovClassifica, Hash, Estado) Values "
         "('GT', '00000001', '2024', '2024-03-06', 'C1', 'FC', 'GT', 'def', 'N')");
    print::testing::TempDir dir;
    const fs::path pasta = fs::path(dir.file("pdf"));
    runDemo(pasta);
    EXPECT_TRUE(steps["PDF of the finalized invoice"].first) << steps["PDF of the finalized invoice"].second;
    EXPECT_TRUE(fs::exists(pasta / "FA_00000012_2024.pdf"));
    EXPECT_FALSE(fs::exists(pasta / "GT_00000001_2024.pdf"));
}

TEST_F(OutputDemo, WithoutAFinalizedInvoiceNothingIsPrinted) {
    print::testing::TempDir dir;
    runDemo(dir.file("pdf"));
    // Having nothing to print is a single step reported as successful, and not even the folder is
    // created.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps.begin()->second.first);
    EXPECT_FALSE(fs::exists(dir.file("pdf")));
}

} // namespace
} // namespace wcv::output::testing
