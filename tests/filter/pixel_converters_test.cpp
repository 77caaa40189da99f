// The converters between the host's planes and the engine's float images.
#include "filter/pixel_converters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(PixelConverters, WrittenSamplesRoundClampAndWriteNaNAsZero)
{
    struct Case {
        float value;
        int expected8;
        int expected16;
    };
    // 8-bit samples scale by 255 and round (0.5 gives 127.5, written as 128). Out-of-range values
    // clamp to 0 or to the top of each depth (255 and 32768), and NaN writes 0.
    const Case cases[] = {
        {1.0f, 255, 32768}, {0.5f, 128, 16384},  {-0.1f, 0, 0},      {0.0f, 0, 0},
        {1.3f, 255, 32768}, {0.999f, 255, 32735}, {nan, 0, 0},       {1.0f / 255.0f, 1, 128},
        {0.001f, 0, 32},    {-0.001f, 0, 0},     {1e30f, 255, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(planeValue8(c.value, true), c.expected8);
        EXPECT_EQ(planeValue16(c.value), c.expected16);
    }
    // 32-bit samples pass through unclamped (1.25 and -0.5 survive); only NaN becomes 0.
    EXPECT_EQ(planeValue32(nan), 0.0f);
    EXPECT_EQ(planeValue32(1.25f), 1.25f);
    EXPECT_EQ(planeValue32(-0.5f), -0.5f);
}

TEST(PixelConverters, EverySampleRoundTripsThroughTheFloatImage)
{
    // Every 8-bit value, every 16-bit value of the host's range, and floats.
    const int width = 32769;
    std::vector<uint8_t> plane8(width);
    std::vector<uint16_t> plane16(width);
    std::vector<float> plane32(width);
    for (int x = 0; x < width; ++x) {
        plane8[size_t(x)] = uint8_t(x % 256);
        plane16[size_t(x)] = uint16_t(x);
        plane32[size_t(x)] = float(x) / 3001.0f;
    }
    struct Case {
        const void* plane;
        int depth;
        size_t sampleBytes;
    };
    for (const Case& c : {Case{plane8.data(), 8, 1}, Case{plane16.data(), 16, 2}, Case{plane32.data(), 32, 4}}) {
        SCOPED_TRACE(c.depth);
        std::vector<float> rgb(size_t(width) * 3, -1.0f);
        // The last argument places the plane in channel 1 only; rgb[0], pre-filled with -1, must
        // keep that value.
        imageEmbedPlaneIntoRGBFloat(c.plane, rgb.data(), width, 1, width * int64_t(c.sampleBytes), c.depth, 1);
        EXPECT_EQ(rgb[0], -1.0f) << "another channel was written";
        std::vector<float> rgba(size_t(width) * 4, 0.0f);
        // Only channel 1 is carried into the RGBA buffer, the channel the extraction reads back.
        for (int x = 0; x < width; ++x)
            rgba[size_t(x) * 4 + 1] = rgb[size_t(x) * 3 + 1];
        std::vector<unsigned char> back(size_t(width) * c.sampleBytes, 0);
        // With no selection every pixel is written, so converting back must reproduce the plane
        // byte for byte.
        imageExtractPlaneFromRGBFloatWithMask(rgba.data(), back.data(), uint64_t(width), c.depth, 1, nullptr, 8);
        EXPECT_EQ(std::memcmp(back.data(), c.plane, back.size()), 0);
    }
}

TEST(PixelConverters, RowsAreReadWithTheHostsRowBytes)
{
    // Two rows of two 16-bit samples, rows 6 bytes apart (2 bytes of padding).
    const uint16_t plane[] = {32768, 16384, 0xBEEF, 0, 8192, 0xBEEF};
    std::vector<float> rgb(12, 0.0f);
    // With 6 row bytes the second row starts at plane[3]; the plane goes to channel 2, so the
    // samples land at rgb indices 2, 5, 8 and 11.
    imageEmbedPlaneIntoRGBFloat(plane, rgb.data(), 2, 2, 6, 16, 2);
    EXPECT_EQ(rgb[2], 1.0f);
    EXPECT_EQ(rgb[5], 0.5f);
    EXPECT_EQ(rgb[8], 0.0f);
    EXPECT_EQ(rgb[11], 0.25f);
}

TEST(PixelConverters, CompositingOntoWhiteUsesAlphaUpToOne)
{
    struct Case {
        float rgba[4];
        float expected[3];
    };
    // Each colour becomes c * a + (1 - a) with a capped at 1: at alpha 0.5, 0 gives 0.5 and 0.5
    // gives 0.75. Alpha itself is left as given.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.6f, 0.0f}, {1.0f, 1.0f, 1.0f}},  // transparent: white
        {{0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f}},  // opaque: bit for bit
        {{0.2f, 0.4f, 0.6f, 3.0f}, {0.2f, 0.4f, 0.6f}},  // alpha above 1 counts as 1
        {{0.0f, 0.5f, 1.0f, 0.5f}, {0.5f, 0.75f, 1.0f}}, // half way to white
    };
    for (const Case& c : cases) {
        float pixel[4];
        std::copy(c.rgba, c.rgba + 4, pixel);
        imagePremultiplyAlphaToWhite(pixel, 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixel[i], c.expected[i]) << "alpha " << c.rgba[3] << " channel " << i;
        EXPECT_EQ(pixel[3], c.rgba[3]);
    }
}

