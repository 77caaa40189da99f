// Pooling, up-sampling and channel kernels against plain references that
// follow the layer rules' addressing, edge clamping included.
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"

#include "NNInference/kernel_texts.h"

using namespace kernel_testing;
namespace ref = kernel_reference;

namespace {

// Both sizes are odd, so the stride-2 kernels get a source that is not twice their output: 11 / 2
// gives 5 output columns and 9 / 2 gives 4 rows, and the pitch of twice the output width is 10,
// not 11.
const int kWidth = 11;
const int kHeight = 9;
// The counts mix 1 and 3 with the multiples of four, 4 and 8, and with 6, which is neither. The
// kernels are built once with three-channel macros and get these counts as run-time arguments.
const int kChannelCounts[] = {1, 3, 4, 6, 8};

// Kernel macros for `channels` channels on a width x height image, with the test image size unless
// another is given.
KernelMacros sized(int channels, int width = kWidth, int height = kHeight)
{
    return sameChannelMacros(channels, width, height);
}

} // namespace

TEST(ResamplingKernels, PoolingMatchesReference)
{
    // Pairs each pooling kernel text with the reference kind that must reproduce it.
    struct Case {
        const char* name;
        const char* text;
        ref::Pooling kind;
    };
    const Case cases[] = {
        {"average pooling", kernel_texts::kernel_average_pooling, ref::Pooling::average2},
        {"max pooling", kernel_texts::kernel_max_pooling, ref::Pooling::max2},
        {"average pooling stride 1", kernel_texts::kernel_average_pooling_strides1, ref::Pooling::averageStride1},
        {"average pooling 3x3 stride 1", kernel_texts::kernel_average_pooling_3x3strides1,
         ref::Pooling::average3x3Stride1},
    };
    // All four kernels are built in one batch, and names[k] is the name batch.add gave case k. The
    // build is asserted before any run.
    KernelBatch batch;
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(batch.add(c.text, sized(3)));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t k = 0; k < std::size(cases); k++) {
        const Case& c = cases[k];
        // Only the two stride-2 kinds shrink the image. The stride-1 forms keep the full 11 x 9
        // size.
        const bool halves = c.kind == ref::Pooling::average2 || c.kind == ref::Pooling::max2;
        // An odd source width: stride-2 pooling addresses the input with a
        // pitch of twice the output width.
        const int ow = halves ? kWidth / 2 : kWidth;
        const int oh = halves ? kHeight / 2 : kHeight;
        for (int ch : kChannelCounts) {
            SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(ch));
            const std::vector<float> input = randomValues(size_t(kWidth) * kHeight * ch, 61 + ch);
            ClMem in = harness().upload(input);
            // The output starts filled with 7, so an element the kernel never writes keeps 7 and
            // fails the comparison.
            ClMem out = harness().buffer(size_t(ow) * oh * ch, 7.0f);
            // Passes input, output, the channel count twice (both ch) and the output width. There
            // is one work item per output pixel.
            ASSERT_EQ(harness().run(harness().kernel(names[k]), {in.get(), out.get(), ch, ch, ow},
                                    {size_t(ow), size_t(oh)}, 16),
                      CL_SUCCESS);
            const std::vector<float> want = ref::pooling(c.kind, input, kWidth, kHeight, ch);
            // Averages may round differently from the reference, hence 1e-6. Max pooling only
            // picks input values.
            EXPECT_TRUE(closeTo(harness().read(out, want.size()), want, 1e-6f));
        }
    }
}

