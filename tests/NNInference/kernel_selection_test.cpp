/*
 * Checks how a layer picks and prepares its OpenCL kernel text. For each op code, with stride,
 * pool size or filter where they matter, loadKernel must collect the expected sources under the
 * given name. It must also set the local work size, the in-place flag, the dimensions and the
 * kernel count. applyMacros then fills sizes and the activation name into a separate string while
 * the layer keeps its placeholders. Model compilation must stop, with the expected log text, on a
 * bad layer count or on a layer that has no kernel.
 */
#include "tests/NNInference/cl_test_context.h"

#include "NNInference/kernel_macros.h"
#include "NNInference/kernel_texts.h"
#include "NNInference/layer_registry.h"
#include "tools/model_writer/model_writer.h"

using model_writer::Bytes;
using model_writer::ModelWriter;

namespace {

class KernelSelection : public NNTest {};

// The text loadKernel collects for these sources under `name`.
std::string collected(std::initializer_list<std::pair<const char*, std::string>> sources)
{
    // Replacement runs over the whole text after each append. Earlier parts no longer contain the
    // placeholder, so each source gets only its own name.
    std::string text;
    for (const auto& [source, name] : sources) {
        text += source;
        text += "\n";
        replaceAll(text, "KERNEL_NAME", name);
    }
    return text;
}

std::string wrapped(const char* word, const char* source)
{
    // Encloses a source between a #define and #undef of `word`. This lets one shared text, such as
    // the group-norm kernel, appear several times as different steps.
    return std::string("#define ") + word + " 1\n" + source + "\n#undef " + word + "\n";
}

} // namespace

