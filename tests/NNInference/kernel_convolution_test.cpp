// Convolution kernels against a plain reference that follows the layer rules
// literally: source centre, tap ranges cut once per pixel, weight orders,
// activation. Rows cover the scalar and vector forms (and in the scalar form
// both weight layouts), output channel counts that reach every block size of
// the kernels, strides 1 and 2 with and without the moved stride origin,
// dilation and filter shapes.
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"

#include "NNInference/kernel_texts.h"


using namespace kernel_testing;
namespace ref = kernel_reference;

namespace {

const int kSourceWidth = 11;
const int kSourceHeight = 9;

struct ConvCase {
    int inputChannels;
    int outputChannels;
    int filterWidth;
    int filterHeight;
    int stride;
    int dilation;
    bool fixStrideOrigin;

    std::string describe() const
    {
        return "in " + std::to_string(inputChannels) + ", out " + std::to_string(outputChannels) + ", filter " +
               std::to_string(filterWidth) + "x" + std::to_string(filterHeight) + ", stride " + std::to_string(stride) +
               ", dilation " + std::to_string(dilation) + (fixStrideOrigin ? ", moved origin" : "") + ", " +
               activation().name;
    }
    int outputWidth() const { return kSourceWidth / stride; }
    int outputHeight() const { return kSourceHeight / stride; }
    // Each row gets its own activation, so all six are exercised.
    const ref::Activation& activation() const
    {
        return ref::activations[(inputChannels + outputChannels + filterWidth + stride) % std::size(ref::activations)];
    }
    ref::ConvGeometry geometry() const
    {
        return {kSourceWidth, kSourceHeight, inputChannels, outputChannels, filterWidth, filterHeight, stride,
                dilation,     fixStrideOrigin};
    }

    KernelMacros macros() const
    {
        KernelMacros m;
        m.inputChannels = inputChannels;
        m.outputChannels = outputChannels;
        m.sourceWidth = kSourceWidth;
        m.sourceHeight = kSourceHeight;
        m.strides = stride;
        m.dilationRate = dilation;
        m.filterWidth = filterWidth;
        m.filterHeight = filterHeight;
        m.activation = activation().name;
        return m;
    }
};

// Runs every row of a convolution table: one program for the table, one
// launch per row with the layer's argument list.
void runTable(const char* text, const std::vector<ConvCase>& cases, size_t weightsPerRow(const ConvCase&),
              bool pointwiseWeights, size_t localX,
              std::vector<float> reference(const ConvCase&, const std::vector<float>&, const std::vector<float>&,
                                           const std::vector<float>&, const std::vector<float>&))
{
    KernelBatch batch;
    std::vector<std::string> names;
    for (const ConvCase& c : cases)
        names.push_back(batch.add(text, c.macros(), c.fixStrideOrigin));
    ASSERT_BATCH_BUILDS(batch);

    for (size_t k = 0; k < cases.size(); k++) {
        const ConvCase& c = cases[k];
        SCOPED_TRACE(c.describe());
        const std::vector<float> input = randomValues(size_t(kSourceWidth) * kSourceHeight * c.inputChannels, 100 + k);
        const std::vector<float> weights = randomValues(weightsPerRow(c), 200 + k);
        const std::vector<float> pointwise =
            pointwiseWeights ? randomValues(size_t(c.inputChannels) * c.outputChannels, 300 + k) : std::vector<float>();
        const std::vector<float> biases = randomValues(c.outputChannels, 400 + k);
        const size_t outputs = size_t(c.outputWidth()) * c.outputHeight() * c.outputChannels;

        ClMem in = harness().upload(input);
        ClMem out = harness().buffer(outputs, 7.0f);
        ClMem w = harness().upload(weights);
        ClMem pw = harness().upload(pointwise);
        ClMem b = harness().upload(biases);
        std::vector<KernelArg> args = {in.get(), out.get(), w.get()};
        if (pointwiseWeights)
            args.push_back(pw.get());
        args.insert(args.end(), {b.get(), c.inputChannels, c.outputChannels, c.outputWidth()});
        ASSERT_EQ(harness().run(harness().kernel(names[k]), args,
                                {size_t(c.outputWidth()), size_t(c.outputHeight())}, localX),
                  CL_SUCCESS);
        EXPECT_TRUE(closeTo(harness().read(out, outputs), reference(c, input, weights, pointwise, biases), 2e-5f));
    }
}

size_t convolutionWeights(const ConvCase& c)
{
    return size_t(c.filterWidth) * c.filterHeight * c.inputChannels * c.outputChannels;
}

size_t depthwiseWeights(const ConvCase& c)
{
    return size_t(c.filterWidth) * c.filterHeight * c.inputChannels;
}

} // namespace

