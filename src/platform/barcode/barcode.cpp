// zint symbols read back from its in-memory bitmap, drawn as rectangles.
#include "platform/barcode/barcode.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace wcv::platform::barcode {

namespace {

struct SymbolFree {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

void setRgb(cairo_t* cr, std::int32_t color) {
    const auto c = static_cast<std::uint32_t>(color);
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

} // namespace

Encoded encode(int symbology, std::string_view data, int option1) {
    Encoded out;
    std::unique_ptr<zint_symbol, SymbolFree> s(ZBarcode_Create());
    if (!s) {
        out.error = ZINT_ERROR_MEMORY;
        out.text = "No memory for the barcode";
        return out;
    }
    s->symbology = symbology;
    s->input_mode = DATA_MODE;
    s->scale = 0.5f; // one pixel per module
    s->border_width = 0;
    s->whitespace_width = 0;
    s->whitespace_height = 0;
    s->show_hrt = 0;
    s->output_options = 0;
    if (option1 >= 0) s->option_1 = option1;
    out.error = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
    if (out.error < ZINT_ERROR) {
        const int rc = ZBarcode_Buffer(s.get(), 0);
        if (rc >= ZINT_ERROR) out.error = rc;
    }
    out.text = s->errtxt;
    if (out.error >= ZINT_ERROR || !s->bitmap) return out;
    Modules& m = out.modules;
    m.width = s->bitmap_width;
    m.height = s->bitmap_height;
    m.dark.resize(static_cast<std::size_t>(m.width) * m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const unsigned char* px = s->bitmap + (static_cast<std::size_t>(y) * m.width + x) * 3;
            m.dark[static_cast<std::size_t>(y) * m.width + x] = (px[0] + px[1] + px[2]) < 384;
        }
    return out;
}

platform::print::ImageRef modulesImage(const Modules& modules, double moduleMm, int border, std::int32_t foreColor,
                                       std::int32_t backColor) {
    if (modules.width <= 0 || modules.height <= 0 || !(moduleMm > 0)) return nullptr;
    border = std::max(0, border);
    const int cols = modules.width + 2 * border;
    const int rows = modules.height + 2 * border;
    auto shared = std::make_shared<Modules>(modules);
    return platform::print::Image::fromPainter(
        cols * moduleMm, rows * moduleMm,
        [shared, border, cols, rows, foreColor, backColor](cairo_t *cr, double w, double h) {
            const double mw = w / cols, mh = h / rows;
            setRgb(cr, backColor);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_fill(cr);
            setRgb(cr, foreColor);
            // One rectangle per run of dark modules in a row.
            for (int y = 0; y < shared->height; ++y)
                for (int x = 0; x < shared->width;) {
                    if (!shared->at(x, y)) {
                        ++x;
                        continue;
                    }
                    int end = x;
                    while (end < shared->width && shared->at(end, y)) ++end;
                    cairo_rectangle(cr, (x + border) * mw, (y + border) * mh, (end - x) * mw, mh);
                    x = end;
                }
            cairo_fill(cr);
        });
}

platform::print::ImageRef code128Image(std::string_view code, const std::string& fontName, double fontSize,
                                       double widthMm, double heightMm) {
    if (!(widthMm > 0) || !(heightMm > 0)) return nullptr;
    Encoded e = encode(BARCODE_CODE128, code);
    if (!e.ok()) return nullptr;
    // The bar pattern is the first row of the symbol.
    auto bars = std::make_shared<std::vector<bool>>(e.modules.dark.begin(), e.modules.dark.begin() + e.modules.width);
    auto text = std::make_shared<std::string>(code);
    const std::string font = fontName.empty() ? "Arial" : fontName;
    const double size = fontSize > 0 ? fontSize : 8;
    return platform::print::Image::fromPainter(widthMm, heightMm, [bars, text, font, size](cairo_t* cr, double w,
                                                                                          double h) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, font.c_str());
        pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        pango_layout_set_text(layout, text->c_str(), -1);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double textW = static_cast<double>(logical.width) / PANGO_SCALE;
        const double textH = static_cast<double>(logical.height) / PANGO_SCALE;
        const double barH = std::max(h * 0.5, h - textH);
        cairo_set_source_rgb(cr, 0, 0, 0);
        const double mw = w / static_cast<double>(bars->size());
        for (std::size_t x = 0; x < bars->size();) {
            if (!(*bars)[x]) {
                ++x;
                continue;
            }
            std::size_t end = x;
            while (end < bars->size() && (*bars)[end]) ++end;
            cairo_rectangle(cr, x * mw, 0, (end - x) * mw, barH);
            x = end;
        }
        cairo_fill(cr);
        cairo_move_to(cr, (w - textW) / 2, barH);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    });
}

} // namespace wcv::platform::barcode
