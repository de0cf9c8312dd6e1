// The additional-data text of a draft: built as XML with its nine elements,
// read back by element name.
#include <gtest/gtest.h>

#include "wcorvelin/docs.hpp"

using namespace wcv;

namespace {

// Checks that InfoAdd_Build and InfoAdd_Parse agree on the text, and pins what each does with
// blank, malformed or repeated input. This helper fills the three fields that decide whether
// anything is written; tests set client fields separately.
InfoAddValues values(std::string ise, std::string obs, std::string venc) {
    InfoAddValues v;
    v.IseIva = std::move(ise);
    v.Obs = std::move(obs);
    v.DataVenc = std::move(venc);
    return v;
}

} // namespace

TEST(InfoAdd, BuildsTheNineElementsInOrder) {
    const std::string xml = Docs::InfoAdd_Build(values("M07", "", ""));
    EXPECT_EQ(xml.rfind("<InfoAdd>", 0), 0u) << xml;
    std::size_t at = 0;
    // Each search starts where the previous element was found, so one out of order is missed and
    // fails the assertion. Leaving off the closing bracket lets a self-closed empty element match
    // too.
    for (const char* name : {"IseIva", "Obs", "DataVenc", "CliNome", "CliContrib", "CliMorada", "CliCodPost",
                             "CliLocal", "CliPais"}) {
        const std::size_t p = xml.find(std::string("<") + name, at);
        ASSERT_NE(p, std::string::npos) << name << " in " << xml;
        at = p;
    }
    // A text that opens with an XML declaration parses to empty values, as the reading cases below
    // show, so the builder must not write one.
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    EXPECT_EQ(Docs::InfoAdd_Parse(xml), values("M07", "", ""));
}

TEST(InfoAdd, NothingIsWrittenWithoutReasonObservationsOrDueDate) {
    // Fields of only blanks count as empty, and a client name alone is not enough to produce any
    // text.
    InfoAddValues v = values(" ", "", "  ");
    v.CliNome = "Cliente";
    EXPECT_EQ(Docs::InfoAdd_Build(v), "");
}

TEST(InfoAdd, ValuesComeBackUnchangedAndRefusedCharactersBecomeBlanks) {
    InfoAddValues v = values("M10", "  Fatura & recibo <urgente> ", "2024-03-31");
    v.CliNome = "A \"B\" 'C'";
    v.CliPais = "PT";
    EXPECT_EQ(Docs::InfoAdd_Parse(Docs::InfoAdd_Build(v)), v);

    // The literals are split because a hex escape takes every hex digit after it: unsplit, the b
    // and c would join the escapes.
    const InfoAddValues refused = Docs::InfoAdd_Parse(Docs::InfoAdd_Build(values("", "a\x01" "b\x1f" "c", "")));
    EXPECT_EQ(refused.Obs, "a b c");
}

TEST(InfoAdd, ReadingTakesElementsByExactNameInAnyOrder) {
    struct Case {
        const char* xml;
        InfoAddValues expected;
    };
    InfoAddValues other = values("M07", "nota", "");
    other.CliLocal = "Porto";
    // Malformed text, a wrongly cased name or nested markup yields empty values, while the root's
    // name is ignored. Of repeated elements the last one with text wins: um then dois gives dois,
    // but um then an empty Obs keeps um.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"not xml", {}},
        {"<InfoAdd><Obs>x</Obs>", {}},
        {"<?xml version=\"1.0\"?><InfoAdd><Obs>x</Obs></InfoAdd>", {}},
        {"<InfoAdd><obs>x</obs></InfoAdd>", {}},
        {"<X><CliLocal>Porto</CliLocal><Extra>1</Extra><Obs>nota</Obs><IseIva>M07</IseIva></X>", other},
        {"<InfoAdd><Obs>um</Obs><Obs>dois</Obs></InfoAdd>", values("", "dois", "")},
        {"<InfoAdd><Obs>um</Obs><Obs/></InfoAdd>", values("", "um", "")},
        {"<InfoAdd><Obs>um</Obs><Obs></Obs></InfoAdd>", values("", "um", "")},
        {"<InfoAdd><Obs><b>x</b></Obs></InfoAdd>", {}},
        {"<InfoAdd><DataVenc>2024-01-31</DataVenc></InfoAdd>\n  ", values("", "", "2024-01-31")},
    };
    for (const Case& c : cases) EXPECT_EQ(Docs::InfoAdd_Parse(c.xml), c.expected) << c.xml;
}
