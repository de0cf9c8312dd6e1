// The call state: the settings that a call loads when it is set up and that the
// business routines read in place of arguments (acting user, warehouse, cash
// box, decimals, currencies, ...), plus the three failure slots through which a
// business routine reports a refusal to the public method that called it.
//
// One instance per host thread; every call's set-up clears it and loads it
// afresh, so a value never survives from an earlier call (possibly against
// another company database). The regional fields (separators, date and time
// patterns) live beside it in wcv::regional() and are filled by the regional
// check that the set-up runs first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wcorvelin/automation.hpp"

namespace wcv::frame {

struct CallState {
    // Service settings (CorvelinWebS)
    std::string gClienteTemplate;  // template client of a new client
    std::string gUtilizador;       // ERP user the service acts as (CorvelinWebS.UtilConfig)
    std::string gProdutoTemplate;  // template item of a new item
    std::int16_t gValidaCliContrib = 0; // 1: check the tax number of a new client
    std::int16_t gConsultaCli = 0;      // 0 restricts the reading of clients; 1 when Null

    std::string gSufixoBD; // last four characters of the database name

    // Company parameters (ParamGeral)
    std::int32_t gCasaDec = 0;      // decimals of values
    std::int32_t gCasaDecPreco = 0; // decimals of prices
    std::int32_t gCasaDecQuant = 0; // decimals of quantities
    std::string gCambioDef;         // code of the default currency
    std::string gCambioEuro;        // code of the euro
    std::int32_t gCaiDecMerGeral = 0, gCaiArreMerGeral = 0;     // cash movements: merchandise
    std::int32_t gCaiDecDescGeral = 0, gCaiArreDescGeral = 0;   // discounts
    std::int32_t gCaiDecIvaGeral = 0, gCaiArreIvaGeral = 0;     // VAT
    std::int32_t gCaiDecTotalGeral = 0, gCaiArreTotalGeral = 0; // totals
    std::string gProdDiversos, gProdDiversos2; // the two miscellaneous items
    std::string gAnoCalculo;                   // first year counted in balances
    std::string gNomeEmpresa;
    std::string gContribuinteEmpresa;
    std::int16_t gActualizaUPC = 0; // 1: purchases update the last purchase price

    std::string gCambioDefISO4217; // ISO 4217 code of the default currency

    // Acting user's settings (UtilConfGeral)
    std::string gCaixa;   // cash box
    std::string gPVP;     // sale-price list number ("1" is put in by the item API when empty)
    std::string gArmazem; // warehouse
    // The activity-log switch (ActivaLogGeral: on unless 0; off when it could
    // not be read) and the salesman policy (VendDef), when the set-up read
    // them; empty otherwise, and the routines read them themselves.
    std::optional<bool> gActivaLogGeral;
    std::optional<std::string> gVendDef;

    // Failure slots: written by a routine when it refuses, read by the public
    // method right after that refusal. The set-up leaves them alone, because a
    // public method may run another public method (and so another set-up)
    // between a refusal and its reading.
    std::string gMsgErro;
    std::int32_t gErroNumero = 0;
    std::string gErroDescricao;

    // Clears every loaded setting; the failure slots are kept.
    void clearSettings();
    // Takes every loaded setting of `loaded`; the failure slots are kept.
    void adopt(const CallState& loaded);
};

// The calling thread's call state (empty on the thread's first call).
CallState& callState();

} // namespace wcv::frame
