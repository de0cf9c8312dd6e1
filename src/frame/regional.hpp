// The regional check that every call runs first: the ten regional values of the
// installation (settings file, section [regional]) are read into the calling
// thread's regional settings (wcv::regional()) and accepted only when the date,
// time and number texts of the component can work with them.
#pragma once

#include <string_view>

#include "platform/settings/settings.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::frame {

// Reader of the regional values: the [regional] section of the installation
// settings takes the place of the account's "control panel\international"
// registry key, with the same value names (sDecimal, sThousand, ...).
class cRegistry {
public:
    cRegistry(); // reads the settings in force
    explicit cRegistry(std::shared_ptr<const settings::Settings> source);

    // The value's text up to its first NUL character; Empty when the value is
    // not set.
    Variant GetString(std::string_view valueName) const;

private:
    std::shared_ptr<const settings::Settings> source_;
};

// Reads the ten regional values into wcv::regional() (all ten are overwritten,
// also when the check then fails; a missing value gives empty text) and
// answers whether they are usable. Never raises.
bool ValidaDefinicoesRegionais();
bool ValidaDefinicoesRegionais(const cRegistry& reader);

// The acceptance rules alone, over values already read.
bool regionalSettingsUsable(const RegionalSettings& r);

} // namespace wcv::frame
