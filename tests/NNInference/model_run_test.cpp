// Whole networks run on PoCL: one model holds a layer of every op kind that
// has a shape (all of them outputs, so no buffer is handed on), its results
// are read back layer by layer and compared with the kernels' references
// computed from the layer's own inputs and parameters. The blur modes of the
// smoothing blur are switched through the layer setter on the same model.
#include "tests/NNInference/cl_test_context.h"
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"
#include "tests/NNInference/launch_recorder.h"
#include "tests/support/test_support.h"

#include "NNInference/NNLayer_Blur.h"
#include "NNInference/NNLayer_NonLinear.h"
#include "tools/model_writer/model_writer.h"
#include "utils/debug_log.h"

#include <cmath>
#include <functional>
#include <numeric>

using kernel_testing::closeTo;
using model_writer::ModelWriter;
namespace ref = kernel_reference;

namespace {

// A 16 x 12 image of 192 pixels. Width and height differ, so a kernel that swaps them is caught,
// which the median test at the end relies on.
constexpr int kWidth = 16;
constexpr int kHeight = 12;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// Fills the convolution fields these tests vary, with a square filter; the other fields keep the
// writer's defaults.
model_writer::Conv conv(int in, int out, int filter, int stride, const char* activation)
{
    model_writer::Conv c;
    c.inputChannels = in;
    c.outputChannels = out;
    c.filterWidth = c.filterHeight = filter;
    c.stride = stride;
    c.activation = activation;
    return c;
}

// Layer indices of the every-op model.
struct EveryOp {
    // Each field holds the index the writer returned for that layer, and bytes holds the
    // serialised file.
    int in, inve, elu, relu, lre1, lre3, mre1, clip, zero, add, subt, mult, mix, conc2, conc3, split, conv, conv8,
        conv2, pointwise, depthwise, separable, maxPool, avgPool2, avgPool3, avgPool1, ups2, upsb, gavg, gmax, dense,
        tile, reshape, saturation, bilateral, iirh, iirv, iirb, sblu, groupNorm, groupNormUnit;
    std::string bytes;
};

EveryOp everyOpModel()
{
    // Most layers read the input directly, so their references need only the input pixels. The few
    // that chain read earlier layers' device results.
    EveryOp m{};
    // Version 5 is the header form that carries the output list set at the end.
    ModelWriter w(5);
    // "zero" takes an input size of its own: the one size given serves both.
    w.inputCount(2);
    m.in = w.input(3);
    m.inve = w.unary("inve", m.in);
    m.elu = w.unary("elu", m.in);
    m.relu = w.unary("relu", m.in);
    m.lre1 = w.unary("lre1", m.in);
    m.lre3 = w.unary("lre3", m.in);
    m.mre1 = w.unary("mre1", m.in);
    m.clip = w.clip(m.in);
    m.zero = w.zero(3);
    m.add = w.binary("add", m.in, m.inve);
    m.subt = w.binary("subt", m.in, m.elu);
    m.mult = w.binary("mult", m.in, m.relu);
    model_writer::Mix2 mix{0.9f, 1.1f, 0.02f, 0.2f, 0.03f, 0.3f};
    m.mix = w.mix2(m.mre1, m.lre1, mix);
    m.conc2 = w.concat({m.in, m.relu});
    m.conc3 = w.concat({m.in, m.inve, m.elu});           // 9 channels
    m.split = w.split(m.conc3, 1, 9);                      // 8 channels
    m.conv = w.conv2d(m.in, conv(3, 5, 3, 1, "relu"));
    // Convolutions on the 8-channel split test an input that is neither the model input nor 3
    // channels wide.
    m.conv8 = w.conv2d(m.split, conv(8, 6, 3, 1, "lre3"));
    // Stride 2 with the sigm activation gives the third convolution geometry.
    m.conv2 = w.conv2d(m.in, conv(3, 6, 3, 2, "sigm"));
    m.pointwise = w.conv2d(m.split, conv(8, 4, 1, 1, "elu"));
    // Output count 1 is passed for the depthwise filter. The reader gives a depthwise layer its
    // input's channel count (8), and the reference applies the linear activation.
    model_writer::Conv depth = conv(8, 1, 3, 1, "line");
    m.depthwise = w.depthwise(m.split, depth);
    model_writer::Separable sep;
    sep.inputChannels = 3;
    sep.outputChannels = 7;
    sep.activation = "lre1";
    m.separable = w.separable(m.in, sep);
    m.maxPool = w.maxPool(m.in);
    // The three average pools, with arguments (2, 2), (1, 3) and (1, 2), match the 2 x 2, 3 x 3
    // stride 1 and stride 1 references in the table.
    m.avgPool2 = w.avgPool(m.in, 2, 2);
    m.avgPool3 = w.avgPool(m.in, 1, 3);
    m.avgPool1 = w.avgPool(m.in, 1, 2);
    m.ups2 = w.unary("ups2", m.in);
    m.upsb = w.unary("upsb", m.in);
    m.gavg = w.unary("gavg", m.in);
    m.gmax = w.unary("gmax", m.in);
    model_writer::Dense dense;
    dense.inputs = 10;
    dense.outputs = 4;
    dense.activation = "relu";
    m.dense = w.dense(m.in, dense);
    m.tile = w.tile(m.in, 5, 4, 7);
    m.reshape = w.reshape(m.in, 8, 6, 3);
    m.saturation = w.saturation(m.in, 1.4f);
    m.bilateral = w.bilateral(m.in, 1.5f, 4.0f);
    m.iirh = w.iirBlur("IIRH", m.in, 0.4f, 0.1f);
    m.iirv = w.iirBlur("IIRV", m.in, 0.3f, 0.05f);
    m.iirb = w.iirBlur("IIRB", m.in, 3.0f, 0.05f);
    m.sblu = w.smoothBlur(m.in, 10.0f, 0.2f);
    model_writer::GroupNorm norm;
    norm.groups = 4;
    norm.channels = 8;
    // Eight scales and eight offsets, one per channel of the split. The reference reads them back
    // from the layer's weights and biases.
    norm.scale = model_writer::generatedValues(8, 7, 1.0f);
    for (float& s : *norm.scale)
        s += 1.5f;
    norm.offset = model_writer::generatedValues(8, 8, 0.5f);
    m.groupNorm = w.groupNorm(m.split, norm);
    // No scale or offset is given here. The check after the table treats this as scale 1 and
    // offset 0, over 3 groups of the 9 concatenated channels.
    model_writer::GroupNorm unit;
    unit.groups = 3;
    unit.channels = 9;
    m.groupNormUnit = w.groupNorm(m.conc3, unit);

    // Every layer is listed as an output, so each keeps its own image to read back after the run.
    std::vector<int32_t> all(size_t(w.layerCount()));
    std::iota(all.begin(), all.end(), 0);
    w.outputs(all);
    m.bytes = w.bytes();
    return m;
}

std::vector<float> inputPixels()
{
    // 576 values from a fixed seed, ranging from -0.2 to 1.2, so clip, relu and the other
    // activations see values on both sides of 0 and 1.
    return kernel_testing::randomValues(kPixels * 3, 2024, -0.2f, 1.2f);
}

using ModelRun = NNTest;

ref::ConvGeometry geometryOf(const NNLayer& layer, const NNImage& input)
{
    // The geometry comes from the input image's actual size and the layer's read-back parameters,
    // so the reference follows what the reader stored.
    return {input.width,          input.height,        layer.inputChannels, layer.outputChannels, layer.filterWidth,
            layer.filterHeight,   layer.strides,       layer.dilationRate,  false};
}

const ref::Activation& activationOf(NNLayer& layer)
{
    // The reference activation is looked up by the name the layer reports, not by what the writer
    // was told.
    return ref::activationNamed(layer.getActivationFunctionName());
}

} // namespace