TEST(ConvolutionKernels, Conv2dMatchesReference)
{
    const std::vector<ConvCase> cases = {
        // Channel counts of the scalar and vector forms, 3 x 3, stride 1.
        {1, 3, 3, 3, 1, 1, false},   {3, 16, 3, 3, 1, 1, false},  {4, 4, 3, 3, 1, 1, false},
        {6, 8, 3, 3, 1, 1, false},   {8, 21, 3, 3, 1, 1, false},  {12, 17, 3, 3, 1, 1, false},
        {16, 5, 3, 3, 1, 1, false},  {24, 6, 3, 3, 1, 1, false},  {32, 32, 3, 3, 1, 1, false},
        // Stride 2, with the origin at 2x + 1 and moved to 2x.
        {3, 6, 3, 3, 2, 1, false},   {3, 21, 3, 3, 2, 1, true},   {8, 20, 3, 3, 2, 1, false},
        {8, 20, 3, 3, 2, 1, true},
        // Even filters (taps -2 ... 1), whose origin the rewrite keeps.
        {4, 4, 4, 4, 1, 1, false},   {6, 5, 4, 4, 2, 1, false},   {8, 8, 4, 4, 2, 1, true},
        // One-row and one-column filters.
        {3, 4, 1, 3, 1, 1, false},   {8, 4, 3, 1, 2, 1, true},    {1, 2, 1, 3, 2, 1, false},
        // Dilation 2: the first tap is cut at source x = 1.
        {3, 5, 3, 3, 1, 2, false},   {8, 16, 3, 3, 2, 2, false},  {4, 3, 3, 3, 1, 2, true},
        {6, 4, 5, 5, 1, 1, false},
        // Scalar channel counts with up to 16 KB of weights transpose them;
        // more keep the layout of the vector form.
        {3, 150, 3, 3, 2, 1, false}, {3, 160, 3, 3, 2, 1, false}, {6, 60, 5, 5, 1, 1, false},
    };
    auto reference = [](const ConvCase& c, const std::vector<float>& in, const std::vector<float>& w,
                        const std::vector<float>&, const std::vector<float>& b) {
        return ref::convolution(c.geometry(), in, w, b, c.activation());
    };
    runTable(kernel_texts::kernel_conv2dt, cases, convolutionWeights, false, 32, reference);
    // One work item per work-group, the launcher's last fall-back: the
    // transposed weights are then copied by a single work item.
    runTable(kernel_texts::kernel_conv2dt, {{3, 21, 3, 3, 2, 1, true}, {8, 21, 3, 3, 1, 1, false}}, convolutionWeights,
             false, 1, reference);
}

TEST(ConvolutionKernels, PointwiseMatchesReference)
{
    const std::vector<ConvCase> cases = {
        {1, 3, 1, 1, 1, 1, false},  {3, 16, 1, 1, 1, 1, false}, {4, 21, 1, 1, 1, 1, false},
        {6, 8, 1, 1, 1, 1, false},  {8, 5, 1, 1, 2, 1, false},  {16, 16, 1, 1, 1, 1, false},
        {32, 20, 1, 1, 2, 1, true}, {12, 4, 1, 1, 1, 1, false}, {24, 3, 1, 1, 2, 1, false},
    };
    runTable(kernel_texts::kernel_point_wise_conv, cases, convolutionWeights, false, 32,
             [](const ConvCase& c, const std::vector<float>& in, const std::vector<float>& w, const std::vector<float>&,
                const std::vector<float>& b) { return ref::pointwiseConvolution(c.geometry(), in, w, b, c.activation()); });
}

TEST(ConvolutionKernels, DepthwiseMatchesReference)
{
    // Depth-wise layers keep their input's channel count.
    const std::vector<ConvCase> cases = {
        {1, 1, 3, 3, 1, 1, false},   {3, 3, 3, 3, 1, 1, false},  {4, 4, 3, 3, 2, 1, false},
        {6, 6, 4, 4, 1, 1, false},   {8, 8, 3, 3, 2, 1, true},   {16, 16, 3, 3, 1, 1, false},
        {21, 21, 1, 3, 1, 1, false}, {20, 20, 3, 3, 1, 2, false}, {3, 3, 5, 5, 2, 1, false},
    };
    runTable(kernel_texts::kernel_depth_wise_conv, cases, depthwiseWeights, false, 16,
             [](const ConvCase& c, const std::vector<float>& in, const std::vector<float>& w, const std::vector<float>&,
                const std::vector<float>& b) {
                 return ref::depthwiseConvolution(c.geometry(), in, w, b, c.activation());
             });
}

