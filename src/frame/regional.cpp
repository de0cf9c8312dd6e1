#include "util/text_chars.hpp"
#include "frame/regional.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace wcv::frame {
namespace {

constexpr std::string_view kSection = "regional";

// Replaces every occurrence of `from` (non-empty) in one left-to-right pass.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        auto hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

bool shortDateUsable(const RegionalSettings& r) {
    static constexpr std::array<std::string_view, 6> kAccepted = {
        "DD-MM-YYYY", "MM-DD-YYYY", "MM-YYYY-DD", "YYYY-MM-DD", "YYYY-DD-MM", "DD-YYYY-MM"};
    std::string pattern = text::upper(replaceAll(r.gFormatoData, r.gSepData, "-"));
    return std::find(kAccepted.begin(), kAccepted.end(), pattern) != kAccepted.end();
}

bool timePatternUsable(const RegionalSettings& r) {
    std::string t = text::upper(r.gFormatoHora);
    t = replaceAll(t, "HH", "H");
    t = replaceAll(t, "MM", "M");
    t = replaceAll(t, "SS", "S");
    t = replaceAll(t, "TT", "T");
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    char previous = '\0';
    for (char c : t) {
        bool letter = c == 'H' || c == 'M' || c == 'S' || c == 'T';
        if (!letter && r.gSepHora.find(c) == std::string::npos) return false;
        if (c == previous) return false;
        previous = c;
    }
    // A 12-hour clock needs its morning/afternoon marker.
    const std::string& f = r.gFormatoHora;
    if (f.find('h') != std::string::npos && f.find('t') == std::string::npos) return false;
    return true;
}

} // namespace

cRegistry::cRegistry() : source_(settings::Settings::current()) {}
cRegistry::cRegistry(std::shared_ptr<const settings::Settings> source) : source_(std::move(source)) {}

Variant cRegistry::GetString(std::string_view valueName) const {
    if (!source_ || !source_->has(kSection, valueName)) return Variant();
    std::string value = source_->get(kSection, valueName);
    if (auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return Variant(std::move(value));
}

bool regionalSettingsUsable(const RegionalSettings& r) {
    // Characters, not bytes: a no-break space or a middle dot is one
    // separator of two bytes.
    if (text::length(text::trim(r.gSepHora)) != 1) return false;
    if (text::length(text::trim(r.gSepData)) != 1) return false;
    // One character exactly as read: a single blank is a valid separator here.
    if (text::length(r.gSepMilhares) != 1 || text::length(r.gSepDecimal) != 1) return false;
    if (!shortDateUsable(r)) return false;
    return timePatternUsable(r);
}

bool ValidaDefinicoesRegionais(const cRegistry& reader) {
    try {
        auto read = [&](std::string_view name) {
            Variant v = reader.GetString(name);
            return v.isString() ? *v.get<std::string>() : std::string();
        };
        RegionalSettings& r = regional();
        r.gSepDecimal = read("sDecimal");
        r.gSepMilhares = read("sThousand");
        r.gFormatoData = read("sShortDate");
        r.gAgrupamento = read("sGrouping");
        r.gSinalNegativo = read("sNegativeSign");
        r.gSepData = read("sDate");
        r.gSepHora = read("sTime");
        r.gFormatoHora = read("sTimeFormat");
        r.gSufixoAM = read("s1159");
        r.gSufixoPM = read("s2359");
        return regionalSettingsUsable(r);
    } catch (...) {
        return false;
    }
}

bool ValidaDefinicoesRegionais() {
    try {
        return ValidaDefinicoesRegionais(cRegistry());
    } catch (...) {
        return false;
    }
}

} // namespace wcv::frame
