#include "authority/doc_number.hpp"

#include <gtest/gtest.h>

using namespace wcv::authority;

TEST(DocNumberAT, FormsByYearAndClass) {
    // From 2022 on, a class goes before the type and year. A date in 2021, no date, an empty class
    // or "@@@" gives the older form, which has a space between type and year.
    struct Case { const char* classe; const char* tipo; const char* numero; const char* data; const char* expected; } cases[] = {
        {"FT", "FT", "00000001", "2024-03-05", "FT FT2024/00000001"},
        {"FT", "FA", "00000012", "2021-06-01", "FA 2021/00000012"},
        {"FT", "FA", "00000012", "2023-01-01", "FT FA2023/00000012"},
        {"FT", "FA", "00000012", "2022-01-01", "FT FA2022/00000012"},
        {"@@@", "FA", "00000012", "2022-01-01", "FA 2022/00000012"},
        {"", "FA", "00000012", "2022-01-01", "FA 2022/00000012"},
        {"FT", "FA", "00000012", "2023", "FT FA2023/00000012"},     // a bare year
        {"FT", "FA", "00000012", "", "FA /00000012"},               // no date: older form
        {"NE", "WENCOM", "0000000001", "2022-05-02", "NE WENCOM2022/0000000001"},
        {"ft", "FA", " 12", "2023-01-01", "ft FA2023/ 12"},         // used exactly as given
    };
    for (auto c : cases) EXPECT_EQ(ObtemNumDocAT(c.classe, c.tipo, c.numero, c.data), c.expected) << c.expected;
}

TEST(DocNumberAT, AtcudFromTheSeriesCode) {
    EXPECT_EQ(TextoATCUD("AB12CD34", "00000012"), "AB12CD34-00000012");
    EXPECT_EQ(TextoATCUD("AB12CD34  ", "00000012"), "AB12CD34-00000012"); // padding is no part of the code
    // A blank code gives an empty text, not a dash and a number.
    EXPECT_EQ(TextoATCUD("   ", "00000012"), "");
    EXPECT_EQ(TextoATCUD("", "00000012"), "");
}
