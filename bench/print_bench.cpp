// One invoice-like page: 60 text boxes, 20 lines and a QR code, written to a
// PDF file, through the print engine (millimetres, margins, fitting, page
// recordings) beside a floor that draws the same page straight with cairo and
// pango; prints the ratio.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <zint.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/barcode/barcode.hpp"
#include "print/barcodes2d.hpp"
#include "print/cprinter.hpp"

namespace {

const std::string kQr = "A:123456789*B:999999990*C:PT*D:FT*E:N*F:20231231*G:FT 2023/15*H:ABCD1234-15*I1:PT*"
                        "I7:100.00*I8:23.00*N:23.00*O:123.00*Q:a1B2*R:9999";

// The names are fixed, so the benchmarks and main write to the same two files in the temporary
// folder and each round replaces the last one's page.
std::string outPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

std::string cell(int i) { return "Artigo " + std::to_string(i) + " descrição da linha"; }

// A new printer is built and initialised on every call, so that cost is part of each measured
// page.
void enginePage(const std::string& path) {
    wcv::print::cPrinter p;
    std::string prt = "N";
    p.init(nullptr, "Fatura", 0, prt);
    p.PrintPageNumbers = false;
    std::string arial = "Arial";
    p.PFont(arial);
    for (int i = 0; i < 60; ++i) {
        // Integer division puts three boxes on a row: i = 0, 1, 2 give 20 mm and i = 57, 58, 59
        // give 210 mm, twenty rows in all.
        const double y = 20 + (i / 3) * 10;
        if (i % 3 == 0) p.L(cell(i), y, 10, 60.0, std::nullopt, false, true);
        else if (i % 3 == 1) p.r(std::to_string(i * 10) + ",00", y, 120, 30.0);
        else p.c("UN", y, 130, 150);
    }
    for (int i = 0; i < 20; ++i) p.pLine(21 + i * 10, 10, 21 + i * 10, 190, 1);
    wcv::print::cBarCodes2D qr;
    // PDrawImg takes the number that PNewImg answers, so the image must be registered before it is
    // drawn.
    std::int16_t n = p.PNewImg(qr.DoBarCode(0, 9, kQr));
    p.PDrawImg(n, 230, 10, 30.0, 30.0, std::int16_t{0});
    p.Show(nullptr, true, 4, true, path, "", "", "", false, false, "", "", "", "", "", "", "", "", "", "", "", "", "",
           "");
}

// The same page with cairo and pango alone (points, no fitting).
void floorPage(const std::string& path) {
    // Points per millimetre (72 points to an inch of 25.4 mm), so 210 mm becomes about 595.28
    // points.
    constexpr double mm = 72 / 25.4;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 210 * mm, 297 * mm);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("Arial 8");
    pango_layout_set_font_description(layout, desc);
    for (int i = 0; i < 60; ++i) {
        // The floor adds 6.5 mm to the engine's coordinates here and below: a rule at 21 mm is
        // drawn at 27.5, the QR code at 230 mm at 236.5. Pango places a layout by its top left
        // corner, and the 10 points taken off raise the text.
        const double y = (6.5 + 20 + (i / 3) * 10) * mm - 10;
        std::string text = i % 3 == 0 ? cell(i) : i % 3 == 1 ? std::to_string(i * 10) + ",00" : "UN";
        pango_layout_set_text(layout, text.c_str(), -1);
        cairo_move_to(cr, (6.5 + 10 + (i % 3) * 60) * mm, y);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_set_line_width(cr, 0.1 * mm);
    for (int i = 0; i < 20; ++i) {
        cairo_move_to(cr, 16.5 * mm, (27.5 + i * 10) * mm);
        cairo_line_to(cr, 196.5 * mm, (27.5 + i * 10) * mm);
    }
    // Each move_to began a new subpath, so this one stroke draws all twenty rules.
    cairo_stroke(cr);
    wcv::platform::barcode::Encoded e = wcv::platform::barcode::encode(BARCODE_QRCODE, kQr);
    const double module = 30 * mm / e.modules.width;
    for (int y = 0; y < e.modules.height; ++y)
        for (int x = 0; x < e.modules.width;) {
            // The for has no step of its own, so both branches must move x on or the loop would
            // not end. Dark modules at 3, 4 and 5 become one rectangle three modules wide, and x
            // goes on from 6.
            if (!e.modules.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < e.modules.width && e.modules.at(end, y)) ++end;
            cairo_rectangle(cr, 16.5 * mm + x * module, 236.5 * mm + y * module, (end - x) * module, module);
            x = end;
        }
    cairo_fill(cr);
    pango_font_description_free(desc);
    g_object_unref(layout);
    // The context holds a reference to the surface, so the PDF is completed only when both are
    // released; that writing is inside the measured time.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_EnginePage(benchmark::State& state) {
    const std::string path = outPath("wcv_bench_engine.pdf");
    for (auto _ : state) enginePage(path);
    std::filesystem::remove(path);
}
void BM_CairoFloorPage(benchmark::State& state) {
    const std::string path = outPath("wcv_bench_floor.pdf");
    for (auto _ : state) floorPage(path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_EnginePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFloorPage)->Unit(benchmark::kMillisecond);

template <class F> double bestOf(int runs, F f) {
    // A start value larger than any real run, in seconds; it is also the answer when runs is 0.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio, both measured in the same run, interleaved (best of 9 each).
    const std::string a = outPath("wcv_bench_engine.pdf"), b = outPath("wcv_bench_floor.pdf");
    double engine = 1e9, floor = 1e9;
    // Runs whatever benchmark filter was given. Taking the minimum drops slow rounds, such as a
    // first one that still has to load fonts.
    for (int i = 0; i < 9; ++i) {
        engine = std::min(engine, bestOf(1, [&] { enginePage(a); }));
        floor = std::min(floor, bestOf(1, [&] { floorPage(b); }));
    }
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    std::printf(
        "one page of 60 texts, 20 lines and a QR code to PDF: engine %.2f ms, cairo floor %.2f ms, ratio %.2fx\n",
        engine * 1000, floor * 1000, engine / floor);
    benchmark::Shutdown();
    return 0;
}
