#include "engine/IconPixels.h"

#include <lodepng.h>

IconPixels DecodeIconPixels(const unsigned char* png, size_t size)
{
    IconPixels icon;
    if (!png || size == 0)
        return icon;
    std::vector<unsigned char> bytes;
    unsigned width = 0, height = 0;
    // lodepng reports the header's size even when the pixel data then fails,
    // so only a clean decode counts.
    if (lodepng::decode(bytes, width, height, png, size, LCT_RGBA, 8) != 0
        || bytes.size() != size_t(width) * size_t(height) * 4)
        return icon;
    icon.width = width;
    icon.height = height;
    icon.rgba.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        icon.rgba[i] = float(bytes[i]) / 255.0f;
    return icon;
}
