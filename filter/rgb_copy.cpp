#include "filter/rgb_copy.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// width x height x channels (+ extra) as a count of floats, or 0 when it does
// not fit in memory.
size_t floatCount(uint32_t width, uint32_t height, size_t channels, size_t extra)
{
    size_t count = 0;
    if (__builtin_mul_overflow(size_t(width), size_t(height), &count) ||
        __builtin_mul_overflow(count, channels, &count) || __builtin_add_overflow(count, extra, &count) ||
        count > SIZE_MAX / sizeof(float))
        return 0;
    return count;
}

} // namespace

bool rgbCopyFits(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX))
        return false;
    return floatCount(width, height, 4, 0) != 0 && floatCount(width, height, 3, 3) != 0;
}

size_t rgbCopySampleCount(uint32_t width, uint32_t height)
{
    return floatCount(width, height, 3, 3);
}

std::unique_ptr<float[]> allocateRgbImage(uint32_t width, uint32_t height)
{
    if (!rgbCopyFits(width, height))
        return nullptr;
    const size_t samples = rgbCopySampleCount(width, height);
    std::unique_ptr<float[]> image(new (std::nothrow) float[samples]);
    // The spare pixel is never read as image data; zero keeps it defined.
    if (image)
        std::fill_n(image.get() + samples - 3, 3, 0.0f);
    return image;
}

std::unique_ptr<float[]> makeRgbCopy(const float* rgba, uint32_t width, uint32_t height)
{
    if (!rgba)
        return nullptr;
    std::unique_ptr<float[]> copy = allocateRgbImage(width, height);
    if (!copy)
        return nullptr;
    const size_t pixels = size_t(width) * height;
    float* out = copy.get();
    for (size_t p = 0; p < pixels; ++p, rgba += 4, out += 3) {
        out[0] = rgba[0];
        out[1] = rgba[1];
        out[2] = rgba[2];
    }
    return copy;
}
