// Internal barcodes of the variants of lot and characteristics items: one
// code per item and lot (with its dates), or per item and combination of the
// eight characteristics, kept in MovProduto.CodigoBarras.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/db.hpp"

namespace wcv::stock {

// The variant of a line: the eight characteristics and the lot with its dates.
struct VarianteLinha {
    std::string Estacao{}, Sexo{}, Referencia{}, Modelo{}, Cor{}, Tamanho{}, Comprimento{}, Fornece{};
    std::string Lote{}, DataFabrico{}, DataValidade{};
};

// The code already used by lines of the variant; unless `ProcuraExistente` is
// -1, a new internal code when there is none, written onto every line of the
// variant that has no code. Empty when internal barcodes are off
// (ParamGeral.CodigoBarras not "1") or the item is neither a lot nor a
// characteristics item. Errors reach the caller.
std::string ObtemCodigoBarrasInterno(db::Connection& conn, const std::string& Produto, const VarianteLinha& v,
                                     std::int16_t ProcuraExistente);

// The next internal code: "654321" and nine digits, one above the greatest
// internal code of the movement lines ("654321000000001" for the first).
// Only internal codes count, compared by number; the read runs on the
// caller's connection, inside its transaction, and on the server holds its
// range lock to the end of that transaction, so that no other writer takes
// the same number. Raises when the nine digits are used up.
std::string ProximoCodigoBarrasInterno(db::Connection& conn);

} // namespace wcv::stock
