// Jobs written to PDF and read back with independent tools: pdftotext -bbox
// for where the texts landed, pdftoppm for pixels, zbarimg for the QR code.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "library/company_database.hpp"
#include "print/barcodes2d.hpp"
#include "print/print_fixture.hpp"
#include "print/support_form.hpp"
#include "util/picture.hpp"

namespace wcv::print {
namespace {

using testing::pdfWords;
using testing::quoted;
using testing::run;
using testing::start;
using testing::TempDir;

// Default margins: left and top 6.5 mm.
constexpr double kLeft = 6.5, kTop = 6.5;
// Tolerances (mm): across, glyph sides lie within a fraction of a point of the
// box; down, the font's descent as pdftotext reckons it differs a little.
constexpr double kAcross = 0.4, kDown = 0.8;

// The families the layouts name print with their metric-compatible fonts,
// so texts are cut where the desktop ERP cuts them.
TEST(PdfOutput, LayoutFontsResolveToTheirMetricCompatibleFonts) {
    const std::pair<const char*, const char*> families[] = {
        {"Arial", "LiberationSans"}, {"Times New Roman", "LiberationSerif"}, {"Courier New", "LiberationMono"},
        {"Calibri", "Carlito"},      {"Cambria", "Caladea"},
    };
    for (const auto& [family, font] : families) {
        SCOPED_TRACE(family);
        TempDir dir;
        cPrinter p;
        start(p);
        p.PFont(std::string(family));
        p.L("Fatura n.º 1 — Conceição", 40, 20);
        const std::string pdf = dir.file("fonte.pdf");
        ASSERT_EQ(testing::showTo(p, pdf), 0) << p.LastError();
        EXPECT_NE(run("pdffonts " + quoted(pdf)).find(font), std::string::npos) << run("pdffonts " + quoted(pdf));
    }
}

TEST(PdfOutput, TextsLandWhereTheirMillimetresPutThem) {
    TempDir dir;
    cPrinter p;
    start(p);
    p.PFont(std::string("Arial"));
    double size = 10;
    p.PFont(std::nullopt, &size);
    p.r("Direita", 40, 100);                                     // ends 1 mm left of column 100
    p.c("Centrada", 60, 60, 100);                                // centred in 60..100
    p.L("Esquerda", 80, 20);                                     // starts at column 20
    p.r("Descricao demasiado comprida para a coluna", 100, 150, 30.0); // cut to 30 mm with "..."
    p.L("Texto comprido cortado sem pontos finais", 110, 20, 25.0);     // cut, no dots
    const std::string memo =
        "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua fim";
    p.m(memo, 120, 20, 20, 60, 9); // justified in a box of 60 x 20 mm at (20, 120)
    p.c("Titulo", 170);            // centred over the usable width, not cut
    const std::string pdf = dir.file("textos.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0) << p.LastError();
    const auto words = pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    // "Arial" resolved through fontconfig to its metric-compatible font.
    EXPECT_NE(run("pdffonts " + quoted(pdf)).find("LiberationSans"), std::string::npos);

    const auto right = testing::lineOf(words, "Direita");
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NEAR(right[0].xMax, kLeft + 99, kAcross);
    EXPECT_NEAR(right[0].yMax, kTop + 40, kDown);

    const auto centred = testing::lineOf(words, "Centrada");
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_NEAR(centred[0].xMid(), kLeft + 80, kAcross);
    EXPECT_NEAR(centred[0].yMax, kTop + 60, kDown);

    const auto left = testing::lineOf(words, "Esquerda");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NEAR(left[0].xMin, kLeft + 20, kAcross);
    EXPECT_NEAR(left[0].yMax, kTop + 80, kDown);

    const auto cut = testing::lineOf(words, "Descricao");
    ASSERT_FALSE(cut.empty());
    const std::string cutText = testing::joined(cut);
    EXPECT_EQ(cutText.substr(cutText.size() - 3), "...") << cutText;
    EXPECT_LT(cutText.size(), std::string("Descricao demasiado comprida para a coluna").size());
    EXPECT_NEAR(cut.back().xMax, kLeft + 149, kAcross);
    EXPECT_GE(cut.front().xMin, kLeft + 149 - 30 - kAcross);

    const auto noDots = testing::lineOf(words, "Texto");
    ASSERT_FALSE(noDots.empty());
    EXPECT_EQ(testing::joined(noDots).find("..."), std::string::npos);
    EXPECT_NEAR(noDots.front().xMin, kLeft + 20, kAcross);
    EXPECT_LE(noDots.back().xMax, kLeft + 20 + 25 + kAcross);

    const auto title = testing::lineOf(words, "Titulo");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_NEAR(title[0].xMid(), kLeft + (210 - 6.5 - 7) / 2, kAcross);

    // Justified memo: full lines reach both sides of the box, the last does not.
    const auto first = testing::lineOf(words, "Lorem");
    ASSERT_GE(first.size(), 3u);
    EXPECT_NEAR(first.front().xMin, kLeft + 20, kAcross);
    EXPECT_NEAR(first.back().xMax, kLeft + 80, kAcross);
    const auto last = testing::lineOf(words, "fim");
    ASSERT_FALSE(last.empty());
    EXPECT_LT(last.back().xMax, kLeft + 80 - 5);
    EXPECT_GE(first.front().yMin, kTop + 120 - kDown);
    EXPECT_LE(last.back().yMax, kTop + 140 + kDown);
}

TEST(PdfOutput, PageCountElementsOnEveryPageOfAThreePageJob) {
    TempDir dir;
    cPrinter p;
    start(p);
    p.L("primeira", 20, 20);
    p.PNP();
    p.L("segunda", 20, 20);
    p.PNP();
    p.L("terceira", 20, 20);
    // Three elements: left at X 30 (width 40), centred at X 100 (width 40),
    // and one with alignment 5, which prints nothing.
    const std::vector<std::string> lists = {"30<@>100<@>150",  "250<@>260<@>270", "40<@>40<@>30",
                                            "0<@>2<@>5",       "Arial<@>Times New Roman<@>Arial",
                                            "10<@>8<@>8",      "1<@>0<@>0",       "0<@>-1<@>0",
                                            "0<@>True<@>0",    "255<@>16711680<@>0"};
    const std::string pdf = dir.file("paginas.pdf");
    ASSERT_EQ(testing::showTo(p, pdf, true, lists), 0) << p.LastError();
    EXPECT_EQ(p.CurrentPage(), 1);
    const auto words = pdfWords(pdf);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        std::vector<testing::Word> slashes;
        for (const auto& w : words)
            if (w.page == page && w.text == "/") slashes.push_back(w);
        ASSERT_EQ(slashes.size(), 2u);
        // The left element: "n / 3" from X 30.
        std::vector<testing::Word> leftGroup, centreGroup;
        for (const auto& w : words) {
            if (w.page != page) continue;
            if (std::abs(w.yMax - (kTop + 250)) < kDown) leftGroup.push_back(w);
            if (std::abs(w.yMax - (kTop + 260)) < kDown) centreGroup.push_back(w);
        }
        const std::string expected = std::to_string(page) + " / 3";
        std::sort(leftGroup.begin(), leftGroup.end(), [](auto& a, auto& b) { return a.xMin < b.xMin; });
        std::sort(centreGroup.begin(), centreGroup.end(), [](auto& a, auto& b) { return a.xMin < b.xMin; });
        EXPECT_EQ(testing::joined(leftGroup), expected);
        EXPECT_EQ(testing::joined(centreGroup), expected);
        ASSERT_FALSE(leftGroup.empty());
        ASSERT_FALSE(centreGroup.empty());
        EXPECT_NEAR(leftGroup.front().xMin, kLeft + 30, kAcross);
        // Centred between 60 and 100 mm.
        EXPECT_NEAR((centreGroup.front().xMin + centreGroup.back().xMax) / 2, kLeft + 80, kAcross);
    }
}

TEST(PdfOutput, PageNumbersWhenTheEngineWritesThem) {
    TempDir dir;
    cPrinter p;
    std::string prt = "N";
    ASSERT_EQ(p.init(nullptr, "Listagem", 0, prt), 0);
    p.L("texto", 20, 20);
    p.PNP();
    const std::string pdf = dir.file("numeros.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    const auto words = pdfWords(pdf);
    for (int page = 1; page <= 2; ++page) {
        const auto line = testing::lineOf(words, "Página:", page);
        EXPECT_EQ(testing::joined(line), "Página: " + std::to_string(page) + " / 2");
        ASSERT_FALSE(line.empty());
        // Right edge 1 mm left of the usable width, bottom 5 mm above its end.
        EXPECT_NEAR(line.back().xMax, kLeft + p.mX() - 1, kAcross);
        EXPECT_NEAR(line.back().yMax, kTop + p.mY() - 5, kDown);
    }
}

TEST(PdfOutput, QrCodeDrawnInMemoryDecodes) {
    TempDir dir;
    cPrinter p;
    start(p);
    // A fiscal QR text: slashes and the like must not matter.
    const std::string text =
        "A:123456789*B:999999990*C:PT*D:FT*E:N*F:20231231*G:FT 2023/15*H:ABCD1234-15*I1:PT*I7:100.00*I8:23.00*"
        "N:23.00*O:123.00*Q:a1B2*R:9999";
    cBarCodes2D qr;
    ImageRef image = qr.DoBarCode(0, 9, text);
    ASSERT_TRUE(image) << qr.ErrorText();
    EXPECT_EQ(qr.StartMode, 2);
    EXPECT_EQ(qr.Error(), 0);
    std::int16_t n = p.PNewImg(image);
    p.PDrawImg(n, 30, 30, 35.0, 35.0, std::int16_t{0});
    const std::string pdf = dir.file("qr.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    run("pdftoppm -r 200 -singlefile -png " + quoted(pdf) + " " + quoted(dir.file("qr")));
    ASSERT_TRUE(std::filesystem::exists(dir.file("qr.png")));
    std::string decoded = run("zbarimg -q --raw " + quoted(dir.file("qr.png")));
    while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
    EXPECT_EQ(decoded, text);
    // Nothing was left in the temporary folder by the barcode.
    EXPECT_EQ(cBarCodes2D().DoBarCode(0, 42, "x"), nullptr);
}

// Page 1 of a PDF rendered at `dpi`.
struct Raster {
    int w = 0, h = 0;
    double dpi = 72;
    std::vector<unsigned char> data;
    Raster(const std::string& pdf, const std::string& base, double resolution = 72) : dpi(resolution) {
        run("pdftoppm -r " + std::to_string(static_cast<int>(dpi)) + " -singlefile " + quoted(pdf) + " " +
            quoted(base));
        std::ifstream in(base + ".ppm", std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        data.resize(static_cast<std::size_t>(w) * h * 3);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // RGB, red in the low byte, of the pixel at (x, y) mm.
    std::uint32_t at(double xMm, double yMm) const {
        const int x = static_cast<int>(xMm / 25.4 * dpi), y = static_cast<int>(yMm / 25.4 * dpi);
        const unsigned char* px = &data[(static_cast<std::size_t>(y) * w + x) * 3];
        return px[0] | (px[1] << 8) | (px[2] << 16);
    }
    // Pixels of a colour close to `r, g, b` in the box (mm).
    int count(double x0, double y0, double x1, double y1, int r, int g, int b) const {
        int n = 0;
        for (int y = static_cast<int>(y0 / 25.4 * dpi); y < static_cast<int>(y1 / 25.4 * dpi) && y < h; ++y)
            for (int x = static_cast<int>(x0 / 25.4 * dpi); x < static_cast<int>(x1 / 25.4 * dpi) && x < w; ++x) {
                const unsigned char* px = &data[(static_cast<std::size_t>(y) * w + x) * 3];
                if (std::abs(px[0] - r) < 30 && std::abs(px[1] - g) < 30 && std::abs(px[2] - b) < 30) ++n;
            }
        return n;
    }
    // Width (mm) of the run of dark pixels that crosses row `yMm` from `xMm`
    // rightwards.
    double darkRun(double xMm, double yMm) const {
        const int y = static_cast<int>(yMm / 25.4 * dpi);
        int x = static_cast<int>(xMm / 25.4 * dpi), n = 0;
        for (; x < w; ++x) {
            const unsigned char* px = &data[(static_cast<std::size_t>(y) * w + x) * 3];
            if (px[0] + px[1] + px[2] < 384) ++n;
            else if (n > 0) break;
        }
        return n * 25.4 / dpi;
    }
};

// A BMP of `w` x `h` pixels, all of one colour.
std::string solidBmp(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    std::string bmp = "BM";
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [&](std::uint16_t v) {
        bmp += static_cast<char>(v & 0xFF);
        bmp += static_cast<char>(v >> 8);
    };
    const int row = (w * 3 + 3) / 4 * 4;
    le32(54 + row * h);
    le32(0);
    le32(54);
    le32(40);
    le32(w);
    le32(h);
    le16(1);
    le16(24);
    le32(0);
    le32(row * h);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bmp += static_cast<char>(b);
            bmp += static_cast<char>(g);
            bmp += static_cast<char>(r);
        }
        bmp += std::string(row - w * 3, '\0');
    }
    return bmp;
}

TEST(PdfOutput, PicturesBoxesAndStampsAreDrawn) {
    TempDir dir;
    cPrinter p;
    start(p);
    // A 20 x 20 pixel BMP, all blue, decoded in memory.
    auto picture = util::decodePicture(solidBmp(20, 20, 0, 0, 255));
    ASSERT_TRUE(picture);
    std::int16_t n = p.PNewImg(platform::print::Image::fromPicture(*picture));
    p.PDrawImg(n, 20, 20, 30.0, 30.0, std::int16_t{11}); // stretched over 26.5..56.5 mm
    p.PFill(0, 0, 255, 0, 0.1);                          // red fill
    p.pBox(100, 100, 40, 20, 1);                         // 106.5..146.5 x 106.5..126.5
    AAA_frm_Suport form;
    std::int16_t s = p.PNewImg(form.picAnulado());
    p.PDrawImg(s, 150, 40);
    const std::string pdf = dir.file("figuras.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    const Raster page(pdf, dir.file("page"));
    EXPECT_EQ(page.at(41.5, 41.5), 0xFF0000u);   // blue (RGB, red in the low byte)
    EXPECT_EQ(page.at(126.5, 116.5), 0x0000FFu); // red
    EXPECT_EQ(page.at(5, 5), 0xFFFFFFu);         // paper
    // The stamp, pale red, in its box (126.5 x 111.6 mm from (46.5, 156.5)),
    // and nowhere above it.
    EXPECT_GT(page.count(46.5, 156.5, 173, 268, 255, 132, 136), 200);
    EXPECT_EQ(page.count(0, 0, 210, 150, 255, 132, 136), 0);
    // The 1D barcode of the support form.
    EXPECT_TRUE(AAA_frm_Suport::Barras("560123456789", "Arial", 8, 40, 0));
    EXPECT_NEAR(AAA_frm_Suport::Barras("560123456789", "Arial", 8, 40, 0)->heightMm(), 22, 1e-9);
}

TEST(PdfOutput, PenWidthsInTenthsAndTextColour) {
    TempDir dir;
    cPrinter p;
    start(p);
    p.PFill(1, 0, 16777215, 0, 0.1);
    p.pLine(20, 50, 60, 50, 10); // 1 mm wide, at 56.5 mm from the paper's edge
    p.pLine(20, 100, 60, 100, 2); // 0.2 mm
    p.PColor(255);                // red
    double size = 40;
    p.PFont(std::string("Arial"), &size, true);
    p.L("MMM", 100, 20);
    const std::string pdf = dir.file("linhas.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    const Raster page(pdf, dir.file("page"), 254); // 10 pixels to the millimetre
    EXPECT_NEAR(page.darkRun(50, 50), 1.0, 0.25);
    EXPECT_NEAR(page.darkRun(95, 50), 0.2, 0.15);
    EXPECT_GT(page.count(26.5, 90, 60, 106.5, 255, 0, 0), 500);
    EXPECT_EQ(page.count(26.5, 90, 60, 106.5, 0, 0, 0), 0);
}

TEST(PdfOutput, PicturesLoadedInMemoryStayApartAndKeepTheirAlignment) {
    TempDir dir;
    db::createCompanyDatabase(dir.path.string(), "FOTOS");
    db::Connection conn;
    conn.open("sqlite:" + dir.path.string(), "", "", "FOTOS");
    conn.execute("Insert Into Produtos (Codigo, Descricao, Foto) Values ('AZUL', 'Azul', ?), ('VERDE', 'Verde', ?)",
                 {db::Param::bytes(solidBmp(10, 10, 0, 0, 255)), db::Param::bytes(solidBmp(10, 10, 0, 255, 0))});
    cPrinter p;
    start(p);
    AAA_frm_Suport form;
    ASSERT_TRUE(form.loadImagem(conn, "Produtos", "Foto", "Codigo=?", {"AZUL"}));
    const std::int16_t blue = p.PNewImg(form.imgImagem);
    ASSERT_TRUE(form.loadImagem(conn, "Produtos", "Foto", "Codigo=?", {"VERDE"}));
    const std::int16_t green = p.PNewImg(form.imgImagem);
    EXPECT_FALSE(form.loadImagem(conn, "Produtos", "Foto", "Codigo=?", {"NADA"}));
    EXPECT_FALSE(form.imgImagem); // emptied, not the previous picture
    std::int16_t n = blue;
    p.PDrawImg(n, 20, 20, 60.0, 20.0, std::int16_t{2}); // square picture, right of a 60 x 20 box
    n = green;
    p.PDrawImg(n, 50, 20, 60.0, 20.0, std::int16_t{0}); // left of it
    conn.close();
    const std::string pdf = dir.file("fotos.pdf");
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    const Raster page(pdf, dir.file("page"));
    EXPECT_EQ(page.at(6.5 + 80 - 10, 6.5 + 30), 0xFF0000u); // blue at the right of its box
    EXPECT_EQ(page.at(6.5 + 30, 6.5 + 30), 0xFFFFFFu);      // nothing at its left
    EXPECT_EQ(page.at(6.5 + 30, 6.5 + 60), 0x00FF00u);      // green at the left of its box
    EXPECT_EQ(page.at(6.5 + 70, 6.5 + 60), 0xFFFFFFu);
}

TEST(PdfOutput, AnOldFileIsReplacedAndAFailedWriteLeavesNone) {
    TempDir dir;
    const std::string pdf = dir.file("doc.pdf");
    std::ofstream(pdf) << "stale";
    cPrinter p;
    start(p);
    p.L("novo", 20, 20);
    ASSERT_EQ(testing::showTo(p, pdf), 0);
    EXPECT_NE(run("pdftotext " + quoted(pdf) + " -").find("novo"), std::string::npos);

    cPrinter q;
    start(q);
    const std::string missing = dir.file("no/such/folder/doc.pdf");
    EXPECT_EQ(testing::showTo(q, missing), -1);
    EXPECT_FALSE(q.LastError().empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace wcv::print
