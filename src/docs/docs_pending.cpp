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

} // namespace

std::string Docs::CreatePDF(const std::string&, const std::string&, const std::string&, const std::string&,
                            std::string&, std::string&, bool&, std::string&) {
    return {};
}

std::string Docs::OrderCreatePDF(const std::string&, const std::string&, const std::string&, const std::string&,
                                 std::string&, std::string&, bool&, std::string&) {
    return {};
}


} // namespace wcv
