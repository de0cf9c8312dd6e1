// The print engine: job, drawing, text placement and fitting, end of job.
#include "print/cprinter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "frame/activity_log.hpp"
#include "frame/call_state.hpp"
#include "platform/settings/settings.hpp"
#include "print/export_pdf.hpp"
#include "util/transfer.hpp"

namespace wcv::print {

namespace {

// Module of the activity-log entries of the print engine (two characters).
constexpr std::string_view kLogModule = "IM";

// Byte offsets of the characters of a UTF-8 text, and its length at the end.
std::vector<std::size_t> charStarts(const std::string& s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

// The first `n` characters.
std::string leading(const std::string& s, const std::vector<std::size_t>& starts, std::size_t n) {
    return s.substr(0, starts[std::min(n, starts.size() - 1)]);
}

// Largest n in [1, count] for which fits(n) holds, assuming that a shorter
// leading part never fits worse; 0 when not even fits(1).
template <class Fits> std::size_t longestFitting(std::size_t count, Fits fits) {
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

std::vector<std::string> splitOn(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t next = text.find(sep, pos);
        if (next == std::string::npos) {
            out.push_back(text.substr(pos));
            return out;
        }
        out.push_back(text.substr(pos, next - pos));
        pos = next + sep.size();
    }
}

// The number that a value's leading characters spell, "." as decimal point
// (spaces passed over); 0 when there is none.
double leadingNumber(const std::string& value) {
    std::string digits;
    bool point = false;
    for (char ch : value) {
        if (ch == ' ' || ch == '\t') continue;
        if ((ch == '-' || ch == '+') && digits.empty()) digits += ch;
        else if (ch >= '0' && ch <= '9') digits += ch;
        else if (ch == '.' && !point) {
            point = true;
            digits += ch;
        } else break;
    }
    return digits.empty() ? 0.0 : std::strtod(digits.c_str(), nullptr);
}

bool flagValue(const std::string& value) {
    std::string v;
    for (char ch : value)
        if (ch != ' ') v += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return v == "1" || v == "-1" || v == "true";
}

const std::string& at(const std::vector<std::string>& list, std::size_t i) {
    static const std::string empty;
    return i < list.size() ? list[i] : empty;
}

} // namespace

cPrinter::cPrinter() = default;

cPrinter::~cPrinter() {
    mvPictures.clear();
    if (mvPrinter && !ownControl_) {
        // A control lent by the caller stops notifying this object.
        mvPrinter->onLayout = nullptr;
        mvPrinter->onPageStart = nullptr;
        mvPrinter->onPageEnd = nullptr;
    }
}

PrintControl& cPrinter::ctl() {
    if (!mvPrinter) throw std::logic_error("The print job was not started");
    return *mvPrinter;
}

double cPrinter::TextHeightTw(const std::string& text) {
    double w = 0, h = 0;
    ctl().measureText(text, w, h);
    return h;
}

int cPrinter::PageCount() { return mvPrinter ? mvPrinter->pageCount() : 0; }
int cPrinter::CurrentPage() { return mvPrinter ? mvPrinter->currentPage() : 0; }

bool cPrinter::fail(db::Connection* conn, const std::string& message) {
    lastError_ = message;
    frame::callState().gMsgErro = message;
    if (conn && conn->isOpen())
        frame::RegistaLogGeral(*conn, kLogModule, "E", "", "", "", "", "", message.substr(0, 250),
                               "Impressão de Documentos", Currency{}, "", true);
    return false;
}

// ------------------------------------------------------------------ job

void cPrinter::hookEvents() {
    mvPrinter->onLayout = [this] { onLayout(); };
    mvPrinter->onPageStart = [this] { onPageStart(); };
    mvPrinter->onPageEnd = [this] { onPageEnd(); };
}

std::int32_t cPrinter::init(PrintControl* VPrinter, const std::string& Nome, std::int16_t MODAL,
                            std::string& PrtScreen, std::optional<std::int32_t> POri,
                            std::optional<std::int32_t> PPaper, bool PhisicalPage, std::optional<double> PageHeight,
                            std::optional<double> PageWidth) {
    (void)MODAL; // the modal style of a preview: no job is shown here
    lastError_.clear();
    try {
        if (PrtScreen.find_first_not_of(' ') == std::string::npos) PrtScreen = "S";
        if (VPrinter) {
            ownControl_.reset();
            mvPrinter = VPrinter;
        } else {
            ownControl_ = std::make_unique<PrintControl>(dryRun_);
            mvPrinter = ownControl_.get();
        }
        hookEvents();
        PrintControl& p = *mvPrinter;
        p.deviceName.clear();
        p.documentName = Nome;
        if (PrtScreen != "S") p.preview = false;
        SetMargens(6.5, 6.5, 0, 7, 0, 0);
        p.physicalPage = PhisicalPage;
        if (PPaper) p.setPaperSize(*PPaper);
        if (PageHeight || PageWidth) {
            if (!PageHeight || !PageWidth)
                throw std::invalid_argument("A custom paper needs both its height and width");
            if (!(*PageHeight > 0) || !(*PageWidth > 0) || *PageHeight > 5000 || *PageWidth > 5000)
                throw std::invalid_argument("Invalid paper size");
            p.setPaperSize(256);
            p.setPaperHeight(ConvertmmTW(static_cast<float>(*PageHeight)));
            p.setPaperWidth(ConvertmmTW(static_cast<float>(*PageWidth)));
        }
        if (POri) p.setOrientation(*POri);
        mvLeftMarginStart = static_cast<std::int32_t>(std::nearbyint(p.marginLeft));
        mvJumpLine = p.paperHeight();
        mvSavedFont = {};
        p.startDoc();
        p.fontName = "Times New Roman";
        p.fontSize = 8;
        p.fontBold = p.fontItalic = p.fontUnderline = p.fontStrike = false;
        return 0;
    } catch (const std::exception& e) {
        fail(logConnection_, std::string("Impressão de Documentos.\r") + e.what());
        return -1;
    }
}

void cPrinter::PNP() { ctl().newPage(); }

void cPrinter::onLayout() {
    PrintControl& p = *mvPrinter;
    if (p.currentY > mvJumpLine && !mvInPageEnd) {
        mvSavedFont = {p.fontName, p.fontSize, p.fontBold, p.fontItalic, p.fontUnderline};
        p.marginBottom = p.paperHeight() - mvJumpLine;
    }
}

void cPrinter::onPageStart() {
    PrintControl& p = *mvPrinter;
    p.marginLeft = mvLeftMarginStart;
    if (mvSavedFont.name.find_first_not_of(' ') != std::string::npos) {
        p.fontName = mvSavedFont.name;
        p.fontSize = mvSavedFont.size;
        p.fontBold = mvSavedFont.bold;
        p.fontItalic = mvSavedFont.italic;
        p.fontUnderline = mvSavedFont.underline;
    }
}

void cPrinter::onPageEnd() {
    mvInPageEnd = true;
    mvPrinter->marginLeft = mvLeftMarginStart;
    mvInPageEnd = false;
}

std::int32_t cPrinter::mX() {
    PrintControl& p = ctl();
    // Whole millimetres, halves to even as the conversion to a whole number does.
    return static_cast<std::int32_t>(std::nearbyint(ConvertTWmm(static_cast<float>(p.paperWidth() - p.marginLeft - p.marginRight))));
}

std::int32_t cPrinter::mY() {
    PrintControl& p = ctl();
    return static_cast<std::int32_t>(std::nearbyint(ConvertTWmm(static_cast<float>(
        p.paperHeight() - p.marginTop - p.marginBottom - p.marginHeader - p.marginFooter))));
}

std::int32_t cPrinter::SetMargens(std::optional<double> t, std::optional<double> L, std::optional<double> b,
                                  std::optional<double> r, std::optional<double> h, std::optional<double> f) {
    PrintControl& p = ctl();
    if (t) p.marginTop = ConvertmmTW(static_cast<float>(*t));
    if (L) p.marginLeft = ConvertmmTW(static_cast<float>(*L));
    if (b) p.marginBottom = ConvertmmTW(static_cast<float>(*b));
    if (r) p.marginRight = ConvertmmTW(static_cast<float>(*r));
    if (h) p.marginHeader = ConvertmmTW(static_cast<float>(*h));
    if (f) p.marginFooter = ConvertmmTW(static_cast<float>(*f));
    return 0;
}

// ------------------------------------------------------------------ drawing

std::int32_t cPrinter::PColor(std::int32_t Color) {
    ctl().textColor = Color;
    return 0;
}

std::int32_t cPrinter::PFill(std::int32_t BrushStyle, std::int32_t PenStyle, std::int32_t BrushColor,
                             std::int32_t PenColor, double PenWidth_mm) {
    PrintControl& p = ctl();
    p.brushColor = BrushColor;
    p.brushStyle = BrushStyle;
    p.penColor = PenColor;
    p.penStyle = PenStyle;
    p.penWidth = ConvertmmTW(static_cast<float>(PenWidth_mm));
    return 0;
}

std::int32_t cPrinter::PFont(std::optional<std::string> Name, double* Size, std::optional<bool> Bold,
                             std::optional<bool> Italic, std::optional<bool> Underline) {
    PrintControl& p = ctl();
    if (Bold) p.fontBold = *Bold;
    if (Name) p.fontName = *Name;
    if (Size) {
        if (*Size == 0) *Size = 8;
        p.fontSize = *Size;
    }
    if (Italic) p.fontItalic = *Italic;
    if (Underline) p.fontUnderline = *Underline;
    return 0;
}

std::int32_t cPrinter::pBox(double Y, double X, double Comprimento, double Altura, double Exp,
                            std::optional<double> Ang1, std::optional<double> Ang2) {
    (void)Ang1; // the corner values are passed through by the contract; the
    (void)Ang2; // layouts always give 0 (square corners)
    PrintControl& p = ctl();
    const double x1 = p.marginLeft + ConvertmmTW(static_cast<float>(X));
    const double y1 = p.marginTop + ConvertmmTW(static_cast<float>(Y));
    const double x2 = x1 + ConvertmmTW(static_cast<float>(Comprimento));
    const double y2 = y1 + ConvertmmTW(static_cast<float>(Altura));
    const double saved = p.penWidth;
    p.penWidth = ConvertmmTW(static_cast<float>(Exp / 10));
    p.drawRectangle(x1, y1, x2, y2);
    p.penWidth = saved;
    return 0;
}

std::int32_t cPrinter::pLine(double Y1, double X1, double Y2, double X2, double Exp) {
    PrintControl& p = ctl();
    const double saved = p.penWidth;
    p.penWidth = p.penStyle == 0 ? ConvertmmTW(static_cast<float>(Exp / 10)) : 0;
    p.drawLine(p.marginLeft + ConvertmmTW(static_cast<float>(X1)), p.marginTop + ConvertmmTW(static_cast<float>(Y1)),
               p.marginLeft + ConvertmmTW(static_cast<float>(X2)), p.marginTop + ConvertmmTW(static_cast<float>(Y2)));
    p.penWidth = saved;
    return 0;
}

std::int32_t cPrinter::pCircle(double Y, double X, double Raio, double Exp) {
    PrintControl& p = ctl();
    const double saved = p.penWidth;
    p.penWidth = ConvertmmTW(static_cast<float>(Exp / 10));
    p.drawCircle(p.marginLeft + ConvertmmTW(static_cast<float>(X)), p.marginTop + ConvertmmTW(static_cast<float>(Y)),
                 ConvertmmTW(static_cast<float>(Raio)));
    p.penWidth = saved;
    return 0;
}

std::int16_t cPrinter::PNewImg(ImageRef stdPicture) {
    mvPictures.push_back(std::move(stdPicture));
    return static_cast<std::int16_t>(mvPictures.size() - 1);
}

std::int32_t cPrinter::PDrawImg(std::int16_t& NImg, double Y, double X, std::optional<double> Width,
                                std::optional<double> height, std::optional<std::int16_t> Align,
                                std::optional<std::int32_t> Shade) {
    (void)Shade;
    if (NImg == 0) NImg = static_cast<std::int16_t>(mvPictures.size() - 1);
    if (NImg < 0 || static_cast<std::size_t>(NImg) >= mvPictures.size() || !mvPictures[NImg]) return 0;
    PrintControl& p = ctl();
    std::optional<double> w, h;
    if (Width) w = ConvertmmTW(static_cast<float>(*Width));
    if (height) h = ConvertmmTW(static_cast<float>(*height));
    p.drawPicture(mvPictures[NImg], p.marginLeft + ConvertmmTW(static_cast<float>(X)),
                  p.marginTop + ConvertmmTW(static_cast<float>(Y)), w, h, Align.value_or(0));
    return 0;
}

// ------------------------------------------------------------------ texts

cPrinter::Margins cPrinter::saveMargins() {
    PrintControl& p = ctl();
    return {p.marginLeft, p.marginRight, p.marginBottom, p.marginFooter, p.marginHeader, p.marginTop};
}

void cPrinter::restoreMargins(const Margins& m) {
    PrintControl& p = ctl();
    p.marginLeft = m.left;
    p.marginRight = m.right;
    p.marginBottom = m.bottom;
    p.marginFooter = m.footer;
    p.marginHeader = m.header;
    p.marginTop = m.top;
}

void cPrinter::r(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid,
                 std::optional<double> height, bool Fil) {
    if (!mvPrinter) return;
    PrintControl& p = *mvPrinter;
    const Margins saved = saveMargins();
    const int savedAlign = p.textAlign;
    try {
        double W = 0, H = 0;
        if (height) H = ConvertmmTW(static_cast<float>(*height));
        else p.measureText("", W, H);
        std::string T = strToPrint;
        if (!Wid || *Wid <= 0) W = p.textWidth(strToPrint);
        else {
            W = ConvertmmTW(static_cast<float>(*Wid));
            T = CutStringToComp(strToPrint, W, true);
        }
        const double right = p.marginLeft + ConvertmmTW(static_cast<float>(Coluna - 1));
        const double top = p.marginTop + ConvertmmTW(static_cast<float>(Linha)) - H;
        p.textAlign = 8;
        p.textBox(T, right - W, top, W, H, Fil);
    } catch (const std::exception&) {
        // a failing step is passed over; margins and alignment are put back
    }
    p.textAlign = savedAlign;
    restoreMargins(saved);
}

void cPrinter::c(const std::string& strToPrint, double Linha, std::optional<double> Coluna,
                 std::optional<double> Coluna2, std::optional<double> height, bool Fil) {
    PrintControl& p = ctl();
    const Margins saved = saveMargins();
    const int savedAlign = p.textAlign;
    double H = 0, unused = 0;
    if (height) H = ConvertmmTW(static_cast<float>(*height));
    else p.measureText("", unused, H);
    const double C1 = ConvertmmTW(static_cast<float>(Coluna.value_or(0)));
    std::string T = strToPrint;
    double C2;
    if (Coluna2) {
        C2 = ConvertmmTW(static_cast<float>(*Coluna2));
        T = CutStringToComp(strToPrint, C2 - C1, true);
    } else {
        C2 = p.paperWidth() - p.marginLeft - p.marginRight;
    }
    const double W = C2 - C1;
    const double left = p.marginLeft + C1 + (C2 - C1) / 2 - W / 2;
    const double top = p.marginTop + ConvertmmTW(static_cast<float>(Linha)) - H;
    p.textAlign = 1;
    p.textBox(T, left, top, W, H, Fil);
    p.textAlign = savedAlign;
    restoreMargins(saved);
}

void cPrinter::L(const std::string& strToPrint, double Linha, double Coluna, std::optional<double> Wid,
                 std::optional<double> height, bool Fil, bool Pontinhos, std::optional<std::int32_t> AlignForMemo) {
    if (!mvPrinter) return;
    PrintControl& p = *mvPrinter;
    const Margins saved = saveMargins();
    const int savedAlign = p.textAlign;
    try {
        double W = 0;
        std::string T = strToPrint;
        if (!Wid || *Wid <= 0) W = p.textWidth(strToPrint);
        else {
            W = ConvertmmTW(static_cast<float>(*Wid));
            if (!height) T = CutStringToComp(strToPrint, W, Pontinhos);
            else
                T = FitMemoToHole(strToPrint, static_cast<std::int32_t>(std::nearbyint(*height)),
                                  static_cast<std::int32_t>(std::nearbyint(ConvertTWmm(static_cast<float>(W)))));
        }
        restoreMargins(saved); // FitMemoToHole may be cut short with the margins changed
        double H = 0, unused = 0;
        if (!height) p.measureText(T, unused, H);
        else H = ConvertmmTW(static_cast<float>(*height));
        if (!AlignForMemo) p.textAlign = 6;
        p.textBox(T, p.marginLeft + ConvertmmTW(static_cast<float>(Coluna)),
                  p.marginTop + ConvertmmTW(static_cast<float>(Linha)) - H, W, H, Fil);
    } catch (const std::exception&) {
        // a failing step is passed over; margins and alignment are put back
    }
    if (!AlignForMemo) p.textAlign = savedAlign;
    restoreMargins(saved);
}

std::int32_t cPrinter::m(const std::string& StringToPrint, double Y, double X, double height, double Width,
                         std::optional<std::int32_t> Align, bool Fil, std::optional<double> LineDistance,
                         std::optional<bool> SetIndentFirstToZero, bool DevolvePosYCerta) {
    (void)LineDistance; // no effect when the box has a height
    (void)SetIndentFirstToZero;
    if (!mvPrinter) return 0;
    PrintControl& p = *mvPrinter;
    const int savedAlign = p.textAlign;
    if (Align) p.textAlign = *Align;
    L(StringToPrint, static_cast<float>(Y + height), static_cast<float>(X), Width, height, Fil, true, Align);
    p.textAlign = savedAlign;
    const double y = DevolvePosYCerta ? p.currentY - p.marginTop : p.currentY;
    return static_cast<std::int32_t>(std::lround(ConvertTWmm(static_cast<float>(y))));
}

// ------------------------------------------------------------------ fitting

std::string cPrinter::CutStringToComp(const std::string& Text, double MaxWidth, bool Pontinhos) {
    PrintControl& p = ctl();
    if (p.textWidth(Text) <= MaxWidth) return Text;
    const auto starts = charStarts(Text);
    const std::size_t count = starts.size() - 1;
    if (count == 0) return Text;
    const std::string dots = Pontinhos ? "..." : "";
    const std::size_t n = longestFitting(count, [&](std::size_t k) {
        double w = 0, h = 0;
        p.measureText(leading(Text, starts, k) + dots, w, h);
        return w <= MaxWidth;
    });
    return leading(Text, starts, std::max<std::size_t>(n, 1)) + dots;
}

std::string cPrinter::FitMemoToHole(const std::string& strMemo, std::int32_t HoleHeight, std::int32_t HoleWidth) {
    PrintControl& p = ctl();
    const double holeH = std::nearbyint(static_cast<float>(HoleHeight) * kTwipsPerMm);
    const double holeW = std::nearbyint(static_cast<float>(HoleWidth) * kTwipsPerMm);
    const double top = p.marginTop, bottom = p.marginBottom, left = p.marginLeft, right = p.marginRight;
    const double cx = p.currentX, cy = p.currentY;
    p.marginTop = p.marginBottom = p.marginLeft = p.marginRight = 0;
    p.marginBottom = p.paperHeight() - holeH;
    p.marginRight = p.paperWidth() - holeW;
    p.currentX = p.currentY = 0;
    std::string result;
    if (p.measureParagraph(strMemo) <= holeH) result = strMemo;
    else {
        const auto starts = charStarts(strMemo);
        const std::size_t n = longestFitting(starts.size() - 1, [&](std::size_t k) {
            return p.measureParagraph(leading(strMemo, starts, k) + "...") <= holeH;
        });
        result = n == 0 ? std::string() : leading(strMemo, starts, n) + "...";
    }
    p.marginTop = top;
    p.marginBottom = bottom;
    p.marginLeft = left;
    p.marginRight = right;
    p.currentX = cx;
    p.currentY = cy;
    return result;
}

std::string cPrinter::FitStringToComp(const std::string& LineToPrint, float MaxWidth, std::string& resto) {
    PrintControl& p = ctl();
    const float M = ConvertmmTW(MaxWidth);
    auto width = [&](const std::string& s) { return static_cast<float>(p.textWidth(s)); };
    if (width(LineToPrint) <= M) {
        resto.clear();
        return LineToPrint;
    }
    const std::vector<std::string> words = splitOn(LineToPrint, " ");
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string piece = line.empty() ? words[i] : " " + words[i];
        if (width(line + piece) <= M) {
            line += piece;
            continue;
        }
        std::string rest = piece;
        if (width(piece) > M) {
            const auto starts = charStarts(piece);
            for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
                const std::string ch = piece.substr(starts[k], starts[k + 1] - starts[k]);
                if (width(line + ch) >= M) {
                    rest = piece.substr(starts[k]);
                    break;
                }
                line += ch;
                if (k + 2 == starts.size()) rest.clear();
            }
        }
        resto = rest;
        for (std::size_t j = i + 1; j < words.size(); ++j) resto += " " + words[j];
        line = JustifyStringToComp(line, M);
        resto.erase(0, resto.find_first_not_of(' ') == std::string::npos ? resto.size()
                                                                          : resto.find_first_not_of(' '));
        return line;
    }
    resto.clear();
    return line;
}

