// Names compared without regard to case (classes, methods, properties,
// settings): the comparison agrees with comparing the folded names, also for
// two-byte letters, lone lead bytes and runs of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wcorvelin/collection.hpp"

namespace {

TEST(NameComparison, AgreesWithTheFoldedNames) {
    const std::vector<std::string> names = {
        "", "getTaxByCodigo", "GETTAXBYCODIGO", "gettaxbycodigo", "getTaxByCodig", "Password",
        "\xC3\x81GUA",           // ÁGUA
        "\xC3\xA1gua",           // água
        "\xC3\xA1GUA", "\xC3\x97", "\xC3\xB7", // × and ÷ stay apart
        "\xC3", "\xC3\xC3", "\xC3\xC3\x81", "\xC3\xC3\xA1", "\xC3\xC3\xC3\x81", "\xC3\xC3\xC3\xA1",
        "a\xC3", "A\xC3", "\xC3\x9E", "\xC3\xBE", "\x81", "\xA1", "[ABC]", "[abc]"};
    for (const auto& a : names)
        for (const auto& b : names) {
            SCOPED_TRACE("\"" + a + "\" against \"" + b + "\"");
            EXPECT_EQ(wcv::equalsNoCase(a, b), wcv::foldCase(a) == wcv::foldCase(b));
        }
    EXPECT_TRUE(wcv::equalsNoCase("Iva.getTaxByCodigo", "IVA.GETTAXBYCODIGO"));
    EXPECT_TRUE(wcv::equalsNoCase("\xC3\x81GUA", "\xC3\xA1gua"));
    EXPECT_FALSE(wcv::equalsNoCase("\xC3\x97", "\xC3\xB7"));
    EXPECT_FALSE(wcv::equalsNoCase("\xC3\xC3\x81", "\xC3\xC3\xA1")); // the second C3 closes a pair
}

} // namespace
