// The print engine as the layout printing sees it: one object per print job,
// drawing in millimetres measured from the left and top margins; a text's line
// (`Linha`) is the bottom edge of its text box.
//
// `Printer` is the contract; `cPrinter` (print/cprinter.hpp) draws on the print
// control and writes the PDF; `RecordingPrinter` (print/recording_printer.hpp)
// only records the calls, for tests of the code that prints through it.
//
// Arguments that the contract lets the caller leave out are std::optional
// (nullopt = left out). Arguments the engine writes back into the caller's
// variable are references, or pointers where they may be left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/db.hpp"
#include "platform/print/print_control.hpp"

namespace wcv::print {

using platform::print::Image;
using platform::print::ImageRef;
using platform::print::PrintControl;

inline constexpr float kTwipsPerMm = 56.7f;

class Printer {
public:
    virtual ~Printer() = default;

    // While true (as when the object is made), Show writes "Página: n / N" on
    // every page, its bottom 5 mm above the end of the usable height and its
    // right edge 1 mm left of the end of the usable width; or, when
    // PrintPageNumbers_PosY or PrintPageNumbers_PosX is not 0,
    // PrintPageNumbers_Caption and the numbers there. The layout printing sets
    // it false right after init.
    bool PrintPageNumbers = true;
    std::string PrintPageNumbers_Caption;
    float PrintPageNumbers_PosX = 0;
    float PrintPageNumbers_PosY = 0;

    // A job that only counts pages: set before init, it keeps no drawings and
    // can write no PDF (the dry run of the lines section).
    virtual void setDryRun(bool dryRun) = 0;
    // The page count and the current page of the job (read by the layout
    // printing through the control, VSPrinter).
    virtual int PageCount() = 0;
    virtual int CurrentPage() = 0;

    // Starts the job (see cPrinter). 0, or -1 when the start failed.
    virtual std::int32_t init(PrintControl* VPrinter, const std::string& Nome, std::int16_t MODAL,
                              std::string& PrtScreen, std::optional<std::int32_t> POri = {},
                              std::optional<std::int32_t> PPaper = {}, bool PhisicalPage = false,
                              std::optional<double> PageHeight = {}, std::optional<double> PageWidth = {}) = 0;
    virtual std::int16_t Abort() = 0;
    virtual bool Wait() = 0;
    virtual void PNP() = 0;

    virtual float ConvertmmTW(float mmToConv) = 0;
    virtual float ConvertTWmm(float TwToConv) = 0;
    virtual std::int32_t mX() = 0;
    virtual std::int32_t mY() = 0;
    virtual std::int32_t SetMargens(std::optional<double> t = {}, std::optional<double> L = {},
                                    std::optional<double> b = {}, std::optional<double> r = {},
                                    std::optional<double> h = {}, std::optional<double> f = {}) = 0;

    // Drawing. Y comes before X; lengths in millimetres, pen widths (`Exp`) in
    // tenths of a millimetre, colours RGB with red in the low byte.
    virtual std::int32_t PColor(std::int32_t Color) = 0;
    virtual std::int32_t PFill(std::int32_t BrushStyle, std::int32_t PenStyle, std::int32_t BrushColor,
                               std::int32_t PenColor, double PenWidth_mm) = 0;
    // A size of 0 becomes 8, also in *Size.
    virtual std::int32_t PFont(std::optional<std::string> Name = {}, double* Size = nullptr,
                               std::optional<bool> Bold = {}, std::optional<bool> Italic = {},
                               std::optional<bool> Underline = {}) = 0;
    virtual std::int32_t pBox(double Y, double X, double Comprimento, double Altura, double Exp,
                              std::optional<double> Ang1 = {}, std::optional<double> Ang2 = {}) = 0;
    virtual std::int32_t pLine(double Y1, double X1, double Y2, double X2, double Exp) = 0;
    virtual std::int32_t pCircle(double Y, double X, double Raio, double Exp) = 0;
    // Index of the picture in the job's list; the first picture gets 1.
    virtual std::int16_t PNewImg(ImageRef stdPicture) = 0;
    // NImg 0 draws the last picture added and becomes its index.
    virtual std::int32_t PDrawImg(std::int16_t& NImg, double Y, double X, std::optional<double> Width = {},
                                  std::optional<double> height = {}, std::optional<std::int16_t> Align = {},
                                  std::optional<std::int32_t> Shade = {}) = 0;

    // Texts.
    virtual void r(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid = {},
                   std::optional<double> height = {}, bool Fil = false) = 0;
    virtual void c(const std::string& strToPrint, double Linha, std::optional<double> Coluna = {},
                   std::optional<double> Coluna2 = {}, std::optional<double> height = {}, bool Fil = false) = 0;
    virtual void L(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid = {},
                   std::optional<double> height = {}, bool Fil = false, bool Pontinhos = false,
                   std::optional<std::int32_t> AlignForMemo = {}) = 0;
    virtual std::int32_t m(const std::string& StringToPrint, double Y, double X, double height, double Width,
                           std::optional<std::int32_t> Align = {}, bool Fil = false,
                           std::optional<double> LineDistance = {}, std::optional<bool> SetIndentFirstToZero = {},
                           bool DevolvePosYCerta = false) = 0;

    // Fitting, measured in the font in force.
    virtual std::string CutStringToComp(const std::string& Text, double MaxWidth, bool Pontinhos) = 0;
    virtual std::string FitMemoToHole(const std::string& strMemo, std::int32_t HoleHeight,
                                      std::int32_t HoleWidth) = 0;
    virtual std::string FitStringToComp(const std::string& LineToPrint, float MaxWidth, std::string& resto) = 0;
    virtual std::string JustifyStringToComp(const std::string& Line, float MaxWidth) = 0;
    // Height in twips of one line of `text` in the font in force (the
    // control's TextHeight).
    virtual double TextHeightTw(const std::string& text) = 0;

    // Ends the job: page numbers or the layout's page-count elements over the
    // finished pages, then the PDF at strNomeFicheiro, signed when the company
    // asks for it. 0 when every asked-for output was made; -1 otherwise, with
    // the reason in LastError() (an unwritten or unsigned PDF is removed).
    virtual std::int32_t Show(db::Connection* connRead, bool Maximize, std::int32_t ZoomMode, bool EndDoc,
                              const std::string& strNomeFicheiro, const std::string& strEmailDestino,
                              const std::string& strAssunto, const std::string& strCorpoMensagem, bool SoEmail,
                              bool ConfDoc_PrintPageCount, const std::string& ConfDoc_TotPag_X,
                              const std::string& ConfDoc_TotPag_Y, const std::string& ConfDoc_TotPag_Comp,
                              const std::string& ConfDoc_TotPagAlign, const std::string& ConfDoc_TotPagFontName,
                              const std::string& ConfDoc_TotPagFontSize, const std::string& ConfDoc_TotPag_Bold,
                              const std::string& ConfDoc_TotPag_Italic, const std::string& ConfDoc_TotPag_Underline,
                              const std::string& ConfDoc_TotPag_Color, const std::string& Server,
                              const std::string& Login, const std::string& Password,
                              const std::string& Database) = 0;

    // Why the last init or Show failed ("" after a success).
    virtual const std::string& LastError() const = 0;
};

} // namespace wcv::print
