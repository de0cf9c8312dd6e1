// The drawing of a 2D symbol's modules: painted without anti-aliasing at a
// whole number of pixels per module, every pixel of every module (and of the
// quiet zone) has the module's colour. Holes, modules touching only at a
// corner and the symbol's edges are where an outline goes wrong.
#include <gtest/gtest.h>

#include <cairo.h>
#include <zint.h>

#include <string>
#include <vector>

#include "platform/barcode/barcode.hpp"

namespace {

using wcv::platform::barcode::Modules;

Modules fromRows(const std::vector<std::string>& rows) {
    Modules m;
    m.height = static_cast<int>(rows.size());
    m.width = static_cast<int>(rows.front().size());
    for (const std::string& r : rows)
        for (char c : r) m.dark.push_back(c == '#');
    return m;
}

// The pixels of the drawing, `px` pixels per module; "" when they all match
// the modules, else the first module that does not.
std::string mismatch(const Modules& m, int border, int px) {
    const auto image = wcv::platform::barcode::modulesImage(m, 0.5, border, 0x0000FF /* red */, 16777215);
    if (!image) return "no drawing";
    const int cols = m.width + 2 * border, rows = m.height + 2 * border;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cols * px, rows * px);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 1, 0); // neither colour: a pixel left unpainted shows
    cairo_paint(cr);
    image->paint(cr, 0, 0, cols * px, rows * px);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::string found;
    for (int my = 0; my < rows && found.empty(); ++my)
        for (int mx = 0; mx < cols && found.empty(); ++mx) {
            const int x = mx - border, y = my - border;
            const bool dark = x >= 0 && y >= 0 && x < m.width && y < m.height && m.at(x, y);
            const std::uint32_t want = dark ? 0xFF0000u : 0xFFFFFFu;
            for (int py = 0; py < px && found.empty(); ++py)
                for (int pxl = 0; pxl < px; ++pxl) {
                    const std::uint32_t got =
                        reinterpret_cast<const std::uint32_t*>(data + (my * px + py) * stride)[mx * px + pxl] &
                        0xFFFFFFu;
                    if (got != want) {
                        found = "module (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                (dark ? "dark" : "light") + " but painted " + std::to_string(got);
                        break;
                    }
                }
        }
    cairo_surface_destroy(s);
    return found;
}

TEST(BarcodeOutline, PaintsExactlyTheDarkModules) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int border;
    };
    const std::vector<Case> cases = {
        {"one module", {"#"}, 0},
        {"one module in a quiet zone", {"#"}, 2},
        {"all dark", {"###", "###"}, 1},
        {"all light", {"...", "..."}, 1},
        {"a ring round a hole", {"###", "#.#", "###"}, 0},
        {"modules touching at a corner", {"#.", ".#"}, 0},
        {"the other diagonal", {".#", "#."}, 1},
        {"a checkerboard", {"#.#.", ".#.#", "#.#.", ".#.#"}, 0},
        {"a hole touching the outside at a corner", {"####.", "#..#.", "#..##", "#####"}, 0},
        {"a hole with an island", {"#####", "#...#", "#.#.#", "#...#", "#####"}, 1},
        {"a finder pattern", {"#######", "#.....#", "#.###.#", "#.###.#", "#.###.#", "#.....#", "#######"}, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(mismatch(fromRows(c.rows), c.border, 3), "") << c.name;

    // A fiscal QR code as the documents print it.
    const auto qr = wcv::platform::barcode::encode(
        BARCODE_QRCODE,
        "A:599999993*B:500000000*C:PT*D:FT*E:N*F:20261217*G:FT 2026/00000001*H:ABCD1234-1*I1:PT*I7:100.00*"
        "I8:23.00*N:23.00*O:123.00*Q:a1B2*R:9999",
        2);
    ASSERT_TRUE(qr.ok()) << qr.text;
    EXPECT_EQ(mismatch(qr.modules, 4, 2), "");
}

} // namespace
