// Barcodes made in memory with zint and turned into drawings the print
// control paints at any size: the 2D symbols of the layouts (the fiscal QR
// code) and the 1D barcode of the print support form. No file is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/print_control.hpp"

namespace wcv::platform::barcode {

// The modules of a symbol: `width` x `height`, row after row, true = dark.
struct Modules {
    int width = 0;
    int height = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x]; }
};

struct Encoded {
    Modules modules;
    int error = 0;     // zint's code: 0 fine, 1..4 warnings, 5 and above failures
    std::string text;  // zint's message
    bool ok() const { return error < 5 && modules.width > 0; }
};

// Encodes `data` (taken as bytes) in zint's symbology `symbology` (BARCODE_*);
// `option1` is zint's first option (for QR codes the error-correction level,
// 1 L, 2 M, 3 Q, 4 H), -1 for its default.
Encoded encode(int symbology, std::string_view data, int option1 = -1);

// A drawing of the modules: each module `moduleMm` wide and high, a quiet zone
// of `border` modules round it, in `foreColor` on `backColor` (RGB, red in the
// low byte).
platform::print::ImageRef modulesImage(const Modules& modules, double moduleMm, int border, std::int32_t foreColor,
                                       std::int32_t backColor);

// A Code 128 barcode of `code` with its text under the bars in `fontName` at
// `fontSize` points, `widthMm` x `heightMm` in size. nullptr when the code
// cannot be encoded.
platform::print::ImageRef code128Image(std::string_view code, const std::string& fontName, double fontSize,
                                       double widthMm, double heightMm);

} // namespace wcv::platform::barcode
