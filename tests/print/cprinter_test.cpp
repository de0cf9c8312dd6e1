// The print engine's job model, drawing state and text fitting, checked on its
// control (measurements in twips of the fonts in force).
#include <gtest/gtest.h>

#include "frame/call_state.hpp"
#include "platform/settings/settings.hpp"
#include "print/cprinter.hpp"
#include "print/print_fixture.hpp"
#include "print/recording_printer.hpp"

namespace wcv::print {
namespace {

using testing::start;

// Lengths go in as millimetres and are held as twips, at 56.7 to the millimetre. The left margin
// of 6.5 mm is 368.55 twips and is rounded to 369, hence the tolerance of half a twip; the top and
// right margins keep their fraction.
TEST(PrintJob, StartSetsMarginsFontAndPaper) {
    cPrinter p;
    std::string prt = "";
    ASSERT_EQ(p.init(nullptr, "Fatura FT 1/2023", 0, prt), 0);
    EXPECT_EQ(prt, "S"); // a blank screen flag is written back
    PrintControl& c = *p.VSPrinter();
    EXPECT_NEAR(c.marginLeft, 6.5 * 56.7, 0.5); // whole twips from the page start
    EXPECT_FLOAT_EQ(c.marginTop, 6.5f * 56.7f);
    EXPECT_FLOAT_EQ(c.marginRight, 7.0f * 56.7f);
    EXPECT_EQ(c.marginBottom, 0);
    EXPECT_EQ(c.fontName, "Times New Roman");
    EXPECT_EQ(c.fontSize, 8);
    EXPECT_EQ(c.documentName, "Fatura FT 1/2023");
    EXPECT_EQ(p.PageCount(), 1);
    // A4 less the margins, whole millimetres (196.5 and 290.5, halves to even).
    EXPECT_EQ(p.mX(), 196);
    EXPECT_EQ(p.mY(), 290);
    // The usable height is what remains of 297 mm after 10, 5, 2 and 3 are taken off, which is
    // 277. An omitted argument keeps the margin in force.
    p.SetMargens(10, std::nullopt, 5, std::nullopt, 2, 3);
    EXPECT_EQ(p.mY(), 277);
    EXPECT_NEAR(c.marginLeft, 6.5 * 56.7, 0.5); // whole twips from the page start // left margin left out: unchanged
}

// Two explicit lengths select a custom paper: 100 mm is 5670 twips and 80 mm is 4536. The "N" in
// the screen flag turns the preview off.
TEST(PrintJob, CustomPaperAndOrientation) {
    cPrinter p;
    std::string prt = "N";
    ASSERT_EQ(p.init(nullptr, "Talão", 0, prt, 1, std::nullopt, false, 100.0, 80.0), 0);
    PrintControl& c = *p.VSPrinter();
    EXPECT_EQ(c.paperSize(), 256);
    EXPECT_FALSE(c.preview);
    // Landscape applied last: the 80 mm side becomes the height.
    EXPECT_NEAR(c.paperWidth(), 100 * 56.7, 0.01);
    EXPECT_NEAR(c.paperHeight(), 80 * 56.7, 0.01);
}

// A custom width without its height makes the start fail. The shared error text is emptied first,
// so that its equality with LastError can only come from this call.
TEST(PrintJob, FailedStartAnswersMinusOneWithoutShowingAnything) {
    frame::callState().gMsgErro.clear();
    cPrinter p;
    std::string prt = "N";
    EXPECT_EQ(p.init(nullptr, "Job", 0, prt, std::nullopt, std::nullopt, false, 100.0, std::nullopt), -1);
    // Finding the text at position 0 means that the message begins with this heading.
    EXPECT_EQ(p.LastError().rfind("Impressão de Documentos.\r", 0), 0u);
    EXPECT_EQ(frame::callState().gMsgErro, p.LastError());
}

// A new page goes back to the left margin that the job started with, not to the 30 mm set in
// between. The font restored is the one saved when output ran off the paper, so Arial returns
// although Courier New was chosen later.
TEST(PrintJob, PagesBeginWithTheStartingLeftMarginAndTheSavedFont) {
    cPrinter p;
    start(p);
    PrintControl& c = *p.VSPrinter();
    // From here on this name hides the start helper, which therefore has to be called before.
    const double start = c.marginLeft;
    p.SetMargens(std::nullopt, 30);
    p.PNP();
    EXPECT_EQ(c.marginLeft, start);
    EXPECT_EQ(p.PageCount(), 2);
    EXPECT_EQ(p.CurrentPage(), 2);
    // Output below the paper saves the font for later pages and breaks the page.
    p.PFont(std::string("Arial"));
    // Ten twips above the paper's end there is no room for a box 200 high, so page 3 begins
    // without a call to PNP.
    c.textBox("x", c.marginLeft, c.paperHeight() - 10, 500, 200, false);
    EXPECT_EQ(p.PageCount(), 3);
    p.PFont(std::string("Courier New"));
    p.PNP();
    EXPECT_EQ(c.fontName, "Arial");
}

// The mode is set before the job starts. Pages are counted as usual and Abort and Wait succeed,
// but Show answers -1 because there is no output to deliver.
TEST(PrintJob, DryRunCountsPagesAndWritesNothing) {
    testing::TempDir dir;
    cPrinter p;
    p.setDryRun(true);
    start(p);
    p.L("linha", 10, 10);
    p.PNP();
    p.PNP();
    EXPECT_EQ(p.PageCount(), 3);
    EXPECT_EQ(p.Abort(), 0);
    EXPECT_TRUE(p.Wait());
    EXPECT_EQ(testing::showTo(p, dir.file("x.pdf")), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.pdf")));
}

// In this mode Show succeeds and the PDF is gone from the temporary folder afterwards. The second
// printer is a separate job, started without the mode, to which a mail address is given.
TEST(PrintJob, ExportAndSendModeLeavesNoFileAndMailIsRefused) {
    const std::string name = "Listagem de teste velt";
    const std::filesystem::path temp = settings::Settings::current()->tempFolder();
    cPrinter p;
    std::string prt = "N";
    ASSERT_EQ(p.init(nullptr, name + ": 1/2", 0, prt), 0);
    p.ListagemToVelt("", "", "", "", "", "", "", false, "", "", false);
    p.L("linha", 10, 10);
    EXPECT_EQ(testing::showTo(p, ""), 0) << p.LastError();
    // The file name comes from the document name with the colon and the slash each turned into a
    // space, so ": 1/2" becomes two spaces, 1, a space and 2.
    EXPECT_FALSE(std::filesystem::exists(temp / (name + "  1 2.pdf")));

    cPrinter q;
    testing::start(q);
    EXPECT_EQ(q.Show(nullptr, true, 4, true, "", "cliente@example.com", "", "", false, false, "", "", "", "", "", "",
                     "", "", "", "", "", "", "", ""),
              -1);
    EXPECT_FALSE(q.LastError().empty());
}

// The size is passed by pointer and works both ways: 0 asks for the size in force, and the 8 in
// use is written back. The pen width of 0.1 mm is 5.67 twips.
TEST(PrintDrawing, FontFillAndPenStateAsTheContractSays) {
    cPrinter p;
    start(p);
    PrintControl& c = *p.VSPrinter();
    double size = 0;
    p.PFont(std::nullopt, &size);
    EXPECT_EQ(size, 8); // written back
    EXPECT_EQ(c.fontSize, 8);
    p.PFont(); // changes nothing
    EXPECT_EQ(c.fontName, "Times New Roman");
    p.PFill(1, 0, 16777215, 0, 0.1);
    EXPECT_EQ(c.brushStyle, 1);
    EXPECT_EQ(c.brushColor, 16777215);
    EXPECT_NEAR(c.penWidth, 5.67, 0.01);
    p.pLine(10, 10, 10, 50, 5);
    p.pBox(10, 20, 50, 5, 1);
    p.pCircle(40, 40, 5, 3);
    EXPECT_NEAR(c.penWidth, 5.67, 0.01); // restored after each
    p.PColor(255);
    EXPECT_EQ(c.textColor, 255);
}

// Entries are numbered in the order they are added, and an empty picture takes a number too, so
// the third is 3. The number is passed by reference: 0 is replaced by the last entry's number, or
// stays 0 while the list is empty.
TEST(PrintDrawing, PictureListStartsAtOneAndZeroMeansTheLast) {
    cPrinter p;
    start(p);
    std::int16_t n = 0;
    EXPECT_EQ(p.PDrawImg(n, 0, 0), 0); // nothing to draw yet
    EXPECT_EQ(n, 0);
    // The painter draws nothing; the test needs a valid picture, not its content.
    auto img = platform::print::Image::fromPainter(10, 10, [](cairo_t*, double, double) {});
    EXPECT_EQ(p.PNewImg(img), 1);
    EXPECT_EQ(p.PNewImg(nullptr), 2);
    EXPECT_EQ(p.PNewImg(img), 3);
    n = 0;
    p.PDrawImg(n, 10, 10, 20.0, 20.0, std::int16_t{0});
    EXPECT_EQ(n, 3);
    n = 2;
    EXPECT_EQ(p.PDrawImg(n, 10, 10), 0); // an empty entry draws nothing
}

// Sets Arial 10 before measuring, so that expected widths and the fitting calls use the same font.
// Units differ between calls: CutStringToComp and JustifyStringToComp take the room in twips,
// FitStringToComp in millimetres.
class PrintFitting : public ::testing::Test {
protected:
    cPrinter p;
    void SetUp() override {
        start(p);
        p.PFont(std::string("Arial"));
        double size = 10;
        p.PFont(std::nullopt, &size);
    }
    double width(const std::string& s) { return p.VSPrinter()->textWidth(s); }
};

// The room is the exact width of the expected answer, which shows that a text as wide as the room
// still fits and that the dots count towards the width. At least one character is kept even when
// it exceeds the room.
TEST_F(PrintFitting, CutStringToComp) {
    const std::string text = "Descrição comprida do artigo";
    EXPECT_EQ(p.CutStringToComp(text, width(text), true), text); // fits: no dots
    const double room = width("Descrição co...");
    const std::string cut = p.CutStringToComp(text, room, true);
    EXPECT_EQ(cut, "Descrição co...");
    EXPECT_LE(width(cut), room);
    // Without dots, the text kept must be wider than the part that stood before the dots.
    EXPECT_GT(width(p.CutStringToComp(text, room, false)), width(cut) - width("...")); // no dots: more fits
    EXPECT_EQ(p.CutStringToComp(text, 1, true), "D...");               // nothing fits: first character
    // The first letter takes two bytes in UTF-8, so cutting by bytes would leave half a character.
    EXPECT_EQ(p.CutStringToComp("ção", 1, true), "ç...");              // characters, not bytes
}

TEST_F(PrintFitting, FitStringToCompBreaksBetweenWordsAndJustifies) {
    const std::string line = "alfa beta gama";
    // Room for "alfa beta" and part of the next word: "gama" has to move to the rest, and the
    // slack left over is filled by widening the gap.
    const float mm = static_cast<float>((width("alfa beta") + width(" ga")) / 56.7);
    std::string resto;
    const std::string first = p.FitStringToComp(line, mm, resto);
    EXPECT_EQ(resto, "gama");
    EXPECT_EQ(first.substr(0, 4), "alfa");
    EXPECT_GT(first.size(), std::string("alfa beta").size()); // widened
    EXPECT_LT(width(first), mm * 56.7f);
    // One more space would reach the room, so the line was widened as far as it goes.
    EXPECT_GE(width(first + " "), mm * 56.7f);
    // The last piece fits and comes back as it is.
    EXPECT_EQ(p.FitStringToComp("gama", mm, resto), "gama");
    EXPECT_EQ(resto, "");
    // A single word wider than the room is split, never widened.
    const std::string word = "Supercalifragilistico";
    // The extra 0.05 mm, nearly 3 twips, lets "Supercal" fit, since a piece must stay strictly
    // below the room.
    const float narrow = static_cast<float>(width("Supercal") / 56.7 + 0.05);
    const std::string head = p.FitStringToComp(word, narrow, resto);
    // The two pieces joined give the word back, so no letter is lost and no hyphen is added.
    EXPECT_EQ(head + resto, word);
    EXPECT_FALSE(head.empty());
    EXPECT_LT(width(head), narrow * 56.7f);
}

// Outer blanks are dropped first. The room takes three more spaces, and the half left over keeps
// the result away from the limit. Five spaces in two gaps make 3 on the left and 2 on the right.
TEST_F(PrintFitting, JustifyHandsOutSpacesLeftToRight) {
    const float room = static_cast<float>(width("a b c") + 3.5 * width(" "));
    const std::string out = p.JustifyStringToComp("  a b c ", room);
    // The distance between the letters less one is the number of spaces between them.
    const std::size_t left = out.find('b') - out.find('a') - 1;
    const std::size_t right = out.find('c') - out.find('b') - 1;
    EXPECT_TRUE(left == right || left == right + 1) << "[" << out << "]";
    EXPECT_GT(left + right, 2u);
    EXPECT_LT(width(out), room);
    EXPECT_GE(width(out + " "), room);
    // A single word has no gap to widen, so it comes back trimmed, however much room is left.
    EXPECT_EQ(p.JustifyStringToComp(" palavra ", room), "palavra");
}

// The height comes before the width. A memo that fits is returned unchanged; otherwise it is cut
// to a beginning of itself followed by dots.
TEST_F(PrintFitting, FitMemoToHole) {
    const std::string memo = "Observações: entregar na loja do Porto, das 9h às 18h, de segunda a sexta.";
    EXPECT_EQ(p.FitMemoToHole(memo, 30, 150), memo);
    const std::string cut = p.FitMemoToHole(memo, 5, 40);
    // Stops the test here on a shorter result, because size minus 3 would wrap around and substr
    // would throw.
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(memo.rfind(cut.substr(0, cut.size() - 3), 0), 0u);
    EXPECT_EQ(p.FitMemoToHole(memo, 1, 40), ""); // not even one line
    // The control's margins and position are as before.
    PrintControl& c = *p.VSPrinter();
    EXPECT_NEAR(c.marginLeft, 6.5 * 56.7, 0.5); // whole twips from the page start
    EXPECT_EQ(c.marginBottom, 0);
}

// The margins are compared exactly, so the calls have to put back the saved values themselves; a
// conversion through millimetres could come back slightly different.
TEST_F(PrintFitting, TextCallsLeaveMarginsAndAlignmentAsTheyWere) {
    PrintControl& c = *p.VSPrinter();
    c.textAlign = 4;
    const double l = c.marginLeft, t = c.marginTop, r = c.marginRight, b = c.marginBottom;
    p.r("Total", 50, 100, 20.0);
    p.c("Centro", 60, 10, 10); // a cell without width
    p.L("Memo longo que não cabe", 70, 10, 20.0, 4.0);
    p.m("Memo", 80, 10, 10, 40, 9);
    EXPECT_EQ(c.textAlign, 4);
    EXPECT_EQ(c.marginLeft, l);
    EXPECT_EQ(c.marginTop, t);
    EXPECT_EQ(c.marginRight, r);
    EXPECT_EQ(c.marginBottom, b);
}

// The double is called through the Printer interface, as the code under test does. Each call is
// recorded with the page current at that moment, so r belongs to page 1 and PFont, called after
// PNP, to page 2.
TEST(RecordingPrinterDouble, RecordsCallsAndCountsPages) {
    RecordingPrinter rec;
    Printer& p = rec;
    std::string prt;
    EXPECT_EQ(p.init(nullptr, "Doc", 0, prt), 0);
    p.PrintPageNumbers = false;
    p.r("1.234,00", 100, 190, 30.0);
    p.PNP();
    double size = 0;
    p.PFont(std::string("Arial"), &size);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(p.PageCount(), 2);
    ASSERT_EQ(rec.callsOf("r").size(), 1u);
    // Arguments are kept as text, counted from 0 with the printed string first, and 30.0 is
    // written without decimals.
    EXPECT_EQ(rec.callsOf("r")[0].args[3], "30");
    EXPECT_EQ(rec.callsOf("r")[0].page, 1);
    EXPECT_EQ(rec.callsOf("PFont")[0].page, 2);
    EXPECT_EQ(rec.texts(), std::vector<std::string>{"1.234,00"});
}

} // namespace
} // namespace wcv::print