TEST_F(ModelRun, EveryOpKindMatchesItsReference)
{
    const EveryOp m = everyOpModel();
    NNModel model;
    // Loads the file and sizes it for one 16 x 12 x 3 input.
    ASSERT_TRUE(loadAndSize(model, m.bytes, {kWidth, kHeight, 3})) << log();
    const std::vector<float> pixels = inputPixels();
    ASSERT_TRUE(model.processImage(queue(), pixels.data(), false)) << log();
    EXPECT_EQ(log(), "");
    // After a full successful run, every layer's cache is marked valid.
    for (const auto& layer : model.layers)
        EXPECT_TRUE(layer->cacheValid);

    // Every expected image from the layer's inputs as the device holds them.
    std::vector<std::vector<float>> images;
    for (size_t i = 0; i < model.layers.size(); ++i)
        images.push_back(result(model, int(i)));
    // The input layer's image must equal the uploaded pixels bit for bit.
    EXPECT_EQ(images[size_t(m.in)], pixels);
    const std::vector<float>& in = pixels;
    auto layer = [&](int i) -> NNLayer& { return *model.layers[size_t(i)]; };
    // Image of a layer's first input, used for its geometry.
    auto inputOf = [&](int i) -> const NNImage& { return *model.images[size_t(layer(i).inputs[0])]; };
    // Applies a scalar reference to every input value, for the unary ops that read the input.
    auto map = [&](float (*f)(float)) {
        std::vector<float> out(in.size());
        for (size_t k = 0; k < in.size(); ++k)
            out[k] = f(in[k]);
        return out;
    };
    const std::vector<float>& split = images[size_t(m.split)];

    struct Check {
        int layer;
        std::vector<float> want;
        float tolerance;
    };
    const ref::Activation& linear = ref::activations[0];
    // Copy-like ops (relu, clip, zero, concatenation, split, max pooling, nearest upsampling,
    // global max, tile, reshape) use tolerance 0, while arithmetic gets small bounds and group
    // normalisation the widest at 2e-4. Reshape to 8 x 6 x 3 expects the first 144 input values
    // unchanged. The smoothing blur in its default mode is compared with the IIR blur at
    // coefficient tan(pi / 16).
    const Check checks[] = {
        {m.inve, map(ref::invert), 1e-6f},
        {m.elu, map(ref::elu), 1e-5f},
        {m.relu, map(ref::relu), 0.0f},
        {m.lre1, map(ref::leakyRelu1), 1e-6f},
        {m.lre3, map(ref::leakyRelu3), 1e-6f},
        {m.mre1, map(ref::sigmoid), 1e-5f},
        {m.clip, map(ref::clip), 0.0f},
        {m.zero, std::vector<float>(in.size(), 0.0f), 0.0f},
        {m.add, ref::elementwise('+', in, 3, images[size_t(m.inve)], 3), 1e-6f},
        {m.subt, ref::elementwise('-', in, 3, images[size_t(m.elu)], 3), 1e-6f},
        {m.mult, ref::elementwise('*', in, 3, images[size_t(m.relu)], 3), 1e-6f},
        {m.mix, ref::mix(images[size_t(m.mre1)], images[size_t(m.lre1)], {0.9f, 1.1f, 0.02f, 0.2f, 0.03f, 0.3f}),
         1e-5f},
        {m.conc2, ref::concatenate({{&in, 3}, {&images[size_t(m.relu)], 3}}, kPixels), 0.0f},
        {m.conc3, ref::concatenate({{&in, 3}, {&images[size_t(m.inve)], 3}, {&images[size_t(m.elu)], 3}}, kPixels),
         0.0f},
        {m.split, ref::split(images[size_t(m.conc3)], kPixels, 9, 1, 8), 0.0f},
        {m.conv, ref::convolution(geometryOf(layer(m.conv), inputOf(m.conv)), in, layer(m.conv).weights,
                                  layer(m.conv).biases, activationOf(layer(m.conv))),
         2e-5f},
        {m.conv8, ref::convolution(geometryOf(layer(m.conv8), inputOf(m.conv8)), split, layer(m.conv8).weights,
                                   layer(m.conv8).biases, activationOf(layer(m.conv8))),
         2e-5f},
        {m.conv2, ref::convolution(geometryOf(layer(m.conv2), inputOf(m.conv2)), in, layer(m.conv2).weights,
                                   layer(m.conv2).biases, activationOf(layer(m.conv2))),
         2e-5f},
        {m.pointwise, ref::pointwiseConvolution(geometryOf(layer(m.pointwise), inputOf(m.pointwise)), split,
                                                layer(m.pointwise).weights, layer(m.pointwise).biases,
                                                activationOf(layer(m.pointwise))),
         2e-5f},
        {m.depthwise, ref::depthwiseConvolution(geometryOf(layer(m.depthwise), inputOf(m.depthwise)), split,
                                                layer(m.depthwise).weights, layer(m.depthwise).biases, linear),
         2e-5f},
        {m.separable, ref::separableConvolution(geometryOf(layer(m.separable), inputOf(m.separable)), in,
                                                layer(m.separable).weights, layer(m.separable).pointwiseWeights,
                                                layer(m.separable).biases, activationOf(layer(m.separable))),
         2e-5f},
        {m.maxPool, ref::pooling(ref::Pooling::max2, in, kWidth, kHeight, 3), 0.0f},
        {m.avgPool2, ref::pooling(ref::Pooling::average2, in, kWidth, kHeight, 3), 1e-6f},
        {m.avgPool3, ref::pooling(ref::Pooling::average3x3Stride1, in, kWidth, kHeight, 3), 1e-6f},
        {m.avgPool1, ref::pooling(ref::Pooling::averageStride1, in, kWidth, kHeight, 3), 1e-6f},
        {m.ups2, ref::upsampleNearest(in, kWidth, kHeight, 3), 0.0f},
        {m.upsb, ref::upsampleBilinear(in, kWidth, kHeight, 3), 1e-6f},
        {m.gavg, ref::globalAverage(in, kWidth, kHeight, 3), 1e-5f},
        {m.gmax, ref::globalMax(in, kPixels, 3), 0.0f},
        {m.dense, ref::dense(in, layer(m.dense).weights, layer(m.dense).biases, 10, 4, ref::activations[1]), 1e-5f},
        {m.tile, ref::tile(in, kWidth, kHeight, 3, 5, 4, 7), 0.0f},
        {m.reshape, std::vector<float>(in.begin(), in.begin() + 8 * 6 * 3), 0.0f},
        {m.saturation, ref::saturation(in, kPixels, 3, 1.4f), 1e-6f},
        {m.bilateral, ref::bilateral(in, kWidth, kHeight, 3, 1.5f, 4.0f), 1e-5f},
        {m.iirh, ref::iirRows(in, kWidth, kHeight, 3, 0.4f, 0.1f), 1e-5f},
        {m.iirv, ref::iirColumns(in, kWidth, kHeight, 3, 0.3f, 0.05f), 1e-5f},
        {m.iirb, ref::iirRowsThenColumns(in, kWidth, kHeight, 3, iirBlurCoefficient(3.0f), 0.05f), 1e-5f},
        {m.sblu, ref::iirRowsThenColumns(in, kWidth, kHeight, 3, float(std::tan(M_PI / 16)), 0.2f), 1e-5f},
        {m.groupNorm, ref::groupNorm(split, kPixels, 8, 4, layer(m.groupNorm).weights, layer(m.groupNorm).biases),
         2e-4f},
    };
    for (const Check& check : checks) {
        // The trace names the layer's index and op text, so a failing comparison shows which op
        // broke.
        SCOPED_TRACE("layer " + std::to_string(check.layer) + " " + fourCCText(layer(check.layer).operation));
        EXPECT_TRUE(closeTo(images[size_t(check.layer)], check.want, check.tolerance));
    }

    // Group normalisation with scale 1 and bias 0: every group has mean 0 and
    // variance v / (v + 0.01), v being the group's variance in the input.
    const std::vector<float>& source = images[size_t(m.conc3)];
    const std::vector<float>& normalised = images[size_t(m.groupNormUnit)];
    // Values are stored pixel by pixel with 9 channels each. Group g holds channels 3g to 3g + 2,
    // which is 576 values over the 192 pixels.
    for (int g = 0; g < 3; ++g) {
        auto moments = [&](const std::vector<float>& values) {
            double sum = 0, squares = 0;
            for (size_t p = 0; p < kPixels; ++p)
                for (int c = 3 * g; c < 3 * g + 3; ++c) {
                    sum += values[p * 9 + size_t(c)];
                    squares += double(values[p * 9 + size_t(c)]) * values[p * 9 + size_t(c)];
                }
            const double count = double(kPixels) * 3;
            // Population variance as E[x^2] - E[x]^2, summed in double to keep the subtraction
            // accurate.
            return std::pair<double, double>(sum / count, squares / count - (sum / count) * (sum / count));
        };
        const double v = moments(source).second;
        const auto [mean, variance] = moments(normalised);
        EXPECT_NEAR(mean, 0.0, 1e-4) << "group " << g;
        // For example, an input group with variance 0.09 should come out with 0.09 / 0.1 = 0.9.
        EXPECT_NEAR(variance, v / (v + 0.01), 1e-4) << "group " << g;
    }
}

