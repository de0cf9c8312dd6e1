// Date formats, periods and calendar names of the utility object.
#include <array>

#include "platform/automation/date_calc.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"

namespace wcv {

namespace {

// Both pointers refer to string literals, so an entry owns no text and can be bound by reference
// for the life of the program.
struct NamePair {
    const char* full;
    const char* abbreviated;
};

// Row order is the month number less one. Meses checks the range first and then subtracts 1, so
// month 3 reads row 2, "março" or "mar".
const std::array<NamePair, 12> kMonths = {{{"janeiro", "jan"},
                                           {"fevereiro", "fev"},
                                           {"março", "mar"},
                                           {"abril", "abr"},
                                           {"maio", "mai"},
                                           {"junho", "jun"},
                                           {"julho", "jul"},
                                           {"agosto", "ago"},
                                           {"setembro", "set"},
                                           {"outubro", "out"},
                                           {"novembro", "nov"},
                                           {"dezembro", "dez"}}};

// The week starts on Sunday here: Dias maps 1 to "Domingo" and 7 to "Sábado". A caller with a
// Monday-first number must convert it before the call.
const std::array<NamePair, 7> kWeekdays = {{{"Domingo", "Dom"},
                                            {"Segunda Feira", "Seg"},
                                            {"Terça Feira", "Ter"},
                                            {"Quarta Feira", "Qua"},
                                            {"Quinta Feira", "Qui"},
                                            {"Sexta Feira", "Sex"},
                                            {"Sábado", "Sáb"}}};

const char* const kUndefined = " - Não Defenido";

// A count of zero or less gives empty text. DtFormat uses this to build the run of placeholders it
// searches for.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

// An index outside 1 to 12 is not an error: the number itself comes back with the undefined
// suffix, so 13 gives "13 - Não Defenido". Callers that need a failure instead use MesesStr, which
// raises.
std::string EDiv::Meses(std::int16_t Index, bool Completo) {
    if (Index < 1 || Index > 12) return std::to_string(Index) + kUndefined;
    const NamePair& n = kMonths[static_cast<std::size_t>(Index - 1)];
    return Completo ? n.full : n.abbreviated;
}

std::string EDiv::Dias(std::int16_t Index, bool Completo) {
    if (Index < 1 || Index > 7) return std::to_string(Index) + kUndefined;
    const NamePair& n = kWeekdays[static_cast<std::size_t>(Index - 1)];
    return Completo ? n.full : n.abbreviated;
}

// Reads the object's own monthNames_ rather than the fixed table above, so its texts can differ
// from those of Meses. The range check must stay ahead of the subtraction, because a month of 0
// would otherwise become a huge index.
std::string EDiv::MesesStr(std::int16_t Mes) {
    if (Mes < 1 || Mes > 12) raise(err::SubscriptOutOfRange);
    return monthNames_[static_cast<std::size_t>(Mes - 1)];
}

// Works in two passes: format letters become placeholders, then runs of placeholders become
// values. Doing it in one pass would corrupt the result, since an inserted "março" contains an "m"
// that would then be read as minutes. With "dd/MM/yyyy", 5 March 2024 becomes "05/03/2024". The
// letters in kSteps have no escape, so they cannot appear in Formato as plain text.
Variant EDiv::DtFormat(const Variant& Conteudo, const std::string& Formato, std::int32_t FirstDayOfWeek,
                       std::int32_t FirstWeekOfYear, bool& EntrouAMD) {
    try {
        // 1. Blank gives empty text.
        if (!Conteudo.isNull() && text::trim(Conteudo.toString()).empty()) return Variant(std::string());
        // 2. The date-time.
        Date d;
        if (const Date* v = Conteudo.get<Date>()) {
            d = *v;
        } else {
            // The length of the text decides how it is read: 10 characters are a date, up to 8 a
            // time, 9 is refused, and anything longer is a date followed by a time.
            std::string t = Conteudo.toString();
            std::size_t n = text::length(t);
            if (n == 10) {
                // A text that pData returns unchanged is already year-first. The flag belongs to
                // the caller and is only ever raised here, so a true value passed in stays true
                // even for a regional date.
                if (pData(Variant(t)) == t) EntrouAMD = true;
                d = ConvertToDate(Variant(t), EntrouAMD);
            } else if (n <= 8) {
                auto tm = conv::parseDate(GHora(Variant(t), n > 5, false));
                if (!tm) return Variant();
                d = tm->timePart();
            } else if (n == 9) {
                return Variant();
            } else {
                // Positions count from 1: the date takes 1 to 10, position 11 is the separator and
                // is skipped, and the time starts at 12.
                d = DataHoraToDate(text::left(t, 10), text::mid(t, 12));
            }
        }
        DateParts p = d.parts();
        // 3. Letters into placeholders.
        static const std::array<std::pair<const char*, const char*>, 16> kSteps = {{{"Y", "y"},
                                                                                     {"y", "<|>"},
                                                                                     {"M", "<@>"},
                                                                                     {"dddd", "<#>"},
                                                                                     {"ddd", "<§>"},
                                                                                     {"d", "<£>"},
                                                                                     {"D", "<£>"},
                                                                                     {"H", "<$>"},
                                                                                     {"h", "<%>"},
                                                                                     {"m", "</>"},
                                                                                     {"s", "<(>"},
                                                                                     {"t", "<)>"},
                                                                                     {"W", "<=>"},
                                                                                     {"w", "<=>"},
                                                                                     {"q", "<?>"},
                                                                                     {"Q", "<?>"}}};
        std::string f = Formato;
        // The steps run in table order. "Y" is folded into "y" before "y" is replaced, and "dddd"
        // and "ddd" come before "d", or a weekday name would turn into repeated day numbers. No
        // placeholder contains a format letter, so a later step cannot damage an earlier result.
        // Case matters for "M" (month) against "m" (minute) and "H" (24 hours) against "h" (12
        // hours).
        for (const auto& [from, to] : kSteps) f = text::replaceAll(f, from, to);
        // 4. Runs of placeholders into values, longer runs first.
        auto two = [&](int v) { return Zerar(std::to_string(v), 2, "0", true); };
        // For one placeholder, calls must go from the longest run to the shortest. If the single
        // month were put first, "MMM" in March would give "333" instead of "mar".
        auto put = [&](const char* ph, int count, const std::string& value) {
            f = text::replaceAll(f, repeat(ph, count), value);
        };
        std::string year = std::to_string(p.year);
        put("<|>", 4, year);
        put("<|>", 3, text::right(year, 3));
        put("<|>", 2, text::right(year, 2));
        put("<|>", 1, text::right(year, 1));
        put("<@>", 4, Meses(static_cast<std::int16_t>(p.month), true));
        put("<@>", 3, Meses(static_cast<std::int16_t>(p.month), false));
        put("<@>", 2, two(p.month));
        put("<@>", 1, std::to_string(p.month));
        put("<£>", 2, two(p.day));
        put("<£>", 1, std::to_string(p.day));
        put("<$>", 2, two(p.hour));
        put("<$>", 1, std::to_string(p.hour));
        // Twelve-hour clock: 13 becomes 1, while 0 and 12 both end as 12 through the next line.
        int h12 = p.hour >= 12 ? p.hour - 12 : p.hour;
        if (h12 == 0) h12 = 12;
        put("<%>", 2, two(h12));
        put("<%>", 1, std::to_string(h12));
        put("</>", 2, two(p.minute));
        put("</>", 1, std::to_string(p.minute));
        put("<(>", 2, two(p.second));
        put("<(>", 1, std::to_string(p.second));
        const std::string& marker = p.hour < 12 ? regional().gSufixoAM : regional().gSufixoPM;
        put("<)>", 2, marker);
        put("<)>", 1, text::left(marker, 1));
        std::string week = std::to_string(datecalc::weekOfYear(d, FirstDayOfWeek, FirstWeekOfYear));
        // Single and double letters give the same week number, without a leading zero. The double
        // run still has to go first, or "ww" would print the number twice.
        put("<=>", 2, week);
        put("<=>", 1, week);
        put("<?>", 1, std::to_string(datecalc::quarter(d)));
        put("<§>", 1, datecalc::weekdayName(d.weekday(), true));
        put("<#>", 1, datecalc::weekdayName(d.weekday(), false));
        return Variant(f);
    } catch (...) {
        // Anything raised while reading or formatting ends as an empty Variant, so the caller sees
        // no error.
        return Variant();
    }
}

// Turns a period key into first and last dates. The first character is the kind (M month, T
// quarter, S half-year, A year) and the rest is its number: "T2" with "2024" gives 2024-04-01 and
// 2024-06-30. An empty key or another letter leaves both outputs as they were, so callers should
// set them beforehand.
void EDiv::GetDataIniFimPeriodo(const std::string& Ano, const std::string& ChaveListaPeriodos,
                                std::string& ByRefDataIni, std::string& ByRefDataFim) {
    if (ChaveListaPeriodos.empty()) return;
    char kind = ChaveListaPeriodos[0];
    if (kind != 'M' && kind != 'T' && kind != 'S' && kind != 'A') return;
    // A whole year needs no number, so this case returns before the rest of the key is read.
    if (kind == 'A') {
        ByRefDataIni = Ano + "-01-01";
        ByRefDataFim = Ano + "-12-31";
        return;
    }
    // There is no catch here: a number that cannot be read raises to the caller.
    auto number = text::partNumber(ChaveListaPeriodos.substr(1));
    if (!number) raise(err::Overflow);
    if (kind == 'M') GetDataIniFimParaMovs(ByRefDataIni, ByRefDataFim, Ano, std::to_string(*number));
    else if (kind == 'T') GetDataIniFimParaMovsTrimestre(ByRefDataIni, ByRefDataFim, Ano, *number);
    else GetDataIniFimParaMovsSemestre(ByRefDataIni, ByRefDataFim, Ano, *number);
}

void EDiv::GetDataIniFimParaMovsTrimestre(std::string& ByRefDataIni, std::string& ByRefDataFim,
                                          const std::string& Ano, std::int16_t Trimestre) {
    // No quarter ends in February, so fixed month ends hold in leap years too.
    static const char* const kFirst[] = {"-01-01", "-04-01", "-07-01", "-10-01"};
    static const char* const kLast[] = {"-03-31", "-06-30", "-09-30", "-12-31"};
    // Unlike an unknown kind in GetDataIniFimPeriodo, a bad quarter number clears both outputs.
    // The check also guards the two table lookups below.
    if (Trimestre < 1 || Trimestre > 4) {
        ByRefDataIni.clear();
        ByRefDataFim.clear();
        return;
    }
    ByRefDataIni = Ano + kFirst[Trimestre - 1];
    ByRefDataFim = Ano + kLast[Trimestre - 1];
}

void EDiv::GetDataIniFimParaMovsSemestre(std::string& ByRefDataIni, std::string& ByRefDataFim, const std::string& Ano,
                                         std::int16_t Semestre) {
    if (Semestre == 1) {
        ByRefDataIni = Ano + "-01-01";
        ByRefDataFim = Ano + "-06-30";
    } else if (Semestre == 2) {
        ByRefDataIni = Ano + "-07-01";
        ByRefDataFim = Ano + "-12-31";
    } else {
        ByRefDataIni.clear();
        ByRefDataFim.clear();
    }
}

// Year and month are taken by value because blanks are filled in locally. Each is filled on its
// own from today, so a given year with an empty month means the current month of that year.
void EDiv::GetDataIniFimParaMovs(std::string& ByRefDataIni, std::string& ByRefDataFim, std::string Ano,
                                 std::string Mes) {
    DateParts today = Date::today().parts();
    if (Ano.empty()) Ano = std::to_string(today.year);
    if (Mes.empty()) Mes = std::to_string(today.month);
    // The padding matters for the end date: PData_DateAdd takes a ten-character text as a date,
    // while "2024-3-01" has nine and would give empty text.
    Mes = Zerar(Mes, 2, "0", true);
    ByRefDataIni = Ano + "-" + Mes + "-01";
    // The last day is found by going one month on and one day back, which copes with month lengths
    // and leap years: 2024-02-01, then 2024-03-01, then 2024-02-29.
    ByRefDataFim = PData_DateAdd("d", -1, Variant(PData_DateAdd("m", 1, Variant(ByRefDataIni))));
}

} // namespace wcv
