// The methods of Docs that this version does not carry yet: each answers
// with a clear error in its usual result, and never raises.
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

constexpr std::int32_t kNotAvailable = err::NotSupported;

std::string notAvailable(std::string_view method) {
    return "Docs." + std::string(method) + " não está disponível nesta versão.";
}

std::shared_ptr<cInvoice> failedInvoice(std::string_view method) {
    auto r = std::make_shared<cInvoice>();
    r->int_Error = true;
    r->int_ErrorCode = kNotAvailable;
    r->int_ErrorDesc = notAvailable(method);
    return r;
}

std::shared_ptr<cInvoices> failedList(std::string_view method) {
    auto list = std::make_shared<cInvoices>();
    list->AddOject(failedInvoice(method));
    return list;
}

} // namespace

std::shared_ptr<cInvoice> Docs::Order_Create_Update(const std::string&, const std::string&, const std::string&,
                                                    const std::string&, std::string&, std::string&,
                                                    std::shared_ptr<cInvoice>&) {
    return failedInvoice("Order_Create_Update");
}

std::shared_ptr<cInvoices> Docs::Orders_Get(const std::string&, const std::string&, const std::string&,
                                            const std::string&, std::string&, std::string&, std::string&,
                                            std::string&, std::string&, std::string&, std::string&, std::string&,
                                            std::string&, std::string&, std::string&, Variant&) {
    return failedList("Orders_Get");
}

std::shared_ptr<cInvoice> Docs::Order_ChangeState(const std::string&, const std::string&, const std::string&,
                                                  const std::string&, std::string&, std::string&) {
    return failedInvoice("Order_ChangeState");
}

} // namespace wcv
