// Pictures kept in binary columns and files, decoded in memory into pixels
// that the print layer can paint, with their size in millimetres: the
// platform's standard picture.
//
// Formats read: PNG, JPEG (baseline and progressive; grey, colour, CMYK),
// BMP (1, 4, 8, 16, 24 and 32 bits, uncompressed or bit fields) and GIF
// (first frame, with transparency). The size of a picture follows the desktop
// platform's standard picture: pixels at 96 per inch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::platform {

struct Picture {
    static constexpr double kDotsPerInch = 96.0;

    int width = 0;  // pixels
    int height = 0; // pixels
    // Row after row, top row first, one word per pixel as cairo's ARGB32
    // format keeps it (alpha in the high byte, colours premultiplied by alpha);
    // stride width * 4 bytes.
    std::vector<std::uint32_t> pixels;

    bool empty() const noexcept { return width <= 0 || height <= 0; }
    double widthMm() const noexcept { return width * 25.4 / kDotsPerInch; }
    double heightMm() const noexcept { return height * 25.4 / kDotsPerInch; }
    // Hundredths of a millimetre, as the standard picture reports its size.
    std::int32_t widthHimetric() const noexcept;
    std::int32_t heightHimetric() const noexcept;
};

// The picture in `bytes`; nullopt for an empty value or one that is not a
// picture of a format read here (or is damaged).
std::optional<Picture> decodePicture(std::string_view bytes);

// LoadNewPicture: the picture of a file; nullopt when the file cannot be
// read or is not a picture.
std::optional<Picture> loadNewPicture(const std::string& fileName);

// The picture scaled to `width` by `height` pixels (smoothly); an empty
// picture for an empty one or a size below 1 pixel.
Picture scalePicture(const Picture& picture, int width, int height);

} // namespace wcv::platform
