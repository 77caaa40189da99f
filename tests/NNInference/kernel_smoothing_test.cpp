// Smoothing filters against plain references: the edge-limited IIR blurs, the
// bilateral filter and the histogram medians. The medians' reference counts
// each window directly instead of sliding a histogram.
#include "tests/NNInference/kernel_check.h"

#include "NNInference/kernel_texts.h"

#include <algorithm>
#include <cmath>

using namespace kernel_testing;

namespace {

const int kWidth = 11;
const int kHeight = 9;
const size_t kPixels = size_t(kWidth) * kHeight;

KernelMacros sized(int channels)
{
    KernelMacros m;
    m.inputChannels = channels;
    m.outputChannels = channels;
    m.sourceWidth = kWidth;
    m.sourceHeight = kHeight;
    return m;
}

// One pass of the IIR blur along a line of `count` values `step` apart.
void iirLine(std::vector<float>& out, const std::vector<float>& in, size_t first, size_t step, int count, float k,
             float threshold)
{
    auto blurStep = [&](float v, float& state) {
        float b = v * k + state * (1.0f - k);
        if (b > v + threshold)
            b = v + threshold;
        if (b < v - threshold)
            b = v - threshold;
        state = b;
        return b;
    };
    float state = in[first];
    for (int i = 0; i < count; i++)
        out[first + i * step] = blurStep(in[first + i * step], state);
    for (int i = count - 1; i >= 0; i--)
        out[first + i * step] = blurStep(out[first + i * step], state);
}

int level(float v)
{
    return int(std::clamp(v * 255.0f, 0.0f, 255.0f));
}

// Median of the window's levels within the pixel's level +- threshold; -1
// when that range is empty.
int referenceMedian(const std::vector<float>& image, int stride, int channel, int x, int y, int radius,
                    float threshold)
{
    const int current = level(image[(x + y * kWidth) * stride + channel]);
    const int lo = int(std::clamp(current - threshold, 0.0f, 255.0f));
    const int hi = int(std::clamp(current + threshold, 0.0f, 255.0f));
    std::vector<int> levels;
    for (int j = y - radius; j <= y + radius; j++)
        for (int i = x - radius; i <= x + radius; i++) {
            const int l =
                level(image[(std::clamp(i, 0, kWidth - 1) + std::clamp(j, 0, kHeight - 1) * kWidth) * stride + channel]);
            if (l >= lo && l <= hi)
                levels.push_back(l);
        }
    if (lo > hi)
        return -1;
    std::sort(levels.begin(), levels.end());
    const size_t mark = levels.size() / 2;
    return mark == 0 ? lo : levels[mark - 1];
}

} // namespace

TEST(SmoothingKernels, IirBlursMatchReference)
{
    const int channelCounts[] = {1, 3, 4, 6, 8};
    struct Setting {
        float k;
        float threshold;
    };
    const Setting settings[] = {{0.3f, 0.05f}, {0.9999f, 1.0f}, {0.2f, 0.0f}, {1.0f, 0.5f}, {0.05f, 10.0f}};
    KernelBatch batch;
    std::vector<std::string> horizontal, vertical;
    for (int ch : channelCounts) {
        horizontal.push_back(batch.add(kernel_texts::kernel_iir_blur_horizontal, sized(ch)));
        vertical.push_back(batch.add(kernel_texts::kernel_iir_blur_vertical, sized(ch)));
    }
    ASSERT_BATCH_BUILDS(batch);

    for (size_t n = 0; n < std::size(channelCounts); n++) {
        const int ch = channelCounts[n];
        for (const Setting& s : settings) {
            SCOPED_TRACE("channels " + std::to_string(ch) + ", k " + std::to_string(s.k) + ", threshold " +
                         std::to_string(s.threshold));
            const std::vector<float> input = randomValues(kPixels * ch, 121 + ch, 0.0f, 1.0f);
            std::vector<float> rows(input.size()), columns(input.size());
            for (int y = 0; y < kHeight; y++)
                for (int c = 0; c < ch; c++)
                    iirLine(rows, input, size_t(y) * kWidth * ch + c, ch, kWidth, s.k, s.threshold);
            for (int x = 0; x < kWidth; x++)
                for (int c = 0; c < ch; c++)
                    iirLine(columns, input, size_t(x) * ch + c, size_t(kWidth) * ch, kHeight, s.k, s.threshold);
            if (s.threshold == 0.0f || s.k == 1.0f) {
                EXPECT_EQ(rows, input);
                EXPECT_EQ(columns, input);
            }

            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size());
            ASSERT_EQ(harness().run(harness().kernel(horizontal[n]), {in.get(), out.get(), ch, ch, kWidth, s.k, s.threshold},
                                    {size_t(kHeight)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, input.size()), rows, 1e-5f)) << "along rows";
            ASSERT_EQ(harness().run(harness().kernel(vertical[n]), {in.get(), out.get(), ch, ch, kHeight, s.k, s.threshold},
                                    {size_t(kWidth)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, input.size()), columns, 1e-5f)) << "along columns";
            // The second pass of a two-way blur runs in place.
            ASSERT_EQ(harness().run(harness().kernel(vertical[n]), {in.get(), in.get(), ch, ch, kHeight, s.k, s.threshold},
                                    {size_t(kWidth)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(in, input.size()), columns, 1e-5f)) << "in place";
        }
    }
}

