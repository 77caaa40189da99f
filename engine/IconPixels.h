// Icon images: a PNG held in memory turned into the float RGBA pixels the
// texture store takes.
#pragma once

#include <cstddef>
#include <vector>

struct IconPixels {
    unsigned width = 0;
    unsigned height = 0;
    // Four floats per pixel, each byte / 255, rows top to bottom.
    std::vector<float> rgba;
};

// Decodes the PNG into 8-bit RGBA. A PNG that does not decode, in part or
// whole, gives width and height 0 and no pixels.
IconPixels DecodeIconPixels(const unsigned char* png, size_t size);
