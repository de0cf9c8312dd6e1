// Sales documents: the public class Docs, through which the host creates and
// rewrites draft documents, lists and reads documents, changes their state,
// pays them, works on customer orders and gets documents as PDF files.
//
// Every method takes first the four connection strings Server, Login,
// Password and Database, sets the call up, opens its own connections, does
// its work, closes everything and returns its result; nothing is raised to
// the caller: how the call ended is told by the error triple of the result
// (of an element of a returned collection). Every argument is passed by
// reference, as the host's automation interface passes it: a method may
// write an argument back (Doc_Create_Update writes the new draft's
// identifier into InvoiceID).
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wcorvelin/model.hpp"

namespace wcv {

class SQL;

// The nine values of a draft's additional-data text, in the order the text
// holds them.
struct InfoAddValues {
    std::string IseIva;     // VAT exemption reason of the document
    std::string Obs;        // observations
    std::string DataVenc;   // due date as the host gave it
    std::string CliNome;    // customer overrides of an order
    std::string CliContrib;
    std::string CliMorada;
    std::string CliCodPost;
    std::string CliLocal;
    std::string CliPais;
    bool operator==(const InfoAddValues&) const = default;
};

class Docs : public AutoObject {
public:
    Docs();
    ~Docs() override;

    // Creates a draft (InvoiceID empty: InvoiceID receives the new DocID,
    // whatever the outcome afterwards) or rewrites the draft whose DocID is
    // InvoiceID. TipoDoc names the document-kind column of the service
    // settings. On success the result is `invoice` itself with Status
    // "draft", Id = the DocID, the rounded totals and each line's amounts;
    // refusals up to the writing of the lines come back on a new cInvoice.
    std::shared_ptr<cInvoice> Doc_Create_Update(const std::string& Server, const std::string& Login,
                                                const std::string& Password, const std::string& Database,
                                                std::string& InvoiceID, std::string& TipoDoc,
                                                std::shared_ptr<cInvoice>& invoice);

    // Lists and reads documents (see the document queries).
    std::shared_ptr<cInvoices> Docs_Get(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database,
                                        std::string& TipoDoc, std::string& InvoiceID, std::string& wText,
                                        std::string& wStatus, std::string& wDateFrom, std::string& wDateTo,
                                        std::string& wDueDateFrom, std::string& wDueDateTo, std::string& wValorFrom,
                                        std::string& wValorTo, bool& wReturnAtrib, std::string& wCustomerID,
                                        bool& wListCustomerDocs, std::string& wCustomerCountry,
                                        std::string& wCustomerFiscalIDLike);

    // Finalizes ("finalized") or deletes ("deleted") a draft.
    std::shared_ptr<cInvoice> Doc_ChangeState(const std::string& Server, const std::string& Login,
                                              const std::string& Password, const std::string& Database,
                                              std::string& TipoDoc, std::string& InvoiceID, std::string& NewState,
                                              std::string& PagaComo);

    // Pays a finalized document with a receipt.
    std::shared_ptr<cInvoice> Doc_Pay(const std::string& Server, const std::string& Login,
                                      const std::string& Password, const std::string& Database, std::string& TipoDoc,
                                      std::string& InvoiceID, Currency& Amount, std::string& PaymentMechanism,
                                      std::string& Observa);

    // A document or an order printed into a PDF file in DestinDir; its path,
    // or the empty text on failure.
    std::string CreatePDF(const std::string& Server, const std::string& Login, const std::string& Password,
                          const std::string& Database, std::string& InvoiceID, std::string& DestinDir,
                          bool& SegundaVia, std::string& PrinterName);
    std::string OrderCreatePDF(const std::string& Server, const std::string& Login, const std::string& Password,
                               const std::string& Database, std::string& OrderID, std::string& DestinDir,
                               bool& SegundaVia, std::string& PrinterName);

    // Mails a file; ends silently on any failure.
    void SendByEmail(const std::string& Server, const std::string& Login, const std::string& Password,
                     const std::string& Database, std::string& FileName, std::string& sTo, std::string& sCC,
                     std::string& sBcc, std::string& sSubject, std::string& sBody);

    // Customer orders.
    std::shared_ptr<cInvoice> Order_Create_Update(const std::string& Server, const std::string& Login,
                                                  const std::string& Password, const std::string& Database,
                                                  std::string& OrderID, std::string& TipoDoc,
                                                  std::shared_ptr<cInvoice>& order);
    std::shared_ptr<cInvoices> Orders_Get(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          std::string& TipoDoc, std::string& OrderID, std::string& wText,
                                          std::string& wStatus, std::string& wDateFrom, std::string& wDateTo,
                                          std::string& wDueDateFrom, std::string& wDueDateTo, std::string& wValorFrom,
                                          std::string& wValorTo, std::string& wCustomerCountry,
                                          Variant& wCustomerFiscalIDLike);
    std::shared_ptr<cInvoice> Order_ChangeState(const std::string& Server, const std::string& Login,
                                                const std::string& Password, const std::string& Database,
                                                std::string& OrderID, std::string& NewState);

    // The additional-data text of a draft (or an order): an XML text with
    // the root InfoAdd and its nine children in the order of InfoAddValues,
    // or the empty text when IseIva, Obs and DataVenc are all blank. Values
    // are kept untrimmed; a character that XML refuses becomes a blank.
    // Not published: the document and order methods call them.
    static std::string InfoAdd_Build(const InfoAddValues& values);
    // The nine values of an additional-data text; what cannot be read is
    // the empty text. Never fails.
    static InfoAddValues InfoAdd_Parse(std::string_view Xml);

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    std::unique_ptr<SQL> sql_;
};

} // namespace wcv

#pragma GCC visibility pop