TEST_F(ModelRun, SmoothingBlurModesThroughTheIntegerArgument)
{
    const EveryOp m = everyOpModel();
    NNModel model;
    ASSERT_TRUE(loadAndSize(model, m.bytes, {kWidth, kHeight, 3})) << log();
    const std::vector<float> pixels = inputPixels();
    ASSERT_TRUE(model.processImage(queue(), pixels.data(), false)) << log();
    // The clipped image is read before any change, and every blur mode below is checked against
    // it.
    const std::vector<float> clipped = result(model, m.clip);

    struct Mode {
        int mode;
        float r, t;
        std::function<std::vector<float>(const std::vector<float>&)> reference;
        float tolerance;
    };
    // Bilateral: sigma r / 2, inverse edge threshold 0.01 / t^2 (r 4 and t 0.5
    // give 2 and 0.04). Median: radius max(1, r), threshold 256 t (r 0.4 and
    // t 0.5 give 1 and 128).
    const Mode modes[] = {
        {1, 4.0f, 0.5f, [](const std::vector<float>& in) { return ref::bilateral(in, kWidth, kHeight, 3, 2.0f, 0.04f); },
         1e-5f},
        {2, 0.4f, 0.5f, [](const std::vector<float>& in) { return ref::median(in, kWidth, kHeight, 3, 1, 128.0f); },
         1e-6f},
        {2, 2.0f, 0.1f, [](const std::vector<float>& in) { return ref::median(in, kWidth, kHeight, 3, 2, 25.6f); },
         1e-6f},
    };
    // Each mode reuses the same model, so a pass also shows that changing arguments alone makes
    // the layer run again.
    for (const Mode& mode : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode.mode) + ", r " + std::to_string(mode.r));
        // The blur reads the clipped image, whose levels the median sees as
        // they are.
        model.setLayerInput(m.sblu, 0, m.clip);
        model.setLayerArgumentInt(m.sblu, mode.mode);
        model.setLayerArgumentsFloat(m.sblu, 0, mode.r);
        model.setLayerArgumentsFloat(m.sblu, 1, mode.t);
        // The setters must invalidate the blur's cache; otherwise the run below would skip the
        // layer.
        ASSERT_FALSE(model.layers[size_t(m.sblu)]->cacheValid);
        const int before = model.layers[size_t(m.clip)]->runCount;
        // Null pixels: the input is still valid, so no upload is needed and only invalid layers
        // run.
        ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
        // clip's run count is unchanged, so redirecting the blur did not invalidate its new input.
        EXPECT_EQ(model.layers[size_t(m.clip)]->runCount, before) << "only the blur runs again";
        EXPECT_TRUE(closeTo(result(model, m.sblu), mode.reference(clipped), mode.tolerance));
    }

    // Luma median: through YUV and back. The input is converted in place and
    // restored; the result, seen in YUV, is the luma median of the input's
    // YUV form (within a level, the two matrices being inverse to four digits).
    model.setLayerArgumentInt(m.sblu, 3);
    // Radius 2 and factor 1 give threshold 256 x 1 = 256, the value passed to the luma median
    // reference below.
    model.setLayerArgumentsFloat(m.sblu, 0, 2.0f);
    model.setLayerArgumentsFloat(m.sblu, 1, 1.0f);
    ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
    // 2e-3 allows for the round trip through YUV.
    EXPECT_TRUE(closeTo(result(model, m.clip), clipped, 2e-3f)) << "input restored";
    const std::vector<float> yuv = ref::rgbToYuv(clipped, kPixels, 3);
    EXPECT_TRUE(closeTo(ref::rgbToYuv(result(model, m.sblu), kPixels, 3),
                        ref::lumaMedian(yuv, kWidth, kHeight, 3, 2, 256.0f), 6e-3f));

    // The IIR blur both ways has no kernels for the other modes: the layer
    // fails, is reported, and runs again once its mode is back.
    oclErrorLog.clear();
    // The IIR blur has no kernel for mode 1, so the run fails and the log names the layer as its
    // index followed by its op code.
    model.setLayerArgumentInt(m.iirb, 1);
    EXPECT_FALSE(model.processImage(queue(), nullptr, false));
    EXPECT_NE(log().find("AILayers\nError processing layer " + std::to_string(m.iirb) + "IIRB\n"), std::string::npos)
        << log();
    model.setLayerArgumentInt(m.iirb, 0);
    // With mode 0 restored, the layer runs and the run succeeds again.
    ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
}

