// The stored QR-code text of a finalized invoice, drawn as the layouts draw
// it (the 2D barcode picture, made with zint) and read back by an independent
// decoder (zbarimg): what a reader of the printed document gets is the stored
// text.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "authority/qr_code.hpp"
#include "authority/qr_fixture.hpp"
#include "print/barcodes2d.hpp"

using namespace wcv;

namespace {

// Draws `text` as the layouts' QR picture (symbology 9) into a PNG file,
// 60 mm wide at 8 pixels per millimetre.
void drawQr(const std::string& text, const std::string& path) {
    print::cBarCodes2D qr;
    qr.BorderThickness = 4; // the quiet zone round the symbol
    platform::print::ImageRef image = qr.DoBarCode(0, 9, text);
    ASSERT_TRUE(image) << qr.ErrorText();
    const int px = 480;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, px, px);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    image->paint(cr, 0, 0, px, px);
    cairo_destroy(cr);
    cairo_status_t rc = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    ASSERT_EQ(rc, CAIRO_STATUS_SUCCESS);
}

// The text zbarimg decodes from the image ("" when it finds no symbol).
std::string decode(const std::string& path) {
    std::string cmd = "zbarimg --quiet --raw '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof(buf), pipe.get())) out.append(buf, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class QrSymbol : public wcv::testing::QrDb {};

TEST_F(QrSymbol, PrintedSymbolDecodesToTheStoredText) {
    ASSERT_EQ(std::system("command -v zbarimg > /dev/null"), 0) << "zbarimg (zbar-tools) is not installed";
    insert("MovCliente", with(invoice(), {{"ReferenciaMB", "123456789"}, {"ValorIRS", Currency::fromInt(25)},
                                          {"TabIva2", "AC"}, {"Valor2", Currency::fromInt(50)},
                                          {"ValIva2", Currency::fromInt(9)}, {"TaxIva2", Currency::fromInt(18)}}));
    exec("Update TabTipoMovSeriesAT Set Considera_MB = 1, Considera_IBAN = 1, IBAN = 'PT50000201231234567890154' "
         "Where Tipo = 'FT'");
    exec("Insert Into ConfigSIBS (Entidade, SubEntidade) Values ('12345', '001')");
    ASSERT_TRUE(authority::ActualizaQRCodeDocumento("FT", "00000012", "2023", conn, conn, false));
    std::string text = stored();
    ASSERT_NE(text.find("*S:MB;12345001;123456789;"), std::string::npos) << text;

    auto path = (std::filesystem::temp_directory_path() /
                 ("wcv-qr-" + std::to_string(::getpid()) + ".png")).string();
    drawQr(text, path);
    EXPECT_EQ(decode(path), text);
    std::filesystem::remove(path);
}

} // namespace
