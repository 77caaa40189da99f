#include "engine/OutputBitmap.h"

#include <FreeImage.h>

#include <cstddef>

namespace {

// value x fullScale + offset, truncated, within 0 .. fullScale. The
// comparisons are written so that NaN takes the zero branch.
template <typename T>
T quantize(float value, double fullScale, double offset)
{
    const double scaled = double(value) * fullScale + offset;
    if (!(scaled >= 1.0))
        return 0;
    if (scaled >= fullScale)
        return T(fullScale);
    return T(scaled);
}

// Output row y (from the top) is FreeImage scan line height - 1 - y.
const float* outputRow(const float* rgba, int width, int height, int scanLine)
{
    return rgba + size_t(height - 1 - scanLine) * size_t(width) * 4;
}

void fill8Bit(FIBITMAP* bitmap, const float* rgba, int width, int height, bool withAlphaChannel, bool alpha)
{
    const int bytesPerPixel = withAlphaChannel ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const float* source = outputRow(rgba, width, height, y);
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x, source += 4, line += bytesPerPixel) {
            line[FI_RGBA_RED] = outputSampleTo8Bit(source[0]);
            line[FI_RGBA_GREEN] = outputSampleTo8Bit(source[1]);
            line[FI_RGBA_BLUE] = outputSampleTo8Bit(source[2]);
            if (withAlphaChannel)
                line[FI_RGBA_ALPHA] = alpha ? outputSampleTo8Bit(source[3]) : 255;
        }
    }
}

void fill16Bit(FIBITMAP* bitmap, const float* rgba, int width, int height, bool alpha)
{
    for (int y = 0; y < height; ++y) {
        const float* source = outputRow(rgba, width, height, y);
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        if (alpha) {
            auto* pixels = reinterpret_cast<FIRGBA16*>(line);
            for (int x = 0; x < width; ++x, source += 4) {
                pixels[x].red = outputSampleTo16Bit(source[0]);
                pixels[x].green = outputSampleTo16Bit(source[1]);
                pixels[x].blue = outputSampleTo16Bit(source[2]);
                pixels[x].alpha = outputSampleTo16Bit(source[3]);
            }
        } else {
            auto* pixels = reinterpret_cast<FIRGB16*>(line);
            for (int x = 0; x < width; ++x, source += 4) {
                pixels[x].red = outputSampleTo16Bit(source[0]);
                pixels[x].green = outputSampleTo16Bit(source[1]);
                pixels[x].blue = outputSampleTo16Bit(source[2]);
            }
        }
    }
}

} // namespace

uint8_t outputSampleTo8Bit(float value)
{
    return quantize<uint8_t>(value, 255.0, 0.0);
}

uint16_t outputSampleTo16Bit(float value)
{
    // Rounded: a 16-bit photo comes in as v / 65535 in floats, which for
    // about half of all v lands just below, so truncation would take an
    // untouched sample one step down and every pass would darken the photo.
    // (v / 255 lands on or above v, so 8 bits truncate as they always did.)
    return quantize<uint16_t>(value, 65535.0, 0.5);
}

FreeImageBitmap makeOutputBitmap(const float* rgba, int width, int height, int format, bool alpha)
{
    if (!rgba || width <= 0 || height <= 0)
        return nullptr;
    FreeImageBitmap bitmap;
    if (format == FIF_TIFF) {
        bitmap.reset(alpha ? FreeImage_AllocateT(FIT_RGBA16, width, height, 64)
                           : FreeImage_AllocateT(FIT_RGB16, width, height, 48));
        if (bitmap)
            fill16Bit(bitmap.get(), rgba, width, height, alpha);
        return bitmap;
    }
    const bool withAlphaChannel = format == FIF_PNG;
    bitmap.reset(FreeImage_Allocate(width, height, withAlphaChannel ? 32 : 24));
    if (bitmap)
        fill8Bit(bitmap.get(), rgba, width, height, withAlphaChannel, alpha);
    return bitmap;
}
