/*
 * Moves samples between host planes and the engine's interleaved float images. The planes are
 * 8-bit, 16-bit or 32-bit float. embedRows reads a strided plane into one channel of a
 * 3-float-per-pixel image. extract writes one channel of a 4-float-per-pixel image into a
 * contiguous plane, pixel by pixel, wherever isSelected allows. The planeValue functions convert
 * each written sample. isSelected reads one selection value at the selection's own depth. Every
 * sample goes through memcpy, so a plane needs no alignment for its sample type.
 */
#include "filter/pixel_converters.h"

#include <cmath>
#include <cstring>

namespace {

template <typename Sample>
Sample sampleAt(const void* plane, uint64_t index)
{
    Sample value;
    std::memcpy(&value, static_cast<const unsigned char*>(plane) + index * sizeof(Sample), sizeof(Sample));
    return value;
}

template <typename Sample>
void storeAt(void* plane, uint64_t index, Sample value)
{
    std::memcpy(static_cast<unsigned char*>(plane) + index * sizeof(Sample), &value, sizeof(Sample));
}

template <typename Sample, typename ToFloat>
void embedRows(const void* plane, float* rgb, int64_t width, int64_t height, int64_t rowBytes, int channel,
               ToFloat toFloat)
{
    const unsigned char* row = static_cast<const unsigned char*>(plane);
    // out starts at the channel and steps 3 floats per pixel, so three calls with channels 0, 1
    // and 2 fill every sample. The float image has no row padding, while plane rows are rowBytes
    // apart.
    float* out = rgb + channel;
    for (int64_t y = 0; y < height; ++y, row += rowBytes)
        for (int64_t x = 0; x < width; ++x, out += 3)
            *out = toFloat(sampleAt<Sample>(row, uint64_t(x)));
}

template <typename Sample, typename FromFloat>
void extract(const float* rgba, void* plane, uint64_t pixelCount, int channel, const void* selection,
             int selectionDepth, FromFloat fromFloat)
{
    // Steps 4 floats per pixel; channel 3 is alpha.
    const float* in = rgba + channel;
    for (uint64_t i = 0; i < pixelCount; ++i, in += 4)
        if (!selection || isSelected(selection, i, selectionDepth))
            storeAt<Sample>(plane, i, fromFloat(*in));
}

} // namespace

uint8_t planeValue8(float value, bool colour)
{
    // Examples: 0.5 gives 128.0 and then 128; 1.2 as colour is capped to 1, giving 255.5 and then
    // 255.
    const float limited = colour && value > 1.0f ? 1.0f : value;
    const float scaled = limited * 255.0f + 0.5f;
    // Written so that NaN fails the first test and becomes 0.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

uint16_t planeValue16(float value)
{
    // No rounding offset, so the value truncates: 0.5 gives 16384, 1.0 gives 32768, and anything
    // larger is held at 32768.
    const float scaled = value * 32768.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 32768.0f ? 32768 : uint16_t(scaled);
}

float planeValue32(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

bool isSelected(const void* selection, uint64_t index, int selectionDepth)
{
    switch (selectionDepth) {
    case 8:
        return sampleAt<uint8_t>(selection, index) >= 128;
    case 16:
        // Integer division first: 16383 / 128 = 127 is unselected, while 16384 / 128 = 128 is
        // selected.
        return sampleAt<uint16_t>(selection, index) / 128 >= 128;
    case 32: {
        // Compared before the conversion, so NaN and huge values never reach
        // an integer cast.
        const float level = sampleAt<float>(selection, index) * 255.0f;
        // 0.5 gives 127.5, unselected; 0.503 gives about 128.3, selected.
        return level >= 128.0f;
    }
    default:
        // An unknown selection depth selects nothing, so extract writes no pixel when a selection
        // is given.
        return false;
    }
}

void imageEmbedPlaneIntoRGBFloat(const void* plane, float* rgb, int64_t width, int64_t height, int64_t rowBytes,
                                 int depth, int channel)
{
    switch (depth) {
    case 8:
        embedRows<uint8_t>(plane, rgb, width, height, rowBytes, channel, [](uint8_t v) { return v / 255.0f; });
        break;
    case 16:
        embedRows<uint16_t>(plane, rgb, width, height, rowBytes, channel,
                            [](uint16_t v) { return float(v) * (1.0f / 32768.0f); });
        break;
    case 32:
        embedRows<float>(plane, rgb, width, height, rowBytes, channel, [](float v) { return v; });
        break;
    // Any other depth leaves rgb as it was.
    default:
        break;
    }
}

void imagePremultiplyAlphaToWhite(float* rgba, uint64_t pixelCount)
{
    for (uint64_t i = 0; i < pixelCount; ++i, rgba += 4) {
        // Alpha above 1 counts as 1. Example: c = 0.2 with a = 0.5 gives 0.1 + 0.5 = 0.6.
        const float a = rgba[3] < 1.0f ? rgba[3] : 1.0f;
        // 1 - (1 - c) a, evaluated as c a + (1 - a): the same value, but an
        // opaque pixel keeps its colour bit for bit (1 - c rounds for c below
        // one half) and a transparent one becomes exactly white.
        for (int c = 0; c < 3; ++c)
            rgba[c] = rgba[c] * a + (1.0f - a);
    }
}

void imageExtractPlaneFromRGBFloatWithMask(const float* rgba, void* plane, uint64_t pixelCount, int depth,
                                           int channel, const void* selection, int selectionDepth)
{
    const bool colour = channel < 3;
    switch (depth) {
    case 8:
        extract<uint8_t>(rgba, plane, pixelCount, channel, selection, selectionDepth,
                         [colour](float v) { return planeValue8(v, colour); });
        break;
    case 16:
        // The 16-bit and 32-bit converters take one argument, so they are passed directly; only
        // the 8-bit one needs a lambda to carry the colour flag.
        extract<uint16_t>(rgba, plane, pixelCount, channel, selection, selectionDepth, planeValue16);
        break;
    case 32:
        extract<float>(rgba, plane, pixelCount, channel, selection, selectionDepth, planeValue32);
        break;
    default:
        break;
    }
}
