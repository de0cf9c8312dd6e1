// The public class Docs: its connection helper, the frame of the draft
// writer, and its registration for dispatch by name.
#include "wcorvelin/docs.hpp"

#include "docs/create_update.hpp"
#include "docs/docs_query.hpp"
#include "frame/public_call.hpp"
#include "frame/sql_helper.hpp"

namespace wcv {

// The SQL helper is created with the object and lives as long as it does; the methods below lend
// it by reference to each call's frame.
Docs::Docs() : sql_(std::make_unique<SQL>()) {}
// Defined in this source because unique_ptr needs the complete SQL type to delete it, and a
// forward declaration alone would not compile here.
Docs::~Docs() = default;

std::shared_ptr<cInvoice> Docs::Doc_Create_Update(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  std::string& InvoiceID, std::string& TipoDoc,
                                                  std::shared_ptr<cInvoice>& invoice) {
    const docs::ConnectionArgs args{Server, Login, Password, Database};
    // Held in a local until the return, since createOrUpdateDraft takes the partners by reference
    // and does not own them.
    const auto partners = docs::apiPartners(args);
    // InvoiceID and invoice go on as non-const references, so the host's own variables can be
    // changed by the call; TipoDoc goes on as const and comes back as it was given.
    return docs::createOrUpdateDraft(*sql_, *partners, args, InvoiceID, TipoDoc, invoice);
}

} // namespace wcv

namespace wcv {

const ClassInfo& Docs::info() {
    // Built by the lambda on the first call only, which C++ makes thread-safe for a local static;
    // the returned reference stays valid until the program ends.
    static const ClassInfo ci = [] {
        const std::vector<Arg> c{"Server", "Login", "Password", "Database"};
        // Copies the four connection names and appends the method's own, so Order_ChangeState ends
        // up with six: Server, Login, Password, Database, OrderID, NewState.
        auto with = [&](std::initializer_list<Arg> more) {
            std::vector<Arg> all = c;
            all.insert(all.end(), more);
            return all;
        };
        ClassBuilder<Docs> b("Docs");
        // Names stand in the order of the C++ parameters. InvoiceID comes before TipoDoc here but
        // after it in Docs_Get, and both are strings, so the compiler would not notice a swap.
        b.method("Doc_Create_Update", &Docs::Doc_Create_Update, with({"InvoiceID", "TipoDoc", "invoice"}));
        b.method("Docs_Get", &Docs::Docs_Get,
                 with({"TipoDoc", "InvoiceID", "wText", "wStatus", "wDateFrom", "wDateTo", "wDueDateFrom",
                       "wDueDateTo", "wValorFrom", "wValorTo", "wReturnAtrib", "wCustomerID", "wListCustomerDocs",
                       "wCustomerCountry", "wCustomerFiscalIDLike"}));
        b.method("Doc_ChangeState", &Docs::Doc_ChangeState, with({"TipoDoc", "InvoiceID", "NewState", "PagaComo"}));
        b.method("Doc_Pay", &Docs::Doc_Pay,
                 with({"TipoDoc", "InvoiceID", "Amount", "PaymentMechanism", "Observa"}));
        b.method("CreatePDF", &Docs::CreatePDF, with({"InvoiceID", "DestinDir", "SegundaVia", "PrinterName"}));
        b.method("OrderCreatePDF", &Docs::OrderCreatePDF, with({"OrderID", "DestinDir", "SegundaVia", "PrinterName"}));
        b.method("SendByEmail", &Docs::SendByEmail, with({"FileName", "sTo", "sCC", "sBcc", "sSubject", "sBody"}));
        b.method("Order_Create_Update", &Docs::Order_Create_Update, with({"OrderID", "TipoDoc", "order"}));
        b.method("Orders_Get", &Docs::Orders_Get,
                 with({"TipoDoc", "OrderID", "wText", "wStatus", "wDateFrom", "wDateTo", "wDueDateFrom",
                       "wDueDateTo", "wValorFrom", "wValorTo", "wCustomerCountry", "wCustomerFiscalIDLike"}));
        b.method("Order_ChangeState", &Docs::Order_ChangeState, with({"OrderID", "NewState"}));
        return b.build();
    }();
    return ci;
}

} // namespace wcv


namespace wcv {

std::shared_ptr<cInvoices> Docs::Docs_Get(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          std::string& TipoDoc, std::string& InvoiceID, std::string& wText,
                                          std::string& wStatus, std::string& wDateFrom, std::string& wDateTo,
                                          std::string& wDueDateFrom, std::string& wDueDateTo,
                                          std::string& wValorFrom, std::string& wValorTo, bool& wReturnAtrib,
                                          std::string& wCustomerID, bool& wListCustomerDocs,
                                          std::string& wCustomerCountry, std::string& wCustomerFiscalIDLike) {
    // Created before the frame runs and shared by both lambdas, so the host gets a list, not a
    // null pointer, even when no connection could be opened.
    auto out = std::make_shared<cInvoices>();
    // Filled by position, and not in the parameters' order: the thirteen texts come first and the
    // two flags last, so wCustomerID follows wValorTo directly. A new filter must take the same
    // place here as in QueryFilters.
    const docs::QueryFilters f{TipoDoc,      InvoiceID,    wText,      wStatus,          wDateFrom,
                               wDateTo,      wDueDateFrom, wDueDateTo, wValorFrom,       wValorTo,
                               wCustomerID,  wCustomerCountry,         wCustomerFiscalIDLike,
                               wReturnAtrib, wListCustomerDocs};
    // A failure is one element carrying the error triple, after the
    // documents already read.
    auto fail = [&](std::int32_t code, const std::string& text) {
        auto e = std::make_shared<cInvoice>();
        frame::setError(*e, code, text);
        out->AddOject(e);
    };
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            // Refusal is a plain struct and not a std::exception, so it is caught by its own type
            // here, which keeps its code and text for the error element. Other exceptions leave
            // this lambda for the frame, which is given the same fail.
            try {
                docs::queryDocuments(call.open(), f, *out);
            } catch (const docs::Refusal& r) {
                fail(r.code, r.text);
            }
        },
        fail);
    return out;
}

} // namespace wcv
