/*
 * Checks the resampling helpers against values worked out by hand or per sample: box shrinking by
 * an integer factor, bilinear enlargement, a shrink-and-residual pair that restores its source,
 * and repeatArray3. OwnedImage allocates an interleaved float image and releases it at the end of
 * its scope. Images returned by the helpers are released by the tests themselves. Sample values
 * come from pattern or a sine, so exact or near comparisons are meaningful.
 */
#include "AILayers/resampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An owned record that frees itself; the tests build many.
struct OwnedImage {
    image_template<float> image;
    // Allocation is checked with EXPECT, so a failed allocation is reported without stopping the
    // test.
    OwnedImage(int w, int h, int c) { EXPECT_TRUE(image.allocate(w, h, c)); }
    ~OwnedImage() { image.release(); }
    // Interleaved layout: (y * width + x) * channels + c. The row product is taken in int64_t
    // before the other terms are added.
    float& at(int x, int y, int c) { return image.data[(int64_t(y) * image.width + x) * image.channels + c]; }
};

// Gives small integers from 0 to 16. Sums of four stay at or below 64, so sum * 0.25 is exact in
// float and EXPECT_EQ can compare without tolerance.
float pattern(int x, int y, int c) { return float((x * 7 + y * 13 + c * 5) % 17); }

} // namespace

TEST(Resampling, BoxShrinkTakesBlockMeansAndIgnoresTheRemainder)
{
    OwnedImage source(7, 5, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 2; ++c)
                source.at(x, y, c) = pattern(x, y, c);
    image_template<float> shrunk;
    // A 7 x 5 image shrunk by 2 gives 3 x 2 (7 / 2 and 5 / 2 rounded down). Column 6 and row 4 are
    // dropped.
    imageDownscale(source.image, 2, shrunk);
    ASSERT_EQ(shrunk.width, 3);
    ASSERT_EQ(shrunk.height, 2);
    ASSERT_EQ(shrunk.channels, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 2; ++c) {
                const float sum = pattern(2 * x, 2 * y, c) + pattern(2 * x, 2 * y + 1, c) +
                                  pattern(2 * x + 1, 2 * y, c) + pattern(2 * x + 1, 2 * y + 1, c);
                EXPECT_EQ(shrunk.data[(y * 3 + x) * 2 + c], sum * 0.25f) << x << "," << y << "," << c;
            }
    shrunk.release();

    // A factor of 3 sums nine samples, scaled by (1/3)/3 in single precision.
    OwnedImage ones(6, 3, 1);
    for (int i = 0; i < 18; ++i)
        ones.image.data[i] = 1.0f;
    imageDownscale(ones.image, 3, shrunk);
    ASSERT_EQ(shrunk.width, 2);
    // data[1] is the second 3 x 3 block of the 6 x 3 image. The expected value is written with the
    // same single-precision order of operations, so the comparison can be exact.
    EXPECT_EQ(shrunk.data[1], 9.0f * ((1.0f / 3.0f) / 3.0f));
    shrunk.release();
}

TEST(Resampling, BilinearEnlargementExtrapolatesRowsAndClampsColumns)
{
    // Two rows, two columns: twofold enlargement.
    const float source[] = {1.0f, 2.0f, 5.0f, 9.0f};
    float out[16];
    imageUpscaleBilinear(source, out, 2, 2, 4, 4, 1);
    // Row 0 is 1.25 x source row 0 - 0.25 x source row 1 at column 0.
    EXPECT_FLOAT_EQ(out[0], 1.25f * 1.0f - 0.25f * 5.0f);
    // The first column repeats source column 0 in each row (rows interpolate).
    EXPECT_FLOAT_EQ(out[4], 1.0f * 0.75f + 5.0f * 0.25f); // y = 1: fy = 0.75
    // Last row and last column clamp to the last source sample.
    EXPECT_EQ(out[15], 9.0f);

    // Each sample follows the documented order of additions exactly.
    const float sy = 2.0f / 4.0f;
    // At y = 3, fy = 1.25, so y0 = 1, wy = 0.25 and y1 = min(2, 1) = 1. Both rows fall on source
    // row 1, which is why out[15] is exactly 9.
    for (int y = 0; y < 4; ++y) {
        const float fy = float(y) * sy - 0.25f;
        int y0 = std::max(int(std::floor(fy)), 0);
        // wy is taken from y0 after the lower clamp only, which is what makes the weights
        // extrapolate at the top row.
        const float wy = fy - float(y0);
        const int y1 = std::min(y0 + 1, 1);
        y0 = std::min(y0, 1);
        for (int x = 0; x < 4; ++x) {
            const float fx = float(x) * sy - 0.25f;
            const float f = std::floor(fx);
            const float wx = fx - f;
            const int x0 = std::min(std::max(int(f), 0), 1);
            const int x1 = std::min(int(f) + 1, 1);
            // The parentheses fix the order of additions, so EXPECT_EQ can demand bit-equal
            // results.
            const float expected = ((source[y0 * 2 + x0] * (1.0f - wy) * (1.0f - wx) +
                                     source[y1 * 2 + x0] * (1.0f - wx) * wy) +
                                    source[y0 * 2 + x1] * wx * (1.0f - wy)) +
                                   source[y1 * 2 + x1] * wy * wx;
            EXPECT_EQ(out[y * 4 + x], expected) << x << "," << y;
        }
    }

    // A single pixel fills the whole destination.
    const float pixel[] = {0.5f, 2.0f};
    std::vector<float> big(4 * 4 * 2, -1.0f);
    // A 1 x 1 source with two channels is enlarged to 4 x 4. The -1 fill would show any pixel left
    // unwritten.
    imageUpscaleBilinear(pixel, big.data(), 1, 1, 4, 4, 2);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(big[i * 2], 0.5f);
        EXPECT_FLOAT_EQ(big[i * 2 + 1], 2.0f);
    }
    // No rows to write: nothing is touched.
    float untouched = 7.0f;
    // Width 1 and height 0: no row is written.
    imageUpscaleBilinear(pixel, &untouched, 1, 1, 1, 0, 1);
    EXPECT_EQ(untouched, 7.0f);
}

