// Group normalisation kernels, run in the seven launches of a group
// normalisation layer (column sums, group means, centring, sums of squares,
// group deviations, scaling, bias) against a plain reference.
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"

#include "NNInference/kernel_texts.h"


using namespace kernel_testing;

namespace {

const int kWidth = 11;
const int kHeight = 9;
const size_t kPixels = size_t(kWidth) * kHeight;

// These are the kernel names of the seven launches. sum, square, average and deviation come from
// two groupnorm texts, and plus, multiply and minus from the matrix_vector text, with the word
// choosing the form.
struct Kernels {
    std::string sum, plus, square, multiply, average, deviation, minus;
};

// Each word yields a different specialised text, so the batch gives each one its own kernel. plus
// serves both the centring launch and the bias launch.
Kernels addKernels(KernelBatch& batch, int channels)
{
    const KernelMacros m = sameChannelMacros(channels, kWidth, kHeight);
    return {batch.add(kernel_texts::kernel_groupnorm, m, false, "SUM"),
            batch.add(kernel_texts::kernel_matrix_vector, m, false, "PLUS"),
            batch.add(kernel_texts::kernel_groupnorm, m, false, "SQUARE"),
            batch.add(kernel_texts::kernel_matrix_vector, m, false, "MULTIPLY"),
            batch.add(kernel_texts::kernel_groupnorm_step2, m, false, "AVERAGE"),
            batch.add(kernel_texts::kernel_groupnorm_step2, m, false, "DEVIATION"),
            batch.add(kernel_texts::kernel_matrix_vector, m, false, "MINUS")};
}

} // namespace

TEST(GroupNormKernels, SevenLaunchesNormaliseEachGroup)
{
    struct Case {
        int channels;
        int groups;
    };
    // Groups equal to the channels normalise each channel by itself.
    const Case cases[] = {{4, 2}, {6, 3}, {8, 8}, {3, 1}, {1, 1}, {6, 6}};
    KernelBatch batch;
    std::vector<Kernels> kernels;
    for (const Case& c : cases)
        kernels.push_back(addKernels(batch, c.channels));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t n = 0; n < std::size(cases); n++) {
        const int ch = cases[n].channels, groups = cases[n].groups;
        SCOPED_TRACE("channels " + std::to_string(ch) + ", groups " + std::to_string(groups));
        // Inputs in [-1, 3] have a mean away from zero, so the centring step has a visible effect.
        const std::vector<float> input = randomValues(kPixels * ch, 181 + n, -1.0f, 3.0f);
        const std::vector<float> scale = randomValues(ch, 182 + n, 0.5f, 2.0f);
        const std::vector<float> bias = randomValues(ch, 183 + n);

        const std::vector<float> want = kernel_reference::groupNorm(input, kPixels, ch, groups, scale, bias);

        ClMem in = harness().upload(input), out = harness().buffer(input.size());
        // sums holds one value per column and channel (11 x ch floats), and stats holds one per
        // channel. Both are reused: the squares overwrite the column sums and the deviation step
        // overwrites the means, so the launches must keep this order.
        ClMem sums = harness().buffer(size_t(kWidth) * ch), stats = harness().buffer(ch);
        ClMem scales = harness().upload(scale), biases = harness().upload(bias);
        const Kernels& k = kernels[n];
        const std::vector<size_t> columns = {size_t(kWidth)}, pixels = {size_t(kWidth), size_t(kHeight)}, one = {1};
        // The column sums use one work item per column, and the kernel is given kHeight as the
        // number of rows.
        ASSERT_EQ(harness().run(harness().kernel(k.sum), {in.get(), sums.get(), kHeight}, columns), CL_SUCCESS);
        // A single work item turns the column sums into one statistic per channel. The second test
        // shows that this is the negated mean, so the following PLUS centres the image.
        ASSERT_EQ(harness().run(harness().kernel(k.average),
                                {sums.get(), stats.get(), scales.get(), groups, kWidth, kHeight}, one, 1),
                  CL_SUCCESS);
        ASSERT_EQ(harness().run(harness().kernel(k.plus), {in.get(), out.get(), stats.get(), kHeight}, pixels), CL_SUCCESS);
        // Squares of the centred image in out, not of the input, replace the column sums.
        ASSERT_EQ(harness().run(harness().kernel(k.square), {out.get(), sums.get(), kHeight}, columns, 8), CL_SUCCESS);
        ASSERT_EQ(harness().run(harness().kernel(k.deviation),
                                {sums.get(), stats.get(), scales.get(), groups, kWidth, kHeight}, one, 1),
                  CL_SUCCESS);
        // Scaling runs in place on out, and then the same PLUS kernel adds the biases in place.
        ASSERT_EQ(harness().run(harness().kernel(k.multiply), {out.get(), out.get(), stats.get(), kHeight}, pixels, 8),
                  CL_SUCCESS);
        ASSERT_EQ(harness().run(harness().kernel(k.plus), {out.get(), out.get(), biases.get(), kHeight}, pixels),
                  CL_SUCCESS);
        // The tolerance is looser than the element-wise tests' 1e-6, since the statistics come
        // from float sums over 99 pixels.
        EXPECT_TRUE(closeTo(harness().read(out, input.size()), want, 2e-4f));

        // The input is left as it was.
        EXPECT_TRUE(closeTo(harness().read(in, input.size()), input, 0.0f));
    }
}

