// Element-wise kernels against plain references: one launch per pixel over
// channel counts that reach the scalar and the vector forms.
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"

#include "NNInference/kernel_texts.h"


using namespace kernel_testing;
namespace ref = kernel_reference;

namespace {

// 13 x 5 gives kPixels = 65, so the buffers below hold from 65 floats (1 channel) to 520 floats (8
// channels).
const int kWidth = 13;
const int kHeight = 5;
const size_t kPixels = kWidth * kHeight;
const int kChannelCounts[] = {1, 3, 4, 6, 8};

// These are the macros of an image that keeps its channel count. The second input's count defaults
// to 0 for kernels with one input and matters only in the two-input table.
KernelMacros channels(int input, int input2 = 0)
{
    KernelMacros m;
    m.inputChannels = input;
    m.inputChannels2 = input2;
    m.outputChannels = input;
    m.sourceWidth = kWidth;
    m.sourceHeight = kHeight;
    return m;
}

// One row of the one-input table holds the kernel text, a reference applied to each float by
// itself, and the work-group width passed as the launch's local size.
struct UnaryCase {
    const char* name;
    const char* text;
    float (*reference)(float);
    size_t localX;
};

const UnaryCase kUnaryCases[] = {
    {"zero", kernel_texts::kernel_zero, [](float) { return 0.0f; }, 8},
    {"invert", kernel_texts::kernel_invert, ref::invert, 8},
    {"copy", kernel_texts::kernel_copy, [](float x) { return x; }, 8},
    {"elu", kernel_texts::kernel_activation_elu, ref::elu, 16},
    {"relu", kernel_texts::kernel_activation_relu, ref::relu, 16},
    {"leakyrelu1", kernel_texts::kernel_activation_leakyrelu1, ref::leakyRelu1, 16},
    {"leakyrelu3", kernel_texts::kernel_activation_leakyrelu3, ref::leakyRelu3, 16},
    {"sigmoid", kernel_texts::kernel_activation_sigmoid, ref::sigmoid, 16},
    {"clip", kernel_texts::kernel_activation_clip, ref::clip, 16},
};

} // namespace

TEST(ElementwiseKernels, OneInputKernelsMatchReference)
{
    // All nine texts are specialised with the 3-channel macros into one program. The channel count
    // actually used is passed at launch, so each kernel runs over all five counts.
    KernelBatch batch;
    std::vector<std::string> names;
    for (const UnaryCase& c : kUnaryCases)
        names.push_back(batch.add(c.text, channels(3)));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t k = 0; k < std::size(kUnaryCases); k++) {
        const UnaryCase& c = kUnaryCases[k];
        for (int ch : kChannelCounts) {
            SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(ch));
            const size_t count = kPixels * ch;
            // Inputs in [-2, 2] reach both sides of zero and go past clip's upper bound of 1.
            const std::vector<float> input = randomValues(count, 11 + ch, -2.0f, 2.0f);
            ClMem in = harness().upload(input);
            // The output starts as 7.0 everywhere, so a sample the kernel skips fails the
            // comparison instead of matching by chance.
            ClMem out = harness().buffer(count, 7.0f);
            // The arguments are input, output, the input and output channel counts, and the row
            // width in pixels, with one work item per pixel.
            ASSERT_EQ(harness().run(harness().kernel(names[k]), {in.get(), out.get(), ch, ch, kWidth},
                                    {size_t(kWidth), size_t(kHeight)}, c.localX),
                      CL_SUCCESS);
            std::vector<float> want(count);
            for (size_t i = 0; i < count; i++)
                want[i] = c.reference(input[i]);
            EXPECT_TRUE(closeTo(harness().read(out, count), want, 1e-5f));
        }
    }
}

TEST(ElementwiseKernels, ClipAndActivationsAtTheirCorners)
{
    KernelBatch batch;
    const std::string clip = batch.add(kernel_texts::kernel_activation_clip, channels(1));
    const std::string relu = batch.add(kernel_texts::kernel_activation_relu, channels(1));
    ASSERT_BATCH_BUILDS(batch);

    // These are exact checks at clip's bounds 0 and 1, just past them, and at -0.0. With tolerance
    // 0, a result of -0.0 still equals 0.0, because the difference has magnitude zero.
    const std::vector<float> input = {-0.5f, 0.5f, 1.5f, 0.0f, 1.0f, -0.0f};
    ClMem in = harness().upload(input);
    ClMem out = harness().buffer(input.size());
    // Six one-channel pixels are laid out as a single row of width 6, with no local size given.
    ASSERT_EQ(harness().run(harness().kernel(clip), {in.get(), out.get(), 1, 1, 6}, {6, 1}), CL_SUCCESS);
    EXPECT_TRUE(closeTo(harness().read(out, 6), {0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f}, 0.0f));
    ASSERT_EQ(harness().run(harness().kernel(relu), {in.get(), out.get(), 1, 1, 6}, {6, 1}), CL_SUCCESS);
    EXPECT_TRUE(closeTo(harness().read(out, 6), {0.0f, 0.5f, 1.5f, 0.0f, 1.0f, 0.0f}, 0.0f));
}

