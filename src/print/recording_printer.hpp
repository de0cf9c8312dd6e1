// RecordingPrinter: a print engine that draws nothing and keeps every call it
// receives, in order, for tests of the code that prints through a Printer.
// Measuring members answer as if every text fitted (the text comes back
// whole, nothing is left over); pages are counted from init and PNP.
#pragma once

#include <string>
#include <vector>

#include "print/printer.hpp"

namespace wcv::print {

class RecordingPrinter : public Printer {
public:
    struct Call {
        std::string member;            // "r", "pBox", ...
        std::vector<std::string> args; // the arguments as texts; "" for one left out
        int page = 0;                  // the page it was made on
    };
    std::vector<Call> calls;
    // The answer init gives (0, or -1 to test a failed start).
    std::int32_t initResult = 0;
    // The answer Show gives.
    std::int32_t showResult = 0;

    // The calls of one member, in order.
    std::vector<Call> callsOf(const std::string& member) const;
    // The texts printed by r, c, L and m, in order.
    std::vector<std::string> texts() const;

    void setDryRun(bool dryRun) override;
    int PageCount() override { return pages_; }
    int CurrentPage() override { return pages_; }
    std::int32_t init(PrintControl* VPrinter, const std::string& Nome, std::int16_t MODAL, std::string& PrtScreen,
                      std::optional<std::int32_t> POri = {}, std::optional<std::int32_t> PPaper = {},
                      bool PhisicalPage = false, std::optional<double> PageHeight = {},
                      std::optional<double> PageWidth = {}) override;
    std::int16_t Abort() override;
    bool Wait() override { return true; }
    void PNP() override;
    float ConvertmmTW(float mmToConv) override { return mmToConv * kTwipsPerMm; }
    float ConvertTWmm(float TwToConv) override { return TwToConv / kTwipsPerMm; }
    std::int32_t mX() override { return 197; } // A4 less the default margins
    std::int32_t mY() override { return 291; }
    std::int32_t SetMargens(std::optional<double> t = {}, std::optional<double> L = {}, std::optional<double> b = {},
                            std::optional<double> r = {}, std::optional<double> h = {},
                            std::optional<double> f = {}) override;
    std::int32_t PColor(std::int32_t Color) override;
    std::int32_t PFill(std::int32_t BrushStyle, std::int32_t PenStyle, std::int32_t BrushColor,
                       std::int32_t PenColor, double PenWidth_mm) override;
    std::int32_t PFont(std::optional<std::string> Name = {}, double* Size = nullptr, std::optional<bool> Bold = {},
                       std::optional<bool> Italic = {}, std::optional<bool> Underline = {}) override;
    std::int32_t pBox(double Y, double X, double Comprimento, double Altura, double Exp,
                      std::optional<double> Ang1 = {}, std::optional<double> Ang2 = {}) override;
    std::int32_t pLine(double Y1, double X1, double Y2, double X2, double Exp) override;
    std::int32_t pCircle(double Y, double X, double Raio, double Exp) override;
    std::int16_t PNewImg(ImageRef stdPicture) override;
    std::int32_t PDrawImg(std::int16_t& NImg, double Y, double X, std::optional<double> Width = {},
                          std::optional<double> height = {}, std::optional<std::int16_t> Align = {},
                          std::optional<std::int32_t> Shade = {}) override;
    void r(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid = {},
           std::optional<double> height = {}, bool Fil = false) override;
    void c(const std::string& strToPrint, double Linha, std::optional<double> Coluna = {},
           std::optional<double> Coluna2 = {}, std::optional<double> height = {}, bool Fil = false) override;
    void L(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid = {},
           std::optional<double> height = {}, bool Fil = false, bool Pontinhos = false,
           std::optional<std::int32_t> AlignForMemo = {}) override;
    std::int32_t m(const std::string& StringToPrint, double Y, double X, double height, double Width,
                   std::optional<std::int32_t> Align = {}, bool Fil = false, std::optional<double> LineDistance = {},
                   std::optional<bool> SetIndentFirstToZero = {}, bool DevolvePosYCerta = false) override;
    std::string CutStringToComp(const std::string& Text, double MaxWidth, bool Pontinhos) override;
    std::string FitMemoToHole(const std::string& strMemo, std::int32_t HoleHeight, std::int32_t HoleWidth) override;
    std::string FitStringToComp(const std::string& LineToPrint, float MaxWidth, std::string& resto) override;
    std::string JustifyStringToComp(const std::string& Line, float MaxWidth) override;
    // Every text measures textHeightTw high (3.5 mm unless a test sets it).
    double textHeightTw = 3.5 * 56.7;
    double TextHeightTw(const std::string&) override { return textHeightTw; }
    std::int32_t Show(db::Connection* connRead, bool Maximize, std::int32_t ZoomMode, bool EndDoc,
                      const std::string& strNomeFicheiro, const std::string& strEmailDestino,
                      const std::string& strAssunto, const std::string& strCorpoMensagem, bool SoEmail,
                      bool ConfDoc_PrintPageCount, const std::string& ConfDoc_TotPag_X,
                      const std::string& ConfDoc_TotPag_Y, const std::string& ConfDoc_TotPag_Comp,
                      const std::string& ConfDoc_TotPagAlign, const std::string& ConfDoc_TotPagFontName,
                      const std::string& ConfDoc_TotPagFontSize, const std::string& ConfDoc_TotPag_Bold,
                      const std::string& ConfDoc_TotPag_Italic, const std::string& ConfDoc_TotPag_Underline,
                      const std::string& ConfDoc_TotPag_Color, const std::string& Server, const std::string& Login,
                      const std::string& Password, const std::string& Database) override;
    const std::string& LastError() const override { return lastError_; }

private:
    void record(std::string member, std::vector<std::string> args);
    int pages_ = 0;
    int pictures_ = 0;
    std::string lastError_;
};

} // namespace wcv::print