TEST(SmoothingKernels, BilateralMatchesReference)
{
    const int channelCounts[] = {1, 2, 3, 4, 6};
    KernelBatch batch;
    std::vector<std::string> names;
    for (int ch : channelCounts)
        names.push_back(batch.add(kernel_texts::kernel_bilateral_filter, sized(ch)));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t n = 0; n < std::size(channelCounts); n++) {
        const int ch = channelCounts[n];
        // Sigma 0.4 has a window of one pixel and returns the image.
        for (const float sigma : {1.3f, 2.6f, 0.4f}) {
            SCOPED_TRACE("channels " + std::to_string(ch) + ", sigma " + std::to_string(sigma));
            const float invEdge = 4.0f;
            const std::vector<float> input = randomValues(kPixels * ch, 131 + ch, 0.0f, 1.0f);
            const int colours = std::min(ch, 3);
            auto pixel = [&](int x, int y, int c) {
                return c < colours ? input[(std::clamp(x, 0, kWidth - 1) + std::clamp(y, 0, kHeight - 1) * kWidth) * ch + c]
                                   : 0.0f;
            };
            const float invSigmaSqr2 = 0.5f / (sigma * sigma);
            const int halo = int(std::min(50.0f, 2.0f * sigma));
            std::vector<float> want = input;
            for (int y = 0; y < kHeight; y++)
                for (int x = 0; x < kWidth; x++) {
                    double sums[3] = {0, 0, 0}, weights = 0;
                    for (int dy = -halo; dy <= halo; dy++)
                        for (int dx = -halo; dx <= halo; dx++) {
                            float difference = 0;
                            for (int c = 0; c < 3; c++)
                                difference += std::fabs(pixel(x, y, c) - pixel(x + dx, y + dy, c));
                            const double w = std::exp(-(dx * dx + dy * dy) * invSigmaSqr2) *
                                             std::exp(-0.5 * difference * difference * invEdge);
                            for (int c = 0; c < 3; c++)
                                sums[c] += w * pixel(x + dx, y + dy, c);
                            weights += w;
                        }
                    for (int c = 0; c < colours; c++)
                        want[(x + y * kWidth) * ch + c] = float(sums[c] / weights);
                }
            if (sigma < 0.5f) {
                EXPECT_EQ(want, input);
            }

            // A sentinel past the output shows that nothing is written beyond
            // an image of fewer than three channels.
            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size() + 4, 7.0f);
            ASSERT_EQ(harness().run(harness().kernel(names[n]),
                                    {in.get(), out.get(), ch, ch, kWidth, kHeight, sigma, invEdge},
                                    {size_t(kWidth), size_t(kHeight)}, 16),
                      CL_SUCCESS);
            std::vector<float> got = harness().read(out, input.size() + 4);
            EXPECT_TRUE(closeTo({got.end() - 4, got.end()}, std::vector<float>(4, 7.0f), 0.0f)) << "past the image";
            got.resize(input.size());
            EXPECT_TRUE(closeTo(got, want, 1e-5f));
        }
    }
}