TEST(ElementwiseKernels, TwoInputKernelsMatchReference)
{
    struct Case {
        const char* name;
        const char* text;
        int channels;
        int channels2;
    };
    // The mult rows with a smaller second count pair each pixel of the first image with fewer
    // channels of the second, as ref::elementwise defines it.
    const Case cases[] = {
        {"add", kernel_texts::kernel_add, 1, 1},      {"add", kernel_texts::kernel_add, 6, 6},
        {"subtract", kernel_texts::kernel_subtract, 3, 3}, {"subtract", kernel_texts::kernel_subtract, 8, 8},
        {"mult", kernel_texts::kernel_mult, 1, 1},    {"mult", kernel_texts::kernel_mult, 4, 4},
        {"mult", kernel_texts::kernel_mult, 3, 1},    {"mult", kernel_texts::kernel_mult, 8, 1},
        {"mult", kernel_texts::kernel_mult, 6, 2},    {"mult", kernel_texts::kernel_mult, 8, 4},
    };
    KernelBatch batch;
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(batch.add(c.text, channels(c.channels, c.channels2)));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t k = 0; k < std::size(cases); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(c.channels) + " and " +
                     std::to_string(c.channels2));
        const std::vector<float> a = randomValues(kPixels * c.channels, 21, -2.0f, 2.0f);
        const std::vector<float> b = randomValues(kPixels * c.channels2, 22, -2.0f, 2.0f);
        ClMem inA = harness().upload(a);
        ClMem inB = harness().upload(b);
        // The output is sized like the first input.
        ClMem out = harness().buffer(a.size(), 7.0f);
        // The second input's channel count reaches the kernel only through its inputChannels2
        // macro; the arguments repeat the first count for input and output.
        ASSERT_EQ(harness().run(harness().kernel(names[k]),
                                {inA.get(), inB.get(), out.get(), c.channels, c.channels, kWidth},
                                {size_t(kWidth), size_t(kHeight)}, 8),
                  CL_SUCCESS);
        const std::string op = c.name;
        // The row name picks the operator character that the reference expects.
        const std::vector<float> want =
            ref::elementwise(op == "add" ? '+' : op == "subtract" ? '-' : '*', a, c.channels, b, c.channels2);
        EXPECT_TRUE(closeTo(harness().read(out, a.size()), want, 1e-6f));
    }
}

TEST(ElementwiseKernels, LinearMapAndBiasMatchReference)
{
    KernelBatch batch;
    std::vector<std::string> linear;
    // Unlike the one-input table, each channel count here gets its own specialisation.
    for (int ch : kChannelCounts)
        linear.push_back(batch.add(kernel_texts::kernel_linear_axplusb, channels(ch)));
    // The bias kernel is built once with one-channel macros and is given the real count as its
    // last argument.
    const std::string bias = batch.add(kernel_texts::kernel_bias, channels(1));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t k = 0; k < std::size(kChannelCounts); k++) {
        const int ch = kChannelCounts[k];
        SCOPED_TRACE("linear map, channels " + std::to_string(ch));
        const std::vector<float> input = randomValues(kPixels * ch, 31);
        ClMem in = harness().upload(input);
        ClMem out = harness().buffer(input.size());
        // Slope 1.5 and offset -0.25 follow the usual arguments; for example, 0.5 maps to 1.5 x
        // 0.5 - 0.25 = 0.5.
        ASSERT_EQ(harness().run(harness().kernel(linear[k]), {in.get(), out.get(), ch, ch, kWidth, 1.5f, -0.25f},
                                {size_t(kWidth), size_t(kHeight)}, 32),
                  CL_SUCCESS);
        std::vector<float> want(input.size());
        for (size_t i = 0; i < input.size(); i++)
            want[i] = 1.5f * input[i] - 0.25f;
        EXPECT_TRUE(closeTo(harness().read(out, input.size()), want, 1e-6f));
    }

    for (int ch : {1, 3, 8}) {
        SCOPED_TRACE("bias, channels " + std::to_string(ch));
        const std::vector<float> input = randomValues(kPixels * ch, 32);
        const std::vector<float> biases = randomValues(ch, 33);
        ClMem in = harness().upload(input);
        ClMem b = harness().upload(biases);
        ClMem out = harness().buffer(input.size());
        // This is a one-dimensional launch of 65 work items, one per pixel, with no local size
        // given.
        ASSERT_EQ(harness().run(harness().kernel(bias), {in.get(), out.get(), b.get(), ch}, {kPixels}), CL_SUCCESS);
        std::vector<float> want(input.size());
        for (size_t i = 0; i < input.size(); i++)
            want[i] = input[i] + biases[i % ch];
        EXPECT_TRUE(closeTo(harness().read(out, input.size()), want, 1e-6f));
    }
}
