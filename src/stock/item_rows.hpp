// The item rows that the line writer and the stock-control rule read for each
// line, taken for all the lines of a document at once: one statement locks
// the items (the lock the writer takes for each line's item) and one reads
// their rows, on the writer's connection inside its transaction. What is
// taken is kept for the document call (frame::CallMemoScope) and serves the
// lines of those items; an item whose row a line changes (its costs) is read
// again by the next line of it. Outside a call memo nothing is kept and each
// line reads and locks its item as before.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"

namespace wcv::stock {

// The columns of one item row, by the names the readers use.
struct LinhaArtigo {
    std::map<std::string, Variant, std::less<>> colunas; // found by a name's text without a copy of it
    // The value of a column the statement reads (Empty for another name).
    Variant valor(std::string_view coluna) const;
};

// The columns of Produtos that the writer and the rule read, in the order
// of the statement.
extern const char* const kColunasArtigo;

// Locks and reads the items of `codigos` (blank codes and repeats ignored)
// on `conn`, which holds the document's open transaction. Each item is kept
// under the code its lines name; an item not found is left to the line's own
// read. Does nothing without a call memo or a transaction.
void PreparaArtigosDasLinhas(db::Connection& conn, const std::vector<std::string>& codigos);

// The costs of the latest entry ("E+") of each item in warehouse `armazem`
// up to date `data`, which the writer reads for each exit line: taken for
// the items of `codigos` in one statement (one search per item) and kept as
// PreparaArtigosDasLinhas keeps the rows.
struct CustosArmazem {
    bool achados = false; // an entry was found
    Variant upCompra, upCusto, pmCusto;
};
void PreparaCustosArmazem(db::Connection& conn, const std::vector<std::string>& codigos, const std::string& armazem,
                          const std::string& data);
// The costs taken for `codigo` in `armazem` up to `data`, or nullptr.
const CustosArmazem* custosPreparados(db::Connection& conn, const std::string& codigo, const std::string& armazem,
                                      const std::string& data);

// The row of `codigo` taken on `conn` in its open transaction, or nullptr
// (then the caller reads it itself).
const LinhaArtigo* artigoPreparado(db::Connection& conn, const std::string& codigo);

// Whether the item's lock was taken on `conn` in its open transaction.
bool artigoBloqueado(db::Connection& conn, const std::string& codigo);

// The call has changed the item's row or written an entry of it: later
// lines read its row and its costs again (the lock stays taken).
void artigoAlterado(db::Connection& conn, const std::string& codigo);

} // namespace wcv::stock
