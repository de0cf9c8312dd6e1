// The public class Docs: its connection helper, the frame of the draft
// writer, and its registration for dispatch by name.
#include "wcorvelin/docs.hpp"

#include "docs/create_update.hpp"
#include "frame/session.hpp"
#include "frame/sql_helper.hpp"

namespace wcv {

Docs::Docs() : sql_(std::make_unique<SQL>()) {}
Docs::~Docs() = default;

namespace {

template <class R> void setError(R& r, std::int32_t code, const std::string& text) {
    r.int_Error = true;
    r.int_ErrorCode = code;
    r.int_ErrorDesc = text;
}

} // namespace

std::shared_ptr<cInvoice> Docs::Doc_Create_Update(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  std::string& InvoiceID, std::string& TipoDoc,
                                                  std::shared_ptr<cInvoice>& invoice) {
    const docs::ConnectionArgs args{Server, Login, Password, Database};
    const auto partners = docs::apiPartners(args);
    return docs::createOrUpdateDraft(*sql_, *partners, args, InvoiceID, TipoDoc, invoice);
}

} // namespace wcv

namespace wcv {

const ClassInfo& Docs::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<Docs> b("Docs");
        return b.build();
    }();
    return ci;
}

} // namespace wcv

#include "docs/docs_query.hpp"

namespace wcv {

std::shared_ptr<cInvoices> Docs::Docs_Get(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          std::string& TipoDoc, std::string& InvoiceID, std::string& wText,
                                          std::string& wStatus, std::string& wDateFrom, std::string& wDateTo,
                                          std::string& wDueDateFrom, std::string& wDueDateTo,
                                          std::string& wValorFrom, std::string& wValorTo, bool& wReturnAtrib,
                                          std::string& wCustomerID, bool& wListCustomerDocs,
                                          std::string& wCustomerCountry, std::string& wCustomerFiscalIDLike) {
    auto out = std::make_shared<cInvoices>();
    // A failure is one element carrying the error triple, after the
    // documents already read.
    auto fail = [&](std::int32_t code, const std::string& text) {
        auto e = std::make_shared<cInvoice>();
        setError(*e, code, text);
        out->AddOject(e);
    };
    if (!frame::setUpOrFail(Server, Login, Password, Database, fail)) return out;
    db::Connection conn;
    if (!sql_->OpenConnection(conn, Server, Login, Password, Database)) {
        fail(sql_->LastErrC, sql_->LastErrD);
        return out;
    }
    const docs::QueryFilters f{TipoDoc,      InvoiceID,   wText,       wStatus,         wDateFrom,
                               wDateTo,      wDueDateFrom, wDueDateTo, wValorFrom,      wValorTo,
                               wCustomerID,  wCustomerCountry,         wCustomerFiscalIDLike,
                               wReturnAtrib, wListCustomerDocs};
    (void)frame::trapFailure(
        [&] {
            try {
                docs::queryDocuments(conn, f, *out);
            } catch (const docs::Refusal& r) {
                fail(r.code, r.text);
            }
        },
        fail);
    return out;
}

} // namespace wcv