TEST(ResamplingKernels, GlobalPoolingMatchesReference)
{
    KernelBatch batch;
    const std::string average = batch.add(kernel_texts::kernel_global_average_pooling2d, sized(3));
    const std::string largest = batch.add(kernel_texts::kernel_global_max_pooling, sized(3));
    // A 2 x 2 single-channel build of the same average kernel, for the hand-checked case below.
    const std::string averageSmall = batch.add(kernel_texts::kernel_global_average_pooling2d, sized(1, 2, 2));
    ASSERT_BATCH_BUILDS(batch);

    // 1, 2, 3, 4 average to 2.5.
    ClMem small = harness().upload({1.0f, 2.0f, 3.0f, 4.0f});
    ClMem one = harness().buffer(1);
    // Runs one work item for the single channel.
    ASSERT_EQ(harness().run(harness().kernel(averageSmall), {small.get(), one.get(), 1, 1, 1, 1}, {1}, 32), CL_SUCCESS);
    EXPECT_FLOAT_EQ(harness().read(one, 1)[0], 2.5f);

    for (int ch : kChannelCounts) {
        SCOPED_TRACE("global pooling, channels " + std::to_string(ch));
        const std::vector<float> input = randomValues(size_t(kWidth) * kHeight * ch, 71 + ch);
        ClMem in = harness().upload(input);
        ClMem out = harness().buffer(ch);
        // The global average reference takes width and height, while the global max reference
        // takes only the pixel count.
        const std::vector<float> sums = ref::globalAverage(input, kWidth, kHeight, ch);
        const std::vector<float> maxima = ref::globalMax(input, size_t(kWidth) * kHeight, ch);
        // Both kernels write into the same `out`. Each run writes all ch values, and they are read
        // back before the next run.
        ASSERT_EQ(harness().run(harness().kernel(average), {in.get(), out.get(), ch, ch, 1, 1}, {size_t(ch)}, 32),
                  CL_SUCCESS);
        // Each channel averages 99 values, so the summation order matters more here than in the 2
        // x 2 pools; the tolerance is 1e-5.
        EXPECT_TRUE(closeTo(harness().read(out, ch), sums, 1e-5f));
        ASSERT_EQ(harness().run(harness().kernel(largest), {in.get(), out.get(), ch, ch, 1, 1}, {size_t(ch)}, 32),
                  CL_SUCCESS);
        // A maximum is one of the inputs, so an exact match is required.
        EXPECT_TRUE(closeTo(harness().read(out, ch), maxima, 0.0f));
    }
}

TEST(ResamplingKernels, UpsamplingMatchesReference)
{
    KernelBatch batch;
    const std::string nearest = batch.add(kernel_texts::kernel_upsampling2d, sized(3));
    const std::string bilinear = batch.add(kernel_texts::kernel_upsamplingbilinear2d, sized(3));
    ASSERT_BATCH_BUILDS(batch);

    struct Size {
        int width;
        int height;
    };
    // The 1 x 1 and 2 x 1 sources make every bilinear neighbour, or most of them, fall outside the
    // image. This tests the edge clamping on every side.
    for (const Size s : {Size{kWidth, kHeight}, Size{1, 1}, Size{2, 1}}) {
        for (int ch : kChannelCounts) {
            SCOPED_TRACE("up-sampling " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", channels " +
                         std::to_string(ch));
            // The output is twice each side. The kernel gets the output width and runs one item
            // per output pixel.
            const int ow = 2 * s.width, oh = 2 * s.height;
            const std::vector<float> input = randomValues(size_t(s.width) * s.height * ch, 81 + ch);
            ClMem in = harness().upload(input);
            ClMem out = harness().buffer(size_t(ow) * oh * ch);
            const std::vector<float> wantNearest = ref::upsampleNearest(input, s.width, s.height, ch);
            const std::vector<float> wantBilinear = ref::upsampleBilinear(input, s.width, s.height, ch);
            ASSERT_EQ(harness().run(harness().kernel(nearest), {in.get(), out.get(), ch, ch, ow},
                                    {size_t(ow), size_t(oh)}, 16),
                      CL_SUCCESS);
            // Nearest up-sampling only copies values, so it must match exactly. Bilinear weights
            // values, so it gets 1e-6.
            EXPECT_TRUE(closeTo(harness().read(out, wantNearest.size()), wantNearest, 0.0f));
            ASSERT_EQ(harness().run(harness().kernel(bilinear), {in.get(), out.get(), ch, ch, ow},
                                    {size_t(ow), size_t(oh)}, 16),
                      CL_SUCCESS);
            EXPECT_TRUE(closeTo(harness().read(out, wantBilinear.size()), wantBilinear, 1e-6f));
        }
    }

    // A row 0, 4 becomes 0, 1, 3, 4 (twice).
    ClMem row = harness().upload({0.0f, 4.0f});
    ClMem out = harness().buffer(8);
    // Traced on the 2 x 1 row: output x = 1 blends 0.75 * 0 + 0.25 * 4 = 1 and x = 2 blends 0.25 *
    // 0 + 0.75 * 4 = 3. The ends clamp to 0 and 4, and both output rows match because the source
    // has one row.
    ASSERT_EQ(harness().run(harness().kernel(bilinear), {row.get(), out.get(), 1, 1, 4}, {4, 2}, 16), CL_SUCCESS);
    EXPECT_TRUE(closeTo(harness().read(out, 8), {0, 1, 3, 4, 0, 1, 3, 4}, 1e-6f));
}

