// Amounts that the embedded database keeps as whole numbers of units of
// 0.0001 (the balances kept by triggers: MovProdutoSaldos, WcvSaldosClientes).
// A sum of them can pass 2^53, beyond what a value read back as a double
// holds exactly, so a statement reads it as two columns, the whole part and
// the rest of a division by 10,000, each exact.
#pragma once

#include <cmath>
#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::db {

// The select-list text of the columns `<name>Inteira` and `<name>Resto` for
// the integer expression `units` (a sum of units; Null when no row).
inline std::string unitsColumns(const std::string& units, const std::string& name) {
    return units + " / 10000 As " + name + "Inteira, " + units + " % 10000 As " + name + "Resto";
}

// The amount those two columns of the current row hold; Null is 0.
inline Currency amountOfUnits(const Recordset& rs, const std::string& name) {
    const Variant whole = rs.value(name + "Inteira");
    const Variant rest = rs.value(name + "Resto");
    auto exact = [](const Variant& v) -> std::int64_t {
        if (v.isNull() || v.isEmpty()) return 0;
        if (const auto* i = v.get<std::int32_t>()) return *i;
        return std::llround(v.toDouble()); // a whole number below 2^53
    };
    return Currency::fromRaw(exact(whole) * Currency::Scale + exact(rest));
}

} // namespace wcv::db
