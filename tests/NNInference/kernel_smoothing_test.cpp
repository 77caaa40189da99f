// Smoothing filters against plain references: the edge-limited IIR blurs, the
// bilateral filter and the histogram medians. The medians' reference counts
// each window directly instead of sliding a histogram.
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"

#include "NNInference/kernel_texts.h"


using namespace kernel_testing;
namespace ref = kernel_reference;

namespace {

const int kWidth = 11;
const int kHeight = 9;
// 99 pixels; each buffer holds this times the channel count, e.g. 99 × 3 = 297 floats for three
// channels.
const size_t kPixels = size_t(kWidth) * kHeight;

// Specialisation numbers for a layer of `channels` channels at the fixed 11 x 9 size, used for
// every kernel in this file.
KernelMacros sized(int channels)
{
    return sameChannelMacros(channels, kWidth, kHeight);
}

} // namespace

TEST(SmoothingKernels, IirBlursMatchReference)
{
    const int channelCounts[] = {1, 3, 4, 6, 8};
    struct Setting {
        float k;
        float threshold;
    };
    // Two settings must leave the image unchanged, threshold 0 and k 1, which is checked against
    // the references below; the others include a k just under 1 and a threshold of 10, far above
    // the 0 … 1 input range.
    const Setting settings[] = {{0.3f, 0.05f}, {0.9999f, 1.0f}, {0.2f, 0.0f}, {1.0f, 0.5f}, {0.05f, 10.0f}};
    KernelBatch batch;
    std::vector<std::string> horizontal, vertical;
    // One horizontal and one vertical kernel per channel count, so horizontal[n] and vertical[n]
    // belong to channelCounts[n].
    for (int ch : channelCounts) {
        horizontal.push_back(batch.add(kernel_texts::kernel_iir_blur_horizontal, sized(ch)));
        vertical.push_back(batch.add(kernel_texts::kernel_iir_blur_vertical, sized(ch)));
    }
    // Every kernel is built in one program before any run; a failed build ends the test here.
    ASSERT_BATCH_BUILDS(batch);

    for (size_t n = 0; n < std::size(channelCounts); n++) {
        const int ch = channelCounts[n];
        for (const Setting& s : settings) {
            SCOPED_TRACE("channels " + std::to_string(ch) + ", k " + std::to_string(s.k) + ", threshold " +
                         std::to_string(s.threshold));
            // The seed depends only on the channel count, so every setting of one count blurs the
            // same data.
            const std::vector<float> input = randomValues(kPixels * ch, 121 + ch, 0.0f, 1.0f);
            const std::vector<float> rows = ref::iirRows(input, kWidth, kHeight, ch, s.k, s.threshold);
            const std::vector<float> columns = ref::iirColumns(input, kWidth, kHeight, ch, s.k, s.threshold);
            // These settings check the references themselves: each must return its input exactly.
            if (s.threshold == 0.0f || s.k == 1.0f) {
                EXPECT_EQ(rows, input);
                EXPECT_EQ(columns, input);
            }

            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size());
            // The horizontal pass is launched over kHeight items, the number of rows, and the
            // vertical passes over kWidth, the number of columns; both channel arguments are the
            // same count here.
            ASSERT_EQ(harness().run(harness().kernel(horizontal[n]), {in.get(), out.get(), ch, ch, kWidth, s.k, s.threshold},
                                    {size_t(kHeight)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, input.size()), rows, 1e-5f)) << "along rows";
            // The vertical pass also reads `in`, the unblurred input, so its result is compared
            // with the column reference alone and not with a two-way blur.
            ASSERT_EQ(harness().run(harness().kernel(vertical[n]), {in.get(), out.get(), ch, ch, kHeight, s.k, s.threshold},
                                    {size_t(kWidth)}, 32),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, input.size()), columns, 1e-5f)) << "along columns";
            // The second pass of a two-way blur runs in place.
            ASSERT_EQ(harness().run(harness().kernel(vertical[n]), {in.get(), in.get(), ch, ch, kHeight, s.k, s.threshold},
                                    {size_t(kWidth)}, 32),
                      CL_SUCCESS);
            // Reads and writes share one buffer here, yet the result must equal the out-of-place
            // column result within the same 1e-5.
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
            // invEdge stays at 4 for every run; only sigma and the channel count vary.
            const float invEdge = 4.0f;
            const std::vector<float> input = randomValues(kPixels * ch, 131 + ch, 0.0f, 1.0f);
            const std::vector<float> want = ref::bilateral(input, kWidth, kHeight, ch, sigma, invEdge);
            if (sigma < 0.5f) {
                EXPECT_EQ(want, input);
            }

            // A sentinel past the output shows that nothing is written beyond
            // an image of fewer than three channels.
            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size() + 4, 7.0f);
            // A two-dimensional launch of kWidth by kHeight items, one per pixel, with sigma and
            // invEdge as the last two arguments.
            ASSERT_EQ(harness().run(harness().kernel(names[n]),
                                    {in.get(), out.get(), ch, ch, kWidth, kHeight, sigma, invEdge},
                                    {size_t(kWidth), size_t(kHeight)}, 16),
                      CL_SUCCESS);
            std::vector<float> got = harness().read(out, input.size() + 4);
            // The four trailing floats must still be exactly 7.0, hence the tolerance of 0.
            EXPECT_TRUE(closeTo({got.end() - 4, got.end()}, std::vector<float>(4, 7.0f), 0.0f)) << "past the image";
            // Dropping the sentinel leaves just the image for the comparison with the reference.
            got.resize(input.size());
            EXPECT_TRUE(closeTo(got, want, 1e-5f));
        }
    }
}

