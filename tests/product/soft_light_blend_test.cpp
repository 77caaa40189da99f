// The CPU soft-light blend: the formula, the ten workers over pixel ranges,
// and the full-resolution blend the output calls.
#include "product/display_resize.h"
#include "product/element_thread_soft_light.h"
#include "product/soft_light.h"
#include "product/soft_light_cpu.h"
#include "product/worker_threads.h"
#include "tests/product/soft_light_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct BlendCase {
    float red, green, blue;
    float prediction;
    float strength;
    float warmth; // the factor W
    unsigned char mask;
};

std::ostream& operator<<(std::ostream& out, const BlendCase& c)
{
    return out << "rgb(" << c.red << ", " << c.green << ", " << c.blue << ") p " << c.prediction << " strength "
               << c.strength << " W " << c.warmth << " mask " << int(c.mask);
}

const BlendCase kCases[] = {
    {0.25f, 0.25f, 0.25f, 0.5f, 2.0f, 1.0f, 255},    // e = 2: 0.25 -> 0.75
    {0.6f, 0.3f, 0.9f, 0.2f, 1.0f, 1.25f, 255},      // lighten, warmth
    {0.6f, 0.3f, 0.9f, -0.3f, 1.0f, 1.5f, 255},      // darken, full warmth
    {0.6f, 0.3f, 0.9f, -0.3f, 1.5f, 1.1f, 128},      // half-painted mask
    {0.0f, -0.2f, 0.4f, 0.4f, 1.0f, 1.2f, 255},      // c <= 0 left alone, 0 clamped
    {0.7f, 0.2f, 0.5f, 0.0f, 1.7f, 1.3f, 255},       // no prediction: unchanged
    {0.7f, 0.2f, 0.5f, 0.8f, 0.0f, 1.3f, 255},       // strength 0: unchanged
    {0.7f, 0.2f, 0.5f, 0.8f, 1.0f, 1.3f, 0},         // mask 0: unchanged
    {0.95f, 0.98f, 0.99f, 0.9f, 2.0f, 1.5f, 255},    // above 1 before the clamp
    {1.4f, 0.5f, 0.5f, -0.9f, 2.0f, 1.0f, 255},      // source above 1
};

// Every pixel of a 13-pixel image (ten workers, uneven tail) holds the case.
struct CaseImage {
    std::vector<float> rgb;
    std::vector<float> prediction;
    std::vector<unsigned char> mask;
    static constexpr int kPixels = 13;

    explicit CaseImage(const BlendCase& c)
        : rgb(3 * kPixels), prediction(kPixels, c.prediction), mask(kPixels, c.mask)
    {
        for (int i = 0; i < kPixels; ++i) {
            rgb[3 * i + 0] = c.red;
            rgb[3 * i + 1] = c.green;
            rgb[3 * i + 2] = c.blue;
        }
    }
};

TEST(SoftLightFormula, WorkersMatchThePlainFormulaBitForBit)
{
    for (const BlendCase& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        CaseImage input(c);
        float expected[3];
        reference::blendPixel(input.rgb.data(), reference::effect(c.mask, c.strength, c.prediction), c.warmth,
                              expected);

        std::vector<float> apart(input.rgb.size(), -7.0f);
        ASSERT_TRUE(ElementThreadSoftLightRun(input.prediction.data(), input.rgb.data(), apart.data(),
                                              input.mask.data(), CaseImage::kPixels, c.strength, c.warmth));
        std::vector<float> inPlace = input.rgb;
        ASSERT_TRUE(ElementThreadSoftLightRun(input.prediction.data(), inPlace.data(), inPlace.data(),
                                              input.mask.data(), CaseImage::kPixels, c.strength, c.warmth));
        std::vector<float> clamped(input.rgb.size(), -7.0f);
        ASSERT_TRUE(ElementThreadSoftLightRun(input.prediction.data(), input.rgb.data(), clamped.data(),
                                              input.mask.data(), CaseImage::kPixels, c.strength, c.warmth, true));

        for (int i = 0; i < CaseImage::kPixels; ++i) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(apart[3 * i + k], expected[k]) << "pixel " << i << " channel " << k;
                EXPECT_EQ(inPlace[3 * i + k], expected[k]) << "pixel " << i << " channel " << k;
                EXPECT_EQ(clamped[3 * i + k], reference::clampToUnit(expected[k])) << "pixel " << i;
            }
        }
    }
}

