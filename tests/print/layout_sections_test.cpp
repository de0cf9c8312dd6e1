// The sections of a layout print drawn on the recording engine: band
// positions, page breaks with carried totals, drawing offsets, footer
// placement and the formats of data values.
#include <gtest/gtest.h>

#include "layout_fixture.hpp"

namespace wcv::print::layout::testing {
namespace {

using V = Variant;

// Layout L1 starts its lines at 100 with a height of 120 and a step of 5, so the details may use
// positions below 220. Tests add elements to it, fill rsDados through linhas and read the outcome
// from the recorded calls, without a layout query being run for the rows.
class LayoutLines : public LayoutDb {
protected:
    std::int32_t texto = 0;
    void SetUp() override {
        LayoutDb::SetUp();
        layout("L1", {{"LinhaInicial", V(std::int32_t(100))},
                      {"AlturaLinhas", V(std::int32_t(120))},
                      {"saltolinhas", V(std::int32_t(5))}});
        texto = elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(1))},
                                {"FieldID", V(std::string("MovProduto.Codigo"))}, {"x", V(std::int32_t(10))},
                                {"Comprimento", V(30.0)}});
    }
    // `n` rows, the text column "R<k>" and the given extra columns.
    void linhas(PrintDoc_2004& doc, int n, std::vector<std::pair<std::int32_t, V>> extra = {}) {
        // Columns must be named ID<element id>, since that is the name under which the print looks
        // up an element's value.
        std::vector<std::string> cols{"ID" + std::to_string(texto)};
        for (auto& [id, v] : extra) cols.push_back("ID" + std::to_string(id));
        std::vector<std::vector<V>> rows;
        for (int k = 1; k <= n; ++k) {
            std::vector<V> row{V("R" + std::to_string(k))};
            // The extra values are the same in each row, which keeps sums easy to predict: 22 rows
            // of 1000 make 22000.
            for (auto& [id, v] : extra) row.push_back(v);
            rows.push_back(row);
        }
        doc.rsDados.set(cols, rows);
    }
    // Line and page of each row's text.
    static std::vector<std::pair<double, int>> bandas(const RecordingPrinter& rec) {
        std::vector<std::pair<double, int>> out;
        // Row texts are recognised by a capital R with something after it, which leaves out
        // captions and totals. Results keep the drawing order, so entry k belongs to row k + 1.
        for (const auto& t : textos(rec))
            if (t.text.size() > 1 && t.text[0] == 'R') out.emplace_back(t.linha, t.page);
        return out;
    }
};

TEST_F(LayoutLines, ThirtyRowsFillTwentyFourBandsThenBreakToLineInicial) {
    auto rec = recorder();
    auto doc = printer("L1");
    linhas(*doc, 30);
    std::string eur = "EUR";
    // The return value is the line after the last band, from which a following section can
    // continue.
    const std::int32_t fim = doc->ImprimeLinhas(*rec, eur);
    auto b = bandas(*rec);
    ASSERT_EQ(b.size(), 30u);
    // Band 24 stands at 100 + 5 * 23 = 215. The next would be 220, which reaches the limit, so row
    // 25 opens page 2 at 100 again.
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(b[k].first, 100 + 5 * k) << k;
        EXPECT_EQ(b[k].second, 1) << k;
    }
    EXPECT_EQ(b[23].first, 215);
    EXPECT_EQ(b[24], std::make_pair(100.0, 2));
    EXPECT_EQ(b[29], std::make_pair(125.0, 2));
    // Six rows remain for page 2, on 100 to 125, and one more step gives 130.
    EXPECT_EQ(fim, 130);
    // One recorded PNP call for one page break: a print that fits exactly or ends early must not
    // start another page.
    EXPECT_EQ(rec->callsOf("PNP").size(), 1u);
}

