// The stored QR-code text of a finalized invoice, drawn as a QR symbol with
// the stack's barcode library and read back by an independent decoder
// (zbarimg): what a reader of the printed document gets is the stored text.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "authority/qr_code.hpp"
#include "authority/qr_fixture.hpp"

using namespace wcv;

namespace {

// Draws `text` as a QR symbol (error correction M) into a PNG file.
void drawQr(const std::string& text, const std::string& path) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    ASSERT_NE(symbol, nullptr);
    symbol->symbology = BARCODE_QRCODE;
    symbol->option_1 = 2; // M
    symbol->input_mode = UNICODE_MODE;
    symbol->scale = 4;
    std::snprintf(symbol->outfile, sizeof(symbol->outfile), "%s", path.c_str());
    int rc = ZBarcode_Encode_and_Print(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()), 0);
    ASSERT_LT(rc, ZINT_ERROR) << symbol->errtxt;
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