TEST(ResamplingKernels, ConcatenateSplitAndTileMatchReference)
{
    const size_t pixels = size_t(kWidth) * kHeight;
    struct Concat {
        int a, b, c;
    };
    // A third count of 0 selects the two-input kernel. The cases place counts that are not
    // multiples of four first, second and third.
    const Concat concats[] = {{1, 3, 0}, {3, 1, 0}, {4, 4, 0}, {6, 2, 0}, {8, 1, 0}, {3, 1, 2}, {1, 1, 1}, {4, 8, 3}};
    KernelBatch batch;
    std::vector<std::string> names;
    for (const Concat& c : concats) {
        KernelMacros m = sized(c.a);
        m.inputChannels2 = c.b;
        m.inputChannels3 = c.c;
        // sized(c.a) gives the first part's channels, and inputChannels2 and inputChannels3 give
        // the others.
        names.push_back(batch.add(c.c ? kernel_texts::kernel_concatenate3 : kernel_texts::kernel_concatenate2, m));
    }
    const std::string split = batch.add(kernel_texts::kernel_split, sized(3));
    // The macros describe the 5 x 3 three-channel source. The output size and channel count reach
    // the kernel at run time.
    const std::string tile = batch.add(kernel_texts::kernel_tile, sized(3, 5, 3));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t k = 0; k < std::size(concats); k++) {
        const Concat& c = concats[k];
        SCOPED_TRACE("concatenate " + std::to_string(c.a) + ", " + std::to_string(c.b) + ", " + std::to_string(c.c));
        const int total = c.a + c.b + c.c;
        const std::vector<float> a = randomValues(pixels * c.a, 91), b = randomValues(pixels * c.b, 92),
                                 e = randomValues(pixels * c.c, 93);
        ClMem inA = harness().upload(a), inB = harness().upload(b), inE = harness().upload(e);
        ClMem out = harness().buffer(pixels * total);
        std::vector<KernelArg> args = {inA.get(), inB.get()};
        if (c.c)
            args.push_back(inE.get());
        // After the inputs come the output, the first part's channel count, the total channel
        // count and the image width.
        args.insert(args.end(), {out.get(), c.a, total, kWidth});
        ASSERT_EQ(harness().run(harness().kernel(names[k]), args, {size_t(kWidth), size_t(kHeight)}, 8), CL_SUCCESS);
        // A part of 0 channels adds nothing, so one reference call covers both the two-input and
        // the three-input kernels.
        const std::vector<float> want = ref::concatenate({{&a, c.a}, {&b, c.b}, {&e, c.c}}, pixels);
        EXPECT_TRUE(closeTo(harness().read(out, want.size()), want, 0.0f));
    }

    struct Split {
        int channels, start, outputs;
    };
    // The last row reaches past the input's channels: those read 0.
    for (const Split s : {Split{4, 1, 2}, Split{6, 1, 3}, Split{8, 0, 8}, Split{1, 0, 1}, Split{3, 2, 3}}) {
        SCOPED_TRACE("split " + std::to_string(s.channels) + " from " + std::to_string(s.start) + ", " +
                     std::to_string(s.outputs));
        const std::vector<float> input = randomValues(pixels * s.channels, 94);
        ClMem in = harness().upload(input);
        ClMem out = harness().buffer(pixels * s.outputs);
        // Passes input, output, input channels, output channels, width and the first channel
        // taken.
        ASSERT_EQ(harness().run(harness().kernel(split), {in.get(), out.get(), s.channels, s.outputs, kWidth, s.start},
                                {size_t(kWidth), size_t(kHeight)}, 32),
                  CL_SUCCESS);
        const std::vector<float> want = ref::split(input, pixels, s.channels, s.start, s.outputs);
        EXPECT_TRUE(closeTo(harness().read(out, want.size()), want, 0.0f));
    }

    // Seven outputs wrap the channel index modulo 3, so output channel 6 repeats channel 0. The
    // width 11 is not a multiple of 5, so the third tile across is cut after one column.
    for (int outputs : {1, 3, 7}) {
        SCOPED_TRACE("tile 5x3x3 to 11x9x" + std::to_string(outputs));
        const std::vector<float> input = randomValues(5 * 3 * 3, 95);
        ClMem in = harness().upload(input);
        ClMem out = harness().buffer(pixels * outputs);
        ASSERT_EQ(harness().run(harness().kernel(tile), {in.get(), out.get(), 3, outputs, kWidth},
                                {size_t(kWidth), size_t(kHeight)}, 32),
                  CL_SUCCESS);
        const std::vector<float> want = ref::tile(input, 5, 3, 3, kWidth, kHeight, outputs);
        EXPECT_TRUE(closeTo(harness().read(out, want.size()), want, 0.0f));
    }
}