// Many different values through every width of the vector loops and their
// tails (block sizes, odd counts): each pixel as the plain formula gives it.
TEST(SoftLightFormula, ManyValuesMatchThePlainFormulaBitForBit)
{
    for (const int pixels : {1, 3, 7, 8, 9, 511, 512, 513, 1543, 20011}) {
        SCOPED_TRACE(std::to_string(pixels) + " pixels");
        std::vector<float> rgb(3 * pixels), prediction(pixels);
        std::vector<unsigned char> mask(pixels);
        for (int i = 0; i < pixels; ++i) {
            for (int k = 0; k < 3; ++k)
                rgb[3 * i + k] = -0.2f + 1.5f * float((i * 31 + k * 17) % 101) / 100.0f;
            prediction[i] = 1.2f * std::sin(0.731f * float(i));
            mask[i] = static_cast<unsigned char>((i * 53 + 11) % 256);
        }
        for (const float warmth : {1.0f, 1.37f, 1.5f}) {
            for (const bool clamp : {false, true}) {
                std::vector<float> out(rgb.size(), -7.0f);
                ASSERT_TRUE(ElementThreadSoftLightRun(prediction.data(), rgb.data(), out.data(), mask.data(),
                                                      std::uint64_t(pixels), 1.45f, warmth, clamp));
                for (int i = 0; i < pixels; ++i) {
                    float expected[3];
                    reference::blendPixel(&rgb[3 * i], reference::effect(mask[i], 1.45f, prediction[i]), warmth,
                                          expected);
                    for (int k = 0; k < 3; ++k) {
                        const float want = clamp ? reference::clampToUnit(expected[k]) : expected[k];
                        ASSERT_EQ(out[3 * i + k], want) << "pixel " << i << " channel " << k << " W " << warmth;
                    }
                }
            }
        }
    }
}

TEST(SoftLightFormula, KnownValues)
{
    // Strength 2, full mask, prediction 0.5: e = 2, and 0.25 becomes
    // sqrt(0.25) x 2 + (1 - 2) x 0.25 = 0.75.
    EXPECT_EQ(SoftLightEffect(255, 2.0f, 0.5f), 2.0f);
    EXPECT_EQ(SoftLight(0.25f, 2.0f), 0.75f);
    // Both sides give c for e = 0, bit for bit, also for -0.
    for (float c : {0.1f, 0.3333f, 0.5f, 0.999f, 1.7f}) {
        EXPECT_EQ(SoftLight(c, 0.0f), c);
        EXPECT_EQ(SoftLight(c, -0.0f), c);
    }
    // c <= 0 is left alone whatever the effect (a float document's values),
    // and the clamp makes it +0.
    for (float e : {-1.0f, -0.2f, 0.0f, 0.6f, 2.0f}) {
        for (float c : {0.0f, -0.0f, -0.3f, -2.5f}) {
            const float blended = SoftLight(c, e);
            EXPECT_EQ(std::memcmp(&blended, &c, sizeof(float)), 0) << c << " with effect " << e;
            const float clamped = ClampToUnit(blended);
            const float zero = 0.0f;
            EXPECT_EQ(std::memcmp(&clamped, &zero, sizeof(float)), 0) << c << " with effect " << e;
        }
    }
}

