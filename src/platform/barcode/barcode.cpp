// zint symbols read back from its in-memory bitmap, drawn as outlines of their
// dark modules (and 1D bars as rectangles).
#include "platform/barcode/barcode.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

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

namespace {

// The outline of the dark modules: closed paths along the edges between
// dark and light modules (or the symbol's edge), each walked with the dark
// side on its right. An area's outer edge then turns one way and the edge of
// a light hole inside it the other, so that the winding fill covers exactly
// the dark modules. A point is put only where the outline turns: a QR code
// needs about a third fewer points than one rectangle per run of dark
// modules, and a PDF writer prints every point as numbers.
void outlineModules(cairo_t* cr, const Modules& m, int border, double mw, double mh) {
    const int W = m.width, H = m.height;
    auto dark = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && m.at(x, y); };
    // Directions: 0 east, 1 south, 2 west, 3 north (y grows downwards).
    static constexpr int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    // Edges leaving each corner of the module grid: at most two (where two
    // dark modules touch only at that corner).
    const int VW = W + 1;
    std::vector<std::array<signed char, 2>> out(static_cast<std::size_t>(VW) * (H + 1), {-1, -1});
    auto at = [&](int vx, int vy) -> std::array<signed char, 2>& {
        return out[static_cast<std::size_t>(vy) * VW + vx];
    };
    auto add = [&](int vx, int vy, signed char d) {
        auto& o = at(vx, vy);
        (o[0] < 0 ? o[0] : o[1]) = d;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!m.at(x, y)) continue;
            if (!dark(x, y - 1)) add(x, y, 0);         // top edge, eastwards
            if (!dark(x + 1, y)) add(x + 1, y, 1);     // right edge, southwards
            if (!dark(x, y + 1)) add(x + 1, y + 1, 2); // bottom edge, westwards
            if (!dark(x - 1, y)) add(x, y + 1, 3);     // left edge, northwards
        }
    // Takes the edge leaving (vx, vy) in direction d, or the first one when
    // d is -1.
    auto take = [&](int vx, int vy, int d) -> int {
        auto& o = at(vx, vy);
        int slot = o[0] >= 0 && (d < 0 || o[0] == d) ? 0 : (o[1] >= 0 && (d < 0 || o[1] == d) ? 1 : -1);
        if (slot < 0) return -1;
        const int taken = o[slot];
        if (slot == 0) o[0] = o[1];
        o[1] = -1;
        return taken;
    };
    auto point = [&](int vx, int vy) { return std::pair{(vx + border) * mw, (vy + border) * mh}; };
    for (int vy = 0; vy <= H; ++vy)
        for (int vx = 0; vx < VW; ++vx) {
            int d;
            while ((d = take(vx, vy, -1)) >= 0) {
                const auto [sx, sy] = point(vx, vy);
                cairo_move_to(cr, sx, sy);
                int x = vx, y = vy;
                for (;;) {
                    x += dx[d];
                    y += dy[d];
                    // Where two dark modules touch at a corner, turning right
                    // keeps to the module the walk came along.
                    int next = take(x, y, (d + 1) % 4);
                    if (next < 0) next = take(x, y, -1);
                    if (next < 0) break; // back where the path began
                    if (next != d) {
                        const auto [px, py] = point(x, y);
                        cairo_line_to(cr, px, py);
                    }
                    d = next;
                }
                cairo_close_path(cr);
            }
        }
}

} // namespace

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
            setRgb(cr, backColor);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_fill(cr);
            setRgb(cr, foreColor);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            outlineModules(cr, *shared, border, w / cols, h / rows);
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