TEST(SmoothingKernels, MediansMatchReference)
{
    // Pixel strides of the scalar form (channel counts not a multiple of 4).
    const int channelCounts[] = {1, 3, 6};
    struct Setting {
        float radius;
        float threshold;
    };
    // Radius 0 quantises; threshold 256 is the plain median; radii at and
    // past the width repeat the last column.
    const Setting settings[] = {{0, 0}, {0, 10}, {1, 256}, {2, 40}, {3, 5}, {10, 256}, {12, 100}};
    KernelBatch batch;
    std::vector<std::string> median, luma;
    for (int ch : channelCounts) {
        median.push_back(batch.add(kernel_texts::kernel_median_filter, sized(ch)));
        luma.push_back(batch.add(kernel_texts::kernel_median_luma_filter, sized(ch)));
    }
    ASSERT_BATCH_BUILDS(batch);

    for (size_t n = 0; n < std::size(channelCounts); n++) {
        const int ch = channelCounts[n];
        // Some values outside 0 ... 1, which clamp to the first or last level.
        const std::vector<float> input = randomValues(kPixels * ch, 141 + ch, -0.1f, 1.1f);
        for (const Setting& s : settings) {
            SCOPED_TRACE("channels " + std::to_string(ch) + ", radius " + std::to_string(s.radius) + ", threshold " +
                         std::to_string(s.threshold));
            std::vector<float> wantMedian(input.size()), wantLuma = input;
            for (int y = 0; y < kHeight; y++)
                for (int x = 0; x < kWidth; x++) {
                    for (int c = 0; c < ch; c++)
                        wantMedian[(x + y * kWidth) * ch + c] =
                            referenceMedian(input, ch, c, x, y, int(s.radius), s.threshold) / 255.0f;
                    const int l = referenceMedian(input, ch, 0, x, y, int(s.radius), s.threshold);
                    wantLuma[(x + y * kWidth) * ch] = l >= 0 ? l / 255.0f : 0.0f;
                }

            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size());
            ASSERT_EQ(harness().run(harness().kernel(median[n]),
                                    {in.get(), out.get(), ch, ch, kWidth, s.radius, s.threshold}, {size_t(kHeight)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, input.size()), wantMedian, 1e-6f)) << "median";
            ASSERT_EQ(harness().run(harness().kernel(luma[n]),
                                    {in.get(), out.get(), ch, ch, kWidth, s.radius, s.threshold}, {size_t(kHeight)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, input.size()), wantLuma, 1e-6f)) << "luma median";
        }
    }
}

TEST(SmoothingKernels, MedianCornerCases)
{
    KernelBatch batch;
    const std::string median = batch.add(kernel_texts::kernel_median_filter, sized(1));
    const std::string luma = batch.add(kernel_texts::kernel_median_luma_filter, sized(3));
    ASSERT_BATCH_BUILDS(batch);

    // Radius 0, threshold 0: 0.5 becomes 127 / 255. Threshold 10 moves a pixel
    // at level 100 to 90, the lowest level of its range.
    std::vector<float> input(kPixels, 0.5f);
    input[5] = 100.0f / 255.0f + 0.001f;
    ClMem in = harness().upload(input);
    ClMem out = harness().buffer(kPixels);
    ASSERT_EQ(harness().run(harness().kernel(median), {in.get(), out.get(), 1, 1, kWidth, 0.0f, 0.0f}, {size_t(kHeight)}, 32),
              CL_SUCCESS);
    std::vector<float> got = harness().read(out, kPixels);
    EXPECT_FLOAT_EQ(got[0], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(got[5], 100.0f / 255.0f);
    ASSERT_EQ(harness().run(harness().kernel(median), {in.get(), out.get(), 1, 1, kWidth, 0.0f, 10.0f}, {size_t(kHeight)}, 32),
              CL_SUCCESS);
    got = harness().read(out, kPixels);
    EXPECT_FLOAT_EQ(got[5], 90.0f / 255.0f);
    EXPECT_FLOAT_EQ(got[0], 117.0f / 255.0f);

    // A dark area whose levels are all 0 stays 0 in the luma median, and the
    // colour channels pass through.
    std::vector<float> dark(kPixels * 3, 0.0f);
    for (size_t p = 0; p < kPixels; p++) {
        dark[p * 3 + 1] = 0.25f;
        dark[p * 3 + 2] = 0.75f;
    }
    ClMem darkIn = harness().upload(dark);
    ClMem darkOut = harness().buffer(dark.size(), 7.0f);
    ASSERT_EQ(harness().run(harness().kernel(luma), {darkIn.get(), darkOut.get(), 3, 3, kWidth, 2.0f, 128.0f},
                            {size_t(kHeight)}, 32),
              CL_SUCCESS);
    EXPECT_TRUE(closeTo(harness().read(darkOut, dark.size()), dark, 0.0f));
}