TEST_F(KernelSelection, OpCodeTable)
{
    using namespace kernel_texts;
    // The expected result of loadKernel for one layer setup.
    struct Row {
        operationEnum op;
        int strides, poolSize, filter;
        std::string source;
        int localX;
        bool inPlace;
        kernelDimensionsEnum dimensions;
        int kernelCount;
    };
    // Layers with several kernels get k + "_0", k + "_1", and so on, one per collected source.
    const std::string k = "kernel5";
    // "avg2" picks its kernel by stride and pool size (2/2, 1/3, 1/2), and "co2d" picks by filter
    // size (1 point-wise, 3 the general kernel).
    const Row rows[] = {
        {op_add, 1, 0, 0, collected({{kernel_add, k}}), 8, true, dimsPerPixel, 1},
        {op_subt, 1, 0, 0, collected({{kernel_subtract, k}}), 8, true, dimsPerPixel, 1},
        {op_zero, 1, 0, 0, collected({{kernel_zero, k}}), 8, false, dimsPerPixel, 1},
        {op_mre1, 1, 0, 0, collected({{kernel_activation_sigmoid, k}}), 16, true, dimsPerPixel, 1},
        {op_avg2, 2, 2, 0, collected({{kernel_average_pooling, k}}), 16, false, dimsPerPixel, 1},
        {op_avg2, 1, 3, 0, collected({{kernel_average_pooling_3x3strides1, k}}), 16, false, dimsPerPixel, 1},
        {op_avg2, 1, 2, 0, collected({{kernel_average_pooling_strides1, k}}), 16, false, dimsPerPixel, 1},
        {op_co2d, 1, 0, 1, collected({{kernel_point_wise_conv, k}}), 32, false, dimsPerPixel, 1},
        {op_co2d, 1, 0, 3, collected({{kernel_conv2dt, k}}), 32, false, dimsPerPixel, 1},
        {op_gavg, 1, 0, 0, collected({{kernel_global_average_pooling2d, k}}), 32, false, dimsPerChannel, 1},
        {op_IIRH, 1, 0, 0, collected({{kernel_iir_blur_horizontal, k}}), 32, true, dimsPerRow, 1},
        {op_IIRV, 1, 0, 0, collected({{kernel_iir_blur_vertical, k}}), 32, true, dimsPerColumn, 1},
        {op_Bila, 1, 0, 0, collected({{kernel_bilateral_filter, k}}), 16, false, dimsPerPixel, 1},
        {op_ideM, 1, 0, 0, collected({{kernel_median_filter, k}}), 32, false, dimsPerPixel, 1},
        {op_Resh, 1, 0, 0, collected({{kernel_copy, k}}), 8, true, dimsPerPixel, 1},
        {op_Clip, 1, 0, 0, collected({{kernel_activation_clip, k}}), 16, true, dimsPerPixel, 1},
        {op_dens, 1, 0, 0, collected({{kernel_dense, k}}), 16, false, dimsPerChannel, 1},
        {op_IIRB, 1, 0, 0, collected({{kernel_iir_blur_horizontal, k + "_0"}, {kernel_iir_blur_vertical, k + "_1"}}),
         32, true, dimsPerPixel, 2},
        {op_SBlu, 1, 0, 0,
         collected({{kernel_iir_blur_horizontal, k + "_0"}, {kernel_iir_blur_vertical, k + "_1"},
                    {kernel_bilateral_filter, k + "_2"}, {kernel_median_filter, k + "_3"},
                    {kernel_rgb2yuv, k + "_4"}, {kernel_median_luma_filter, k + "_5"}, {kernel_yuv2rgb, k + "_6"}}),
         32, false, dimsPerPixel, 7},
        {op_grpn, 1, 0, 0,
         collected({{wrapped("SUM", kernel_groupnorm).c_str(), k + "_0"},
                    {wrapped("PLUS", kernel_matrix_vector).c_str(), k + "_1"},
                    {wrapped("SQUARE", kernel_groupnorm).c_str(), k + "_2"},
                    {wrapped("MULTIPLY", kernel_matrix_vector).c_str(), k + "_3"},
                    {wrapped("AVERAGE", kernel_groupnorm_step2).c_str(), k + "_4"},
                    {wrapped("DEVIATION", kernel_groupnorm_step2).c_str(), k + "_5"}}),
         8, true, dimsPerPixel, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fourCCText(row.op) + " stride " + std::to_string(row.strides));
        std::unique_ptr<NNLayer> layer = createLayer(row.op);
        // The fields are set before loadKernel because the kernel choice reads them.
        layer->strides = row.strides;
        layer->poolSize = row.poolSize;
        layer->filterWidth = layer->filterHeight = row.filter;
        EXPECT_TRUE(layer->loadKernel(context(), device(), k));
        // kernelSource holds the collected text with names replaced but macros still in place.
        // applyMacros fills those in later.
        EXPECT_EQ(layer->kernelSource, row.source);
        EXPECT_EQ(layer->localWorkSizeX, row.localX);
        EXPECT_EQ(layer->localWorkSizeY, 1);
        EXPECT_EQ(layer->inPlace, row.inPlace);
        EXPECT_EQ(layer->kernelDimensions, row.dimensions);
        EXPECT_EQ(layer->kernelCount, row.kernelCount);
    }
    // None of the rows may log anything.
    EXPECT_EQ(log(), "");

    // No kernel: "avg2" with stride 3 and unknown codes.
    std::unique_ptr<NNLayer> avg = createLayer(op_avg2);
    avg->strides = 3;
    // No avg2 kernel has stride 3. Loading fails, but the dimensions are still set to per-pixel
    // and no source is kept.
    EXPECT_FALSE(avg->loadKernel(context(), device(), k));
    EXPECT_EQ(avg->kernelDimensions, dimsPerPixel);
    EXPECT_TRUE(avg->kernelSource.empty());
    EXPECT_EQ(log(), "kernel not found avg2\n\n");
    // Input layers have nothing to load.
    std::unique_ptr<NNLayer> input = createLayer(op_inpu);
    // An input layer loads successfully, and its dimensions are left unset.
    EXPECT_TRUE(input->loadKernel(context(), device(), k));
    EXPECT_EQ(input->kernelDimensions, dimsNotSet);
}

TEST_F(KernelSelection, NamesReplaceThePlaceholderInEveryCollectedKernel)
{
    NNLayer layer(op_IIRB);
    // The two trailing numbers end up in localWorkSizeX and localWorkSizeY, and a 0 keeps the
    // earlier value. Calling with (0, 4) and then (32, 0) leaves 32 and 4.
    layer.loadKernelFromString("void KERNEL_NAME(){}", "kernel7_0", context(), device(), 0, 4);
    // Every occurrence of the placeholder is replaced, including one inside a comment.
    layer.loadKernelFromString("void KERNEL_NAME(){} // KERNEL_NAME", "kernel7_1", context(), device(), 32, 0);
    EXPECT_EQ(layer.kernelSource, "void kernel7_0(){}\nvoid kernel7_1(){} // kernel7_1\n");
    EXPECT_EQ(layer.localWorkSizeX, 32);
    EXPECT_EQ(layer.localWorkSizeY, 4);
}