TEST(SmoothingKernels, MediansMatchReference)
{
    // Pixel strides of every channel count, multiples of 4 included (whose
    // quarter the vector kernels take as their channel count).
    const int channelCounts[] = {1, 3, 6, 4, 8};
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
        // The input is made once per channel count and reused by every setting.
        for (const Setting& s : settings) {
            SCOPED_TRACE("channels " + std::to_string(ch) + ", radius " + std::to_string(s.radius) + ", threshold " +
                         std::to_string(s.threshold));
            // The references take the radius as an int and the kernels as a float; every radius
            // listed is whole, so both see the same value.
            const std::vector<float> wantMedian = ref::median(input, kWidth, kHeight, ch, int(s.radius), s.threshold);
            const std::vector<float> wantLuma = ref::lumaMedian(input, kWidth, kHeight, ch, int(s.radius), s.threshold);

            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size());
            // Both kernels write `out` in turn; each result is read back before the next run
            // overwrites it.
            ASSERT_EQ(harness().run(harness().kernel(median[n]),
                                    {in.get(), out.get(), ch, ch, kWidth, s.radius, s.threshold}, {size_t(kHeight)}, 32),
                      CL_SUCCESS);
            // The medians are held to 1e-6, ten times tighter than the blurs.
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
    // A one-channel median and a three-channel luma median are the only kernels this test needs.
    const std::string median = batch.add(kernel_texts::kernel_median_filter, sized(1));
    const std::string luma = batch.add(kernel_texts::kernel_median_luma_filter, sized(3));
    ASSERT_BATCH_BUILDS(batch);

    // Radius 0, threshold 0: 0.5 becomes 127 / 255. Threshold 10 moves a pixel
    // at level 100 to 90, the lowest level of its range.
    std::vector<float> input(kPixels, 0.5f);
    // Pixel 5 sits 0.001 above level 100: (100 / 255 + 0.001) × 255 ≈ 100.26 falls to level 100,
    // just as 0.5 × 255 = 127.5 falls to 127.
    input[5] = 100.0f / 255.0f + 0.001f;
    ClMem in = harness().upload(input);
    ClMem out = harness().buffer(kPixels);
    ASSERT_EQ(harness().run(harness().kernel(median), {in.get(), out.get(), 1, 1, kWidth, 0.0f, 0.0f}, {size_t(kHeight)}, 32),
              CL_SUCCESS);
    std::vector<float> got = harness().read(out, kPixels);
    EXPECT_FLOAT_EQ(got[0], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(got[5], 100.0f / 255.0f);
    // Same input and radius 0, now with threshold 10.
    ASSERT_EQ(harness().run(harness().kernel(median), {in.get(), out.get(), 1, 1, kWidth, 0.0f, 10.0f}, {size_t(kHeight)}, 32),
              CL_SUCCESS);
    got = harness().read(out, kPixels);
    EXPECT_FLOAT_EQ(got[5], 90.0f / 255.0f);
    // The plain 0.5 pixels move the same way, ten levels down from 127 to 117.
    EXPECT_FLOAT_EQ(got[0], 117.0f / 255.0f);

    // A dark area whose levels are all 0 stays 0 in the luma median, and the
    // colour channels pass through.
    std::vector<float> dark(kPixels * 3, 0.0f);
    // Channel 0 is 0 at every pixel; channels 1 and 2 hold 0.25 and 0.75, the values that must
    // pass through.
    for (size_t p = 0; p < kPixels; p++) {
        dark[p * 3 + 1] = 0.25f;
        dark[p * 3 + 2] = 0.75f;
    }
    ClMem darkIn = harness().upload(dark);
    // Filled with 7.0, so any value the kernel leaves unwritten breaks the exact comparison below.
    ClMem darkOut = harness().buffer(dark.size(), 7.0f);
    // Radius 2 and threshold 128 on three channels.
    ASSERT_EQ(harness().run(harness().kernel(luma), {darkIn.get(), darkOut.get(), 3, 3, kWidth, 2.0f, 128.0f},
                            {size_t(kHeight)}, 32),
              CL_SUCCESS);
    // The whole output must equal the input exactly, with tolerance 0.
    EXPECT_TRUE(closeTo(harness().read(darkOut, dark.size()), dark, 0.0f));
}
