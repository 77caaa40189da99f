/*
 * Planes keep their samples as raw bytes, row after row, and sample/setSample turn them into
 * doubles by depth: 8-bit and 16-bit unsigned integers, anything else a float. TestDocument works
 * out its image mode and bounds from its own fields, and when reportedBounds is set it overrides
 * both the document bounds and the selection bounds. patternedDocument fills each colour plane
 * from position and plane index. selectionPattern builds 8-bit selections, which selectionAtDepth
 * rewrites at the document's depth through setSample.
 */
#include "tools/filter_host/test_document.h"

#include <algorithm>
#include <cstring>

namespace filter_host {

// Zero-filled, width x height x depth/8 bytes: a 4 x 3 plane at 16 bits holds 24 bytes.
Plane::Plane(int width_, int height_, int depth_)
    : width(width_), height(height_), depth(depth_), bytes(size_t(width_) * size_t(height_) * size_t(depth_ / 8), 0)
{
}

double Plane::sample(int x, int y) const
{
    // The byte offset is (y x width + x) x sampleBytes. memcpy reads the 16-bit and float samples
    // without assuming the byte vector is aligned for them. Any depth other than 8 or 16 is read
    // as a float.
    const unsigned char* at = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * sampleBytes();
    switch (depth) {
    case 8:
        return *at;
    case 16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }
    }
}

void Plane::setSample(int x, int y, double value)
{
    unsigned char* at = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * sampleBytes();
    switch (depth) {
    // The conversion truncates, so 127.9 is stored as 127. Values outside the range are clamped,
    // and 16-bit samples top out at the host's 32768. Floats are stored unclamped.
    case 8:
        *at = uint8_t(std::clamp(value, 0.0, 255.0));
        break;
    case 16: {
        const uint16_t v = uint16_t(std::clamp(value, 0.0, 32768.0));
        std::memcpy(at, &v, sizeof(v));
        break;
    }
    default: {
        const float v = float(value);
        std::memcpy(at, &v, sizeof(v));
        break;
    }
    }
}

int16_t TestDocument::imageMode() const
{
    // CMYK gives one mode at every depth. Grey and RGB pick their 16-bit mode only at depth 16, so
    // 32-bit documents report the 8-bit constants.
    switch (mode) {
    case ColourMode::grey:
        return depth == 16 ? imageModeGrey16 : imageModeGrey;
    case ColourMode::cmyk:
        return imageModeCMYK;
    default:
        return depth == 16 ? imageModeRGB48 : imageModeRGB;
    }
}

Rect32 TestDocument::bounds() const
{
    // Rect32 is listed as top, left, bottom, right, so the real bounds are {0, 0, height, width}.
    return reportedBounds ? *reportedBounds : Rect32{0, 0, height, width};
}

Rect32 TestDocument::selectionBounds() const
{
    if (reportedBounds)
        return *reportedBounds;
    // The box starts inverted (top = height, bottom = 0), so the first selected pixel sets all
    // four edges. Any level above 0 counts as selected. A single pixel selected at (3, 2) gives
    // {2, 3, 3, 4}.
    Rect32 box = {height, width, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (selection->sample(x, y) > 0) {
                box.top = std::min(box.top, y);
                box.left = std::min(box.left, x);
                box.bottom = std::max(box.bottom, y + 1);
                box.right = std::max(box.right, x + 1);
            }
    // With nothing selected, bottom stays 0 and never exceeds top, so an all-zero rectangle comes
    // back.
    return box.bottom > box.top ? box : Rect32{0, 0, 0, 0};
}

double fullSample(int depth)
{
    // Every depth other than 8 and 16 counts as float, with 1.0 full.
    return depth == 8 ? 255.0 : depth == 16 ? 32768.0 : 1.0;
}

TestDocument patternedDocument(int width, int height, int depth, ColourMode mode)
{
    TestDocument document;
    document.width = width;
    document.height = height;
    document.depth = depth;
    document.mode = mode;
    const int planes = mode == ColourMode::grey ? 1 : mode == ColourMode::rgb ? 3 : 4;
    for (int p = 0; p < planes; ++p) {
        Plane plane(width, height, depth);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // n runs through 0..255. At 16 bits the value is n x 128 plus a low part (x + y +
                // p) % 128, keeping it within 0..32767. At 32 bits it is (n + 0.25 x ((x + p) %
                // 4)) / 256, which stays below 1. At x = 1, y = 0, p = 0 this gives 7, then 897,
                // then 7.25/256 = 0.0283203125.
                const int n = (x * 7 + y * 13 + p * 71) % 256;
                if (depth == 8)
                    plane.setSample(x, y, n);
                else if (depth == 16)
                    plane.setSample(x, y, n * 128 + (x + y + p) % 128);
                else
                    plane.setSample(x, y, (n + 0.25 * ((x + p) % 4)) / 256.0);
            }
        document.colour.push_back(std::move(plane));
    }
    return document;
}

Plane selectionAtDepth(const Plane& eightBit, int depth)
{
    Plane plane(eightBit.width, eightBit.height, depth);
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) {
            const double level = eightBit.sample(x, y);
            // At 16 bits a level of 255 becomes 32640. At 32 bits a level of 127 becomes 127.5/255
            // = 0.5, and trunc(0.5 x 255) returns 127.
            plane.setSample(x, y, depth == 8 ? level : depth == 16 ? level * 128 : (level + 0.5) / 255.0);
        }
    return plane;
}

std::optional<Plane> selectionPattern(const std::string& name, int width, int height)
{
    Plane plane(width, height, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The name is checked at each pixel, so an unknown name returns nothing at the very
            // first pixel.
            if (name == "left-half")
                plane.setSample(x, y, x < width / 2 ? 255 : 0);
            else if (name == "checks")
                plane.setSample(x, y, ((x / 8) + (y / 8)) % 2 ? 255 : 0);
            else if (name == "127-128")
                plane.setSample(x, y, x % 2 ? 128 : 127);
            else
                return std::nullopt;
        }
    return plane;
}

} // namespace filter_host
