// cPrinter: the print engine over the print control (platform/print). One
// object per job: init, the drawing and text operations, then Show with the
// PDF path.
//
// Units: the interface is in millimetres, the control in twips, 56.7 twips to
// the millimetre, converted in single precision. Positions add the control's
// left and top margins as they are at the time of the call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "print/printer.hpp"

namespace wcv::print {

class cPrinter : public Printer {
public:
    cPrinter();
    ~cPrinter() override;
    cPrinter(const cPrinter&) = delete;
    cPrinter& operator=(const cPrinter&) = delete;

    // The control the job draws on (read-only).
    PrintControl* VSPrinter() { return mvPrinter; }
    // Connection on which a failed start of a job is entered in the activity
    // log (the layout printing passes its read connection); optional.
    void setLogConnection(db::Connection* connection) { logConnection_ = connection; }

    void setDryRun(bool dryRun) override { dryRun_ = dryRun; }
    int PageCount() override;
    int CurrentPage() override;

    // Starts the job on `VPrinter`, or on a control of its own when it is
    // nullptr. A blank PrtScreen becomes "S". Margins 6.5/6.5/0/7/0/0 mm, the
    // paper of PPaper, or PageHeight x PageWidth mm (both then required), the
    // orientation POri last; font Times New Roman 8. 0, or -1 when the start
    // failed: the reason is in LastError(), the activity log (when a log
    // connection was given) and the call state's failure message; nothing is
    // shown.
    std::int32_t init(PrintControl* VPrinter, const std::string& Nome, std::int16_t MODAL, std::string& PrtScreen,
                      std::optional<std::int32_t> POri = {}, std::optional<std::int32_t> PPaper = {},
                      bool PhisicalPage = false, std::optional<double> PageHeight = {},
                      std::optional<double> PageWidth = {}) override;
    std::int16_t Abort() override { return 0; }
    bool Wait() override { return true; }
    void PNP() override;

    float ConvertmmTW(float mmToConv) override { return mmToConv * kTwipsPerMm; }
    float ConvertTWmm(float TwToConv) override { return TwToConv / kTwipsPerMm; }
    std::int32_t mX() override;
    std::int32_t mY() override;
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
    double TextHeightTw(const std::string& text) override;

    // Export-and-send mode: Show then only converts the job into a PDF in the
    // temporary folder, named after the job, and deletes it again.
    void ListagemToVelt(const std::string& strTipoTransac, const std::string& strCodigoEntidade,
                        const std::string& strTipoDocumento, const std::string& strNumDocumento,
                        const std::string& strGDataDocumento, const std::string& strTexto,
                        const std::string& strCliFor, bool blnModuloVendedores, const std::string& LVW_Lista,
                        const std::string& strCodigoEntidade_Velt, bool blnMostaFormExporta);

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
    struct SavedFont {
        std::string name;
        double size = 0;
        bool bold = false, italic = false, underline = false;
    };
    struct Margins {
        double left, right, bottom, footer, header, top;
    };
    PrintControl& ctl();
    Margins saveMargins();
    void restoreMargins(const Margins& m);
    void hookEvents();
    void onLayout();
    void onPageStart();
    void onPageEnd();
    void writePageNumbers(bool pageCount, const std::vector<std::vector<std::string>>& lists);
    bool fail(db::Connection* conn, const std::string& message);

    std::unique_ptr<PrintControl> ownControl_;
    PrintControl* mvPrinter = nullptr;
    std::vector<ImageRef> mvPictures{nullptr}; // slot 0 stays empty
    std::int32_t mvLeftMarginStart = 0;
    double mvJumpLine = 0;
    bool mvInPageEnd = false;
    SavedFont mvSavedFont;
    bool dryRun_ = false;
    bool veltMode_ = false;
    db::Connection* logConnection_ = nullptr;
    std::string lastError_;
};

} // namespace wcv::print