TEST_F(KernelSelection, MacrosAndActivationNames)
{
    NNLayer layer(op_co2d);
    // With 8 channels and the flag true, the result reads 2, TRUE and the filter-aware origin (2 -
    // 3 % 2) / 2. With 6 channels and false, it reads 6, leaves INPUTS_4 as written, and gives the
    // plain origin 2 / 2. HALF_WIDTH_CEIL and MEDIANCOEF come out the same in both calls.
    layer.kernelSource = "ACTIVATION INPUT_CHANNELS_T INPUTS_4 x*STRIDES+(STRIDES/2) HALF_WIDTH_CEIL MEDIANCOEF";
    layer.inputChannels = 8;
    layer.strides = 2;
    layer.filterWidth = 3;
    std::string text;
    const struct {
        uint32_t code;
        const char* name;
    } activations[] = {{fourCC("line"), "activationLinear"},     {fourCC("relu"), "activationRelu"},
                       {fourCC("elu "), "activationElu"},        {fourCC("lre1"), "activationLeakyRelu1"},
                       {fourCC("lre3"), "activationLeakyRelu3"}, {fourCC("sigm"), "activationSigmoid"}};
    // Each of the six supported codes maps to its name without logging.
    for (const auto& a : activations) {
        layer.activation = a.code;
        EXPECT_EQ(layer.getActivationFunctionName(), a.name);
    }
    EXPECT_EQ(log(), "");
    layer.activation = fourCC("relu");
    ASSERT_TRUE(layer.applyMacros(true, text));
    EXPECT_EQ(text, "activationRelu 2 TRUE x*2+((2-(3%2))/2) 1 256");
    // The layer keeps its placeholders for the next sizes.
    EXPECT_EQ(layer.kernelSource.substr(0, 10), "ACTIVATION");
    layer.inputChannels = 6;
    ASSERT_TRUE(layer.applyMacros(false, text));
    EXPECT_EQ(text, "activationRelu 6 INPUTS_4 x*2+(2/2) 1 256");

    // A code outside the table (which the loader refuses) never puts its
    // own bytes into the program text, even one that is an OpenCL function.
    layer.activation = fourCC("tanh");
    // applyMacros still succeeds, substitutes activationUnknown, and logs one message.
    ASSERT_TRUE(layer.applyMacros(false, text));
    EXPECT_EQ(text.substr(0, 18), "activationUnknown ");
    EXPECT_EQ(log(), "No activation functions found!\n\n");

    oclErrorLog.clear();
    NNLayer empty(op_avg2);
    // A layer on which loadKernel was never called has no source. applyMacros fails and logs the
    // layer's code.
    EXPECT_FALSE(empty.applyMacros(false, text));
    EXPECT_EQ(log(), "No kernel source for layer avg2\n");
}

TEST_F(KernelSelection, CompileChecksTheLayersBeforeBuilding)
{
    // Only "inpu" and "none": the program is the prelude alone.
    ModelWriter inputs(5);
    inputs.input(3);
    inputs.none();
    NNModel model;
    ASSERT_TRUE(load(model, inputs.bytes()));
    std::string text;
    // With no kernel layers, the program text equals the activation prelude exactly.
    ASSERT_TRUE(model.assembleProgramText(false, text));
    EXPECT_EQ(text, kernel_texts::kernel_activations);

    // A negative layer count: fewer layers than declared, compared unsigned.
    ASSERT_TRUE(load(model, Bytes().i32(-1).str()));
    model.setInputsSizes({{8, 8, 3}});
    EXPECT_FALSE(model.calculateImageSizes(context(), device(), 3, false));
    EXPECT_EQ(log(), "CompileKernels Error: Not all layers loaded: 0 of -1\n\nError compiling kernels!\n");

    // A layer without a kernel stops the compilation.
    oclErrorLog.clear();
    ModelWriter avg(5);
    // This pool size and stride pair has no avg2 row in the table above. loadKernel logs "kernel
    // not found", and compilation then reports the missing source.
    avg.avgPool(avg.input(3), 3, 2);
    EXPECT_FALSE(loadAndSize(model, avg.bytes(), {9, 9, 3}));
    EXPECT_EQ(log(), "kernel not found avg2\n\nNo kernel source for layer avg2\nError compiling kernels!\n");
}
