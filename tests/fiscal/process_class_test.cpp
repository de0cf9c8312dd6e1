/*
 * Checks the mapping from process type codes to document classes, where one leading W is ignored
 * and an unknown code gives an empty class.
 */
#include "fiscal/process_class.hpp"

#include <gtest/gtest.h>

using wcv::fiscal::ClassificaTipoProcesso;

TEST(ClassificaTipoProcesso, ClassTable) {
    // ENCOMOV, ENCOMAW and ENCOMBK also match with characters after them, as in ENCOMOV12, while
    // codes such as FOBRA must match exactly.
    struct Case { const char* tipo; const char* classe; } cases[] = {
        {"ENCO", "NE"}, {"ENCOM", "NE"}, {"ENCOSPL", "NE"}, {"ENCOMOV", "NE"}, {"ENCOMOV12", "NE"},
        {"ENCOMAWX", "NE"}, {"ENCOMBK", "NE"}, {"FOBRA", "FO"}, {"CALAUT", "OU"}, {"CALEOM", "OU"},
        {"RECELAV", "OU"}, {"ORCACAL", "OR"}, {"ORCAOBR", "OR"}, {"ORCOBR", "OR"}, {"CONPRO", "OR"},
        {"CALORC", "OR"}, {"CALPRP", "OR"}, {"WENCO", "NE"}, {"WENCOM", "NE"}, {"WENCOSPL", "NE"},
        {"WENCOMOV7", "NE"}, {"WENCOMAW", "NE"}, {"WENCOMBKZ", "NE"}, {"WFOBRA", "FO"}, {"WCALAUT", "OU"},
        {"WCALEOM", "OU"}, {"WRECELAV", "OU"}, {"WORCACAL", "OR"}, {"WORCAOBR", "OR"}, {"WORCOBR", "OR"},
        {"WCONPRO", "OR"}, {"WCALORC", "OR"}, {"WCALPRP", "OR"},
        // No class: other codes, other letter case, extra characters after an exact code, a double W.
        {"encom", ""}, {"ENCOX", ""}, {"FOBRA1", ""}, {"ENC", ""}, {"", ""}, {"W", ""}, {"WWENCOM", ""},
        {" ENCOM", ""}, {"FT", ""},
    };
    // The quotes in the failure text make an empty code or a leading space visible.
    for (auto c : cases) EXPECT_EQ(ClassificaTipoProcesso(c.tipo), c.classe) << '"' << c.tipo << '"';
}
