/*
 * Builds the editor's cursor images in three ways: it draws the brush ring, decodes a PNG with a
 * centred hot spot, and shrinks a decoded image to the pan cursor's size. The ring is drawn per
 * pixel from the distance between each pixel centre and the circle, which gives antialiased alpha
 * over pure white. The pan resampler averages each output pixel's source footprint with fractional
 * edge weights, keeping colour premultiplied during the sum and dividing it back afterwards. Each
 * function returns nothing instead of an image without pixels.
 */
#include "platform/cursor_images.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>

double largestRingCursorSize(double scale)
{
    // This inverts side = (size * 0.9 + 5) * scale at the largest side: at scale 2, (1024 - 5) /
    // 0.9 = 1132.2 gives 1132, whose ring is 2047.6 pixels.
    return std::floor((maxRingCursorSide / scale - 5.0) / 0.9);
}

std::optional<CursorImage> makeRingCursorImage(double size, double scale)
{
    const double d = size * 0.9;
    const double side = (d + 5.0) * scale;
    // int(side) truncates, so a side of 1.9 gives a 1-pixel image; the upper bound keeps the
    // buffer at most 2048 * 2048 * 4 bytes.
    if (!std::isfinite(side) || !std::isfinite(scale) || scale <= 0.0 || side < 1.0 || side > maxRingCursorSide)
        return std::nullopt;

    CursorImage image;
    image.width = image.height = int(side);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    // The ring's box is (1, 1) .. (1 + d, 1 + d) measured from the bottom, so
    // from the top its centre lies at d/2 + 4 (the image is d + 5 high).
    const double centreX = (1.0 + d / 2.0) * scale;
    const double centreY = (d / 2.0 + 4.0) * scale;
    // std::max keeps the radius at 0 for a negative size, whose side can still reach 1 pixel at a
    // large scale.
    const double radius = std::max(0.0, d / 2.0) * scale;
    const double halfLine = 0.5 * scale;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Distance is measured from the pixel's centre, hence the 0.5 offsets.
            const double distance = std::hypot(x + 0.5 - centreX, y + 0.5 - centreY);
            // Coverage of the pixel by a stroke of width 1 unit, smoothed
            // over one pixel.
            const double coverage = std::clamp(halfLine + 0.5 - std::abs(distance - radius), 0.0, 1.0);
            if (coverage <= 0.0)
                continue;
            uint8_t* pixel = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            // The colour stays white and only alpha carries the ring, as the non-premultiplied
            // layout needs.
            pixel[3] = uint8_t(std::lround(coverage * 255.0));
        }
    }
    // The hot spot is truncated like the side; for size 100 at scale 1 the centre (46, 49) is
    // already whole.
    image.hotX = int(centreX);
    image.hotY = int(centreY);
    return image;
}

std::optional<CursorImage> decodeCentredCursorImage(const std::vector<unsigned char>& png)
{
    CursorImage image;
    unsigned width = 0;
    unsigned height = 0;
    // Zero dimensions are refused even when decoding succeeds, so every image returned has pixels.
    if (png.empty() || lodepng::decode(image.rgba, width, height, png, LCT_RGBA, 8) != 0 || width == 0 ||
        height == 0)
        return std::nullopt;
    image.width = int(width);
    image.height = int(height);
    // A 33 x 20 image gets its hot spot at (16, 10).
    image.hotX = int(width) / 2;
    image.hotY = int(height) / 2;
    return image;
}

namespace {

// How much of source pixel k, [k, k + 1), lies in [from, to).
double overlap(double from, double to, int k)
{
    // This is the length of the intersection, clamped at 0: from 4.5 to 9 it gives 0.5 for k = 4,
    // 1 for k = 5 to 8, and 0 for k = 9.
    return std::max(0.0, std::min(to, double(k + 1)) - std::max(from, double(k)));
}

} // namespace

std::optional<CursorImage> makePanCursorImage(const CursorImage& image, double scale)
{
    // The size check keeps every later index into image.rgba in bounds.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4 || !std::isfinite(scale) || scale <= 0.0)
        return std::nullopt;
    const double longer = std::max(image.width, image.height);
    const double side = std::clamp(std::round(panCursorSide * scale), 1.0, double(maxRingCursorSide));
    // A 144 x 96 image at scale 1 gives side 32 and ratio 4.5, so the cursor is 32 x 21 (96 / 4.5
    // = 21.3 rounds to 21).
    const double ratio = longer / side; // source pixels per cursor pixel
    CursorImage cursor;
    cursor.width = std::max(1, int(std::lround(image.width / ratio)));
    cursor.height = std::max(1, int(std::lround(image.height / ratio)));
    cursor.rgba.assign(size_t(cursor.width) * size_t(cursor.height) * 4, 0);
    // The ratios are recomputed per axis from the rounded sizes, so the footprints tile the source
    // exactly: ratioY becomes 96 / 21 = 4.57.
    const double ratioX = double(image.width) / cursor.width;
    const double ratioY = double(image.height) / cursor.height;

    for (int y = 0; y < cursor.height; ++y) {
        const double top = y * ratioY;
        const double bottom = top + ratioY;
        const int firstRow = int(top);
        // Only rows whose interval meets [top, bottom) are read; the min keeps a rounded-up bottom
        // from passing the last row.
        const int lastRow = std::min(image.height - 1, int(std::ceil(bottom)) - 1);
        for (int x = 0; x < cursor.width; ++x) {
            const double left = x * ratioX;
            const double right = left + ratioX;
            const int firstColumn = int(left);
            const int lastColumn = std::min(image.width - 1, int(std::ceil(right)) - 1);
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            double area = 0.0;
            for (int row = firstRow; row <= lastRow; ++row) {
                const double weightY = overlap(top, bottom, row);
                for (int column = firstColumn; column <= lastColumn; ++column) {
                    const double weight = weightY * overlap(left, right, column);
                    const uint8_t* source = &image.rgba[(size_t(row) * size_t(image.width) + size_t(column)) * 4];
                    // Colour is weighted by alpha as well as by area, so a clear source pixel adds
                    // nothing to the colour sums.
                    const double alpha = source[3] / 255.0;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += weight * alpha * source[c];
                    sum[3] += weight * source[3];
                    area += weight;
                }
            }
            uint8_t* target = &cursor.rgba[(size_t(y) * size_t(cursor.width) + size_t(x)) * 4];
            // A fully clear footprint stays at the zeros written by assign.
            if (area <= 0.0 || sum[3] <= 0.0)
                continue;
            // Back from premultiplied: the colour of what covers the pixel.
            const double coverage = sum[3] / 255.0;
            for (int c = 0; c < 3; ++c)
                target[c] = uint8_t(std::clamp(std::lround(sum[c] / coverage), 0L, 255L));
            target[3] = uint8_t(std::clamp(std::lround(sum[3] / area), 0L, 255L));
        }
    }
    cursor.hotX = cursor.width / 2;
    cursor.hotY = cursor.height / 2;
    return cursor;
}
