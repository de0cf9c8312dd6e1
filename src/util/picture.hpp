// Pictures kept in binary columns (layout pictures, item photos), read into
// memory and decoded there by the platform's picture (platform/picture), and
// the fitting and unit helpers of the utility object.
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
#include "platform/picture/picture.hpp"

namespace wcv::util {

using platform::decodePicture;
using platform::loadNewPicture;
using platform::Picture;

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
