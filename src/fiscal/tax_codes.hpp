// The SAF-T tax type and code of a VAT rate, as the QR code, the tax
// authority's request and the check before a document is signed read them.
//
// A rate's own `Saft_TaxType` and `Saft_TaxCode` hold when they are filled. A
// rate that leaves them empty (Iva.Tax_Create blanks them in the rate it makes)
// takes them from what it is: a VAT rate ("IVA") of its region
// (`Saft_TaxCountryRegion`) whose code is "ISE" at 0 %, else the code (RED,
// INT or NOR) of a sales VAT rate of the same region with the same rate. A
// rate with none of these, or without a region, has no code: no document of
// it may be signed, for its QR code and its request would leave it out.
#pragma once

#include <string>
#include <span>
#include <string_view>

#include "platform/db/db.hpp"

namespace wcv::fiscal {

// SQL expressions of the SAF-T type and code of the TabIva row of alias
// `alias` (empty texts when unknown). `alias` is a fixed name of the caller.
std::string saftTaxTypeSql(std::string_view alias);
std::string saftTaxCodeSql(std::string_view alias);

// Why a document with the VAT rates `codes` (blank entries skipped) cannot be
// signed: the text naming the first rate whose SAF-T type, region or code is
// unknown, or that does not exist; empty when every rate is complete.
std::string TaxaSemCodigoSaft(db::Connection& conn, std::span<const std::string> codes);

} // namespace wcv::fiscal