TEST(ConvolutionKernels, SeparableMatchesReference)
{
    const std::vector<ConvCase> cases = {
        {1, 3, 3, 3, 1, 1, false},  {3, 16, 3, 3, 1, 1, false}, {4, 21, 3, 3, 2, 1, false},
        {6, 8, 4, 4, 1, 1, false},  {8, 5, 3, 3, 2, 1, true},   {16, 16, 3, 3, 1, 1, false},
        {32, 20, 3, 3, 2, 1, false}, {12, 4, 1, 3, 1, 1, false},
    };
    runTable(kernel_texts::kernel_separableconv, cases, depthwiseWeights, true, 32,
             [](const ConvCase& c, const std::vector<float>& in, const std::vector<float>& w,
                const std::vector<float>& pw, const std::vector<float>& b) {
                 return ref::separableConvolution(c.geometry(), in, w, pw, b, c.activation());
             });
}

TEST(ConvolutionKernels, DenseMatchesReference)
{
    struct Case {
        int inputs;
        int outputs;
    };
    const Case cases[] = {{1, 1}, {5, 3}, {16, 21}, {64, 10}};
    KernelMacros macros;
    macros.activation = "activationSigmoid";
    KernelBatch batch;
    const std::string name = batch.add(kernel_texts::kernel_dense, macros);
    ASSERT_BATCH_BUILDS(batch);

    for (const Case& c : cases) {
        SCOPED_TRACE("dense " + std::to_string(c.inputs) + " -> " + std::to_string(c.outputs));
        // The input is read as a plain vector from the start of a larger image.
        const std::vector<float> input = randomValues(size_t(c.inputs) + 7, 51);
        const std::vector<float> weights = randomValues(size_t(c.inputs) * c.outputs, 52);
        const std::vector<float> biases = randomValues(c.outputs, 53);
        ClMem in = harness().upload(input);
        ClMem out = harness().buffer(c.outputs);
        ClMem w = harness().upload(weights);
        ClMem b = harness().upload(biases);
        ASSERT_EQ(harness().run(harness().kernel(name), {in.get(), out.get(), w.get(), b.get(), c.inputs, c.outputs, 1},
                                {size_t(c.outputs)}, 16),
                  CL_SUCCESS);
        const std::vector<float> want =
            ref::dense(input, weights, biases, c.inputs, c.outputs, ref::activationNamed("activationSigmoid"));
        EXPECT_TRUE(closeTo(harness().read(out, c.outputs), want, 1e-5f));
    }
}

TEST(ConvolutionKernels, StrideTwoCentresAndBorderTaps)
{
    // Stride 2 samples the source at (1, 1) for output (0, 0), so all nine
    // taps of a 3 x 3 filter are inside; with stride 1 only the taps 0 and 1
    // of each axis are. A filter of ones over an image of ones counts them.
    KernelBatch batch;
    ConvCase strideOne{1, 1, 3, 3, 1, 1, false};
    ConvCase strideTwo{1, 1, 3, 3, 2, 1, false};
    KernelMacros one = strideOne.macros(), two = strideTwo.macros();
    one.activation = two.activation = "activationLinear";
    const std::string k1 = batch.add(kernel_texts::kernel_conv2dt, one);
    const std::string k2 = batch.add(kernel_texts::kernel_conv2dt, two);
    ASSERT_BATCH_BUILDS(batch);

    ClMem in = harness().upload(std::vector<float>(kSourceWidth * kSourceHeight, 1.0f));
    ClMem w = harness().upload(std::vector<float>(9, 1.0f));
    ClMem b = harness().upload({0.0f});
    ClMem out = harness().buffer(kSourceWidth * kSourceHeight);
    ASSERT_EQ(harness().run(harness().kernel(k1), {in.get(), out.get(), w.get(), b.get(), 1, 1, kSourceWidth},
                            {size_t(kSourceWidth), size_t(kSourceHeight)}),
              CL_SUCCESS);
    const std::vector<float> s1 = harness().read(out, kSourceWidth * kSourceHeight);
    EXPECT_EQ(s1[0], 4.0f);
    EXPECT_EQ(s1[1], 6.0f);
    EXPECT_EQ(s1[kSourceWidth + 1], 9.0f);
    ASSERT_EQ(harness().run(harness().kernel(k2), {in.get(), out.get(), w.get(), b.get(), 1, 1, kSourceWidth / 2},
                            {size_t(kSourceWidth / 2), size_t(kSourceHeight / 2)}),
              CL_SUCCESS);
    EXPECT_EQ(harness().read(out, 1)[0], 9.0f);
}
