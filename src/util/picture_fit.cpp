// The fitting and unit helpers of the utility object for pictures.
#include <cmath>

#include "util/picture.hpp"

namespace wcv::util {

void fitImageToHole(float picHeight, float picWidth, float maxHeight, float maxWidth, float& outHeight,
                    float& outWidth) {
    const float h = picHeight, w = picWidth;
    if (h == 0.0f || w == 0.0f) {
        outHeight = 0;
        outWidth = 0;
        return;
    }
    float height, width;
    if (h > w) {
        height = maxHeight;
        width = height * w / h;
        while (width > maxWidth && height > 0.0f) {
            const float lower = height - 0.1f;
            // A side so large (or infinite) that a tenth no longer changes it
            // would never shrink: take the exact fit instead.
            if (!(lower < height)) {
                width = maxWidth;
                height = width * h / w;
                break;
            }
            height = lower;
            width = height * w / h;
        }
    } else {
        width = maxWidth;
        height = width * h / w;
        while (height > maxHeight && width > 0.0f) {
            const float lower = width - 0.1f;
            if (!(lower < width)) {
                height = maxHeight;
                width = height * w / h;
                break;
            }
            width = lower;
            height = width * h / w;
        }
    }
    outHeight = height;
    outWidth = width;
}

float convertPixelToTwips(std::int32_t pixels, float twipsPerPixel) {
    return static_cast<float>(pixels) * twipsPerPixel;
}

std::int32_t convertTwipsToPixels(float twips, float twipsPerPixel) {
    return static_cast<std::int32_t>(std::nearbyint(twips / twipsPerPixel));
}

Picture resizePicture(const Picture& picture, float newHeight, float newWidth) {
    if (picture.empty()) return {};
    float h = 0, w = 0;
    fitImageToHole(convertPixelToTwips(picture.height), convertPixelToTwips(picture.width), newHeight, newWidth, h, w);
    return platform::scalePicture(picture, convertTwipsToPixels(w), convertTwipsToPixels(h));
}

} // namespace wcv::util