TEST_F(LayoutLines, AnEmptyMemoAdvancesSixMillimetres) {
    const std::int32_t memo = elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(1))},
                                              {"FieldID", V(std::string("MovProduto.Descricao"))},
                                              {"obsc", V(std::int32_t(1))}, {"nlobs", V(std::int32_t(2))},
                                              {"x", V(std::int32_t(50))}, {"Comprimento", V(80.0)}});
    auto rec = recorder();
    auto doc = printer("L1");
    // A memo of blanks only, which counts as empty but still changes the height of its row.
    linhas(*doc, 30, {{memo, V(std::string("   "))}});
    std::string eur = "EUR";
    doc->ImprimeLinhas(*rec, eur);
    auto b = bandas(*rec);
    ASSERT_EQ(b.size(), 30u);
    int primeira = 0;
    for (auto& [linha, page] : b)
        if (page == 1) ++primeira;
    // With 6 per row instead of 5, row 20 stands at 100 + 6 * 19 = 214 and the next would reach
    // 220, so 20 rows fit instead of 24.
    EXPECT_EQ(primeira, 20);
    EXPECT_EQ(b[1].first, 106);
    EXPECT_EQ(b[19].first, 214);
    EXPECT_EQ(b[20], std::make_pair(100.0, 2));
    EXPECT_TRUE(rec->callsOf("FitStringToComp").empty()); // blank memos are not wrapped
}

TEST_F(LayoutLines, CarriedTotalsCloseThePageAndOpenTheNext) {
    // AcumSaltoPag makes this column a carried total, which also lowers the page limit by one step
    // to leave room for the closing row.
    const std::int32_t total = elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(1))},
                                               {"FieldID", V(std::string("MovProduto.ValorIliq"))},
                                               {"AcumSaltoPag", V(std::int32_t(1))}, {"Align", V(std::int32_t(1))},
                                               {"x", V(std::int32_t(190))}, {"Comprimento", V(30.0)},
                                               {"SepMil", V(std::string("."))}, {"SepDec", V(std::string(","))},
                                               {"Decimais", V(std::int32_t(2))}});
    auto rec = recorder();
    auto doc = printer("L1");
    linhas(*doc, 30, {{total, V(Currency::fromInt(1000))}});
    std::string eur = "EUR";
    doc->ImprimeLinhas(*rec, eur);
    auto b = bandas(*rec);
    // Limit 220 - 5 = 215; a check adds 5: rows on 100 .. 205 stay on page 1.
    int primeira = 0;
    for (auto& [linha, page] : b)
        if (page == 1) ++primeira;
    // Row 22 on 205 is checked as 210 and stays; a row on 210 would be checked as 215, which meets
    // the lowered limit and breaks the page.
    EXPECT_EQ(primeira, 22);
    EXPECT_EQ(b[21].first, 205);
    EXPECT_EQ(b[22], std::make_pair(106.0, 2));
    // The flags prove that both captions were drawn; without them the checks inside the loop would
    // pass on a print that has no captions at all.
    bool aTransportar = false, transporte = false;
    for (const auto& t : textos(*rec)) {
        if (t.text == "A Transportar:") {
            aTransportar = true;
            // The closing caption stands on the lowered limit itself, 220 - 5 = 215, a line that
            // no row can take.
            EXPECT_EQ(t.linha, 215);
            EXPECT_EQ(t.page, 1);
            EXPECT_EQ(t.text, "A Transportar:");
        }
        if (t.text == "Transporte:") {
            transporte = true;
            EXPECT_EQ(t.linha, 100);
            EXPECT_EQ(t.page, 2);
        }
    }
    EXPECT_TRUE(aTransportar);
    EXPECT_TRUE(transporte);
    // The total of the 22 rows of page 1, printed at both places.
    int vezes = 0;
    for (const auto& t : textos(*rec))
        if (t.text == "22.000,00") ++vezes;
    // Exactly two: the eight rows left on page 2 cause no further break, and the sum must not be
    // printed again with them.
    EXPECT_EQ(vezes, 2);
    // The caption stands 50 mm left of the total.
    for (const auto& c : rec->callsOf("L"))
        if (c.args[0] == "Transporte:") {
            EXPECT_EQ(c.args[2], "140");
        }
}

