// The order query behind Docs.Orders_Get: one statement over the order lines,
// grouped into one cInvoice per order with its client, lines and totals.
#pragma once

#include <string>
#include <vector>

#include "platform/db/db.hpp"
#include "wcorvelin/model.hpp"

namespace wcv::orders {

struct OrderFilters {
    std::string OrderID, wText, wStatus, wDateFrom, wDateTo, wDueDateFrom, wDueDateTo, wValorFrom, wValorTo,
        wCustomerCountry;
    Variant wCustomerFiscalIDLike;
};

// Appends the selected orders to `out`, each when it is complete. Raises on
// any failure (the orders already appended stay).
void ConsultaEncomendas(db::Connection& conn, const OrderFilters& f, cInvoices& out);

// The line amounts an order's totals are made of.
struct OrderSums {
    struct Vat {
        std::string code;
        Currency net, discount;
    };
    std::vector<Vat> vat{Vat{}};
    Currency vatSum, semIva;
    // Adds one line (its code, value, discount, VAT and other taxes).
    void add(const std::string& code, Currency iliquido, Currency desconto, Currency iva, Currency outrosComIva,
             Currency outrosIva, Currency outrosSemIva);
};

// The whole number a text begins with, rounded to the nearest (halves to
// even) 16-bit integer; 0 when it begins with none. Raises 6 out of range.
std::int16_t NumeroInicial(const std::string& text);

} // namespace wcv::orders