// A float document's highlights are retouched the way the effect goes, as
// the skin below white is: a darkening never brightens them, a lightening
// never darkens them, and they stay above white. Beyond twice white, and for
// values far beyond (where c x c overflowed and e = 0 gave NaN), the value
// is left as it is.
TEST(SoftLightFormula, AboveWhiteTheEffectKeepsItsDirection)
{
    const struct {
        float c, e;
        int direction; // -1 darker, 0 unchanged, +1 brighter
    } rows[] = {
        {0.8f, -0.5f, -1},  {0.8f, 0.5f, +1},   {1.2f, -0.5f, -1}, {1.2f, 0.5f, +1},  {1.5f, -0.2f, -1},
        {1.5f, 0.75f, +1},  {1.9f, -0.75f, -1}, {1.9f, 0.3f, +1},  {1.5f, 0.0f, 0},   {2.0f, -0.5f, 0},
        {3.0f, 0.5f, 0},    {1e20f, 0.0f, 0},   {1e20f, -0.3f, 0}, {3e38f, 0.3f, 0},
    };
    for (const auto& row : rows) {
        const float blended = SoftLight(row.c, row.e);
        const std::string where = std::to_string(row.c) + " with effect " + std::to_string(row.e);
        EXPECT_EQ(blended, reference::softLight(row.c, row.e)) << where;
        if (row.direction < 0) {
            EXPECT_LT(blended, row.c) << where;
        } else if (row.direction > 0) {
            EXPECT_GT(blended, row.c) << where;
        } else {
            EXPECT_EQ(blended, row.c) << where;
        }
        if (row.c > 1.0f) {
            EXPECT_GT(blended, 1.0f) << where;
            // The kept range and the clamped output agree on the highlights.
            EXPECT_EQ(ClampToUnit(blended), 1.0f) << where;
        }
        std::vector<float> pixel = {row.c, row.c, row.c}, out(3, -7.0f);
        const unsigned char mask = 255;
        // strength 0.5 and W 1: every channel's effect is the prediction.
        ASSERT_TRUE(ElementThreadSoftLightRun(&row.e, pixel.data(), out.data(), &mask, 1, 0.5f, 1.0f, false));
        EXPECT_EQ(out[1], blended) << where;
    }
}

// Every float lands in [0, 1]; NaN and both zeros give +0, so that the
// display and the output's bytes never see a sign or a NaN.
TEST(SoftLightFormula, ClampToUnitTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in, out;
    } rows[] = {
        {nan, 0.0f},      {-nan, 0.0f},  {-inf, 0.0f},       {-1.0f, 0.0f}, {-0.0f, 0.0f},
        {0.0f, 0.0f},     {1e-40f, 1e-40f}, {0.5f, 0.5f},    {1.0f, 1.0f},  {1.0000001f, 1.0f},
        {inf, 1.0f},
    };
    for (const auto& row : rows) {
        const float clamped = ClampToUnit(row.in);
        EXPECT_EQ(std::memcmp(&clamped, &row.out, sizeof(float)), 0) << row.in << " gave " << clamped;
        float range = row.in;
        ClampToUnitRange(&range, 1);
        EXPECT_EQ(std::memcmp(&range, &row.out, sizeof(float)), 0) << row.in << " gave " << range;
    }
}

TEST(SoftLightFormula, WarmthOneGivesEveryChannelTheSameEffect)
{
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    const float prediction[1] = {0.35f};
    const unsigned char mask[1] = {200};
    float out[3];
    ASSERT_TRUE(ElementThreadSoftLightRun(prediction, grey, out, mask, 1, 1.3f, 1.0f));
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    // With warmth red gets more of a lightening effect and blue less.
    ASSERT_TRUE(ElementThreadSoftLightRun(prediction, grey, out, mask, 1, 1.3f, 1.5f));
    EXPECT_GT(out[0], out[1]);
    EXPECT_LT(out[2], out[1]);
}

