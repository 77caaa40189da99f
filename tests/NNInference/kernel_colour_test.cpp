// Colour kernels against plain references: RGB/YUV conversions, saturation
// and the two-image mix.
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"

#include "NNInference/kernel_texts.h"


using namespace kernel_testing;
namespace ref = kernel_reference;

namespace {

const int kWidth = 11;
const int kHeight = 9;
const size_t kPixels = size_t(kWidth) * kHeight;

KernelMacros sized(int channels)
{
    return sameChannelMacros(channels, kWidth, kHeight);
}

using Mix = ref::MixParameters;

} // namespace

TEST(ColourKernels, YuvConversionsMatchReferenceAndRoundTrip)
{
    // Three channels, six (pixel stride 6, channels 3 to 5 untouched), four
    // and eight (multiples of 4: the pixel stride is still the whole count)
    // and fewer than three (no colour: copied).
    const int channelCounts[] = {3, 6, 4, 8, 1, 2};
    KernelBatch batch;
    std::vector<std::string> toYuv, toRgb;
    for (int ch : channelCounts) {
        toYuv.push_back(batch.add(kernel_texts::kernel_rgb2yuv, sized(ch)));
        toRgb.push_back(batch.add(kernel_texts::kernel_yuv2rgb, sized(ch)));
    }
    ASSERT_BATCH_BUILDS(batch);

    for (size_t n = 0; n < std::size(channelCounts); n++) {
        const int ch = channelCounts[n];
        SCOPED_TRACE("channels " + std::to_string(ch));
        std::vector<float> input = randomValues(kPixels * ch, 151 + ch, 0.0f, 1.0f);
        if (ch >= 3)
            input[0] = input[1] = input[2] = 1.0f;
        const std::vector<float> want = ref::rgbToYuv(input, kPixels, ch);
        // Both conversions run in place, as the luma median uses them; a
        // sentinel past the image shows that nothing is written beyond it.
        std::vector<float> padded = input;
        padded.insert(padded.end(), 4, 7.0f);
        ClMem image = harness().upload(padded);
        ASSERT_EQ(harness().run(harness().kernel(toYuv[n]), {image.get(), image.get()}, {size_t(kWidth), size_t(kHeight)}, 32),
                  CL_SUCCESS);
        std::vector<float> yuv = harness().read(image, padded.size());
        EXPECT_TRUE(closeTo({yuv.end() - 4, yuv.end()}, std::vector<float>(4, 7.0f), 0.0f)) << "past the image";
        yuv.resize(input.size());
        EXPECT_TRUE(closeTo(yuv, want, 1e-6f));
        if (ch >= 3) {
            EXPECT_NEAR(yuv[0], 1.0f, 1e-5f);
            // The coefficients are rounded: white gives V = 0.499809.
            EXPECT_NEAR(yuv[1], 0.5f, 5e-4f);
            EXPECT_NEAR(yuv[2], 0.5f, 5e-4f);
        }

        ASSERT_EQ(harness().run(harness().kernel(toRgb[n]), {image.get(), image.get()}, {size_t(kWidth), size_t(kHeight)}, 32),
                  CL_SUCCESS);
        // The two matrices are inverses only to about four digits.
        EXPECT_TRUE(closeTo(harness().read(image, input.size()), input, 1e-3f)) << "round trip";
    }

    // (Y, 0.5, 0.5) is grey.
    ClMem grey = harness().upload({0.3f, 0.5f, 0.5f});
    ASSERT_EQ(harness().run(harness().kernel(toRgb[0]), {grey.get(), grey.get()}, {1, 1}, 32), CL_SUCCESS);
    EXPECT_TRUE(closeTo(harness().read(grey, 3), {0.3f, 0.3f, 0.3f}, 1e-6f));
}

