// Copy of one row into a table with the same column names (another table or
// the same one), used to keep document lines in their history table.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::frame {

// Copies the row of `Tabela` whose key (Record in PDocumentos, ID in PCampos,
// NumRegisto elsewhere) is `Id` into `TabelaDestino` (blank: `Tabela` itself),
// leaving out the record columns (NumRegisto, NumRegsito, ID, Record) and
// `CampoExcluir` (any letter case). One INSERT ... SELECT on the caller's
// connection, which reads the identity the database gave the new row in the
// same batch (0 when the destination has none). Errors reach the caller (a missing row included), so
// that its transaction is rolled back.
std::int32_t DuplicaRegisto(db::Connection& connection, std::string_view Tabela, std::int32_t Id,
                            std::string_view CampoExcluir = {}, std::string_view TabelaDestino = {});

} // namespace wcv::frame