TEST_F(LayoutLines, DrawingsAndCodesArePlacedFromTheBand) {
    exec("Update PDocumentos Set AlturaLinhas = 120");
    // This is the line: drawtype 2 is drawn through pLine, 1 through pBox and 0 through pCircle.
    // Their stored y values are relative to the band, not to the page.
    elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(2))}, {"drawtype", V(std::int32_t(2))},
                    {"x1", V(std::int32_t(10))}, {"y1", V(std::int32_t(2))}, {"x2", V(std::int32_t(200))},
                    {"y2", V(std::int32_t(2))}, {"width", V(std::int32_t(1))}});
    elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(2))}, {"drawtype", V(std::int32_t(1))},
                    {"x1", V(std::int32_t(10))}, {"y1", V(std::int32_t(2))}, {"x2", V(std::int32_t(50))},
                    {"y2", V(std::int32_t(4))}});
    elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(2))}, {"drawtype", V(std::int32_t(0))},
                    {"x1", V(std::int32_t(30))}, {"y1", V(std::int32_t(40))}, {"raio", V(std::int32_t(2))}});
    // The [@] mark at the start of the value makes the print draw an image of a code instead of
    // text.
    const std::int32_t qr = elemento("L1", {{"PosDoc", V(std::int32_t(1))}, {"Tipo", V(std::int32_t(1))},
                                            {"FieldID", V(std::string("'[@]' || MovProduto.Codigo"))},
                                            {"x", V(std::int32_t(150))}, {"Comprimento", V(20.0)}});
    auto rec = recorder();
    auto doc = printer("L1");
    linhas(*doc, 1, {{qr, V(std::string("[@]A:1*B:2"))}});
    std::string eur = "EUR";
    EXPECT_EQ(doc->ImprimeLinhas(*rec, eur), 105); // one row: LinhaInicial + saltolinhas
    ASSERT_EQ(rec->callsOf("pLine").size(), 1u);
    // For the band at 100 the line lands ten above it plus its y1: 100 - 10 + 2 = 92. Both ends
    // have the same y, so the line is level.
    EXPECT_EQ(rec->callsOf("pLine")[0].args[0], "92");
    EXPECT_EQ(rec->callsOf("pLine")[0].args[2], "92");
    ASSERT_EQ(rec->callsOf("pBox").size(), 1u);
    // A box starts only five above the band, 100 - 5 + 2 = 97, while its y2 of 4 is passed on
    // without adding the band.
    EXPECT_EQ(rec->callsOf("pBox")[0].args[0], "97");
    EXPECT_EQ(rec->callsOf("pBox")[0].args[3], "4");
    ASSERT_EQ(rec->callsOf("pCircle").size(), 1u);
    // The circle lands at 100 - 5 = 95; its y1 of 40 is not added to the band.
    EXPECT_EQ(rec->callsOf("pCircle")[0].args[0], "95");
    ASSERT_EQ(rec->callsOf("PDrawImg").size(), 1u);
    EXPECT_EQ(rec->callsOf("PDrawImg")[0].args[1], "97"); // band - 3
    // The width of the field, Comprimento 20, becomes the size handed to the image.
    EXPECT_EQ(rec->callsOf("PDrawImg")[0].args[3], "20");
}

TEST_F(LayoutLines, WithoutElementsOrRowsNothingIsDrawn) {
    auto rec = recorder();
    auto doc = printer("L1");
    linhas(*doc, 0);
    std::string eur = "EUR";
    EXPECT_EQ(doc->ImprimeLinhas(*rec, eur), 0);
    // The opposite case has rows but a code with no layout stored by this test. The recorder is
    // shared, so the last check covers both prints.
    auto doc2 = printer("NONE");
    linhas(*doc2, 3);
    EXPECT_EQ(doc2->ImprimeLinhas(*rec, eur), 0);
    EXPECT_TRUE(textos(*rec).empty());
}

// ---------------------------------------------------------------------------

class LayoutFooter : public LayoutDb {};

