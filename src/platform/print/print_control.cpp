// The print control over cairo recordings and pango layouts.
#include "platform/print/print_control.hpp"

#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "util/codepage.hpp"

namespace wcv::platform::print {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The exact ratio is 1440 / 25.4 = 56.6929, so natural picture sizes come out slightly larger than
// with setPaperSize's arithmetic: 210 mm is 11907 twips here and 11906 there.
constexpr double kTwipsPerMm = 56.7;
// The thinnest pen, in points.
constexpr double kHairline = 0.2;
// Slack added to the wrapping width of a text box, in points: a text measured
// to fit a box exactly must not wrap through rounding.
constexpr double kWrapSlack = 0.05;

// Drawing positions arrive in twips while cairo and pango work in points, so 1440 twips become 72.
double pt(double twips) { return twips / kTwipsPerPoint; }

} // namespace

// ---------------------------------------------------------------- Image

std::shared_ptr<const Image> Image::fromPicture(const util::Picture& picture) {
    if (picture.empty()) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    // cairo reports failure through an error surface rather than a null pointer, so the status has
    // to be asked before the data is touched.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Writing straight into the pixel memory needs a flush before and cairo_surface_mark_dirty
    // after, or cairo may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Rows are copied one at a time because the surface's stride is cairo's choice, while the
    // source rows are packed. `pixels` must hold width * height words. The casts make the offsets
    // in a wide type, so a large picture does not overflow int.
    for (int row = 0; row < picture.height; ++row)
        std::copy_n(picture.pixels.data() + static_cast<std::size_t>(row) * picture.width, picture.width,
                    reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride));
    cairo_surface_mark_dirty(s);
    // The constructor is private, which rules out std::make_shared. From here the image owns the
    // surface and releases it in its destructor.
    std::shared_ptr<Image> image(new Image());
    image->surface_ = s;
    image->widthMm_ = picture.widthMm();
    image->heightMm_ = picture.heightMm();
    return image;
}

std::shared_ptr<const Image> Image::fromPainter(double widthMm, double heightMm, Painter painter) {
    std::shared_ptr<Image> image(new Image());
    image->widthMm_ = widthMm;
    image->heightMm_ = heightMm;
    // The painter runs at each paint call, not here, so whatever it captures must live as long as
    // the image.
    image->painter_ = std::move(painter);
    return image;
}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