TEST(ColourKernels, SaturationMatchesReference)
{
    KernelBatch batch;
    const std::string name = batch.add(kernel_texts::kernel_saturation, sized(3));
    ASSERT_BATCH_BUILDS(batch);

    for (int ch : {3, 4, 6, 1, 2}) {
        for (const float saturation : {0.0f, 1.0f, 0.5f, 1.7f}) {
            SCOPED_TRACE("channels " + std::to_string(ch) + ", saturation " + std::to_string(saturation));
            const std::vector<float> input = randomValues(kPixels * ch, 161 + ch, 0.0f, 1.0f);
            const std::vector<float> want = ref::saturation(input, kPixels, ch, saturation);
            // Into a buffer of its own: the channels past the colours are copied.
            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(input.size() + 4, 7.0f);
            ASSERT_EQ(harness().run(harness().kernel(name), {in.get(), out.get(), ch, ch, kWidth, saturation},
                                    {size_t(kWidth), size_t(kHeight)}, 32),
                      CL_SUCCESS);
            std::vector<float> got = harness().read(out, input.size() + 4);
            EXPECT_TRUE(closeTo({got.end() - 4, got.end()}, std::vector<float>(4, 7.0f), 0.0f)) << "past the image";
            got.resize(input.size());
            EXPECT_TRUE(closeTo(got, want, 1e-6f));
            if (saturation == 1.0f) {
                EXPECT_TRUE(closeTo(got, input, 1e-6f));
            }
        }
    }
}

TEST(ColourKernels, MixMatchesReference)
{
    KernelBatch batch;
    const std::string name = batch.add(kernel_texts::kernel_mix2, sized(3));
    ASSERT_BATCH_BUILDS(batch);

    const Mix settings[] = {
        {1.0f, 0.0f, 0.0f, 0.1f, 0.02f, 0.0f}, // returns input 1
        {0.8f, 1.2f, 0.05f, 0.1f, 0.02f, 0.3f},
        {1.1f, 0.7f, -0.02f, 0.05f, 0.04f, 0.0f},
        {0.9f, 1.0f, 0.0f, 1.0f, 0.001f, 0.6f},
    };
    const std::vector<float> image = randomValues(kPixels * 3, 171, 0.0f, 1.0f);
    // Corrections of a few hundredths to a few tenths reach the limit, both
    // sides of the gate and the ramp between.
    const std::vector<float> correction = randomValues(kPixels * 3, 172, -0.3f, 0.3f);
    for (const Mix& p : settings) {
        SCOPED_TRACE("mix1 " + std::to_string(p.mix1) + ", mix2 " + std::to_string(p.mix2) + ", bias " +
                     std::to_string(p.bias) + ", limit " + std::to_string(p.limit2) + ", gate " +
                     std::to_string(p.gate2) + ", black " + std::to_string(p.blackMask));
        ClMem a = harness().upload(image), b = harness().upload(correction);
        ClMem out = harness().buffer(image.size());
        ASSERT_EQ(harness().run(harness().kernel(name),
                                {a.get(), b.get(), out.get(), 3, 3, kWidth, p.mix1, p.mix2, p.bias, p.limit2, p.gate2,
                                 p.blackMask},
                                {size_t(kWidth), size_t(kHeight)}, 8),
                  CL_SUCCESS);
        const std::vector<float> got = harness().read(out, image.size());
        EXPECT_TRUE(closeTo(got, ref::mix(image, correction, p), 1e-5f));
        if (p.mix2 == 0.0f) {
            EXPECT_TRUE(closeTo(got, image, 1e-6f));
        }
    }

    // One-channel images: the pixels that fit are mixed, nothing is written
    // past the output.
    const std::vector<float> grey = randomValues(kPixels, 173, 0.0f, 1.0f);
    ClMem a = harness().upload(grey), b = harness().upload(std::vector<float>(kPixels, 0.0f));
    ClMem out = harness().buffer(kPixels + 4, 7.0f);
    ASSERT_EQ(harness().run(harness().kernel(name),
                            {a.get(), b.get(), out.get(), 1, 1, kWidth, 1.0f, 1.0f, 0.0f, 0.1f, 0.02f, 0.0f},
                            {size_t(kWidth), size_t(kHeight)}, 8),
              CL_SUCCESS);
    const std::vector<float> got = harness().read(out, kPixels + 4);
    const size_t mixed = kPixels / 3 * 3;
    EXPECT_TRUE(closeTo({got.begin(), got.begin() + mixed}, {grey.begin(), grey.begin() + mixed}, 1e-6f));
    EXPECT_TRUE(closeTo({got.begin() + mixed, got.end()}, std::vector<float>(got.size() - mixed, 7.0f), 0.0f));
}