std::string cPrinter::JustifyStringToComp(const std::string& Line, float MaxWidth) {
    std::string line = Line;
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    if (line.find(' ') == std::string::npos) return line;
    try {
        PrintControl& p = ctl();
        std::size_t gap = 0; // index of the current gap (run of spaces)
        for (int guard = 0; guard < 4000; ++guard) {
            if (static_cast<float>(p.textWidth(line + " ")) >= MaxWidth) break;
            // Starts of the gaps.
            std::vector<std::size_t> gaps;
            for (std::size_t i = 0; i < line.size(); ++i)
                if (line[i] == ' ' && (i == 0 || line[i - 1] != ' ')) gaps.push_back(i);
            if (gaps.empty()) break;
            gap %= gaps.size();
            line.insert(gaps[gap] + 1, 1, ' ');
            ++gap;
        }
    } catch (const std::exception&) {
        // measuring failed: the line as widened so far
    }
    return line;
}

// ------------------------------------------------------------------ end of job

void cPrinter::ListagemToVelt(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, bool, const std::string&,
                              const std::string&, bool) {
    veltMode_ = true;
}

void cPrinter::writePageNumbers(bool pageCount, const std::vector<std::vector<std::string>>& lists) {
    PrintControl& p = ctl();
    const int N = p.pageCount();
    for (int n = 1; n <= N; ++n) {
        if (!p.overlayStart(n)) continue;
        const std::string numbers = std::to_string(n) + " / " + std::to_string(N);
        if (!pageCount) {
            if (PrintPageNumbers_PosX != 0 || PrintPageNumbers_PosY != 0)
                r(PrintPageNumbers_Caption + numbers, PrintPageNumbers_PosY, PrintPageNumbers_PosX);
            else
                r("Página: " + numbers, mY() - 5, mX());
        } else {
            const auto& X = lists[0];
            for (std::size_t i = 0; i < X.size(); ++i) {
                try {
                    const double x = leadingNumber(X[i]);
                    const double y = leadingNumber(at(lists[1], i));
                    const double width = leadingNumber(at(lists[2], i));
                    const int align = static_cast<int>(leadingNumber(at(lists[3], i)));
                    PColor(static_cast<std::int32_t>(static_cast<std::int64_t>(leadingNumber(at(lists[9], i)))));
                    double size = leadingNumber(at(lists[5], i));
                    PFont(at(lists[4], i), &size, flagValue(at(lists[6], i)), flagValue(at(lists[7], i)),
                          flagValue(at(lists[8], i)));
                    if (align == 0) L(numbers, y, x, width, std::nullopt, false, true);
                    else if (align == 1) r(numbers, y, x, width);
                    else if (align == 2) c(numbers, y, x - width, x);
                } catch (const std::exception&) {
                    // an element that cannot be printed is passed over
                }
            }
        }
        p.overlayEnd();
    }
    if (N > 0) {
        p.overlayStart(1);
        p.overlayEnd();
    }
}

