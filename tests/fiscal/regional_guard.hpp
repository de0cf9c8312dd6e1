// Test support: sets the calling thread's regional settings for one test and
// restores them afterwards.
#pragma once

#include "wcorvelin/automation.hpp"

namespace wcv::testing {

class RegionalGuard {
public:
    RegionalGuard(std::string decimal, std::string thousands, std::string negative = "-",
                  std::string grouping = "3;0")
        : saved_(regional()) {
        auto& r = regional();
        r.gSepDecimal = std::move(decimal);
        r.gSepMilhares = std::move(thousands);
        r.gSinalNegativo = std::move(negative);
        r.gAgrupamento = std::move(grouping);
        if (r.gFormatoData.empty()) r.gFormatoData = "dd-MM-yyyy";
        if (r.gSepData.empty()) r.gSepData = "-";
        if (r.gFormatoHora.empty()) r.gFormatoHora = "HH:mm:ss";
        if (r.gSepHora.empty()) r.gSepHora = ":";
    }
    ~RegionalGuard() { regional() = saved_; }

private:
    RegionalSettings saved_;
};

} // namespace wcv::testing
