// The print control: the page surface the print engine draws a job on, in
// twips (1/1440 inch) from the paper's top-left corner, built on cairo and
// pango.
//
// Every page is kept as a cairo recording until the job is written, so that
// finished pages can still be drawn on (the page-count texts are added over
// them after the last page) and the whole job is written as one PDF at the end.
// A control made for counting only keeps no drawings: it runs the page flow
// and the text measuring of a job and answers its page count.
//
// Texts are laid out and measured by pango through fontconfig, in points at
// 72 per inch, with hinting of metrics off: a width measured here is the width
// the text box prints. Font names resolve through fontconfig's aliases, so the
// layouts' "Times New Roman" and "Arial" print with the metric-compatible
// Liberation Serif and Liberation Sans.
//
// Colours are RGB values held in 32-bit integers with red in the low byte
// (16777215 = white).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/picture.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace wcv::platform::print {

inline constexpr double kTwipsPerPoint = 20.0;

// A picture the control can draw: pixels, or a drawing made at the size asked
// for (barcodes and stamps, which stay sharp at any scale).
class Image {
public:
    // Draws into the box (0, 0, width, height) of `cr`, in points.
    using Painter = std::function<void(cairo_t* cr, double width, double height)>;

    // Pixels at their size of 96 per inch (nullptr for an empty picture).
    static std::shared_ptr<const Image> fromPicture(const util::Picture& picture);
    // A drawing with its natural size in millimetres.
    static std::shared_ptr<const Image> fromPainter(double widthMm, double heightMm, Painter painter);

    double widthMm() const { return widthMm_; }
    double heightMm() const { return heightMm_; }
    // Draws the image stretched over the box of `width` x `height` points at
    // (x, y) points.
    void paint(cairo_t* cr, double x, double y, double width, double height) const;

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

private:
    Image() = default;
    double widthMm_ = 0;
    double heightMm_ = 0;
    cairo_surface_t* surface_ = nullptr; // pixels, or
    Painter painter_;                    // a drawing
};
using ImageRef = std::shared_ptr<const Image>;

// Text alignment codes: 0, 3, 6 left; 1, 4, 7 centred; 2, 5, 8 right; 9, 10,
// 11 justified; in rows of three top, middle and bottom of the box.
// Picture alignment codes: 0..8 the picture keeps its proportions, as large
// as the box allows, placed by the same rows and columns; 9 its natural size
// clipped to the box; 10 kept proportions, centred; 11 stretched over the box.
// Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none;
// brush styles: 0 solid, anything else no fill.
class PrintControl {
public:
    explicit PrintControl(bool countOnly = false);
    ~PrintControl();
    PrintControl(const PrintControl&) = delete;
    PrintControl& operator=(const PrintControl&) = delete;

    bool countOnly() const { return countOnly_; }

    // Notifications, raised synchronously: while output advances down the page
    // (after every text box), at the start and at the end of every page.
    std::function<void()> onLayout;
    std::function<void()> onPageStart;
    std::function<void()> onPageEnd;

    // Margins, paper and position, in twips.
    double marginLeft = 1440, marginTop = 1440, marginRight = 1440, marginBottom = 1440;
    double marginHeader = 0, marginFooter = 0;
    double currentX = 0, currentY = 0;
    double penWidth = 0; // 0: the thinnest pen

    double paperWidth() const;  // with the orientation applied
    double paperHeight() const;
    // Paper size code: 1 Letter, 5 Legal, 8 A3, 9 A4, 11 A5; 256 the size of
    // setPaperWidth/setPaperHeight. Unknown codes keep the size.
    void setPaperSize(int code);
    int paperSize() const { return paperCode_; }
    void setPaperWidth(double twips) { paperW_ = twips; }
    void setPaperHeight(double twips) { paperH_ = twips; }
    // 0 portrait, 1 landscape.
    void setOrientation(int orientation) { orientation_ = orientation; }
    int orientation() const { return orientation_; }

    std::string deviceName, documentName;
    bool preview = true;
    bool physicalPage = false;

    // Font.
    std::string fontName = "Arial";
    double fontSize = 10; // points
    bool fontBold = false, fontItalic = false, fontUnderline = false, fontStrike = false;
    // Colours and styles.
    std::int32_t brushColor = 16777215, penColor = 0, textColor = 0;
    int brushStyle = 0, penStyle = 0;
    int textAlign = 0;

    // Job.
    void startDoc();
    void endDoc();
    void newPage();
    bool docOpen() const { return open_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    int currentPage() const { return current_ + 1; }
    // Draws on finished page `page` (1-based) until overlayEnd; false when
    // there is no such page.
    bool overlayStart(int page);
    void overlayEnd();

    // Drawing, in twips; the pen and brush in force.
    void drawLine(double x1, double y1, double x2, double y2);
    void drawRectangle(double x1, double y1, double x2, double y2);
    void drawCircle(double x, double y, double radius);
    void drawPicture(const ImageRef& image, double x, double y, std::optional<double> width,
                     std::optional<double> height, int align);
    // Text wrapped inside `width`, aligned by textAlign; with `fill` the box is
    // first filled with the brush colour. The current position moves to the
    // box's bottom left, and output advancing is notified.
    void textBox(std::string_view text, double left, double top, double width, double height, bool fill);

    // Measuring, in twips, with the font in force.
    double textWidth(std::string_view text);
    // Width and height of a text as it stands (its own line breaks only).
    void measureText(std::string_view text, double& width, double& height);
    // Height of a text wrapped inside the margins.
    double measureParagraph(std::string_view text);

    // The job as a PDF, made in memory (`pdf` receives its bytes): no file is
    // opened here; the caller writes the bytes through a descriptor of its
    // own. False, with the reason in `error`, when there is nothing to write
    // or the PDF cannot be made.
    bool pdfBytes(std::string& pdf, std::string& error) const;

private:
    struct Page {
        cairo_surface_t* surface = nullptr; // nullptr when counting only
        double widthPt = 0, heightPt = 0;
    };
    void addPage();
    cairo_t* target(); // the context of the page drawn on, or nullptr
    // The thread's layout of `text` in the current font (align: a
    // PangoAlignment), laid out once and kept for later measures and drawings.
    PangoLayout* layoutFor(std::string_view text, std::optional<double> wrapWidth, int align = 0,
                           bool justify = false);
    // A wrapping width in twips as pango units (with the slack that keeps a
    // text measured to fit from wrapping).
    static int wrapUnits(double width);
    void setSourceRgb(cairo_t* cr, std::int32_t color) const;
    void applyPen(cairo_t* cr) const;

    bool countOnly_;
    bool open_ = false;
    int paperCode_ = 9;
    double paperW_ = 11906, paperH_ = 16838;
    int orientation_ = 0;
    std::vector<Page> pages_;
    int current_ = -1;
    cairo_t* cr_ = nullptr;      // context of the current page
    cairo_t* overlay_ = nullptr; // context of an overlaid page
    bool overlayActive_ = false;
};

// Converts a text with invalid UTF-8 into valid UTF-8 (bad bytes read as
// Windows-1252), so that every text the layouts give can be printed.
std::string validUtf8(std::string_view text);

} // namespace wcv::platform::print