namespace {

// in -> relu -> elu -> inve -> mre1 -> relu, every layer in place: all of
// them write into the input's buffer.
std::string chainModel()
{
    // Each op is unary on the previous layer, so layers 1 to 5 run in sequence, one kernel each.
    ModelWriter w(5);
    int last = w.input(3);
    for (const char* op : {"relu", "elu", "inve", "mre1", "relu"})
        last = w.unary(op, last);
    return w.bytes();
}

std::vector<float> chainReference(const std::vector<float>& in)
{
    std::vector<float> out(in.size());
    // Applied innermost first, in chain order. mre1 is compared with the sigmoid reference, as in
    // the every-op table.
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = ref::relu(ref::sigmoid(ref::invert(ref::elu(ref::relu(in[i])))));
    return out;
}

std::vector<cl_kernel> launchedKernels(const LaunchRecorder& recorder)
{
    // Kernels in launch order, for comparing with the expected sequence.
    std::vector<cl_kernel> kernels;
    for (const KernelLaunch& launch : recorder.launches())
        kernels.push_back(launch.kernel);
    return kernels;
}

} // namespace

TEST_F(ModelRun, ValidLayersAreSkippedAndAFailedLayerIsWhereTheNextRunStarts)
{
    NNModel model;
    // Debug log name; the test reads the file back through tempLogPath.
    model.logFileName = "chain.log";
    ASSERT_TRUE(loadAndSize(model, chainModel(), {kWidth, kHeight, 3})) << log();
    // First kernel of a layer. The expected launch sequences are compared as these handles.
    auto kernelOf = [&](int i) { return model.layers[size_t(i)]->kernels[0].get(); };
    const std::vector<float> pixels = inputPixels();

    // Layer 3's launch fails (a status that is not retried).
    {
        LaunchRecorder recorder({CL_OUT_OF_HOST_MEMORY}, true, kernelOf(3));
        EXPECT_FALSE(model.processImage(queue(), pixels.data(), false));
        // Layer 0 launches nothing since its data is uploaded; layers 1 and 2 run, then layer 3
        // fails and the run stops there.
        EXPECT_EQ(launchedKernels(recorder), (std::vector<cl_kernel>{kernelOf(1), kernelOf(2), kernelOf(3)}));
    }
    EXPECT_NE(log().find("AILayers\nError processing layer 3inve\n"), std::string::npos) << log();
    std::vector<bool> valid;
    for (const auto& layer : model.layers)
        valid.push_back(layer->cacheValid);
    // Layers before the failure stay valid, and the failed layer and all after it do not.
    EXPECT_EQ(valid, (std::vector<bool>{true, true, true, false, false, false}));
    // A failed run is not counted as processed.
    EXPECT_EQ(model.processingCount, 0);
    const std::string debug = testing_support::readFile(tempLogPath("chain.log"));
    for (const char* line : {"* Process image started", "Processing layer 1 relu", "Processing layer 3 inve",
                             "Error processing layer 3inve"})
        EXPECT_NE(debug.find(std::string(" ") + line + "\n"), std::string::npos) << line;
    // The debug log has nothing for layer 4, which shows the run stopped at the failure.
    EXPECT_EQ(debug.find("Processing layer 4"), std::string::npos);

    // The next run starts at layer 3, without an upload (the pixels are not
    // even there), and gives the whole chain's result.
    {
        LaunchRecorder recorder({}, true);
        // Null pixels are enough here because the input layer is still valid.
        ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
        EXPECT_EQ(launchedKernels(recorder), (std::vector<cl_kernel>{kernelOf(3), kernelOf(4), kernelOf(5)}));
    }
    EXPECT_TRUE(closeTo(result(model, 5), chainReference(pixels), 1e-5f));
    EXPECT_EQ(model.processingCount, 1);
    // One for the launch, one for the run, in each run that reached it.
    EXPECT_EQ(model.layers[1]->runCount, 2);
    EXPECT_EQ(model.layers[3]->runCount, 4);
    EXPECT_NE(testing_support::readFile(tempLogPath("chain.log")).find(" * Process image finished:1\n"),
              std::string::npos);

    // Nothing changed: nothing is uploaded or launched.
    {
        LaunchRecorder recorder({}, true);
        EXPECT_TRUE(model.processImage(queue(), nullptr, false));
        // With every layer valid, the run succeeds with no upload and no kernel launched.
        EXPECT_TRUE(recorder.launches().empty());
    }

    // Layer 2 wrote into the input's buffer: invalidating it invalidates the
    // input too, so the next run uploads and runs everything.
    model.invalidateLayer(2);
    // All six layers are invalid, including 0 and 1, which come before layer 2.
    for (const auto& layer : model.layers)
        EXPECT_FALSE(layer->cacheValid);
    // Without pixels the invalid input cannot be refilled, so the run fails.
    EXPECT_FALSE(model.processImage(queue(), nullptr, false)) << "the input must be uploaded again";
    {
        LaunchRecorder recorder({}, true);
        ASSERT_TRUE(model.processImage(queue(), pixels.data(), false)) << log();
        // Five launches, for layers 1 to 5; the input layer is an upload.
        EXPECT_EQ(recorder.launches().size(), 5u);
    }
    EXPECT_TRUE(closeTo(result(model, 5), chainReference(pixels), 1e-5f));

    // Verbose: every layer that runs is printed. Layer 5 also wrote into the
    // input's buffer, so all run again.
    model.invalidateLayer(5);
    testing::internal::CaptureStdout();
    // With verbose set to true, each layer's details are printed to standard output.
    ASSERT_TRUE(model.processImage(queue(), pixels.data(), true)) << log();
    const std::string printed = testing::internal::GetCapturedStdout();
    // rfind from position 0 returning 0 checks that the output starts with this text: the header,
    // then layer 0 in full, then the start of layer 1.
    EXPECT_EQ(printed.rfind("Start\n*****\nProcessing layer 0. inpu. \nIn ch: 3, 0, out ch: 3, strides 1, dilation 1, "
                            "kernel width 0, cacheValid 0, disabled 0, colocationIndex -1. \n"
                            "InboundNodesBuffers: -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 \n*****\nProcessing layer 1. relu. \n",
                            0),
              0u)
        << printed;
    EXPECT_TRUE(closeTo(result(model, 5), chainReference(pixels), 1e-5f));
}