TEST_F(LayoutFooter, ContinuousLayoutsFollowTheLinesFixedOnesDoNot) {
    // depois is the displacement expected after the call; texto, linha and caixa are the recorded
    // positions, kept as strings because the recorder stores its arguments as text.
    struct Caso {
        Variant semQuebra;
        std::int32_t depois;
        std::string texto, linha, caixa;
    };
    // In a continuous layout the displacement of 137 is added to the stored positions: 5 becomes
    // 142 and 10 becomes 147. A fixed layout prints at the stored positions and resets the
    // displacement to 0. Null is treated like 1, so a layout that leaves the setting empty is
    // continuous.
    const Caso casos[] = {
        {V(std::int32_t(1)), 137, "142", "147", "147"},
        {V(std::int32_t(0)), 0, "5", "10", "10"},
        {V(Null), 137, "142", "147", "147"},
    };
    for (const Caso& c : casos) {
        // The cases reuse code R1, so the layout and its elements are removed first; leftovers
        // would draw a second text and break the count of one.
        exec("Delete From PDocumentos Where Codigo = 'R1'");
        exec("Delete From PCampos Where CodigoDoc = 'R1'");
        layout("R1", {{"SemQuebraPagina", c.semQuebra}});
        const std::int32_t t = elemento("R1", {{"PosDoc", V(std::int32_t(2))}, {"Tipo", V(std::int32_t(0))},
                                               {"FieldID", V(std::string("Fim"))}, {"x", V(std::int32_t(10))},
                                               {"y", V(std::int32_t(5))}});
        (void)t;
        elemento("R1", {{"PosDoc", V(std::int32_t(2))}, {"Tipo", V(std::int32_t(2))}, {"drawtype", V(std::int32_t(2))},
                        {"x1", V(std::int32_t(10))}, {"y1", V(std::int32_t(10))}, {"x2", V(std::int32_t(100))},
                        {"y2", V(std::int32_t(10))}});
        elemento("R1", {{"PosDoc", V(std::int32_t(2))}, {"Tipo", V(std::int32_t(2))}, {"drawtype", V(std::int32_t(1))},
                        {"x1", V(std::int32_t(10))}, {"y1", V(std::int32_t(10))}, {"x2", V(std::int32_t(100))},
                        {"y2", V(std::int32_t(20))}});
        auto rec = recorder();
        auto doc = printer("R1");
        // One row is enough here, since the elements are a literal and two drawings that read no
        // column.
        doc->rsRodape.set({"X"}, {{V(1)}});
        std::string eur = "EUR";
        // Declared inside the loop because the call may set it to 0, which would spoil the next
        // case.
        std::int32_t desl = 137;
        doc->ImprimeRodape(*rec, eur, desl);
        EXPECT_EQ(desl, c.depois);
        ASSERT_EQ(rec->callsOf("L").size(), 1u);
        EXPECT_EQ(rec->callsOf("L")[0].args[1], c.texto);
        EXPECT_EQ(rec->callsOf("pLine")[0].args[0], c.linha);
        EXPECT_EQ(rec->callsOf("pLine")[0].args[2], c.linha);
        EXPECT_EQ(rec->callsOf("pBox")[0].args[0], c.caixa);
        // The box's y2 of 20 stays as stored even when its top moves to 147, so only the start
        // follows the lines.
        EXPECT_EQ(rec->callsOf("pBox")[0].args[3], "20");
    }
}

TEST_F(LayoutFooter, FooterFieldsShowTheFirstRow) {
    layout("R2");
    const std::int32_t id = elemento("R2", {{"PosDoc", V(std::int32_t(2))}, {"Tipo", V(std::int32_t(1))},
                                            {"FieldID", V(std::string("MovCliente.Descricao"))},
                                            {"y", V(std::int32_t(250))}});
    auto rec = recorder();
    auto doc = printer("R2");
    doc->rsRodape.set({"ID" + std::to_string(id)}, {{V(std::string("primeira"))}, {V(std::string("segunda"))}});
    // The cursor is moved to the second row on purpose: the footer must go back to the first by
    // itself and not print from wherever the set was left.
    doc->rsRodape.moveNext();
    std::string eur = "EUR";
    std::int32_t desl = 0;
    doc->ImprimeRodape(*rec, eur, desl);
    ASSERT_EQ(rec->texts().size(), 1u);
    EXPECT_EQ(rec->texts()[0], "primeira");
}

// ---------------------------------------------------------------------------

class LayoutElements : public LayoutDb {};

