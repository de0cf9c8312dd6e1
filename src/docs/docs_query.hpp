// The document query behind Docs.Docs_Get: the statements of its three
// modes (list, customer, linked) and the reader that turns their rows into
// cInvoice documents with client, lines, taxes and totals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.hpp"
#include "wcorvelin/model.hpp"

namespace wcv::docs {

struct QueryFilters {
    std::string TipoDoc, InvoiceID, wText, wStatus, wDateFrom, wDateTo, wDueDateFrom, wDueDateTo, wValorFrom,
        wValorTo, wCustomerID, wCustomerCountry, wCustomerFiscalIDLike;
    bool wReturnAtrib = false;
    bool wListCustomerDocs = false;
};

// Refusals of the query.
inline constexpr std::int32_t kNoMovementTypeCode = -101;
inline const std::string kNoMovementTypeText = "Tipo de movimento não encontrado";

// Runs the query on an open connection of a set-up call and appends the
// documents to `out`. A refusal is raised as docs::Refusal (see
// create_update.hpp); a run-time error is raised as it came, the documents
// already appended staying in `out`.
void queryDocuments(db::Connection& conn, const QueryFilters& f, cInvoices& out);

// The document identifier of a numbered document without DocID: its type,
// number and year joined, as the query accepts it back as InvoiceID.
std::string keyIdentifier(const std::string& tipo, const std::string& numero, const std::string& ano);

// A key text split the way documents are numbered: the year its last four
// bytes, the number the eight before them, the type what stands before
// (nullopt when the text is too short for that). A reader looks the document
// up by these three columns (through their index) and, when that finds
// nothing, by the whole text against the key run together, which finds
// documents whose number or year has another width.
struct KeyParts {
    std::string tipo, numero, ano;
};
std::optional<KeyParts> standardKeyParts(const std::string& id);
// Every split of a key text into a type of up to 10 characters, a number of
// up to 10 and a year of up to 4 (the columns' widths; trailing blanks left
// out), and the statement that looks a header up by any of them (each
// split's type, number and year bound in turn, the last split repeated to
// fill it, then the whole text). A header with a Null type, number or year is
// named by no key text.
std::vector<KeyParts> keySplits(const std::string& id);
const std::string& keySplitsStatement();
inline constexpr std::size_t kKeySplits = 11 * 5;

// The customer mode's statement of the client's numbered documents, and
// the columns and tables that every header statement reads, for the tests
// that hold it to the plain form it replaces (the header or the line is the
// client's, an Or that no index serves).
struct QueryStatement {
    std::string sql;
    db::Params params;
};
QueryStatement customerHeaderStatement(const QueryFilters& f, const std::string& tipo);
// The list mode's line statement; with `implied` false, without the
// conditions it carries only to lead the planner (the form they must not
// change).
QueryStatement listModeStatement(const QueryFilters& f, const std::string& tipo, bool implied);
std::string headerSelectFrom();
// The linked mode's condition on MovCliente (the key's type, number and year
// bound twice), held to the view v_Atribui it reads without.
std::string linkedHeadersCondition();

// The four characters of a signature that a document shows: its characters
// 1, 11, 21 and 31 (those it has).
std::string saftHash(const std::string& hash);

// The exemption reason shown for a numbered document: the four reasons of
// its VAT buckets joined, cut to 3 characters.
std::string taxExemptionOf(const std::string& r1, const std::string& r2, const std::string& r3,
                           const std::string& r4);

} // namespace wcv::docs
