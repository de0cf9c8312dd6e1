// The layouts of receipts and working documents that a new company gets.
#pragma once

#include "platform/db/db.hpp"

namespace wcv::output {

// Writes the receipt layout REC01 (layout row and elements) when the database
// has none, and names it as the layout of every receipt type that has none.
// True when the layout was written. Its checksum is stored afterwards by
// GuardaControloLayouts. Raises when a statement fails.
bool InstalaLayoutRecibo(db::Connection& conn);

// Writes the working-document layout ENC01 when the database has none, and
// names it in the order settings (configenc) when they name no layout. True
// when the layout was written. Raises when a statement fails.
bool InstalaLayoutDocTrabalho(db::Connection& conn);

} // namespace wcv::output
