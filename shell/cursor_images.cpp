#include "shell/cursor_images.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>

std::optional<CursorImage> makeRingCursorImage(double size, double scale)
{
    const double d = size * 0.9;
    const double side = (d + 5.0) * scale;
    if (!std::isfinite(side) || !std::isfinite(scale) || scale <= 0.0 || side < 1.0 || side > maxRingCursorSide)
        return std::nullopt;

    CursorImage image;
    image.width = image.height = int(side);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    // The ring's box is (1, 1) .. (1 + d, 1 + d) measured from the bottom, so
    // from the top its centre lies at d/2 + 4 (the image is d + 5 high).
    const double centreX = (1.0 + d / 2.0) * scale;
    const double centreY = (d / 2.0 + 4.0) * scale;
    const double radius = std::max(0.0, d / 2.0) * scale;
    const double halfLine = 0.5 * scale;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double distance = std::hypot(x + 0.5 - centreX, y + 0.5 - centreY);
            // Coverage of the pixel by a stroke of width 1 unit, smoothed
            // over one pixel.
            const double coverage = std::clamp(halfLine + 0.5 - std::abs(distance - radius), 0.0, 1.0);
            if (coverage <= 0.0)
                continue;
            uint8_t* pixel = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = uint8_t(std::lround(coverage * 255.0));
        }
    }
    image.hotX = int(centreX);
    image.hotY = int(centreY);
    return image;
}

std::optional<CursorImage> decodeCentredCursorImage(const std::vector<unsigned char>& png)
{
    CursorImage image;
    unsigned width = 0;
    unsigned height = 0;
    if (png.empty() || lodepng::decode(image.rgba, width, height, png, LCT_RGBA, 8) != 0 || width == 0 ||
        height == 0)
        return std::nullopt;
    image.width = int(width);
    image.height = int(height);
    image.hotX = int(width) / 2;
    image.hotY = int(height) / 2;
    return image;
}
