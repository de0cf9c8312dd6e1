// Time texts of the utility object: "hh:mm[:ss]" and the regional time form.
#include <cstdio>

#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv {

// Converts between time values and texts, guided by the regional time pattern and separator. This
// member shrinks the pattern to one letter per field, so "HH:mm:ss" becomes "H:m:s", and PHora
// uses that as a map of which field stands where. PHora produces the fixed "hh:mm[:ss]" form,
// GHora the regional form, and both turn a failure into empty text. DataToMinutes reduces a value
// to minutes of the day.
Variant EDiv::CreateStrPosHora() {
    std::string f = regional().gFormatoHora;
    for (const char* pair : {"hh", "HH", "mm", "ss", "tt"}) f = text::replaceAll(f, pair, std::string(1, pair[0]));
    return Variant(f);
}

std::string EDiv::PHora(const Variant& Hora, bool ComSegundos, bool ShowMsg) {
    // Every successful path ends here, so the output has one shape: 9:05 becomes "09:05", with
    // seconds added on request.
    auto build = [&](Date d) {
        DateParts p = d.parts();
        std::string out = Zerar(std::to_string(p.hour), 2, "0", true) + ":" + Zerar(std::to_string(p.minute), 2, "0", true);
        if (ComSegundos) out += ":" + Zerar(std::to_string(p.second), 2, "0", true);
        return out;
    };
    std::string original;
    try {
        // 1. A date-time value or a text that the date reading accepts.
        if (const Date* d = Hora.get<Date>()) return build(*d);
        if (const std::string* s = Hora.get<std::string>()) {
            original = *s;
            // A text the date reading rejects is no error yet; it goes on to the field-by-field
            // reading below.
            if (auto d = conv::parseDate(*s)) return build(*d);
        } else {
            original = Hora.toString();
        }
        // 2. Field by field along the regional time pattern.
        const RegionalSettings& r = regional();
        const std::string& t = original;
        // Fewer than six characters cannot hold three two-digit fields with separators: "14:30"
        // has five and is taken as having no seconds.
        bool noSeconds = text::length(t) < 6;
        std::vector<std::string> fields = text::splitAll(CreateStrPosHora().toString(), r.gSepHora);
        std::vector<std::string> parts = text::splitAll(t, r.gSepHora);
        // The index is signed because shift can push it below zero. A field missing from the text
        // raises here, and the outer catch turns that into empty text.
        auto part = [&](long long i) -> const std::string& {
            if (i < 0 || i >= static_cast<long long>(parts.size())) raise(err::SubscriptOutOfRange);
            return parts[static_cast<std::size_t>(i)];
        };
        std::string hour, minute, second;
        long long shift = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& f = fields[i];
            long long at = static_cast<long long>(i);
            if (f == "h" || f == "H") hour = part(at + shift);
            else if (f == "m") minute = part(at + shift);
            else if (f == "s") {
                if (noSeconds) {
                    second = "00";
                    // With no seconds in the text, hour and minute fields that follow the seconds
                    // in the pattern sit one place earlier. For pattern "s:m:h", the text "05:14"
                    // gives minute 05 and hour 14.
                    shift = -1;
                } else {
                    second = part(at);
                }
            } else if (f == "t") {
                // A marker standing alone between separators: an afternoon
                // marker brings a 12-hour hour above 12 back by 12.
                const std::string& mk = part(at);
                const std::string& pm = r.gSufixoPM;
                bool isPm = !pm.empty() && (mk == pm || (!mk.empty() && mk[0] == pm[0]));
                if (isPm && r.gFormatoHora.find('h') != std::string::npos) {
                    auto hn = text::partNumber(hour);
                    if (hn && *hn > 12) hour = std::to_string(*hn - 12);
                }
            }
        }
        // An empty field counts as 0, but one that is not a number raises and ends in the catch.
        auto num = [](const std::string& s) -> int {
            if (s.empty()) return 0;
            auto n = text::partNumber(s);
            if (!n) raise(err::Overflow);
            return *n;
        };
        auto composed = Date::fromTime(num(hour), num(minute), num(second));
        // Numbers that do not form a time give no value, which is raised so that it takes the same
        // failure path as unreadable text.
        if (!composed) raise(err::Overflow);
        return build(*composed);
    } catch (...) {
        // The notice quotes the input as far as it had been read; with ShowMsg off, the empty
        // result is the caller's only sign of failure.
        if (ShowMsg) notice("Hora Inválida!" + original);
        return {};
    }
}