TEST_F(LayoutElements, MonthsDatesAndNumbersAreFormatted) {
    layout("H1");
    // cols holds the element's settings that differ from the common ones added in the loop; valor
    // is the data value it prints.
    struct Caso {
        std::map<std::string, Variant> cols;
        Variant valor;
        std::string impresso; // "" = nothing printed
    };
    // A marked month number becomes the Portuguese month name and a blank, even at the end of the
    // text. The date setting turns 2024-03-05 around or keeps it, and a date already in day order
    // is left alone. Numeric text is formatted like a Currency. With two decimals 0.001 counts as
    // zero and is suppressed, while abc is not a number and still prints. Align 3 prints nothing.
    const Caso casos[] = {
        {{}, V(std::string("[\xC2\xA3]03")), "mar\xC3\xA7o "},
        {{}, V(std::string("Lisboa, [\xC2\xA3]12 de 2024")), "Lisboa, dezembro de 2024"},
        {{{"FormataDataAnoMesDia", V(std::int32_t(0))}}, V(std::string("2024-03-05")), "05-03-2024"},
        {{{"FormataDataAnoMesDia", V(std::int32_t(1))}}, V(std::string("2024-03-05")), "2024-03-05"},
        {{}, V(std::string("05-03-2024")), "05-03-2024"},
        {{{"SepMil", V(std::string("."))}, {"SepDec", V(std::string(","))}, {"Decimais", V(std::int32_t(2))}},
         V(std::string("1234.5")), "1.234,50"},
        {{{"SepMil", V(std::string("."))}, {"SepDec", V(std::string(","))}, {"Decimais", V(std::int32_t(2))}},
         V(Currency::fromDouble(1234.5)), "1.234,50"},
        {{{"SepMil", V(std::string(""))}, {"SepDec", V(std::string(","))}, {"Decimais", V(std::int32_t(2))}},
         V(std::string("1234.5")), "1234.5"},
        {{{"SepMil", V(std::string("."))}, {"SepDec", V(std::string(","))}, {"Decimais", V(std::int32_t(2))},
          {"NaoImpSeValorIgualZero", V(std::int32_t(1))}},
         V(std::string("0.001")), ""},
        {{{"NaoImpSeValorIgualZero", V(std::int32_t(1))}}, V(std::string("abc")), "abc"},
        {{{"Align", V(std::int32_t(3))}}, V(std::string("x")), ""},
    };
    for (const Caso& c : casos) {
        // Removing the previous element leaves one per case, so the recorded text can come from
        // nothing else.
        exec("Delete From PCampos Where CodigoDoc = 'H1'");
        auto cols = c.cols;
        cols["PosDoc"] = V(std::int32_t(0));
        cols["Tipo"] = V(std::int32_t(1));
        cols["FieldID"] = V(std::string("MovCliente.Observa"));
        cols["y"] = V(std::int32_t(20));
        cols["Comprimento"] = V(60.0);
        // Zero suppression is switched off unless the case sets it, so that cases about other
        // formats do not depend on a default.
        if (!cols.count("NaoImpSeValorIgualZero")) cols["NaoImpSeValorIgualZero"] = V(std::int32_t(0));
        // The id is new in each pass, so the data column below has to be named after it again.
        const std::int32_t id = elemento("H1", cols);
        auto rec = recorder();
        auto doc = printer("H1");
        doc->rsDados.set({"ID" + std::to_string(id)}, {{c.valor}});
        std::string eur = "EUR";
        doc->ImprimeCabecalho(*rec, eur);
        auto t = rec->texts();
        if (c.impresso.empty()) EXPECT_TRUE(t.empty()) << c.valor.toString();
        else {
            ASSERT_EQ(t.size(), 1u) << c.impresso;
            EXPECT_EQ(t[0], c.impresso);
        }
    }
}

TEST_F(LayoutElements, PageCountElementsRegisterOncePerDrawing) {
    layout("H2");
    elemento("H2", {{"PosDoc", V(std::int32_t(0))}, {"Tipo", V(std::int32_t(5))}, {"special", V(std::int32_t(2))},
                    {"x", V(std::int32_t(10))}, {"y", V(std::int32_t(8))}, {"FName", V(std::string("Arial"))}});
    // The second element has no font name, to show that a missing value still takes its place in
    // the list.
    elemento("H2", {{"PosDoc", V(std::int32_t(0))}, {"Tipo", V(std::int32_t(5))}, {"special", V(std::int32_t(2))},
                    {"x", V(std::int32_t(150))}, {"y", V(std::int32_t(8))}, {"FName", V(std::string(""))}});
    auto rec = recorder();
    auto doc = printer("H2");
    std::string eur = "EUR";
    doc->ImprimeCabecalho(*rec, eur);
    EXPECT_TRUE(doc->ConfDoc_PrintPageCount);
    // Values of several elements are joined by <@> in one string per property. The entries
    // correspond by position, which is why the font list ends in a separator: the second font is
    // empty, but its slot must stay for the x of 150.
    EXPECT_EQ(doc->ConfDoc_TotPag_X, "10<@>150");
    EXPECT_EQ(doc->ConfDoc_TotPagFontName, "Arial<@>");
    doc->ConfDoc_PrintPageCount = false; // a new run empties the lists first
    doc->ImprimeCabecalho(*rec, eur);
    // Without the emptying, the second drawing would append and give four positions instead of
    // two.
    EXPECT_EQ(doc->ConfDoc_TotPag_X, "10<@>150");
}

} // namespace
} // namespace wcv::print::layout::testing