std::int32_t cPrinter::Show(db::Connection* connRead, bool Maximize, std::int32_t ZoomMode, bool EndDoc,
                            const std::string& strNomeFicheiro, const std::string& strEmailDestino,
                            const std::string& strAssunto, const std::string& strCorpoMensagem, bool SoEmail,
                            bool ConfDoc_PrintPageCount, const std::string& ConfDoc_TotPag_X,
                            const std::string& ConfDoc_TotPag_Y, const std::string& ConfDoc_TotPag_Comp,
                            const std::string& ConfDoc_TotPagAlign, const std::string& ConfDoc_TotPagFontName,
                            const std::string& ConfDoc_TotPagFontSize, const std::string& ConfDoc_TotPag_Bold,
                            const std::string& ConfDoc_TotPag_Italic, const std::string& ConfDoc_TotPag_Underline,
                            const std::string& ConfDoc_TotPag_Color, const std::string& Server,
                            const std::string& Login, const std::string& Password, const std::string& Database) {
    // The preview window and mail belong to the desktop: no job is shown or mailed here.
    (void)Maximize;
    (void)ZoomMode;
    (void)strAssunto;
    (void)strCorpoMensagem;
    (void)SoEmail;
    lastError_.clear();
    db::Connection* logConn = connRead ? connRead : logConnection_;
    if (!mvPrinter) return fail(logConn, "The print job was not started"), -1;
    PrintControl& p = *mvPrinter;
    try {
        if (EndDoc) p.endDoc();
        if (PrintPageNumbers) writePageNumbers(false, {});
        else if (ConfDoc_PrintPageCount) {
            const std::vector<std::vector<std::string>> lists = {
                splitOn(ConfDoc_TotPag_X, "<@>"),         splitOn(ConfDoc_TotPag_Y, "<@>"),
                splitOn(ConfDoc_TotPag_Comp, "<@>"),      splitOn(ConfDoc_TotPagAlign, "<@>"),
                splitOn(ConfDoc_TotPagFontName, "<@>"),   splitOn(ConfDoc_TotPagFontSize, "<@>"),
                splitOn(ConfDoc_TotPag_Bold, "<@>"),      splitOn(ConfDoc_TotPag_Italic, "<@>"),
                splitOn(ConfDoc_TotPag_Underline, "<@>"), splitOn(ConfDoc_TotPag_Color, "<@>")};
            writePageNumbers(true, lists);
        }
    } catch (const std::exception&) {
        // page numbers that cannot be written leave the pages as drawn
    }

    std::string error;
    std::string pdf;
    if (veltMode_) {
        // The job is made as a PDF and let go: nothing is kept.
        return p.pdfBytes(pdf, error) ? 0 : (fail(logConn, error), -1);
    }
    if (strEmailDestino.find_first_not_of(' ') != std::string::npos)
        return fail(logConn, "Sending a print job by e-mail is not available"), -1;
    if (strNomeFicheiro.empty()) return 0;
    // Made, and signed when the company asks, in memory; then written once,
    // through the descriptor of a new file, and renamed over the name. On any
    // failure no file of that name is left (never an unsigned one where a
    // signed one was asked for).
    if (!p.pdfBytes(pdf, error)) {
        util::deleteTempFile(strNomeFicheiro);
        return fail(logConn, error), -1;
    }
    const SignOutcome signing = WVSExportPDF::SignPDFBytes(pdf, Server, Login, Password, Database);
    if (signing.kind == SignOutcome::Failed) {
        util::deleteTempFile(strNomeFicheiro);
        return fail(logConn, signing.message), -1;
    }
    if (!WVSExportPDF::WritePDF(pdf, strNomeFicheiro, error)) return fail(logConn, error), -1;
    return 0;
}

} // namespace wcv::print
