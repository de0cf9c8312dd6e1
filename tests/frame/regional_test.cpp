/*
 * Checks which regional settings are accepted, by two routes. One goes through
 * ValidaDefinicoesRegionais, which reads a [regional] section into the shared regional() and then
 * judges it; the other hands a filled-in struct straight to regionalSettingsUsable. Both start
 * from valid Portuguese values and change only what the case is about, so a refusal can be traced
 * to that change. Since regional() keeps what the last check wrote, a test that looks at it runs
 * check() first.
 */
#include <gtest/gtest.h>

#include "frame/regional.hpp"
#include "platform/settings/settings.hpp"

using namespace wcv;
using namespace wcv::frame;

namespace {

// A [regional] section with Portuguese values, one of them replaced.
std::string section(std::string_view key = {}, std::string_view value = {}) {
    std::vector<std::pair<std::string, std::string>> kv = {
        {"sDecimal", ","}, {"sThousand", "."}, {"sShortDate", "dd-MM-yyyy"}, {"sGrouping", "3;0"},
        {"sNegativeSign", "-"}, {"sDate", "-"}, {"sTime", ":"}, {"sTimeFormat", "HH:mm:ss"},
        {"s1159", "AM"}, {"s2359", "PM"}};
    std::string text = "[regional]\n";
    // With the default empty key no name matches and the section stays valid; a given key takes
    // the new value even when that is empty.
    for (auto& [k, v] : kv) text += k + "=" + (k == key ? std::string(value) : v) + "\n";
    return text;
}

// Besides the answer, this leaves the values it read in regional().
bool check(std::string_view key, std::string_view value) {
    return ValidaDefinicoesRegionais(cRegistry(settings::Settings::fromText(section(key, value))));
}

RegionalSettings base() {
    RegionalSettings r;
    r.gSepDecimal = ",";
    r.gSepMilhares = ".";
    r.gFormatoData = "dd-MM-yyyy";
    r.gSepData = "-";
    r.gFormatoHora = "HH:mm:ss";
    r.gSepHora = ":";
    return r;
}

} // namespace

TEST(RegionalCheck, ReadsTheTenValuesIntoTheThreadSettings) {
    ASSERT_TRUE(check({}, {}));
    const RegionalSettings& r = regional();
    EXPECT_EQ(r.gSepDecimal, ",");
    EXPECT_EQ(r.gSepMilhares, ".");
    EXPECT_EQ(r.gFormatoData, "dd-MM-yyyy");
    EXPECT_EQ(r.gAgrupamento, "3;0");
    EXPECT_EQ(r.gSinalNegativo, "-");
    EXPECT_EQ(r.gSepData, "-");
    EXPECT_EQ(r.gSepHora, ":");
    EXPECT_EQ(r.gFormatoHora, "HH:mm:ss");
    EXPECT_EQ(r.gSufixoAM, "AM");
    EXPECT_EQ(r.gSufixoPM, "PM");
}

TEST(RegionalCheck, OverwritesTheFieldsAlsoWhenRefused) {
    ASSERT_FALSE(check("sShortDate", "d/M/yy"));
    // The refused pattern is already in place, so a caller must go by the result and not by the
    // fields.
    EXPECT_EQ(regional().gFormatoData, "d/M/yy");
    EXPECT_EQ(regional().gSepDecimal, ",");
}

TEST(RegionalCheck, ShortDatePatterns) {
    // Day and month need two digits and the year four, in any order, and the pattern must use the
    // given separator: dd/MM/yyyy with "-" is refused.
    struct Case { const char* pattern; const char* sep; bool ok; } cases[] = {
        {"dd/MM/yyyy", "/", true}, {"dd-MM-yyyy", "-", true}, {"yyyy.MM.dd", ".", true},
        {"MM/dd/yyyy", "/", true}, {"yyyy/dd/MM", "/", true}, {"dd/yyyy/MM", "/", true},
        {"d/M/yyyy", "/", false},  {"dd/MM/yy", "/", false},  {"dd/MM/yyyy", "-", false},
        {"dd.MM.yyyy", "/", false}, {"", "/", false},
    };
    for (auto c : cases) {
        RegionalSettings r = base();
        r.gFormatoData = c.pattern;
        r.gSepData = c.sep;
        EXPECT_EQ(regionalSettingsUsable(r), c.ok) << c.pattern << " sep " << c.sep;
    }
}

TEST(RegionalCheck, TimePatterns) {
    // A 12-hour pattern needs the tt mark, before or after the time. Seconds may be missing, and
    // an empty pattern is accepted.
    struct Case { const char* pattern; const char* sep; bool ok; } cases[] = {
        {"HH:mm:ss", ":", true},     {"H:mm", ":", true},        {"h:mm:ss tt", ":", true},
        {"tt hh:mm:ss", ":", true},  {"", ":", true},            {"h:mm:ss", ":", false},
        {"HHH:mm", ":", false},      {"HH:mm:ss", ".", false},   {"HH:mm:ss x", ":", false},
        {"HH.mm.ss", ".", true},
    };
    for (auto c : cases) {
        RegionalSettings r = base();
        r.gFormatoHora = c.pattern;
        r.gSepHora = c.sep;
        EXPECT_EQ(regionalSettingsUsable(r), c.ok) << c.pattern << " sep " << c.sep;
    }
}

TEST(RegionalCheck, SeparatorLengths) {
    // A blank thousands separator is a real one; blank date or time separators are not.
    EXPECT_TRUE(check("sThousand", " "));
    EXPECT_FALSE(check("sTime", " "));
    EXPECT_FALSE(check("sDate", " "));
    EXPECT_FALSE(check("sDecimal", ""));
    EXPECT_FALSE(check("sThousand", ""));
    // Two characters are refused, just as none are.
    EXPECT_FALSE(check("sDecimal", ",,"));
}

TEST(RegionalCheck, MissingValueReadsAsEmptyText) {
    // A file section without sDecimal: the built-in default applies; an
    // explicit empty value is empty and refused.
    auto s = settings::Settings::fromText("[regional]\nsDecimal=\n");
    EXPECT_TRUE(cRegistry(s).GetString("sDecimal").isString());
    EXPECT_EQ(cRegistry(s).GetString("sDecimal").toString(), "");
    // A name that is not known gives Empty, which differs from the empty text of a value that is
    // set to nothing.
    EXPECT_TRUE(cRegistry(s).GetString("sNoSuchValue").isEmpty());
    EXPECT_FALSE(ValidaDefinicoesRegionais(cRegistry(s)));
}

TEST(RegionalCheck, SeparatorsAreCountedInCharacters) {
    // A no-break space and a middle dot are one character of two bytes each.
    EXPECT_TRUE(check("sThousand", "\xC2\xA0"));
    EXPECT_TRUE(check("sDecimal", "\xC2\xB7"));
    EXPECT_FALSE(check("sThousand", "\xC2\xA0\xC2\xA0"));
}
