// The work of Docs.Doc_Create_Update once the call is set up and its two
// connections are open: the document kind, movement type and client, the
// checks of the lines, the dates and the additional-data text, the
// transaction on the writing connection with the rewrite of a draft or its
// new identifier, the lines written, read back and totalled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "docs/partners.hpp"
#include "platform/db/db.hpp"
#include "wcorvelin/model.hpp"

namespace wcv {
class SQL;
}

namespace wcv::docs {

// A business refusal of a document call: its code and text go into the error
// triple of the call's current result object.
struct Refusal {
    std::int32_t code;
    std::string text;
};

// Texts of the refusals of draft creation.
namespace texts {
inline const std::string ClosedDocument = "Não é possível fazer alterações a documentos encerrados!";
inline const std::string DateFormat = "Data (date) deve respeitar o formato dd/MM/yyyy";
inline const std::string DueDateFormat = "Data (due_date) deve respeitar o formato dd/MM/yyyy";
inline const std::string DocumentNotFound = "Documento não encontrado.";
inline const std::string NoTotal = "Não foi possível calcular o total do documento";
inline const std::string TooManyRates = "Existem mais do que quatro taxas do IVA no documento";
} // namespace texts

// True for a date text "yyyy-mm-dd" of a real calendar date.
bool isSqlDateText(const std::string& text);

class CreateUpdate {
public:
    CreateUpdate(Partners& partners, db::Connection& read, db::Connection& write, std::string& InvoiceID,
                 const std::string& TipoDoc, std::shared_ptr<cInvoice>& invoice);

    // Runs every step. A refusal is raised as Refusal after the transaction
    // (when one is open) has been rolled back; an unexpected error is raised
    // as it came, with the transaction still open for the caller's handler.
    void run();

    // The object that carries the call's outcome: a new cInvoice until the
    // lines are written, the host's invoice from then on.
    std::shared_ptr<cInvoice>& result() { return result_; }
    // True from the commit on: the draft is stored whatever happens next.
    bool committed() const { return committed_; }

private:
    [[noreturn]] void refuse(std::int32_t code, std::string text);
    void entryTexts();
    void kindAndMovementType();
    void settleClient();
    void correctedDocuments();
    void checkLines();
    void datesAndIdentifier();
    void writeLines();
    void totalsAndResult();

    // A line's product row, by the names of its columns.
    struct ProductRow {
        std::map<std::string, Variant, std::less<>> columns; // found by a name's text without a copy of it
        Variant value(std::string_view column) const;
    };
    static const char* const kProductRowSelect;
    static ProductRow productRowOf(const db::Recordset& rs);
    std::map<std::string, ProductRow> readProductRows(const std::string& cliente,
                                                      const std::vector<std::string>& codes);

    Partners& partners_;
    db::Connection& rc_;
    db::Connection& wc_;
    std::string& InvoiceID_;
    const std::string& TipoDoc_;
    std::shared_ptr<cInvoice>& invoice_;
    std::shared_ptr<cInvoice> result_;
    bool committed_ = false;

    // Kept for the later steps.
    std::string tipo_, tipoDescricao_, afectaCli_, afectaCaixa_, afectaStk_, classe_;
    // The documents a credit or debit note corrects, by the key its lines
    // store (year, number and type): in the order `Reference` names them,
    // each with the items of its lines.
    std::vector<std::pair<std::string, std::vector<std::string>>> corrected_;
    std::int16_t clienteIRS_ = 0;
    Currency formulaIva_;
    std::string docDate_, infoAdd_;
};

// Docs.Doc_Create_Update with the given way to the client, item and VAT-rate
// classes: the call set-up, the read and the write connection, the steps
// above and the one handler of unexpected errors.
std::shared_ptr<cInvoice> createOrUpdateDraft(SQL& sql, Partners& partners, const ConnectionArgs& args,
                                              std::string& InvoiceID, const std::string& TipoDoc,
                                              std::shared_ptr<cInvoice>& invoice);

} // namespace wcv::docs
