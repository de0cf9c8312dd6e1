// cBarCodes2D: the picture of a two-dimensional barcode of a text, made in
// memory (no file is written or left behind). The layouts use symbology 9,
// the QR code of the fiscal documents.
#pragma once

#include <cstdint>
#include <string>

#include "platform/print/print_control.hpp"

namespace wcv::print {

class cBarCodes2D {
public:
    // Module width and height in hundredths of a millimetre: the size of the
    // picture when it is drawn at its own size.
    std::int32_t xUnit = 40;
    std::int32_t yUnit = 40;
    std::int32_t StartMode = 0; // becomes 2 with symbology 9
    // QR codes: 1 L, 2 M, 3 Q, 4 H error correction; 0 (as made) M, the
    // level of the fiscal QR code.
    std::int32_t SecurityLevel = 0;
    std::int32_t AspectRatio = 0;
    std::int32_t Orientation = 0;
    std::int32_t Columns = 0;
    std::int32_t LineReduction = 0;
    std::int32_t BorderThickness = 0; // quiet zone, in modules
    std::int32_t BackColor = 16777215;
    std::int32_t ForeColor = 0;

    // The encoder's code of the last call: 0 fine, 5 and above failures.
    std::int32_t Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }

    // Symbology codes: 0 Code 16K, 1 Code 49, 2 PDF417, 3 Aztec, 4 Data
    // Matrix, 5 MaxiCode, 6 MicroPDF417, 7 DataBar, 8 Codablock, 9 QR Code,
    // 10 Micro QR Code. The text is encoded as its bytes in the ANSI code page,
    // at most 4,093 of them. The window handle of the desktop is not used.
    // nullptr when no picture was made; never raises.
    platform::print::ImageRef DoBarCode(std::int32_t Hwnd, std::int32_t Code, const std::string& InputString);

private:
    std::int32_t code_ = 4;
    std::int32_t error_ = 0;
    std::string errorText_;
};

} // namespace wcv::print
