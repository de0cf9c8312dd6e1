// The order methods of the public class Docs: Order_Create_Update and
// Orders_Get.
#include "docs/partners.hpp"
#include "frame/public_call.hpp"
#include "orders/order_create.hpp"
#include "orders/orders_get.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

// A blank OrderID makes the call draw a new number and hand it back through the reference; a
// filled one rewrites that order, which is refused once its Situacao is not empty. If the write
// fails after a number was drawn, OrderID comes back empty. TipoDoc is ignored: the type follows
// from the server date.
std::shared_ptr<cInvoice> Docs::Order_Create_Update(const std::string& Server, const std::string& Login,
                                                    const std::string& Password, const std::string& Database,
                                                    std::string& OrderID, std::string& /*TipoDoc*/,
                                                    std::shared_ptr<cInvoice>& order) {
    const docs::ConnectionArgs args{Server, Login, Password, Database};
    // Held in a local because the order entry keeps only a reference to it while it runs.
    const auto partners = docs::apiPartners(args);
    return orders::CriaActualizaEncomenda(*sql_, *partners, args, OrderID, order);
}

std::shared_ptr<cInvoices> Docs::Orders_Get(const std::string& Server, const std::string& Login,
                                            const std::string& Password, const std::string& Database,
                                            std::string& /*TipoDoc*/, std::string& OrderID, std::string& wText,
                                            std::string& wStatus, std::string& wDateFrom, std::string& wDateTo,
                                            std::string& wDueDateFrom, std::string& wDueDateTo,
                                            std::string& wValorFrom, std::string& wValorTo,
                                            std::string& wCustomerCountry, Variant& wCustomerFiscalIDLike) {
    // Created outside both callbacks so that orders already added survive a failure: one after two
    // completed orders gives three elements, the last with the error. With no match the list is
    // empty, not null.
    auto out = std::make_shared<cInvoices>();
    // Filled by position, so the sequence must follow the field order of OrderFilters; swapped
    // strings could still compile.
    const orders::OrderFilters f{OrderID,    wText,        wStatus,    wDateFrom,        wDateTo,
                                 wDueDateFrom, wDueDateTo, wValorFrom, wValorTo,         wCustomerCountry,
                                 wCustomerFiscalIDLike};
    // A failure is one element carrying the error triple, after the orders
    // completed before it.
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) { orders::ConsultaEncomendas(call.open(), f, *out); },
        [&](std::int32_t code, const std::string& text) {
            auto e = std::make_shared<cInvoice>();
            frame::setError(*e, code, text);
            out->AddOject(e);
        });
    return out;
}

} // namespace wcv