// A date value goes straight to formatting; other input is first cleaned and parsed. The regional
// pattern is then reduced to single letters, with flags remembering the padding, and filled in. No
// notice is shown on failure.
std::string EDiv::GHora(const Variant& Hora, bool ComSegundos, bool /*ShowMsg*/) {
    try {
        const RegionalSettings& r = regional();
        std::optional<Date> value;
        if (const Date* d = Hora.get<Date>()) {
            value = *d;
        } else {
            std::string t;
            if (const std::string* s = Hora.get<std::string>()) {
                // 1. Drop a date in front, the "T" joining date and time, and use
                // the regional separator.
                t = *s;
                if (auto b = t.find(' '); b != std::string::npos) t = t.substr(b + 1);
                if (auto b = t.find_first_of("tT"); b != std::string::npos) t = t.substr(b + 1);
                t = text::replaceAll(t, ":", r.gSepHora);
            } else {
                t = Hora.toString();
            }
            // 2. Blank gives empty text.
            if (text::trim(t).empty()) return {};
            // 3. Read the time.
            value = conv::parseDate(r.gSepHora.empty() ? t : text::replaceAll(t, r.gSepHora, ":"));
            // Step 1 wrote the regional separator and the parse call turns it back into ":", so
            // both spellings reach the parser alike. Unreadable text ends here as empty text.
            if (!value) return {};
        }
        DateParts p = value->parts();
        // 4. Morning or afternoon.
        bool morning = p.hour < 12;
        // 5. Every form of the marker becomes "t".
        std::string f = r.gFormatoHora;
        f = text::replaceAll(f, "TT", "tt");
        f = text::replaceAll(f, "T", "t");
        f = text::replaceAll(f, "tt", "t");
        // 6. Without seconds.
        if (!ComSegundos) {
            // The separator goes together with the seconds, so "H:mm:ss" becomes "H:mm" with no
            // stray ":". The last replacement catches seconds that have no separator in front.
            f = text::replaceAll(f, r.gSepHora + "ss", "");
            f = text::replaceAll(f, r.gSepHora + "s", "");
            f = text::replaceAll(f, "s", "");
        }
        // 7. Hour style and padding.
        bool twelve = false, padHour = false, padMin = false, padSec = false;
        // The double letter is tested before the single one because "hh" also contains "h".
        // Shrinking it to one letter matters for step 10, which would otherwise write the hour
        // twice.
        if (f.find("hh") != std::string::npos) {
            twelve = padHour = true;
            f = text::replaceAll(f, "hh", "h");
        } else if (f.find('h') != std::string::npos) {
            twelve = true;
        } else if (f.find("HH") != std::string::npos) {
            padHour = true;
            f = text::replaceAll(f, "HH", "H");
        }
        if (f.find("mm") != std::string::npos) {
            padMin = true;
            f = text::replaceAll(f, "mm", "m");
        }
        if (f.find("ss") != std::string::npos) {
            padSec = true;
            f = text::replaceAll(f, "ss", "s");
        }
        // 8. 12-hour clock: 13..23 lowered by 12; 12 and 0 stay.
        int hour = p.hour;
        if (twelve && hour > 12) hour -= 12;
        // 9. The numbers.
        std::string hs = std::to_string(hour), ms = std::to_string(p.minute), ss = std::to_string(p.second);
        if (padHour) hs = Zerar(hs, 2, "0", true);
        if (padMin) ms = Zerar(ms, 2, "0", true);
        if (padSec) ss = Zerar(ss, 2, "0", true);
        // 10. Fill the pattern. The values are digits, so later replacements
        // never touch what an earlier one wrote.
        f = text::lower(f);
        // Lower-casing has made "H" and "h" one letter, so one replacement serves both clocks. For
        // 14:05:09, "h:m:s t" becomes "2:05:09 t" if minutes and seconds are padded. The marker
        // has to wait until last, since a suffix such as "pm" holds an "m" that the minutes would
        // replace.
        f = text::replaceAll(f, "h", hs);
        f = text::replaceAll(f, "m", ms);
        f = text::replaceAll(f, "s", ss);
        // 11. The marker.
        if (f.find('t') != std::string::npos) f = text::replaceAll(f, "t", morning ? r.gSufixoAM : r.gSufixoPM);
        // 12. No separator at either end.
        const std::string& sep = r.gSepHora;
        if (!sep.empty() && f.compare(0, sep.size(), sep) == 0) f = text::mid(f, 2);
        if (!sep.empty() && f.size() >= sep.size() && f.compare(f.size() - sep.size(), sep.size(), sep) == 0)
            f = text::left(f, text::length(f) - 1);
        return f;
    } catch (...) {
        return {};
    }
}

// Date and seconds are dropped: 14:30:59 gives 14 * 60 + 30 = 870. There is no catch here, so an
// exception from the conversion reaches the caller.
std::int32_t EDiv::DataToMinutes(const Variant& mdata) {
    DateParts p = mdata.toDate().parts();
    return p.hour * 60 + p.minute;
}

} // namespace wcv