TEST_F(ModelRun, TwoInputRunsAlwaysUpload)
{
    // Two inputs, a and b at indices 0 and 1, are added by layer 2.
    ModelWriter w(5);
    w.inputCount(2);
    const int a = w.input(3);
    const int b = w.input(3);
    w.binary("add", a, b);
    NNModel model;
    model.logFileName = "two.log";
    ASSERT_TRUE(loadAndSize(model, w.bytes(), {kWidth, kHeight, 3})) << log();
    const std::vector<float> first = inputPixels();
    const std::vector<float> second = kernel_testing::randomValues(first.size(), 7);
    // process2Inputs uploads both images and then runs the model.
    ASSERT_TRUE(model.process2Inputs(queue(), first.data(), second.data(), false)) << log();
    EXPECT_TRUE(closeTo(result(model, 2), ref::elementwise('+', first, 3, second, 3), 1e-6f));

    // A repeat uploads both inputs and runs no layer.
    {
        LaunchRecorder recorder({}, true);
        // The inputs are swapped. Layers 0 and 1 must hold the new data, yet no kernel is
        // launched.
        ASSERT_TRUE(model.process2Inputs(queue(), second.data(), first.data(), false));
        EXPECT_TRUE(recorder.launches().empty());
    }
    EXPECT_EQ(result(model, 0), second);
    EXPECT_EQ(result(model, 1), first);
    // A null second input fails, and the debug log names source 2 under process2Inputs.
    EXPECT_FALSE(model.process2Inputs(queue(), first.data(), nullptr, false));
    // A null queue fails, and the message is logged under processImage's name.
    EXPECT_FALSE(model.process2Inputs(nullptr, first.data(), second.data(), false));
    const std::string debug = testing_support::readFile(tempLogPath("two.log"));
    EXPECT_NE(debug.find(" process2Inputs Error: copyFrom source data 2\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find(" processImage Error: no command_queue\n"), std::string::npos) << debug;
}

TEST_F(ModelRun, MedianLayerOfItsOwnRunsOneWorkItemPerRow)
{
    // No shape rule gives an "ideM" layer its channels; given them, it runs
    // the median kernel, which takes its global size as the image height:
    // launched per pixel on an image wider than high, it would read and
    // write rows past the image.
    ModelWriter w(5);
    // Input, clip, then median with radius 2 and threshold 40, built by nesting the writer's
    // calls.
    w.median(w.clip(w.input(3)), 2.0f, 40.0f);
    NNModel model;
    // The model is loaded without sizing, because the median layer's channels must be set by hand
    // before sizing.
    ASSERT_TRUE(load(model, w.bytes()));
    model.layers[2]->outputChannels = 3;
    model.setInputsSizes({{kWidth, kHeight, 3}});
    ASSERT_TRUE(model.calculateImageSizes(context(), device(), 3, false)) << log();
    const std::vector<float> pixels = inputPixels();
    {
        LaunchRecorder recorder({}, true);
        ASSERT_TRUE(model.processImage(queue(), pixels.data(), false)) << log();
        // Two launches, for clip and then median; the input layer launches none.
        ASSERT_EQ(recorder.launches().size(), 2u);
        EXPECT_EQ(recorder.launches()[1].workDimensions, 1u);
        // One dimension of 12 work items, one per row. A per-pixel launch of 192 items would be
        // taken as 192 rows.
        EXPECT_EQ(recorder.launches()[1].global[0], size_t(kHeight));
    }
    const std::vector<float> clipped = result(model, 1);
    // The median result is compared with the reference on the clipped image the device holds.
    EXPECT_TRUE(closeTo(result(model, 2), ref::median(clipped, kWidth, kHeight, 3, 2, 40.0f), 1e-6f));
}