void Image::paint(cairo_t* cr, double x, double y, double width, double height) const {
    if (!cr || width <= 0 || height <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    if (surface_) {
        const int w = cairo_image_surface_get_width(surface_);
        const int h = cairo_image_surface_get_height(surface_);
        // The scale has to be set before the source, because cairo fixes a source to the
        // coordinates in force when it is set. A picture 96 pixels wide painted 72 points wide
        // gets a factor of 0.75.
        cairo_scale(cr, width / w, height / h);
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
    } else if (painter_) {
        // The clip keeps a painter inside its box, and the outer save and restore undo the clip
        // and whatever state the painter changes.
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        painter_(cr, width, height);
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------- control

namespace {

// The layouts of a thread's print jobs, kept across pages, jobs and calls: a
// text is laid out once for each font, wrapping width and alignment it is
// measured or drawn with, and every later measure or drawing of it takes the
// same layout (the same glyphs and extents). The context behind them (font
// map, options, resolution) and its loaded fonts are the thread's as well,
// since pango's objects belong to one thread. The oldest layouts go when the
// cache is full.
class LayoutCache {
public:
    // Metrics stay unhinted and glyph positions unrounded, so widths keep their fractions and add
    // up the same when measured and drawn. At a resolution of 72 a font of 10 points is 10 cairo
    // units high; another value would scale the text against the boxes.
    LayoutCache() {
        // The default font map belongs to pango and is not released here; the context created from
        // it is owned and is released in the destructor.
        PangoFontMap* map = pango_cairo_font_map_get_default();
        context_ = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context_, 72.0);
        pango_context_set_round_glyph_positions(context_, FALSE);
    }
    ~LayoutCache() {
        for (auto& [key, entry] : entries_) g_object_unref(entry.layout);
        for (auto& [key, desc] : fonts_) pango_font_description_free(desc);
        g_object_unref(context_);
    }
    LayoutCache(const LayoutCache&) = delete;
    LayoutCache& operator=(const LayoutCache&) = delete;

    // Underline and strike are kept here although they are not part of a pango font description:
    // layout() turns them into attributes.
    struct Font {
        std::string family;
        int size; // pango units
        bool bold, italic, underline, strike;
    };

    // Returns a borrowed pointer: the cache keeps the reference, and a later call that misses on a
    // full cache may free the layout. Callers use it at once and do not unref it. They must not
    // change it either, since later calls with the same key share it.
    PangoLayout* layout(const Font& font, std::string_view text, int width, PangoAlignment align, bool justify) {
        std::string key;
        key.reserve(text.size() + font.family.size() + 48);
        // The zero byte ends the family, so that a name ending in a digit cannot run into the
        // size: \"Font1\" with 10240 and \"Font\" with 110240 would otherwise give the same key.
        // The text comes last because its length is free.
        key.append(font.family).push_back('\0');
        key.append(std::to_string(font.size)).push_back(font.bold ? 'B' : '-');
        key.push_back(font.italic ? 'I' : '-');
        key.push_back(font.underline ? 'U' : '-');
        key.push_back(font.strike ? 'S' : '-');
        key.append(std::to_string(width)).push_back(static_cast<char>('0' + align));
        key.push_back(justify ? 'J' : '-');
        key.push_back('\0');
        key.append(text);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->second.use = ++clock_;
            return it->second.layout;
        }
        // Room is made before the new layout exists, so eviction cannot take the one about to be
        // returned.
        if (entries_.size() >= kMaxLayouts) evict();
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_font_description(layout, fontFor(font));
        if (font.underline || font.strike) {
            PangoAttrList* attrs = pango_attr_list_new();
            if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (font.strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
            // The layout takes its own reference to the list, so the local one is dropped right
            // after.
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        // Pango needs valid UTF-8. The key holds the text as given, so this conversion runs only
        // on a miss; pango copies the result, so the local string may go.
        const std::string valid = validUtf8(text);
        pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));
        // A width of -1 means no wrapping. Otherwise a word wider than the box is broken between
        // characters instead of running out of it.
        pango_layout_set_width(layout, width);
        if (width >= 0) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, align);
        pango_layout_set_justify(layout, justify);
        entries_.emplace(std::move(key), Entry{layout, ++clock_});
        return layout;
    }

private:
    static constexpr std::size_t kMaxLayouts = 4096;
    struct Entry {
        PangoLayout* layout;
        std::uint64_t use;
    };

    // The description stays owned by fonts_ and is kept until the cache is destroyed. Underline
    // and strike are left out of the key because they do not change the description.
    const PangoFontDescription* fontFor(const Font& f) {
        std::string key = f.family + '\0' + std::to_string(f.size) + (f.bold ? 'B' : '-') + (f.italic ? 'I' : '-');
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, f.family.c_str());
        pango_font_description_set_size(desc, f.size);
        pango_font_description_set_weight(desc, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(desc, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        return fonts_.emplace(std::move(key), desc).first->second;
    }

    // The older half goes.
    void evict() {
        std::vector<std::uint64_t> uses;
        uses.reserve(entries_.size());
        for (const auto& [key, entry] : entries_) uses.push_back(entry.use);
        // Stamps are unique, since each use increments clock_, so the median splits the entries
        // cleanly: of 4096 entries, the 2048 with stamps below uses[2048] go. The partial sort
        // avoids ordering the whole list.
        std::nth_element(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2), uses.end());
        const std::uint64_t median = uses[uses.size() / 2];
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.use < median) {
                g_object_unref(it->second.layout);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    PangoContext* context_ = nullptr;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, PangoFontDescription*> fonts_;
    // A counter of uses, not a time; a larger stamp means a more recent use.
    std::uint64_t clock_ = 0;
};

LayoutCache& layouts() {
    // One cache for each thread, made at its first text and destroyed when the thread ends, so no
    // locking is needed.
    thread_local LayoutCache cache;
    return cache;
}

} // namespace

PrintControl::PrintControl(bool countOnly) : countOnly_(countOnly) {}

// Also releases a job still open, without raising onPageEnd.
PrintControl::~PrintControl() {
    if (overlay_) cairo_destroy(overlay_);
    if (cr_) cairo_destroy(cr_);
    for (Page& p : pages_)
        if (p.surface) cairo_surface_destroy(p.surface);
}

// Landscape swaps the two stored sides without changing them: A4 answers 16838 by 11906.
double PrintControl::paperWidth() const { return orientation_ == 1 ? paperH_ : paperW_; }
double PrintControl::paperHeight() const { return orientation_ == 1 ? paperW_ : paperH_; }

void PrintControl::setPaperSize(int code) {
    struct Size {
        int code;
        double w, h; // millimetres
    };
    static constexpr Size sizes[] = {
        {1, 215.9, 279.4}, {5, 215.9, 355.6}, {8, 297, 420}, {9, 210, 297}, {11, 148, 210}};
    // The code is stored even when the table does not hold it; then the sides stay as they were.
    // Pages already added keep their size, because addPage copies it.
    paperCode_ = code;
    for (const Size& s : sizes)
        if (s.code == code) {
            // For A4, 210 mm gives 11905.5 and 297 mm gives 16837.8, rounded to 11906 and 16838,
            // the same values as the defaults of paperW_ and paperH_.
            paperW_ = std::round(s.w * 1440 / 25.4);
            paperH_ = std::round(s.h * 1440 / 25.4);
        }
}

// Starts a page in the paper size now in force. Callers raise onPageEnd for the previous page
// beforehand, while its context still exists.
void PrintControl::addPage() {
    if (cr_) {
        cairo_destroy(cr_);
        cr_ = nullptr;
    }
    Page page;
    page.widthPt = pt(paperWidth());
    page.heightPt = pt(paperHeight());
    // A counting job gets a page entry without surface or context, so pageCount() works while
    // target() answers nullptr and drawing is skipped.
    if (!countOnly_) {
        cairo_rectangle_t extents{0, 0, page.widthPt, page.heightPt};
        page.surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cr_ = cairo_create(page.surface);
    }
    pages_.push_back(page);
    current_ = static_cast<int>(pages_.size()) - 1;
    currentX = marginLeft;
    currentY = marginTop;
    // Raised last, so a handler finds the new page counted, its context ready and the position at
    // the top left margins, and can draw a header at once.
    if (onPageStart) onPageStart();
}

// Drops the pages of the previous job, so its PDF must be taken before. A job still open is
// discarded without onPageEnd.
void PrintControl::startDoc() {
    if (overlay_) overlayEnd();
    if (cr_) {
        cairo_destroy(cr_);
        cr_ = nullptr;
    }
    for (Page& p : pages_)
        if (p.surface) cairo_surface_destroy(p.surface);
    pages_.clear();
    current_ = -1;
    // Set before addPage, because target() answers nullptr while no job is open and drawings made
    // in onPageStart would be lost.
    open_ = true;
    addPage();
}

void PrintControl::endDoc() {
    if (!open_) return;
    // Raised while the job is still open, so that a footer drawn by the handler reaches the last
    // page. The recordings stay in pages_ for overlays and pdfBytes.
    if (onPageEnd) onPageEnd();
    open_ = false;
    if (cr_) {
        cairo_destroy(cr_);
        cr_ = nullptr;
    }
}

void PrintControl::newPage() {
    if (!open_) {
        startDoc();
        return;
    }
    // The handler still draws on the page being left; addPage then replaces the context.
    if (onPageEnd) onPageEnd();
    addPage();
}

// Ends an earlier overlay even when `page` turns out not to exist. On success currentPage()
// answers the overlaid page.
bool PrintControl::overlayStart(int page) {
    overlayEnd();
    if (page < 1 || page > pageCount()) return false;
    current_ = page - 1;
    if (pages_[current_].surface) overlay_ = cairo_create(pages_[current_].surface);
    // Kept apart from overlay_, which stays nullptr in a counting job: the overlay is then active
    // and the call succeeds, but nothing is drawn.
    overlayActive_ = true;
    return true;
}

void PrintControl::overlayEnd() {
    if (overlay_) {
        cairo_destroy(overlay_);
        overlay_ = nullptr;
    }
    overlayActive_ = false;
}

// An active overlay comes first, even with a null context, and works after endDoc as well. Every
// drawing method must check the result for nullptr.
cairo_t* PrintControl::target() {
    if (overlayActive_) return overlay_;
    if (!open_) return nullptr;
    return cr_;
}

void PrintControl::setSourceRgb(cairo_t* cr, std::int32_t color) const {
    // The unsigned type makes the shifts plain bit moves. 255 gives pure red and 16711680
    // (0xFF0000) pure blue.
    const auto c = static_cast<std::uint32_t>(color);
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void PrintControl::applyPen(cairo_t* cr) const {
    const double width = penWidth > 0 ? pt(penWidth) : kHairline;
    cairo_set_line_width(cr, width);
    // Dashes grow with the pen but count it as at least 1 point wide. A hairline of 0.2 thus gets
    // dashes of 4 points with gaps of 2, not 0.8 and 0.4, which would blur into a solid line.
    const double u = std::max(width, 1.0);
    switch (penStyle) {
    case 1: {
        const double d[] = {4 * u, 2 * u};
        cairo_set_dash(cr, d, 2, 0);
        break;
    }
    case 2: {
        const double d[] = {u, u};
        cairo_set_dash(cr, d, 2, 0);
        break;
    }
    case 3: {
        const double d[] = {4 * u, u, u, u};
        cairo_set_dash(cr, d, 4, 0);
        break;
    }
    case 4: {
        const double d[] = {4 * u, u, u, u, u, u};
        cairo_set_dash(cr, d, 6, 0);
        break;
    }
    // Solid, also for unknown styles. Style 5 is handled by the callers, which skip the stroke.
    default:
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    setSourceRgb(cr, penColor);
}

void PrintControl::drawLine(double x1, double y1, double x2, double y2) {
    cairo_t* cr = target();
    if (!cr || penStyle == 5) return;
    cairo_save(cr);
    applyPen(cr);
    cairo_move_to(cr, pt(x1), pt(y1));
    cairo_line_to(cr, pt(x2), pt(y2));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void PrintControl::drawRectangle(double x1, double y1, double x2, double y2) {
    cairo_t* cr = target();
    if (!cr) return;
    cairo_save(cr);
    // The corners may come in either order; the rectangle is built from the smaller coordinates
    // and the absolute distances.
    cairo_rectangle(cr, pt(std::min(x1, x2)), pt(std::min(y1, y2)), pt(std::fabs(x2 - x1)), pt(std::fabs(y2 - y1)));
    if (brushStyle == 0) {
        setSourceRgb(cr, brushColor);
        // Filling comes first and keeps the path, so the outline is stroked over the filled area's
        // edge.
        cairo_fill_preserve(cr);
    }
    if (penStyle != 5) {
        applyPen(cr);
        cairo_stroke(cr);
    }
    // The path is not part of the state cairo_restore brings back. Without a pen it would still be
    // there and join the next shape.
    cairo_new_path(cr);
    cairo_restore(cr);
}

void PrintControl::drawCircle(double x, double y, double radius) {
    cairo_t* cr = target();
    if (!cr) return;
    cairo_save(cr);
    // cairo_arc draws a line from an existing current point to the start of the arc, so a point
    // left by an earlier cairo_move_to must be cleared.
    cairo_new_path(cr);
    cairo_arc(cr, pt(x), pt(y), pt(std::fabs(radius)), 0, 2 * kPi);
    if (brushStyle == 0) {
        setSourceRgb(cr, brushColor);
        cairo_fill_preserve(cr);
    }
    if (penStyle != 5) {
        applyPen(cr);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

void PrintControl::drawPicture(const ImageRef& image, double x, double y, std::optional<double> width,
                               std::optional<double> height, int align) {
    cairo_t* cr = target();
    if (!cr || !image || image->widthMm() <= 0 || image->heightMm() <= 0) return;
    const double natW = image->widthMm() * kTwipsPerMm;
    const double natH = image->heightMm() * kTwipsPerMm;
    // Without a box the picture takes its natural size and `align` has no effect.
    if (!width && !height) {
        image->paint(cr, pt(x), pt(y), pt(natW), pt(natH));
        return;
    }
    // A missing side follows from the given one by the picture's proportions: at 2 to 1, a width
    // of 2880 gives a height of 1440.
    const double boxW = width ? *width : *height * natW / natH;
    const double boxH = height ? *height : *width * natH / natW;
    if (boxW <= 0 || boxH <= 0) return;
    if (align == 11) {
        image->paint(cr, pt(x), pt(y), pt(boxW), pt(boxH));
        return;
    }
    if (align == 9) {
        cairo_save(cr);
        cairo_rectangle(cr, pt(x), pt(y), pt(boxW), pt(boxH));
        cairo_clip(cr);
        image->paint(cr, pt(x), pt(y), pt(natW), pt(natH));
        cairo_restore(cr);
        return;
    }
    // The smaller ratio makes the whole picture fit, enlarging it if the box is larger. A picture
    // of 1000 by 1000 in a box of 2000 by 1000 gets min(2, 1) = 1.
    const double scale = std::min(boxW / natW, boxH / natH);
    const double w = natW * scale, h = natH * scale;
    int col = 1, row = 1; // code 10: centred
    if (align >= 0 && align <= 8) {
        col = align % 3;
        row = align / 3;
    }
    // Column 0, 1 or 2 puts none, half or all of the spare width on the left. With 1000 twips
    // spare, code 5 (column 2, row 1) starts at x + 1000 and code 10 at x + 500.
    const double left = x + (boxW - w) * col / 2.0;
    const double top = y + (boxH - h) * row / 2.0;
    image->paint(cr, pt(left), pt(top), pt(w), pt(h));
}

PangoLayout* PrintControl::layoutFor(std::string_view text, std::optional<double> wrapWidth, int align,
                                     bool justify) {
    // An empty font name falls back to Arial and sizes below 1 point are raised to 1. The size is
    // rounded to pango units, 1024 to the point: 10.5 becomes 10752.
    const LayoutCache::Font font{fontName.empty() ? std::string("Arial") : fontName,
                                 static_cast<int>(std::lround(std::max(fontSize, 1.0) * PANGO_SCALE)),
                                 fontBold,
                                 fontItalic,
                                 fontUnderline,
                                 fontStrike};
    return layouts().layout(font, text, wrapWidth ? wrapUnits(*wrapWidth) : -1, static_cast<PangoAlignment>(align),
                            justify);
}

int PrintControl::wrapUnits(double width) {
    // 1440 twips are 72 points, with the slack 72.05, and give 73779 units. The lower bound of 0
    // matters because pango takes a negative width as no wrapping.
    return static_cast<int>(std::max(0.0, (pt(width) + kWrapSlack)) * PANGO_SCALE);
}

double PrintControl::textWidth(std::string_view text) {
    PangoLayout* layout = layoutFor(text, std::nullopt);
    PangoRectangle logical;
    // The logical rectangle counts advances and line heights rather than inked area, so spaces
    // have width and an empty text still has the height of one line.
    pango_layout_get_extents(layout, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE * kTwipsPerPoint;
}

void PrintControl::measureText(std::string_view text, double& width, double& height) {
    PangoLayout* layout = layoutFor(text, std::nullopt);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    width = static_cast<double>(logical.width) / PANGO_SCALE * kTwipsPerPoint;
    height = static_cast<double>(logical.height) / PANGO_SCALE * kTwipsPerPoint;
}

double PrintControl::measureParagraph(std::string_view text) {
    // With the default paper and margins this is 11906 - 2880 = 9026 twips. Margins wider than the
    // paper give 0, not a negative width.
    const double width = std::max(0.0, paperWidth() - marginLeft - marginRight);
    PangoLayout* layout = layoutFor(text, width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return static_cast<double>(logical.height) / PANGO_SCALE * kTwipsPerPoint;
}

void PrintControl::textBox(std::string_view text, double left, double top, double width, double height, bool fill) {
    cairo_t* cr = target();
    // The page flow below needs only `top` and `height`, so a counting job skips layout and
    // drawing here and still moves and breaks by the same rule.
    if (cr) {
        if (fill && brushStyle == 0 && width > 0 && height > 0) {
            cairo_save(cr);
            setSourceRgb(cr, brushColor);
            cairo_rectangle(cr, pt(left), pt(top), pt(width), pt(height));
            cairo_fill(cr);
            cairo_restore(cr);
        }
        // A box without width does not wrap: the text stands at its edge.
        const bool wraps = width > 0;
        int col = 0, row = 0;
        bool justify = false;
        // Code 5 becomes column 2, row 1: right, middle. Code 10 becomes row 1, justified. Codes
        // outside 0 to 11 stay at the top left.
        if (textAlign >= 0 && textAlign <= 8) {
            col = textAlign % 3;
            row = textAlign / 3;
        } else if (textAlign >= 9 && textAlign <= 11) {
            row = textAlign - 9;
            justify = true;
        }
        const PangoAlignment alignment = col == 1 ? PANGO_ALIGN_CENTER : col == 2 ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
        // The text as it was measured (one layout, unwrapped). One line that
        // fits the box is the line the box's own layout would hold: it is
        // drawn from the measured layout, placed as pango aligns a line in a
        // box (in its units, the centre rounded as pango rounds it). Other
        // texts are laid out in the box.
        PangoLayout* layout = layoutFor(text, std::nullopt);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const bool oneLine = pango_layout_get_line_count(layout) == 1;
        double alignOffset = 0; // points
        if (wraps) {
            const int box = wrapUnits(width);
            if (oneLine && !justify && logical.width <= box) {
                int x = 0;
                if (col == 2) {
                    x = box - logical.width;
                } else if (col == 1) {
                    x = (box - logical.width) / 2;
                    // Pango rounds the centre only when both widths are whole points: a box of
                    // 10240 and a line of 5120 give 2560, rounded to 3072. Leaving this out would
                    // shift such lines against those pango places itself.
                    if (((box | logical.width) & (PANGO_SCALE - 1)) == 0) x = PANGO_UNITS_ROUND(x);
                }
                alignOffset = static_cast<double>(x) / PANGO_SCALE;
            } else {
                // Pango aligns the lines within the box here, so alignOffset stays 0.
                layout = layoutFor(text, width, alignment, justify);
                pango_layout_get_extents(layout, nullptr, &logical);
            }
        } else if (!oneLine && alignment != PANGO_ALIGN_LEFT) {
            // Several lines without a box still have to be aligned to each other, within the
            // widest of them; dx then places the block.
            layout = layoutFor(text, std::nullopt, alignment, false);
            pango_layout_get_extents(layout, nullptr, &logical);
        }
        const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE * kTwipsPerPoint;
        // A text taller than its box rises above `top` when it is not top-aligned: 300 twips in a
        // box of 200 give -50 for the middle and -100 for the bottom.
        const double dy = row == 0 ? 0 : row == 1 ? (height - textHeight) / 2 : height - textHeight;
        const double textWidth = static_cast<double>(logical.width) / PANGO_SCALE * kTwipsPerPoint;
        // Without a width, `left` is the anchor: a text of 1000 twips moves left by 500 when
        // centred and by 1000 when right-aligned.
        const double dx = wraps ? 0 : -textWidth * col / 2;
        cairo_save(cr);
        setSourceRgb(cr, textColor);
        // alignOffset is already in points and must stay outside pt().
        cairo_move_to(cr, pt(left + dx) + alignOffset, pt(top + dy));
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
    currentX = left;
    // Set before onLayout, so the handler sees the new position; the break test reads currentY
    // again afterwards. On default A4 the limit is 16838 - 1440 = 15398: a box ending exactly
    // there stays on the page, and one ending lower is drawn in full before the page changes.
    currentY = top + height;
    if (onLayout) onLayout();
    // Output past the bottom margin breaks the page, as a printer would.
    if (open_ && !overlayActive_ && currentY > paperHeight() - marginBottom) newPage();
}

namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    // An exception must not pass through cairo's C code, so running out of memory is turned into a
    // status that pdfBytes finds on the surface.
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// Replays the recordings without changing them, so it can be called again, also after further
// overlays. `pdf` is empty on failure, and `error` is written only then.
bool PrintControl::pdfBytes(std::string& pdf, std::string& error) const {
    pdf.clear();
    if (pages_.empty()) {
        error = "The job has no pages";
        return false;
    }
    if (countOnly_) {
        error = "A counting job has no drawings";
        return false;
    }
    std::string out;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendToString, &out, pages_[0].widthPt, pages_[0].heightPt);
    if (!documentName.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, validUtf8(documentName).c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "WCorvelinService");
    cairo_t* cr = cairo_create(surface);
    for (const Page& page : pages_) {
        // The size has to be set before anything is drawn on the page, so that portrait and
        // landscape pages can share one document.
        cairo_pdf_surface_set_size(surface, page.widthPt, page.heightPt);
        cairo_set_source_surface(cr, page.surface, 0, 0);
        cairo_paint(cr);
        cairo_show_page(cr);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the document through appendToString, so it must come before the
    // last status check and before `out` is moved.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("The PDF could not be written: ") + cairo_status_to_string(status);
        return false;
    }
    pdf = std::move(out);
    return true;
}

std::string validUtf8(std::string_view value) {
    // Valid text is returned unchanged. A single invalid sequence, or a zero byte, which this
    // check also rejects, sends the whole value through text::fromAnsi.
    if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) return std::string(value);
    return text::fromAnsi(value);
}

} // namespace wcv::platform::print
