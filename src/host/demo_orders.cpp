// Customer orders in the demo: create, read back, list, finalize.
#include "host/demo_orders.hpp"

#include "host/demo_posting.hpp"

#include "platform/db/db.hpp"
#include "platform/signing/signer.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

// Takes one customer order through its life with the public Docs methods: create a draft, read it
// back alone, find it in the full list, then finalize it into a working document. The identifier
// returned by the creation ties the steps together, so a failed creation ends the demo, while a
// failed read is reported and the rest still runs. Finalizing depends on keys and runs inside
// withDemoKeys; when they are still lacking, the step passes with the reason it was not run.
std::string describe(const cInvoice& o) {
    if (o.int_Error) return "error " + std::to_string(o.int_ErrorCode) + ": " + o.int_ErrorDesc;
    return "order " + o.Id + " (" + o.Status + ") of " + o.IDate + " for " + o.Client->Code + " \"" +
           o.Client->ClientName + "\": " + std::to_string(o.Items->Count()) + " line(s), total " + o.Total.toString() +
           " " + o.CambioCurrency;
}

// The rate is the tax table's identifier as text, such as "01", not a percentage. The name also
// serves as the description.
std::shared_ptr<cItem> line(const std::string& name, double quantity, double price, const std::string& rate) {
    auto l = std::make_shared<cItem>();
    l->ProductName = name;
    l->ProductDescription = name;
    l->Quantity = Currency::fromDouble(quantity);
    l->UnitPrice = Currency::fromDouble(price);
    l->Tax->Id = rate;
    return l;
}

} // namespace

void runOrdersDemo(const std::string& server, const std::string& database, const DemoStep& step) {
    const std::string login, password;
    Docs docs;

    auto order = std::make_shared<cInvoice>();
    order->Client->ClientName = "Cliente de encomendas";
    order->Client->FiscalID = "123456789";
    order->Client->Country = "PT";
    order->Client->Address = "Rua das Encomendas, 2";
    order->Client->Postal_Code = "4000-001";
    order->Client->City = "Porto";
    order->Observations = "Encomenda de demonstração";
    order->Items->AddObject(line("Artigo de encomenda", 3, 2.5, "01"));
    order->Items->AddObject(line("Outro artigo de encomenda", 1, 12, "02"));
    // The identifier goes in empty for a new order and is filled by the call; the check below
    // expects ten characters that equal the returned order's own Id.
    std::string id, tipo;
    auto made = docs.Order_Create_Update(server, login, password, database, id, tipo, order);
    // The total is only required to be above zero, so the check does not depend on the tax rates.
    // The two lines come to 3 x 2.5 + 1 x 12 = 19.5 before tax.
    const bool createdOk = !made->int_Error && id.size() == 10 && made->Id == id && made->Items->Count() == 2 &&
                           made->Status == "draft" && made->Total > Currency();
    step(createdOk, "Docs.Order_Create_Update (new order of two lines)", describe(*made));
    if (!createdOk) return;

    // The lookup gets a copy of the identifier, since id is still needed for the comparisons and
    // for finalizing. The other criteria stay empty.
    std::string none, e1, e2, e3, e4, e5, e6, e7, e8, e9, orderId = id;
    Variant like{std::string()};
    auto one = docs.Orders_Get(server, login, password, database, tipo, orderId, e1, e2, e3, e4, e5, e6, e7, e8, e9,
                               like);
    // Items count from 1. The count is tested first, so Item(1) is reached only when the order is
    // there.
    const bool readOk = one->Count() == 1 && !one->Item(1)->int_Error && one->Item(1)->Id == id &&
                        one->Item(1)->Total == made->Total;
    step(readOk, "Docs.Orders_Get (the order read back)",
         one->Count() ? describe(*one->Item(1)) : std::string("no order"));

    std::string all;
    auto list = docs.Orders_Get(server, login, password, database, tipo, none, e1, e2, e3, e4, e5, e6, e7, e8, e9,
                                like);
    // The list passes only if the new order is in it and no entry carries an error; other orders
    // may be present.
    bool found = false, clean = true;
    for (const auto& o : *list) {
        clean = clean && !o->int_Error;
        found = found || o->Id == id;
        all += (all.empty() ? "" : ", ") + o->Id + " " + o->Status;
    }
    step(found && clean, "Docs.Orders_Get (list of orders)", std::to_string(list->Count()) + " order(s): " + all);

    // Finalizing signs the working document and seals it: both need the
    // installation's keys (the [signing] key and the general cipher key);
    // without them the demo makes throwaway ones for its own database.
    withDemoKeys([&](const std::string& made) {
        const std::string keys =
            made.empty() ? std::string()
                         : " (throwaway " + made + " made for the demo database: the signature is not valid)";
        std::string missing;
        try {
            // An absent key and an unreadable one both end up as a reason in missing, so neither
            // stops the demo with an exception.
            if (platform::signing::loadKey().empty()) missing = "no signing key in the settings' [signing] section";
        } catch (const AutomationError& e) {
            missing = "the signing key cannot be read: " + e.description();
        }
        // A trial encryption shows whether the cipher key is there. It is tried only if the
        // signing key was found, so the first reason is the one reported.
        if (missing.empty() && !util::encryptNovo("demo"))
            missing = "no general cipher key in the settings' [keys] section";
        if (!missing.empty()) {
            step(true, "Docs.Order_ChangeState (finalize into a working document)", "not run: " + missing);
            return;
        }
        // The state goes in as "Finalized" and must come back as "finalized", which shows that the
        // call wrote its result there. The order's number is passed as a copy because id is needed
        // for the query below.
        std::string state = "Finalized", finalId = id;
        auto fin = docs.Order_ChangeState(server, login, password, database, finalId, state);
        std::string atcud, phrase;
        if (!fin->int_Error) {
            db::Connection conn;
            conn.open(server, login, password, database);
            // The working document is found by its type and by the order it came from, and the
            // certification phrase is read from the stored row.
            db::Recordset rs = conn.openRecordset(
                "Select ATCUD, NotaCertificacao From MovProcessos Where Tipo = ? And OrigemNumero = ?",
                {fin->typee, id});
            if (!rs.eof()) {
                atcud = rs.value("ATCUD").toString();
                phrase = rs.value("NotaCertificacao").toString();
            }
        }
        // A stored phrase is required as well as a number, so finalizing without the certification
        // text fails the step. The ATCUD is only shown.
        step(!fin->int_Error && state == "finalized" && !fin->sequence_number.empty() && !phrase.empty(),
             "Docs.Order_ChangeState (finalize into a working document)",
             fin->int_Error ? "error " + std::to_string(fin->int_ErrorCode) + ": " + fin->int_ErrorDesc
                            : fin->sequence_number + " of " + fin->IDate + ", ATCUD " + atcud + ", \"" + phrase +
                                  "\"" + keys);
    });
}

} // namespace wcv::host
