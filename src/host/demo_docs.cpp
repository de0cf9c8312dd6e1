// Draft documents in the demo: create, rewrite, list and read back.
#include "host/demo_docs.hpp"

#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

std::string describe(const cInvoice& d) {
    if (d.int_Error) return "error " + std::to_string(d.int_ErrorCode) + ": " + d.int_ErrorDesc;
    return d.Status + " " + d.Id + " of " + d.IDate + " for " + d.Client->Code + " \"" + d.Client->ClientName +
           "\": " + std::to_string(d.Items->Count()) + " line(s), merchandise " + d.sum_valorIliq.toString() +
           ", discount " + d.Discount.toString() + ", VAT " + d.taxes.toString() + ", total " + d.Total.toString() +
           " " + d.CambioCurrency;
}

} // namespace

std::shared_ptr<cItem> demoLine(const std::string& name, double quantity, double price, double discount,
                                const std::string& rate) {
    auto l = std::make_shared<cItem>();
    l->ProductName = name;
    l->ProductDescription = name;
    l->Quantity = Currency::fromDouble(quantity);
    l->UnitPrice = Currency::fromDouble(price);
    l->Discount = Currency::fromDouble(discount);
    l->Tax->Id = rate;
    return l;
}

std::string runDocsDemo(const std::string& server, const std::string& database, const DemoStep& step) {
    const std::string login, password;
    Docs docs;

    // A new client and new items: the draft makes them.
    auto invoice = std::make_shared<cInvoice>();
    invoice->Client->ClientName = "Cliente de demonstração";
    invoice->Client->FiscalID = "123456789";
    invoice->Client->Country = "PT";
    invoice->Client->Address = "Rua da Demonstração, 1";
    invoice->Client->Postal_Code = "1000-001";
    invoice->Client->City = "Lisboa";
    invoice->Observations = "Fatura de demonstração";
    invoice->Items->AddObject(demoLine("Artigo de fatura", 2, 10, 0, "01"));
    invoice->Items->AddObject(demoLine("Artigo de fatura", 1, 10, 10, "01"));
    invoice->Items->AddObject(demoLine("Serviço de demonstração a taxa intermédia", 1, 5, 0, "02"));
    std::string id, kind = "Invoice";
    auto made = docs.Doc_Create_Update(server, login, password, database, id, kind, invoice);
    const bool createdOk = !made->int_Error && made == invoice && made->Status == "draft" && id.size() == 36 &&
                           made->Id == id && !made->Client->Code.empty() && made->Total > Currency();
    step(createdOk, "Docs.Doc_Create_Update (new draft)", describe(*made));
    if (!createdOk) return std::string();

    // The rewrite: the same draft with other quantities keeps its identifier.
    const std::string first = id;
    const Currency before = made->Total;
    auto again = std::make_shared<cInvoice>();
    again->Client->Code = made->Client->Code;
    again->Client->ClientName = made->Client->ClientName;
    again->Items->AddObject(demoLine("Artigo de fatura", 3, 10, 0, "01"));
    again->Items->AddObject(demoLine("Artigo de fatura", 1, 10, 10, "01"));
    again->Items->AddObject(demoLine("Serviço de demonstração a taxa intermédia", 2, 5, 0, "02"));
    auto rewritten = docs.Doc_Create_Update(server, login, password, database, id, kind, again);
    step(!rewritten->int_Error && id == first && rewritten->Id == first && rewritten->Total > before,
         "Docs.Doc_Create_Update (rewrite)", describe(*rewritten));
    step(!rewritten->int_Error, "draft totals",
         "merchandise " + rewritten->sum_valorIliq.toString() + " - discount " + rewritten->Discount.toString() +
             " = " + rewritten->before_taxes.toString() + " + VAT " + rewritten->taxes.toString() + " = total " +
             rewritten->Total.toString());

    // The client's documents, and the draft read back by its identifier.
    std::string none, tipo = "Invoice", customer = made->Client->Code, draftId = id;
    bool no = false, yes = true;
    std::string e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11;
    auto listed = docs.Docs_Get(server, login, password, database, tipo, e1, e2, e3, e4, e5, e6, e7, e8, e9, no,
                                customer, yes, e10, e11);
    bool found = false, clean = true;
    for (const auto& d : *listed) {
        clean = clean && !d->int_Error;
        found = found || d->Id == first;
    }
    step(clean && found, "Docs.Docs_Get (the client's documents)",
         std::to_string(listed->Count()) + " document(s)" + (found ? ", the draft among them" : ""));

    std::string f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11;
    auto read = docs.Docs_Get(server, login, password, database, tipo, draftId, f1, f2, f3, f4, f5, f6, f7, f8, no,
                              f9, no, f10, f11);
    const bool readOk = read->Count() == 1 && !read->Item(1)->int_Error && read->Item(1)->Id == first &&
                        read->Item(1)->Total == rewritten->Total && read->Item(1)->Items->Count() == 3;
    step(readOk, "Docs.Docs_Get (the draft by its identifier)",
         read->Count() ? describe(*read->Item(1)) : std::string("nothing found"));
    return rewritten->int_Error ? std::string() : first;
}

} // namespace wcv::host