TEST(SoftLightWorkers, TenPartsOfTheTenthRoundedUp)
{
    struct Row {
        std::uint64_t count;
        int worker;
        std::uint64_t begin, end;
    };
    // 11 pixels (or display rows): parts of 2, the tail part [10, 11), the
    // rest empty.
    const Row rows[] = {
        {11, 0, 0, 2},   {11, 1, 2, 4},   {11, 4, 8, 10},  {11, 5, 10, 11}, {11, 6, 11, 11},
        {11, 9, 11, 11}, {20, 9, 18, 20}, {3, 2, 2, 3},    {3, 3, 3, 3},    {0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const WorkerRange range = WorkerRangeOf(row.worker, row.count);
        EXPECT_EQ(range.begin, row.begin) << row.count << " items, worker " << row.worker;
        EXPECT_EQ(range.end, row.end) << row.count << " items, worker " << row.worker;
    }
}

TEST(SoftLightWorkers, ElevenPixelsAreAllBlended)
{
    const int pixels = 11;
    std::vector<float> rgb(3 * pixels), prediction(pixels);
    std::vector<unsigned char> mask(pixels, 255);
    for (int i = 0; i < pixels; ++i) {
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 0.05f + 0.08f * i;
        prediction[i] = 0.04f * (i - 5);
    }
    std::vector<float> out(rgb.size(), std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(ElementThreadSoftLightRun(prediction.data(), rgb.data(), out.data(), mask.data(), pixels, 1.0f, 1.2f));
    for (int i = 0; i < pixels; ++i) {
        float expected[3];
        reference::blendPixel(&rgb[3 * i], reference::effect(255, 1.0f, prediction[i]), 1.2f, expected);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[3 * i + k], expected[k]) << "pixel " << i;
    }
}

// The system refusing a thread must not end the process: the started
// workers are joined and the failure is reported.
TEST(SoftLightWorkers, AThreadThatCannotStartIsReported)
{
    const int pixels = 40;
    std::vector<float> rgb(3 * pixels, 0.5f), prediction(pixels, 0.3f), out(3 * pixels, 0.0f);
    std::vector<unsigned char> mask(pixels, 255);
    for (int allowed : {0, 3, 9}) {
        FailWorkerStartsAfterForTesting(allowed);
        EXPECT_FALSE(ElementThreadSoftLightRun(prediction.data(), rgb.data(), out.data(), mask.data(), pixels, 1.0f,
                                               1.0f))
            << allowed << " starts allowed";
        EXPECT_FALSE(SoftLightBlendCpu(rgb.data(), prediction.data(), mask.data(), 8, 5, 1.0f, 1.0f, out.data(),
                                       nullptr, 0, 0));
    }
    FailWorkerStartsAfterForTesting(-1);
    EXPECT_TRUE(ElementThreadSoftLightRun(prediction.data(), rgb.data(), out.data(), mask.data(), pixels, 1.0f, 1.0f));
}

// The one-call blend gives exactly what the step-by-step path gives: copy
// the photo, blend in place, clamp every value, resize.
TEST(SoftLightBlendCpu, EqualsCopyBlendClampResize)
{
    struct Size {
        int w, h, dw, dh;
    };
    for (const Size s : {Size{23, 17, 23, 17}, Size{23, 17, 9, 6}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " + std::to_string(s.dw) + "x" +
                     std::to_string(s.dh));
        const int pixels = s.w * s.h;
        std::vector<float> image(3 * pixels), prediction(pixels);
        std::vector<unsigned char> mask(pixels);
        for (int i = 0; i < pixels; ++i) {
            for (int k = 0; k < 3; ++k)
                image[3 * i + k] = -0.1f + 1.25f * float((i * 7 + k * 13) % 29) / 28.0f;
            prediction[i] = 0.9f * std::sin(0.37f * i);
            mask[i] = static_cast<unsigned char>((i * 37) % 256);
        }
        prediction[5] = std::numeric_limits<float>::quiet_NaN();

        std::vector<float> expectedResult = image;
        ASSERT_TRUE(ElementThreadSoftLightRun(prediction.data(), expectedResult.data(), expectedResult.data(),
                                              mask.data(), pixels, 1.6f, 1.35f));
        ClampToUnitRange(expectedResult.data(), expectedResult.size());
        std::vector<float> expectedDisplay(4 * s.dw * s.dh);
        ResizeImageForDisplay34(expectedResult.data(), s.w, s.h, expectedDisplay.data(), s.dw, s.dh);

        std::vector<float> result(3 * pixels), display(4 * s.dw * s.dh);
        ASSERT_TRUE(SoftLightBlendCpu(image.data(), prediction.data(), mask.data(), s.w, s.h, 1.6f, 1.35f,
                                      result.data(), display.data(), s.dw, s.dh));
        EXPECT_EQ(0, std::memcmp(result.data(), expectedResult.data(), result.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(display.data(), expectedDisplay.data(), display.size() * sizeof(float)));
        // Clamped values only, also where the prediction was NaN.
        for (float v : result)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
}

} // namespace
