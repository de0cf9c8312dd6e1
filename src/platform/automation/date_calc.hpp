// Date arithmetic of the automation platform: addition and difference by
// interval codes ("yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"), the
// week of the year and the quarter, and weekday names in the regional language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wcorvelin/automation.hpp"

namespace wcv::datecalc {

// Adds `number` units (rounded to a whole number, halves to even) of the
// interval to `d`. Months and years keep the day, lowered to the month's last
// day where needed. nullopt for an unknown code or a result outside the range.
std::optional<Date> dateAdd(std::string_view interval, double number, Date d);

// Difference d2 - d1 in whole units of the interval: calendar years, quarters
// and months; days; weeks of seven days ("w") or week boundaries ("ww", weeks
// starting on firstDayOfWeek); hour, minute and second boundaries.
// nullopt for an unknown code.
std::optional<std::int64_t> dateDiff(std::string_view interval, Date d1, Date d2, int firstDayOfWeek = 1,
                                     int firstWeekOfYear = 1);

// Week of the year. firstDayOfWeek: 1 Sunday .. 7 Saturday (0: Sunday).
// firstWeekOfYear: 1 (or 0) the week of 1 January, 2 the first week with four
// days in the year, 3 the first full week.
int weekOfYear(Date d, int firstDayOfWeek = 1, int firstWeekOfYear = 1);
int quarter(Date d);

// Weekday names in the regional (Portuguese) language; weekday 1 = Sunday.
std::string weekdayName(int weekday, bool abbreviated);

} // namespace wcv::datecalc
