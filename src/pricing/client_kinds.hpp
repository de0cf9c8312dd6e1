// Kinds of client (or supplier) that a movement type accepts.
#pragma once

#include <string>
#include <string_view>

namespace wcv::pricing {

// What the rule looks at, as read from the entity's row and its movement type.
struct EntidadeTipoMov {
    bool fornecedor = false;         // a supplier ("F") rather than a client
    std::string codigo;              // the entity's code
    std::string codigoDiversos;      // the company's miscellaneous client (or supplier) code
    int diversos = 0;                // Clientes.Diversos (always 0 for a supplier)
    std::string tipoEntidade;        // TipoCli / TipoFor
    std::string efeito;              // AfectaCli / AfectaFor of the type ("" without a type row)
    int guiaTransp = 0;              // GuiaTransp of the type (0 without a type row)
};

// The refusal message for the combination, or "" when it is allowed. Codes
// and letters are compared exactly.
std::string motivoRecusaEntidade(const EntidadeTipoMov& e);

} // namespace wcv::pricing
