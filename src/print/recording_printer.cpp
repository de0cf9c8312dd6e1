// The recording print engine.
#include "print/recording_printer.hpp"

#include <fmt/format.h>

namespace wcv::print {

namespace {

std::string num(double v) { return fmt::format("{:g}", v); }
template <class T> std::string opt(const std::optional<T>& v) {
    if (!v) return {};
    if constexpr (std::is_same_v<T, std::string>) return *v;
    else if constexpr (std::is_same_v<T, bool>) return *v ? "True" : "False";
    else return num(static_cast<double>(*v));
}
std::string flag(bool v) { return v ? "True" : "False"; }

} // namespace

void RecordingPrinter::record(std::string member, std::vector<std::string> args) {
    calls.push_back({std::move(member), std::move(args), pages_});
}

std::vector<RecordingPrinter::Call> RecordingPrinter::callsOf(const std::string& member) const {
    std::vector<Call> out;
    for (const Call& call : calls)
        if (call.member == member) out.push_back(call);
    return out;
}

std::vector<std::string> RecordingPrinter::texts() const {
    std::vector<std::string> out;
    for (const Call& call : calls)
        if (call.member == "r" || call.member == "c" || call.member == "L" || call.member == "m")
            out.push_back(call.args.at(0));
    return out;
}

void RecordingPrinter::setDryRun(bool dryRun) { record("setDryRun", {flag(dryRun)}); }

std::int32_t RecordingPrinter::init(PrintControl*, const std::string& Nome, std::int16_t MODAL,
                                    std::string& PrtScreen, std::optional<std::int32_t> POri,
                                    std::optional<std::int32_t> PPaper, bool PhisicalPage,
                                    std::optional<double> PageHeight, std::optional<double> PageWidth) {
    if (PrtScreen.find_first_not_of(' ') == std::string::npos) PrtScreen = "S";
    record("init", {Nome, num(MODAL), PrtScreen, opt(POri), opt(PPaper), flag(PhisicalPage), opt(PageHeight),
                    opt(PageWidth)});
    if (initResult == 0) pages_ = 1;
    else lastError_ = "init failed";
    return initResult;
}

std::int16_t RecordingPrinter::Abort() {
    record("Abort", {});
    return 0;
}

void RecordingPrinter::PNP() {
    ++pages_;
    record("PNP", {});
}

std::int32_t RecordingPrinter::SetMargens(std::optional<double> t, std::optional<double> L, std::optional<double> b,
                                          std::optional<double> r, std::optional<double> h,
                                          std::optional<double> f) {
    record("SetMargens", {opt(t), opt(L), opt(b), opt(r), opt(h), opt(f)});
    return 0;
}

std::int32_t RecordingPrinter::PColor(std::int32_t Color) {
    record("PColor", {num(Color)});
    return 0;
}

std::int32_t RecordingPrinter::PFill(std::int32_t BrushStyle, std::int32_t PenStyle, std::int32_t BrushColor,
                                     std::int32_t PenColor, double PenWidth_mm) {
    record("PFill", {num(BrushStyle), num(PenStyle), num(BrushColor), num(PenColor), num(PenWidth_mm)});
    return 0;
}

std::int32_t RecordingPrinter::PFont(std::optional<std::string> Name, double* Size, std::optional<bool> Bold,
                                     std::optional<bool> Italic, std::optional<bool> Underline) {
    if (Size && *Size == 0) *Size = 8;
    record("PFont", {opt(Name), Size ? num(*Size) : std::string(), opt(Bold), opt(Italic), opt(Underline)});
    return 0;
}

std::int32_t RecordingPrinter::pBox(double Y, double X, double Comprimento, double Altura, double Exp,
                                    std::optional<double> Ang1, std::optional<double> Ang2) {
    record("pBox", {num(Y), num(X), num(Comprimento), num(Altura), num(Exp), opt(Ang1), opt(Ang2)});
    return 0;
}

std::int32_t RecordingPrinter::pLine(double Y1, double X1, double Y2, double X2, double Exp) {
    record("pLine", {num(Y1), num(X1), num(Y2), num(X2), num(Exp)});
    return 0;
}

std::int32_t RecordingPrinter::pCircle(double Y, double X, double Raio, double Exp) {
    record("pCircle", {num(Y), num(X), num(Raio), num(Exp)});
    return 0;
}

std::int16_t RecordingPrinter::PNewImg(ImageRef stdPicture) {
    ++pictures_;
    record("PNewImg", {stdPicture ? "picture" : ""});
    return static_cast<std::int16_t>(pictures_);
}

std::int32_t RecordingPrinter::PDrawImg(std::int16_t& NImg, double Y, double X, std::optional<double> Width,
                                        std::optional<double> height, std::optional<std::int16_t> Align,
                                        std::optional<std::int32_t> Shade) {
    if (NImg == 0) NImg = static_cast<std::int16_t>(pictures_);
    record("PDrawImg", {num(NImg), num(Y), num(X), opt(Width), opt(height), opt(Align), opt(Shade)});
    return 0;
}

void RecordingPrinter::r(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid,
                         std::optional<double> height, bool Fil) {
    record("r", {strToPrint, num(Linha), num(Coluna), opt(Wid), opt(height), flag(Fil)});
}

void RecordingPrinter::c(const std::string& strToPrint, double Linha, std::optional<double> Coluna,
                         std::optional<double> Coluna2, std::optional<double> height, bool Fil) {
    record("c", {strToPrint, num(Linha), opt(Coluna), opt(Coluna2), opt(height), flag(Fil)});
}

void RecordingPrinter::L(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid,
                         std::optional<double> height, bool Fil, bool Pontinhos,
                         std::optional<std::int32_t> AlignForMemo) {
    record("L", {strToPrint, num(Linha), num(Coluna), opt(Wid), opt(height), flag(Fil), flag(Pontinhos),
                 opt(AlignForMemo)});
}

std::int32_t RecordingPrinter::m(const std::string& StringToPrint, double Y, double X, double height, double Width,
                                 std::optional<std::int32_t> Align, bool Fil, std::optional<double> LineDistance,
                                 std::optional<bool> SetIndentFirstToZero, bool DevolvePosYCerta) {
    record("m", {StringToPrint, num(Y), num(X), num(height), num(Width), opt(Align), flag(Fil), opt(LineDistance),
                 opt(SetIndentFirstToZero), flag(DevolvePosYCerta)});
    return static_cast<std::int32_t>(Y + height);
}

std::string RecordingPrinter::CutStringToComp(const std::string& Text, double MaxWidth, bool Pontinhos) {
    record("CutStringToComp", {Text, num(MaxWidth), flag(Pontinhos)});
    return Text;
}

std::string RecordingPrinter::FitMemoToHole(const std::string& strMemo, std::int32_t HoleHeight,
                                            std::int32_t HoleWidth) {
    record("FitMemoToHole", {strMemo, num(HoleHeight), num(HoleWidth)});
    return strMemo;
}

std::string RecordingPrinter::FitStringToComp(const std::string& LineToPrint, float MaxWidth, std::string& resto) {
    record("FitStringToComp", {LineToPrint, num(MaxWidth)});
    resto.clear();
    return LineToPrint;
}

std::string RecordingPrinter::JustifyStringToComp(const std::string& Line, float MaxWidth) {
    record("JustifyStringToComp", {Line, num(MaxWidth)});
    return Line;
}

std::int32_t RecordingPrinter::Show(db::Connection*, bool Maximize, std::int32_t ZoomMode, bool EndDoc,
                                    const std::string& strNomeFicheiro, const std::string& strEmailDestino,
                                    const std::string& strAssunto, const std::string& strCorpoMensagem, bool SoEmail,
                                    bool ConfDoc_PrintPageCount, const std::string& ConfDoc_TotPag_X,
                                    const std::string& ConfDoc_TotPag_Y, const std::string& ConfDoc_TotPag_Comp,
                                    const std::string& ConfDoc_TotPagAlign, const std::string& ConfDoc_TotPagFontName,
                                    const std::string& ConfDoc_TotPagFontSize, const std::string& ConfDoc_TotPag_Bold,
                                    const std::string& ConfDoc_TotPag_Italic,
                                    const std::string& ConfDoc_TotPag_Underline,
                                    const std::string& ConfDoc_TotPag_Color, const std::string& Server,
                                    const std::string& Login, const std::string&, const std::string& Database) {
    // The password is not kept.
    record("Show", {flag(Maximize), num(ZoomMode), flag(EndDoc), strNomeFicheiro, strEmailDestino, strAssunto,
                    strCorpoMensagem, flag(SoEmail), flag(ConfDoc_PrintPageCount), ConfDoc_TotPag_X, ConfDoc_TotPag_Y,
                    ConfDoc_TotPag_Comp, ConfDoc_TotPagAlign, ConfDoc_TotPagFontName, ConfDoc_TotPagFontSize,
                    ConfDoc_TotPag_Bold, ConfDoc_TotPag_Italic, ConfDoc_TotPag_Underline, ConfDoc_TotPag_Color,
                    Server, Login, "", Database});
    lastError_ = showResult == 0 ? "" : "Show failed";
    return showResult;
}

} // namespace wcv::print