TEST(Resampling, NonDestructivePairGivesTheSourceBack)
{
    // For k = 2 and 3 the sources are 12 x 8 and 18 x 12, each shrinking to 6 x 4. The residual
    // keeps the full source width.
    for (int k : {2, 3}) {
        OwnedImage source(6 * k, 4 * k, 3);
        for (int y = 0; y < source.image.height; ++y)
            for (int x = 0; x < source.image.width; ++x)
                for (int c = 0; c < 3; ++c)
                    source.at(x, y, c) = std::sin(float(x) * 0.7f + float(y) * 0.3f + float(c));
        image_template<float> shrunk, residual;
        imageNonDestructiveDownscale(source.image, k, shrunk, residual);
        ASSERT_EQ(shrunk.width, 6);
        ASSERT_EQ(shrunk.height, 4);
        ASSERT_EQ(residual.width, source.image.width);
        // Enlarging the shrunk image with its residual must restore every source sample to within
        // 1e-5.
        image_template<float> restored = imageArrNonDestructiveUpsample(shrunk, residual, k);
        ASSERT_EQ(restored.width, source.image.width);
        ASSERT_EQ(restored.height, source.image.height);
        for (int64_t i = 0; i < source.image.sampleCount(); ++i)
            ASSERT_NEAR(restored.data[i], source.image.data[i], 1e-5f) << "k=" << k << " i=" << i;
        restored.release();
        shrunk.release();
        residual.release();
    }
}

TEST(Resampling, NonDestructiveUpsampleSubtractsOnSharedChannelsOnly)
{
    OwnedImage image(1, 1, 3);
    image.at(0, 0, 0) = 1.0f;
    image.at(0, 0, 1) = 2.0f;
    image.at(0, 0, 2) = 3.0f;
    OwnedImage residual(2, 2, 1);
    for (int i = 0; i < 4; ++i)
        residual.image.data[i] = float(i);
    // The residual has one channel and the image three. Only channel 0 has the residual
    // subtracted, giving 1 - p for the 2 x 2 pixels in order, while channels 1 and 2 keep 2 and 3.
    image_template<float> result = imageArrNonDestructiveUpsample(image.image, residual.image, 2);
    ASSERT_EQ(result.width, 2);
    ASSERT_EQ(result.channels, 3);
    for (int p = 0; p < 4; ++p) {
        EXPECT_FLOAT_EQ(result.data[p * 3 + 0], 1.0f - float(p));
        EXPECT_FLOAT_EQ(result.data[p * 3 + 1], 2.0f);
        EXPECT_FLOAT_EQ(result.data[p * 3 + 2], 3.0f);
    }
    result.release();

    // Without a residual it is a plain enlargement.
    result = imageArrNonDestructiveUpsample(image.image, image_template<float>(), 3);
    ASSERT_EQ(result.width, 3);
    EXPECT_FLOAT_EQ(result.data[8 * 3 + 2], 3.0f);
    result.release();
}

TEST(Resampling, RepeatArrayWritesExactlyTheCopies)
{
    const float pixel[] = {1.5f, -2.0f, 3.25f, 8.0f};
    const float sentinel = -777.0f;
    for (int samples : {1, 3, 4}) {
        for (int copies : {0, 1, 2, 3, 4, 5, 175}) {
            // The buffer has room for two spare copies filled with the sentinel. The checks
            // require exactly copies x samples values written and the rest untouched, including 0
            // copies and the larger count 175.
            std::vector<float> out(size_t(copies + 2) * samples, sentinel);
            repeatArray3(pixel, uint64_t(samples), out.data(), copies);
            for (int i = 0; i < copies; ++i)
                for (int s = 0; s < samples; ++s)
                    ASSERT_EQ(out[size_t(i) * samples + s], pixel[s]) << copies << " copies, copy " << i;
            for (size_t i = size_t(copies) * samples; i < out.size(); ++i)
                ASSERT_EQ(out[i], sentinel) << copies << " copies wrote beyond them";
        }
    }
}
