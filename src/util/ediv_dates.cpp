// Date texts of the utility object: the SQL date text "yyyy-mm-dd", the
// regional short date, date checks and date arithmetic on texts.
#include <cstdio>

#include "platform/automation/date_calc.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv {

namespace {

// Pads to at least two digits and does not cut longer numbers. Sixteen characters are enough for
// the digits, sign and terminator of a 32-bit int.
std::string twoDigits(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// "yyyy-mm-dd" of a date, the year written with its own digits.
std::string sqlDate(Date d) {
    DateParts p = d.parts();
    return std::to_string(p.year) + "-" + twoDigits(p.month) + "-" + twoDigits(p.day);
}

// The text of a value as the platform converts it (nullopt for Null and
// values that have no text).
std::optional<std::string> textOf(const Variant& v) {
    // Conversion errors alone become nullopt; other exceptions pass on to the catch-all of the
    // calling method.
    try {
        return v.toString();
    } catch (const AutomationError&) {
        return std::nullopt;
    }
}

// A time text read by the date reading, as a time of day (nullopt when refused).
std::optional<Date> readTime(const std::string& t) {
    auto d = conv::parseDate(t);
    if (!d) return std::nullopt;
    return d->timePart();
}

// Left open at the bracket: pData adds the regional date format and the closing ")" when it shows
// the notice.
const char* const kMsgRange1 = "Data Inválida de Acordo com o formato de data existente no  Painel de Control (";

} // namespace

// Gives the order of day, month and year in the regional format as letters. "dd/MM/yyyy" loses its
// separators to become "ddMMyyyy", repeated neighbours collapse to "dMy", and upper case makes
// "DMY". pData and ConvertToDate use each letter's position to decide which part of a text is
// which.
std::string EDiv::CreateStrPos() {
    const RegionalSettings& r = regional();
    std::vector<std::string> parts;
    StripString(r.gFormatoData, r.gSepData, parts);
    std::string joined;
    for (const auto& p : parts) joined += p;
    std::u32string chars = text::toChars(joined), reduced;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (i == 0 || chars[i] != chars[i - 1]) reduced += chars[i];
    return text::fromChars(text::upper(reduced));
}

// Tries the readings from the most certain to the loosest and returns "yyyy-mm-dd", or empty text
// when all fail. EntrouDiaMesAno counts only once the platform's date reading has refused the
// text. ShowMsg affects notices alone, and exceptions end as empty text, so callers detect failure
// by an empty result.
std::string EDiv::pData(const Variant& Data, bool EntrouDiaMesAno, bool ShowMsg) {
    try {
        // 1. A date-time value, or a text that reads as a date.
        if (const Date* d = Data.get<Date>()) return sqlDate(*d);
        if (const std::string* s = Data.get<std::string>()) {
            if (auto d = conv::parseDate(*s)) return sqlDate(*d);
        }
        // 2. The text of the value; blank gives empty text.
        std::string t;
        if (!Data.isEmpty() && !Data.isNull()) {
            auto tx = textOf(Data);
            if (!tx) return {};
            t = *tx;
        }
        if (text::trim(t).empty()) return {};
        // 3. Regional order.
        const std::string order = CreateStrPos();
        // 4. Fixed day-month-year form, not checked.
        if (EntrouDiaMesAno) return text::right(t, 4) + "-" + text::mid(t, 4, 2) + "-" + text::left(t, 2);
        // 5. Year-first text whose parts survive the composition.
        {
            // ConvertToDate reports failure with a default date instead of an error, so its result
            // is compared with the digits found in the text at 1-4, 6-7 and the last two
            // positions. A mismatch is not a refusal; it passes the text on to the regional
            // reading.
            Date c = ConvertToDate(Variant(t), true);
            DateParts p = c.parts();
            auto dd = text::partNumber(text::right(t, 2));
            auto mm = text::partNumber(text::mid(t, 6, 2));
            auto yy = text::partNumber(text::left(t, 4));
            if (dd && mm && yy && p.day == *dd && p.month == *mm && p.year == *yy) return t;
        }
        // 6. Parts: split at the regional separator, or cut by position.
        const RegionalSettings& r = regional();
        std::vector<std::string> parts;
        bool refused1 = false;
        // With a separator the parts may have different lengths; without one they are cut at fixed
        // positions chosen by the regional order.
        if (!r.gSepData.empty() && t.find(r.gSepData) != std::string::npos) {
            FastStripString(t, r.gSepData, parts);
            if (parts.size() == 1) {
                if (text::trim(parts[0]).empty()) return {};
                // The refusal waits for the flag check below because the refuse helper is not
                // defined yet at this point.
                refused1 = true;
            } else {
                // A missing third part is added blank and later filled from today, so "05/03" in
                // day-month-year order means 5 March of the current year. Parts beyond the third
                // are dropped.
                if (parts.size() == 2) parts.emplace_back();
                parts.resize(3);
            }
        } else {
            // Eight characters hold a full date without separators: "05032024" in day-month-year
            // order is cut into "05", "03" and "2024".
            std::string cut = text::left(t, 8);
            if (order == "YMD" || order == "YDM")
                parts = {text::mid(cut, 1, 4), text::mid(cut, 5, 2), text::mid(cut, 7, 2)};
            else if (order == "DYM" || order == "MYD")
                parts = {text::mid(cut, 1, 2), text::mid(cut, 3, 4), text::mid(cut, 7, 2)};
            else
                parts = {text::mid(cut, 1, 2), text::mid(cut, 3, 2), text::mid(cut, 5, 4)};
            for (auto& p : parts) p = text::trim(p);
        }
        // Ends each refused path the same way, with empty text; the notice is extra and appears
        // only on request. Reason 1 quotes the expected regional format, any other gives the short
        // message.
        auto refuse = [&](int which) -> std::string {
            if (ShowMsg) {
                if (which == 1) notice(std::string(kMsgRange1) + r.gFormatoData + ")");
                else notice("Data Invalida\r-");
            }
            return {};
        };
        if (refused1) return refuse(1);
        // 7. Roles; blank parts from today's date; padded to their widths.
        DateParts today = Date::today().parts();
        std::string day, month, year;
        for (std::size_t i = 0; i < 3; ++i) {
            // Should the regional order have fewer than three letters, the role for that position
            // comes from day, month, year order.
            char role = i < order.size() ? order[i] : "DMY"[i];
            std::string p = parts[i];
            bool blank = text::trim(p).empty();
            p = text::trim(p);
            if (role == 'Y') {
                if (blank) p = std::to_string(today.year);
                year = Zerar(p, 4, "0", true);
            } else if (role == 'M') {
                if (blank) p = std::to_string(today.month);
                month = Zerar(p, 2, "0", true);
            } else {
                if (blank) p = std::to_string(today.day);
                day = Zerar(p, 2, "0", true);
            }
        }
        // 8. Ranges, in the order of the three positions.
        for (std::size_t i = 0; i < 3; ++i) {
            char role = i < order.size() ? order[i] : "DMY"[i];
            if (role == 'Y') {
                auto n = text::partNumber(year);
                if (!n || *n == 0) return refuse(1);
            } else if (role == 'M') {
                auto n = text::partNumber(month);
                if (!n || *n < 1 || *n > 12) return refuse(1);
            } else {
                // Only a coarse limit: 31 is accepted for any month here, and the composed date
                // below settles the true month length.
                auto n = text::partNumber(day);
                if (!n || *n < 1 || *n > 31) return refuse(1);
            }
        }
        // 9. The composed date must have exactly these parts.
        int y = *text::partNumber(year), m = *text::partNumber(month), dd = *text::partNumber(day);
        auto composed = Date::fromParts(y, m, dd);
        if (composed) {
            DateParts p = composed->parts();
            // Comparing the parts catches a day that does not exist, whether the composition
            // refuses it or moves it to another date. 31 April passes the ranges above but ends in
            // refuse(2).
            if (p.year == y && p.month == m && p.day == dd) return year + "-" + month + "-" + day;
        }
        return refuse(2);
    } catch (...) {
        return {};
    }
}

// Rewrites a date text in the regional format. If the text is not readable as it stands, a second
// try is made with its dashes changed to the regional separator.
std::string EDiv::GData(const std::string& strData) {
    try {
        std::string t = strData;
        // A date text is read once (reading it is what telling it a date is).
        auto d = conv::parseDate(t);
        if (!d) {
            t = PDataToFuncVB(t).toString();
            d = conv::parseDate(t);
        }
        // The text returned here is the one from the second try, so its dashes have already been
        // replaced; it is not necessarily what the caller passed.
        if (!d) return t;
        DateParts p = d->parts();
        const std::string& f = regional().gFormatoData;
        std::string out;
        std::size_t i = 0;
        // Walks the format one run of equal characters at a time, and each run gives one value
        // whatever its length. "d" and "dd" both print two digits, and "yy" prints four, so
        // "dd/MM/yy" gives "05/03/2024" for 5 March 2024. Other runs, such as separators, are
        // copied.
        while (i < f.size()) {
            char c = f[i];
            std::size_t n = 1;
            while (i + n < f.size() && f[i + n] == c) ++n;
            if (c == 'd' || c == 'D') out += twoDigits(p.day);
            else if (c == 'M' || c == 'm') out += twoDigits(p.month);
            else if (c == 'y' || c == 'Y') {
                char b[16];
                std::snprintf(b, sizeof b, "%04d", p.year);
                out += b;
            } else out.append(f, i, n);
            // Steps over the whole run; moving by one character would print the value again for
            // each repeated letter.
            i += n;
        }
        return out;
    } catch (...) {
        return {};
    }
}

Variant EDiv::PDataToFuncVB(const std::string& Data) {
    return Variant(text::replaceAll(Data, "-", regional().gSepData));
}

// Failure is not signalled: unreadable text, missing parts and refused dates all give a default
// Date. Callers that must tell the difference compare the result with their input, as pData does.
Date EDiv::ConvertToDate(const Variant& Conteudo, bool EntrouAMD, bool /*ShowMsg*/) {
    try {
        auto tx = textOf(Conteudo);
        if (!tx) return Date();
        const std::string& t = *tx;
        // A dash anywhere in the text takes precedence over the regional separator.
        std::vector<std::string> parts =
            t.find('-') != std::string::npos ? text::splitAll(t, "-") : text::splitAll(t, regional().gSepData);
        if (parts.size() < 3) return Date();
        std::optional<std::int16_t> y, m, d;
        // This flag decides the order of the parts, whatever separator was found: year first when
        // set, the regional order otherwise. Parts beyond the third are ignored.
        if (EntrouAMD) {
            y = text::partNumber(parts[0]);
            m = text::partNumber(parts[1]);
            d = text::partNumber(parts[2]);
        } else {
            std::string order = CreateStrPos();
            for (std::size_t i = 0; i < 3 && i < order.size(); ++i) {
                char role = order[i];
                if (role == 'Y') y = text::partNumber(parts[i]);
                else if (role == 'M') m = text::partNumber(parts[i]);
                else if (role == 'D') d = text::partNumber(parts[i]);
            }
        }
        if (!y || !m || !d) return Date();
        auto r = Date::fromParts(*y, *m, *d);
        return r ? *r : Date();
    } catch (...) {
        return Date();
    }
}

// These three readers expect "yyyy-mm-dd" and cut by position: "2024-03-05" gives 2024, 3 and 5. A
// part that is not a number gives 0, and nothing checks that the date exists.
std::int16_t EDiv::PData_Year(const std::string& Data) { return text::partNumber(text::left(Data, 4)).value_or(0); }
std::int16_t EDiv::PData_Month(const std::string& Data) { return text::partNumber(text::mid(Data, 6, 2)).value_or(0); }
// Reads the last two characters, so the text must end with the day and carry no time.
std::int16_t EDiv::PData_Day(const std::string& Data) { return text::partNumber(text::right(Data, 2)).value_or(0); }

// Unlike most date methods here it raises on failure, so callers wrap it in a try. Both texts are
// first normalised by pData and PHora, which is why the parts can then be cut at fixed positions.
Date EDiv::DataHoraToDate(const std::string& Data, const std::string& Hora, bool /*ShowMsg*/) {
    std::string d = pData(Variant(Data), false, false);
    std::string h = PHora(Variant(Hora), text::length(Hora) > 5, false);
    auto num = [](const std::string& s) {
        auto n = text::partNumber(s);
        if (!n) raise(err::Overflow);
        return static_cast<int>(*n);
    };
    DateParts p;
    p.year = num(text::mid(d, 1, 4));
    p.month = num(text::mid(d, 6, 2));
    p.day = num(text::mid(d, 9, 2));
    p.hour = num(text::left(h, 2));
    p.minute = num(text::mid(h, 4, 2));
    // A time of up to five characters has no seconds part, so zero is used instead of reading past
    // its end.
    p.second = text::length(h) > 5 ? num(text::mid(h, 7, 2)) : 0;
    auto r = Date::fromParts(p);
    if (!r) raise(err::InvalidCall);
    return *r;
}

// The result takes the shape of the input: ten characters give a date, up to eight a time, and
// longer texts both. Adding 1 "d" to "2024-02-28" gives "2024-02-29". GetDataIniFimParaMovs relies
// on this by feeding one result into the next call.
std::string EDiv::PData_DateAdd(const std::string& Interval, double Number, const Variant& Data) {
    try {
        Date base;
        bool showDate = false, showTime = false, seconds = false;
        if (!Data.isString()) {
            try {
                base = Data.toDate();
            } catch (const AutomationError&) {
                return {};
            }
            // A value that is not text has no length to judge by, so it yields date and time; the
            // seconds flag stays false.
            showDate = showTime = true;
        } else {
            const std::string& t = *Data.get<std::string>();
            std::size_t n = text::length(t);
            if (n == 10) {
                base = ConvertToDate(Variant(t), true);
                showDate = true;
            } else if (n <= 5) {
                if (auto tm = readTime(text::left(t, 2) + ":" + text::right(t, 2))) base = *tm;
                showTime = true;
            } else if (n <= 8) {
                // The time is rebuilt with colons from its digit positions, so the separator in
                // the input does not matter.
                if (auto tm = readTime(text::left(t, 2) + ":" + text::mid(t, 4, 2) + ":" + text::right(t, 2))) base = *tm;
                showTime = seconds = true;
            } else if (n == 9) {
                return {};
            } else {
                try {
                    base = DataHoraToDate(text::left(t, 10), text::mid(t, 12));
                } catch (const AutomationError&) {
                    base = Date();
                }
                showDate = showTime = seconds = true;
            }
        }
        Date sum = datecalc::dateAdd(Interval, Number, base).value_or(Date());
        std::string out;
        if (showDate) out = pData(Variant(sum));
        if (showTime) {
            if (!out.empty()) out += " ";
            out += PHora(Variant(sum), seconds);
        }
        return out;
    } catch (...) {
        return {};
    }
}

// Both texts must be of the same kind: two dates, two times, or two date-times. A mixed pair gives
// the number 0, while an interval without a result or an exception gives an empty Variant, so
// callers can tell these apart.
Variant EDiv::PData_DateDiff(const std::string& Interval, const std::string& Date1, const std::string& Date2,
                             std::int32_t FirstDayOfWeek, std::int32_t FirstWeekOfYear) {
    try {
        std::size_t n1 = text::length(Date1), n2 = text::length(Date2);
        Date a, b;
        auto asTime = [&](const std::string& t, bool secs) {
            std::string g = GHora(Variant(t), secs, false);
            return readTime(g).value_or(Date());
        };
        if (n1 == 10 && n2 == 10) {
            a = ConvertToDate(Variant(Date1), true);
            b = ConvertToDate(Variant(Date2), true);
        } else if (n1 > 8 || n2 > 8) {
            // Reached when at least one text is longer than eight characters and they are not both
            // plain dates. A date of 10 against a date-time of 19 characters stops here with 0.
            if (n1 <= 10 || n2 <= 10) return Variant(std::int32_t{0});
            try { a = DataHoraToDate(text::left(Date1, 10), text::mid(Date1, 12)); } catch (const AutomationError&) {}
            try { b = DataHoraToDate(text::left(Date2, 10), text::mid(Date2, 12)); } catch (const AutomationError&) {}
        } else {
            // If either time is longer than five characters, both are read in the form with
            // seconds.
            bool secs = n1 > 5 || n2 > 5;
            a = asTime(Date1, secs);
            b = asTime(Date2, secs);
        }
        auto diff = datecalc::dateDiff(Interval, a, b, FirstDayOfWeek, FirstWeekOfYear);
        if (!diff) return Variant();
        return Variant::fromInt64(*diff);
    } catch (...) {
        return Variant();
    }
}

// Accepts dates, times and date-times, chosen by length. Exceptions count as "not a date", which
// is how a raise from DataHoraToDate becomes false.
bool EDiv::PData_IsDate(const std::string& Data, bool /*Msg*/) {
    try {
        std::size_t n = text::length(Data);
        if (n == 10) {
            auto y = text::partNumber(text::mid(Data, 1, 4));
            auto m = text::partNumber(text::mid(Data, 6, 2));
            auto d = text::partNumber(text::mid(Data, 9, 2));
            if (!y || !m || !d) return false;
            auto c = Date::fromParts(*y, *m, *d);
            if (!c) return false;
            DateParts p = c->parts();
            // The composed date must give back the same numbers, so "2024-02-30" is rejected even
            // if the composition were to move it into March. The separators at positions 5 and 8
            // are not looked at.
            return p.year == *y && p.month == *m && p.day == *d;
        }
        if (n <= 8) {
            std::string g = GHora(Variant(Data), n > 5, false);
            return !g.empty() && readTime(g).has_value();
        }
        if (n == 9) return false;
        Date dt = DataHoraToDate(text::left(Data, 10), text::mid(Data, 12));
        DateParts p = dt.parts();
        // The numbers are searched for without leading zeros, so day 5 is found in "05".
        return Data.find(std::to_string(p.day)) != std::string::npos &&
               Data.find(std::to_string(p.month)) != std::string::npos &&
               Data.find(std::to_string(p.year)) != std::string::npos;
    } catch (...) {
        return false;
    }
}

} // namespace wcv
