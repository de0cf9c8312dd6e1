// Printing a document through its print layout into a PDF file, and the print
// preparation around it: the receipt work tables (TransaAtrib, the documents
// a receipt settles or that settle it; recibos, the receipt's header), the
// attribution text of a client document, and the print context of the thread.
//
// Every read goes through the read connection; the work tables are written
// through the save connection; no transaction is held.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/db/db.hpp"

namespace wcv::output {

// The two refusal texts of a client receipt printed with a layout that is not
// made for receipts.
std::string RecusaReciboNaoDefinido(const std::string& Layout);
std::string RecusaReciboSemDataPrint(const std::string& Layout);

// The outcome of a document print: the PDF file this call wrote (empty when
// nothing was written) and, otherwise, why.
struct ImpressaoPDF {
    std::filesystem::path ficheiro; // the file asked of the print
    std::string motivo;
    bool ok() const { return !ficheiro.empty(); }
};

// Prints one document with one layout into the PDF file `Ficheiro` (a new
// name of the caller's, in a folder of the print's own that no other account
// can open; the caller then places the file where it is to be kept; the file
// gets the print's own private permissions). A print that fails leaves no file of that name. A client
// receipt printed with a layout not made for receipts is refused. For a
// receipt (or a layout that reads the work tables) the work tables are filled
// with this document's rows for the print and emptied of them afterwards;
// prints on this process are serialised around them.
// Raises for a statement that fails outside the layout run.
ImpressaoPDF ImprimeDocumentoPDF(db::Connection& connRead, db::Connection& connSave, const std::string& Layout,
                                 const std::string& Tipo, const std::string& Numero, const std::string& Ano,
                                 const std::string& DataDoc, const std::string& Entidade, const std::string& Cambio,
                                 const std::string& PrinterName, const std::string& Server, const std::string& Login,
                                 const std::string& Password, const std::string& Database,
                                 const std::filesystem::path& Ficheiro);

// The folder of the library's own print jobs: `wcorvelin-print-<uid>` in the
// installation's temporary folder, closed to other accounts. Every print job
// gets a folder of its own inside it.
std::filesystem::path PrintJobsFolder();

// A folder of one print inside PrintJobsFolder() (created, unique).
std::filesystem::path PastaTemporariaImpressao();

// The rows of TransaAtrib for the document: the documents linked to it, from
// its receipt lines (LinRec) when it has any, else from its allocations in
// both directions. Only this document's rows are replaced. Reports nothing.
void PreparaTransaAtrib(db::Connection& connRead, db::Connection& connSave, const std::string& Tipo,
                        const std::string& Numero, const std::string& Ano);

// The row of recibos for the document (its header, or for a supplier receipt
// without one its receipt lines and the supplier's record). Only this
// document's row is replaced. Reports nothing.
void PreparaTabelaRecibos(db::Connection& connRead, db::Connection& connSave, const std::string& TipoRec,
                          const std::string& Numero, const std::string& Ano);

// Removes the work-table rows of the document (after its print).
void LimpaTabelasRecibos(db::Connection& connSave, const std::string& Tipo, const std::string& Numero,
                         const std::string& Ano) noexcept;

// Party letter of a movement type's module: "C" for CL/FC, "F" for FO/FF,
// else empty.
std::string LetraTerceiro(const std::string& Modulo);

// Fills MovCliente.Atribuicoes of the document once (only while it is empty).
// A text longer than the column is cut at the last whole entry that fits (or
// at the column's width), and the cut is written to the activity log.
// Raises when a read or the update fails.
void ActualizaAtribuicoesDocumento(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                                   const std::string& Ano, const std::string& TextoExtra);
// The text of the document's allocations (both directions, in the order they
// were added), or for an invoicing-module document that returns others, of
// the returned documents. Never raises.
std::string ObtemTextoAtribuicoes(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                                  const std::string& Ano, const std::string& Estado, const std::string& Modulo);
// The entries of the documents the lines return, each followed by "; ".
std::string ObtemTextoDevolucoes(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                                 const std::string& Ano, const std::string& Estado);
// The text cut to `largura` characters: at the end of the last whole entry
// that fits, or at the width when not even the first entry fits.
std::string CortaAtribuicoes(const std::string& texto, std::size_t largura);

// The print context of this thread: the ten texts of the document being
// printed, replaced on every print.
using ContextoImpressao = std::array<std::string, 10>;
void DefineContextoImpressao(const std::string& Classe, const std::string& Vazio1, const std::string& NumDocAT,
                             const std::string& Tipo, const std::string& Numero, const std::string& Data,
                             const std::string& Entidade, const std::string& Nome, const std::string& TipoEntidade,
                             const std::string& Vazio2);
const ContextoImpressao& contextoImpressao();
// Reads the document's context (class of its type, authority number, date,
// entity) and stores it. Never raises.
void DefineContextoDocumento(db::Connection& conn, const std::string& Tipo, const std::string& Numero,
                             const std::string& Ano);

} // namespace wcv::output