TEST(PixelConverters, SelectionLevelsOfEveryDepthAreComparedOnOneScale)
{
    // The thresholds match across depths: 128 of 255, 16384 of 32768, and 128/255 as a float; a
    // NaN float counts as unselected.
    const uint8_t s8[] = {127, 128, 0, 255};
    const uint16_t s16[] = {16383, 16384, 0, 32768};
    const float s32[] = {127.9f / 255.0f, 128.0f / 255.0f, nan, 1.0f};
    const bool expected[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(isSelected(s8, uint64_t(i), 8), expected[i]) << i;
        EXPECT_EQ(isSelected(s16, uint64_t(i), 16), expected[i]) << i;
        EXPECT_EQ(isSelected(s32, uint64_t(i), 32), expected[i]) << i;
    }
    // An unknown depth reports nothing as selected.
    EXPECT_FALSE(isSelected(s8, 1, 12));
}

TEST(PixelConverters, OnlySelectedPixelsOfAPlaneAreWritten)
{
    const float rgba[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.25f, 0.25f, 0.25f, 1.0f};
    const uint8_t selection[] = {127, 128, 255};
    uint8_t plane[] = {7, 7, 7};
    // Channel 0 is written only where the selection is at least 128: 127 leaves plane[0] at 7, 0.5
    // rounds up to 128, and 0.25 (63.75) rounds to 64.
    imageExtractPlaneFromRGBFloatWithMask(rgba, plane, 3, 8, 0, selection, 8);
    EXPECT_EQ(plane[0], 7);
    EXPECT_EQ(plane[1], 128);
    EXPECT_EQ(plane[2], 64);

    // Alpha is not limited as a colour first, but clamped all the same.
    const float alpha[] = {0.0f, 0.0f, 0.0f, 1.5f};
    uint8_t alphaPlane = 0;
    // Channel 3 is alpha; 1.5 still clamps to 255.
    imageExtractPlaneFromRGBFloatWithMask(alpha, &alphaPlane, 1, 8, 3, nullptr, 8);
    EXPECT_EQ(alphaPlane, 255);

    // An unknown depth converts nothing.
    uint8_t untouched[] = {9, 9, 9};
    // At depth 12 the plane is left entirely as it was.
    imageExtractPlaneFromRGBFloatWithMask(rgba, untouched, 3, 12, 0, nullptr, 8);
    EXPECT_EQ(untouched[0], 9);
}

} // namespace
