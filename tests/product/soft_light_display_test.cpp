// The preview drawn straight from the photo (SoftLightDisplayCpu) against
// the way through the full-resolution result: copy the photo, blend it in
// place, clamp every value, box-average it to the display. The editor shows
// the first where it showed the second, so the two must agree to the bit
// for every size, scale, strength, warmth and mask.
#include "product/display_resize.h"
#include "product/element_thread_soft_light.h"
#include "product/soft_light.h"
#include "product/soft_light_cpu.h"
#include "product/soft_light_display.h"
#include "product/worker_threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

enum class Mask { Full, None, Pattern };

struct Photo {
    int w, h;
    std::vector<float> rgb;
    std::vector<float> prediction;
    std::vector<unsigned char> mask;

    Photo(int width, int height, Mask kind) : w(width), h(height)
    {
        const std::size_t pixels = std::size_t(w) * std::size_t(h);
        rgb.resize(3 * pixels);
        prediction.resize(pixels);
        mask.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                // Values at and below 0 (blended to 0) and above 1 (clamped).
                rgb[3 * i + k] = -0.1f + 1.25f * float((i * 7 + k * 13) % 29) / 28.0f;
            // Beyond +-1 as well, so that some blends leave [0, 1].
            prediction[i] = 1.3f * std::sin(0.37f * float(i % 1000) + 0.011f * float(i / 1000));
            mask[i] = kind == Mask::Full ? 255 : kind == Mask::None ? 0 : (unsigned char)((i * 37) % 256);
        }
        prediction[pixels / 2] = std::numeric_limits<float>::quiet_NaN();
    }
};

// The display the editor showed before the preview was drawn straight from
// the photo: the full-resolution result, then its box means.
std::vector<float> displayThroughTheResult(const Photo& photo, float strength, float warmth, int dw, int dh)
{
    std::vector<float> result = photo.rgb;
    EXPECT_TRUE(ElementThreadSoftLightRun(photo.prediction.data(), result.data(), result.data(), photo.mask.data(),
                                          result.size() / 3, strength, warmth));
    ClampToUnitRange(result.data(), result.size());
    std::vector<float> display(std::size_t(dw) * std::size_t(dh) * 4, -5.0f);
    ResizeImageForDisplay34(result.data(), photo.w, photo.h, display.data(), dw, dh);
    return display;
}

std::uint64_t checksum(const std::vector<float>& values)
{
    // FNV-1a over the bytes: a difference in any bit of any value shows.
    std::uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t i = 0; i < values.size() * sizeof(float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

} // namespace

TEST(SoftLightDisplay, EqualsTheDisplayOfTheFullResultBitForBit)
{
    struct Size {
        int w, h, dw, dh;
    };
    const Size sizes[] = {
        {23, 17, 23, 17},   // display of the photo's size: a copy
        {600, 400, 300, 200}, // half, as 6000 x 4000 to 3000 x 2000
        {601, 401, 300, 200}, // odd sides, the last box wider
        {400, 300, 300, 225}, // three quarters, as 4000 x 3000 to 3000 x 2250
        {3001, 10, 3000, 9},  // just over the display limit
        {997, 13, 500, 7},    // prime sides
        {41, 4001, 1, 2999},  // a display one pixel wide
        {4001, 3, 2999, 1},   // and one pixel high
        {3, 2, 7, 5},         // a display larger than the photo: boxes share rows
    };
    struct Setting {
        float strength, warmth; // warmth: the factor W
        Mask mask;
    };
    const Setting settings[] = {
        {1.0f, 1.0f, Mask::Full},    {2.0f, 1.5f, Mask::Full},    {0.0f, 1.3f, Mask::Full},
        {1.3f, 1.2f, Mask::Pattern}, {0.45f, 1.05f, Mask::Pattern}, {1.7f, 1.25f, Mask::None},
    };
    for (const Size& s : sizes) {
        for (const Setting& setting : settings) {
            const std::string label = std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " +
                                      std::to_string(s.dw) + "x" + std::to_string(s.dh) + ", strength " +
                                      std::to_string(setting.strength) + ", W " + std::to_string(setting.warmth) +
                                      ", mask " + std::to_string(int(setting.mask));
            SCOPED_TRACE(label);
            const Photo photo(s.w, s.h, setting.mask);
            const std::vector<float> expected =
                displayThroughTheResult(photo, setting.strength, setting.warmth, s.dw, s.dh);

            std::vector<float> display(expected.size(), -5.0f);
            ASSERT_TRUE(SoftLightDisplayCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), s.w, s.h,
                                            setting.strength, setting.warmth, display.data(), s.dw, s.dh));
            EXPECT_EQ(checksum(display), checksum(expected));
            ASSERT_EQ(std::memcmp(display.data(), expected.data(), display.size() * sizeof(float)), 0);

            // The full result and its display, as the output computes them,
            // give the same display too.
            std::vector<float> result(photo.rgb.size());
            std::vector<float> fromResult(expected.size(), -5.0f);
            ASSERT_TRUE(SoftLightBlendCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), s.w, s.h,
                                          setting.strength, setting.warmth, result.data(), fromResult.data(), s.dw,
                                          s.dh));
            ASSERT_EQ(std::memcmp(fromResult.data(), expected.data(), expected.size() * sizeof(float)), 0);
        }
    }
}

TEST(SoftLightDisplay, EmptyImagesWriteNothing)
{
    const Photo photo(4, 4, Mask::Full);
    std::vector<float> display(4 * 4 * 4, -5.0f);
    for (const int side : {0, -1}) {
        EXPECT_TRUE(SoftLightDisplayCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), 4, 4, 1.0f,
                                        1.0f, display.data(), side, 4));
        EXPECT_TRUE(SoftLightDisplayCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), 4, 4, 1.0f,
                                        1.0f, display.data(), 4, side));
        EXPECT_TRUE(SoftLightDisplayCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), side, 4, 1.0f,
                                        1.0f, display.data(), 2, 2));
    }
    for (float v : display)
        ASSERT_EQ(v, -5.0f);
}

// The system refusing a thread must not end the process: the started
// workers are joined and the incomplete display is reported.
TEST(SoftLightDisplay, AThreadThatCannotStartIsReported)
{
    for (const bool sameSize : {true, false}) {
        const Photo photo(40, 30, Mask::Pattern);
        const int dw = sameSize ? 40 : 20;
        const int dh = sameSize ? 30 : 15;
        std::vector<float> display(std::size_t(dw) * dh * 4);
        for (const int allowed : {0, 3, 9}) {
            FailWorkerStartsAfterForTesting(allowed);
            EXPECT_FALSE(SoftLightDisplayCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), 40, 30,
                                             1.0f, 1.0f, display.data(), dw, dh))
                << allowed << " starts allowed";
        }
        FailWorkerStartsAfterForTesting(-1);
        EXPECT_TRUE(SoftLightDisplayCpu(photo.rgb.data(), photo.prediction.data(), photo.mask.data(), 40, 30, 1.0f,
                                        1.0f, display.data(), dw, dh));
    }
}