TEST(GroupNormKernels, StatisticsPerChannelAndWithoutGroups)
{
    const int ch = 4;
    KernelBatch batch;
    const Kernels k = addKernels(batch, ch);
    ASSERT_BATCH_BUILDS(batch);

    // Column sums of a known image, then the statistics: with groups 0 no
    // group is formed (and nothing divides by zero), so each channel keeps
    // its own negated mean or mean of squares.
    std::vector<float> input(kPixels * ch);
    // Each channel gets its own mean: float i is i % 7 quarter steps minus its channel index, so i
    // = 5 with 4 channels gives 1.25 - 1 = 0.25.
    for (size_t i = 0; i < input.size(); i++)
        input[i] = float(i % 7) * 0.25f - float(i % ch);
    // The means are accumulated in double, so the reference adds no float rounding of its own.
    std::vector<double> mean(ch, 0), squares(ch, 0);
    for (size_t p = 0; p < kPixels; p++)
        for (int c = 0; c < ch; c++) {
            mean[c] += input[p * ch + c] / double(kPixels);
            squares[c] += input[p * ch + c] * input[p * ch + c] / double(kPixels);
        }
    ClMem in = harness().upload(input), sums = harness().buffer(size_t(kWidth) * ch), stats = harness().buffer(ch);
    ClMem scales = harness().upload(std::vector<float>(ch, 1.0f));
    // SUM then AVERAGE gives -mean per channel. SQUARE then DEVIATION on the raw input, with
    // scales of 1, gives the mean of squares. In both cases groups is 0.
    for (const bool square : {false, true}) {
        SCOPED_TRACE(square ? "squares" : "values");
        ASSERT_EQ(harness().run(harness().kernel(square ? k.square : k.sum), {in.get(), sums.get(), kHeight}, {size_t(kWidth)}),
                  CL_SUCCESS);
        ASSERT_EQ(harness().run(harness().kernel(square ? k.deviation : k.average),
                                {sums.get(), stats.get(), scales.get(), 0, kWidth, kHeight}, {1}, 1),
                  CL_SUCCESS);
        std::vector<float> want(ch);
        for (int c = 0; c < ch; c++)
            want[c] = float(square ? squares[c] : -mean[c]);
        EXPECT_TRUE(closeTo(harness().read(stats, ch), want, 1e-5f));
    }

    // MINUS, the third form of the per-channel operand.
    const std::vector<float> operand = {0.5f, -1.0f, 2.0f, 0.0f};
    // MINUS subtracts the per-channel operand from every pixel, and the check is exact.
    ClMem vector = harness().upload(operand), out = harness().buffer(input.size());
    ASSERT_EQ(harness().run(harness().kernel(k.minus), {in.get(), out.get(), vector.get(), kHeight},
                            {size_t(kWidth), size_t(kHeight)}),
              CL_SUCCESS);
    std::vector<float> want(input.size());
    // The operand index is i % ch, so float 5 of a 4-channel image takes -1.0 and its value rises
    // by 1.
    for (size_t i = 0; i < input.size(); i++)
        want[i] = input[i] - operand[i % ch];
    EXPECT_TRUE(closeTo(harness().read(out, input.size()), want, 0.0f));
}
