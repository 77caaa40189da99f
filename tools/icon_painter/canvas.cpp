/*
 * Keeps premultiplied float RGBA pixels. fill evaluates a shape at points in drawing units (pixel
 * position divided by scale), where a negative value means inside. A pixel's coverage is taken by
 * 4 x 4 supersampling only where the shape's edge may cross it. Coverage times the colour's alpha
 * is laid over the pixel with source-over blending, and blendMask does the same with byte coverage
 * from a mask. rgba8 unpremultiplies and rounds to bytes, and writePng encodes those bytes with
 * lodepng.
 */
#include "tools/icon_painter/canvas.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>

namespace icon_painter {
namespace {

constexpr int kSamplesPerSide = 4;

} // namespace

Canvas::Canvas(int width, int height, float scale)
    : width_(width), height_(height), scale_(scale), pixels_(size_t(width) * size_t(height) * 4, 0.0f)
{
}

float Canvas::coverage(const Shape& shape, int x, int y) const
{
    // Distances never overstate, so a pixel whose centre lies further from
    // the edge than half its diagonal is wholly inside or outside.
    const Point centre{(float(x) + 0.5f) / scale_, (float(y) + 0.5f) / scale_};
    const float distance = shape(centre);
    // Just over sqrt(2)/2, half a pixel's diagonal, converted into drawing units. At scale 2 it is
    // about 0.354.
    const float halfDiagonal = 0.7072f / scale_;
    if (distance > halfDiagonal)
        return 0.0f;
    if (distance < -halfDiagonal)
        return 1.0f;
    // The 16 samples sit at offsets (k + 0.5)/4 inside the pixel, and coverage is the share
    // inside: 6 of 16 gives 0.375. A sample exactly on the edge, at value 0, counts as outside.
    int inside = 0;
    for (int sy = 0; sy < kSamplesPerSide; ++sy)
        for (int sx = 0; sx < kSamplesPerSide; ++sx) {
            const Point sample{(float(x) + (float(sx) + 0.5f) / kSamplesPerSide) / scale_,
                (float(y) + (float(sy) + 0.5f) / kSamplesPerSide) / scale_};
            if (shape(sample) < 0.0f)
                ++inside;
        }
    return float(inside) / float(kSamplesPerSide * kSamplesPerSide);
}

void Canvas::blend(int x, int y, Colour colour, float amount)
{
    // Pixels with zero coverage or a transparent colour are left untouched.
    const float alpha = std::clamp(colour.a * amount, 0.0f, 1.0f);
    if (alpha <= 0.0f)
        return;
    float* pixel = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    const float keep = 1.0f - alpha;
    // Premultiplied source-over: new = colour x alpha + old x (1 - alpha). White at alpha 0.5 over
    // an empty pixel gives (0.5, 0.5, 0.5, 0.5).
    pixel[0] = colour.r * alpha + pixel[0] * keep;
    pixel[1] = colour.g * alpha + pixel[1] * keep;
    pixel[2] = colour.b * alpha + pixel[2] * keep;
    pixel[3] = alpha + pixel[3] * keep;
}

void Canvas::fill(const Shape& shape, Colour colour)
{
    fill(shape, [colour](Point) { return colour; });
}

// The colour field is evaluated only for covered pixels, at the pixel's centre in drawing units.
void Canvas::fill(const Shape& shape, const ColourField& colour)
{
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const float covered = coverage(shape, x, y);
            if (covered > 0.0f)
                blend(x, y, colour({(float(x) + 0.5f) / scale_, (float(y) + 0.5f) / scale_}), covered);
        }
}

void Canvas::blendMask(const std::vector<uint8_t>& mask, int maskWidth, int left, int top, Colour colour)
{
    if (maskWidth <= 0)
        return;
    // The row count comes from the size divided by the width, so a partial last row is skipped.
    // Mask pixels falling outside the canvas are dropped.
    const int maskHeight = int(mask.size()) / maskWidth;
    for (int my = 0; my < maskHeight; ++my)
        for (int mx = 0; mx < maskWidth; ++mx) {
            const int x = left + mx, y = top + my;
            if (x >= 0 && y >= 0 && x < width_ && y < height_)
                blend(x, y, colour, float(mask[size_t(my) * size_t(maskWidth) + size_t(mx)]) / 255.0f);
        }
}

std::vector<uint8_t> Canvas::rgba8() const
{
    std::vector<uint8_t> bytes(pixels_.size());
    auto toByte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        const float alpha = pixels_[i + 3];
        // A fully transparent pixel comes out as black with alpha 0. The earlier example (0.5,
        // 0.5, 0.5, 0.5) becomes 255, 255, 255, 128.
        const float unpremultiply = alpha > 0.0f ? 1.0f / alpha : 0.0f;
        bytes[i + 0] = toByte(pixels_[i + 0] * unpremultiply);
        bytes[i + 1] = toByte(pixels_[i + 1] * unpremultiply);
        bytes[i + 2] = toByte(pixels_[i + 2] * unpremultiply);
        bytes[i + 3] = toByte(alpha);
    }
    return bytes;
}

bool Canvas::writePng(const std::string& path) const
{
    // lodepng returns 0 on success, and any other code becomes false.
    return lodepng::encode(path, rgba8(), unsigned(width_), unsigned(height_), LCT_RGBA, 8) == 0;
}

} // namespace icon_painter
