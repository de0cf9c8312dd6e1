// The layout printing's step of the demo.
#include "host/demo_layout.hpp"

#include <fmt/format.h>

#include <memory>
#include <system_error>

#include "wcorvelin/docs.hpp"

namespace wcv::host {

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
        l->Tax->Id = taxas[k % 3];
        inv->Items->AddObject(l);
    }
    std::string id, kind = "Invoice";
    auto made = docs.Doc_Create_Update(server, "", "", database, id, kind, inv);
    if (made->int_Error) {
        step(false, what, "draft: error " + std::to_string(made->int_ErrorCode) + ": " + made->int_ErrorDesc);
        return;
    }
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
    const bool made_ = !pdf.empty() && std::filesystem::file_size(pdf, ec) > 0 && !ec;
    step(made_, what, made_ ? fin->sequence_number + ": " + pdf + " written" : fin->sequence_number + ": no PDF");
}

} // namespace wcv::host
