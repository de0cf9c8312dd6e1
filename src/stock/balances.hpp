// Stock balances of an item, narrowed by warehouse, location, lot, the lot's
// dates and the eight variant characteristics, read through the company
// database's SaldoProduto procedures on the caller's connection (so inside
// its transaction, counting its own uncommitted lines).
#pragma once

#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::stock {

struct FiltrosSaldo {
    std::string Produto{}, Armazem{}, Localizacao{}, Lote{};
    std::string Estacao{}, Sexo{}, Referencia{}, Modelo{}, Cor{}, Tamanho{}, Comprimento{}, Fornece{};
    std::string DataFabrico{}, DataValidade{};
    std::int16_t ComCaracteristicas = 0; // -1: an empty characteristic means "none", not "any"
    std::int16_t Todos = 0;              // -1: always SaldoProduto
};

// The procedure chosen for the filters (exposed for tests).
std::string ProcedimentoSaldo(const FiltrosSaldo& f);

// The balance; 0 when it cannot be read (closed connection, missing
// procedure, a procedure error, a Null answer). Never raises.
Currency ObtemSaldoProduto(db::Connection& conn, const FiltrosSaldo& f);

// The positional form of the callers.
Currency ObtemSaldoProduto(db::Connection& conn, const std::string& Produto, const std::string& Armazem,
                           const std::string& Localizacao, const std::string& Lote, const std::string& Estacao,
                           const std::string& Sexo, const std::string& Referencia, const std::string& Modelo,
                           const std::string& Cor, const std::string& Tamanho, const std::string& Comprimento,
                           const std::string& Fornece, const std::string& DataFabrico,
                           const std::string& DataValidade, std::int16_t ComCaracteristicas, std::int16_t Todos);

} // namespace wcv::stock
