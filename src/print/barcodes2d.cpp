// 2D barcodes through the in-memory encoder.
#include "print/barcodes2d.hpp"

#include <zint.h>

#include "platform/barcode/barcode.hpp"
#include "util/codepage.hpp"

namespace wcv::print {

platform::print::ImageRef cBarCodes2D::DoBarCode(std::int32_t Hwnd, std::int32_t Code,
                                                 const std::string& InputString) {
    (void)Hwnd;
    static constexpr int kSymbologies[] = {BARCODE_CODE16K,   BARCODE_CODE49,     BARCODE_PDF417, BARCODE_AZTEC,
                                           BARCODE_DATAMATRIX, BARCODE_MAXICODE,  BARCODE_MICROPDF417,
                                           BARCODE_DBAR_OMN,  BARCODE_CODABLOCKF, BARCODE_QRCODE, BARCODE_MICROQR};
    try {
        if (Code == 9) StartMode = 2;
        code_ = Code;
        if (Code < 0 || Code > 10) {
            error_ = ZINT_ERROR_INVALID_OPTION;
            errorText_ = "Unknown symbology " + std::to_string(Code);
            return nullptr;
        }
        std::string data = text::toAnsi(InputString);
        if (data.size() > 4093) data.resize(4093);
        int option1 = -1;
        if (Code == 9) option1 = SecurityLevel >= 1 && SecurityLevel <= 4 ? SecurityLevel : 2;
        platform::barcode::Encoded e = platform::barcode::encode(kSymbologies[Code], data, option1);
        error_ = e.error;
        errorText_ = e.text;
        if (!e.ok()) return nullptr;
        const double moduleMm = (xUnit > 0 ? xUnit : 40) / 100.0;
        return platform::barcode::modulesImage(e.modules, moduleMm, BorderThickness, ForeColor, BackColor);
    } catch (const std::exception& ex) {
        error_ = ZINT_ERROR_MEMORY;
        errorText_ = ex.what();
        return nullptr;
    }
}

} // namespace wcv::print
