// Pictures kept in binary columns (layout pictures, item photos): decoded in
// memory into pixels the print layer can paint, with their size in
// millimetres; and the fitting and unit helpers of the utility object.
//
// Formats read: PNG, JPEG (baseline and progressive; grey, colour, CMYK),
// BMP (1, 4, 8, 16, 24 and 32 bits, uncompressed or bit fields) and GIF
// (first frame, with transparency). The size of a picture follows the desktop
// platform's standard picture: pixels at 96 per inch.
//
// EDiv members: GetImagemFromTable (getImagemFromTable), LoadNewPicture
// (loadNewPicture), FitImageToHole (fitImageToHole), ReziseImagem
// (resizePicture), ConvertPixelToTwips and ConvertTwipsToPixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.hpp"

namespace wcv::util {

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

// GetImagemFromTable: the picture in column `field` of the first row of
// `table` that `where` (code text with "?" markers, or empty for the first
// row) selects with `params`, read into memory and decoded there. nullopt
// when no row matches, the column is NULL or empty, or it holds no readable
// picture. The (table, column) pair must be one of the picture columns
// (PCampos.Imagem, Produtos.Foto): else AutomationError 5. Statement errors
// raise.
std::optional<Picture> getImagemFromTable(db::Connection& conn, std::string_view table, std::string_view field,
                                          std::string_view where = {}, const db::Params& params = {});

// FitImageToHole: the largest height and width of the picture's proportions
// (height `picHeight`, width `picWidth`, any unit) that fit a box of
// `maxHeight` by `maxWidth`, searched in steps of 0.1 unit in single
// precision as the desktop platform does: a taller than wide picture starts
// at the box height, any other at the box width. 0 by 0 for an empty picture.
void fitImageToHole(float picHeight, float picWidth, float maxHeight, float maxWidth, float& outHeight,
                    float& outWidth);

// ReziseImagem: the picture scaled to the fitted size of a box of
// `newHeight` by `newWidth` twips (at 15 twips per pixel).
Picture resizePicture(const Picture& picture, float newHeight, float newWidth);

// Twips and pixels at `twipsPerPixel` (15 at 96 per inch).
float convertPixelToTwips(std::int32_t pixels, float twipsPerPixel = 15.0f);
// Rounded to the nearest pixel, halves to the even one.
std::int32_t convertTwipsToPixels(float twips, float twipsPerPixel = 15.0f);

} // namespace wcv::util
