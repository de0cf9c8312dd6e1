// The conversion of a customer order into a numbered, signed working
// document, and the order state change that calls it.
#pragma once

#include <array>
#include <string>

#include "platform/db/db.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::orders {

// The next number of a working-document type and year, 10 digits: one more
// than the highest numeric Numero of that type and year ("0000000001" for
// the first, and when the table cannot be read).
std::string ProximoNumeroProcesso(db::Connection& conn, const std::string& Tipo, const std::string& Ano);

// The four VAT slots of a working document, claimed in the order in which
// new VAT codes appear among its lines.
struct VatSlots {
    struct Slot {
        std::string code;
        Currency rate, valor, desconto, iva;
        std::string motivo;
    };
    std::array<Slot, 4> slot;
    // Adds a line to the slot of its code (claiming a free one); false when
    // all four are taken by other codes.
    bool add(const std::string& code, Currency rate, Currency valor, Currency desconto, Currency iva);
};

// The three cascading discount amounts of a line value (unrounded; 0 for a
// percentage that is not above 0).
std::array<Currency, 3> DescontosCascata(Currency valor, Currency d1, Currency d2, Currency d3);

// The exemption reason M08 may not be used in documents dated from
// 2023-01-01 on.
bool MotivoM08Recusado(const std::string& data, const std::string& motivoOficial);

// Turns the order into a working document in one transaction on `connTrans`
// (when UsaTransaccao), under the conversion lock; then hands it to the
// real-time communication with the tax authority. False with the reason in
// MsgErro on a refusal or a failure (the transaction rolled back).
bool ConverteEncomendaEmProcesso(db::Connection& conn, db::Connection& connTrans, const std::string& NumEnc,
                                 bool UsaTransaccao, std::string& MsgErro, const std::string& MotivoIsencao);

} // namespace wcv::orders
