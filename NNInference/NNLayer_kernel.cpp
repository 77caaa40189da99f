// NNLayer: which kernel sources a layer runs, under which names, with which
// default work-group size, in place or not, and over which work dimensions;
// and the specialisation of those sources for the layer's sizes.
#include "NNInference/NNLayer.h"

#include "NNInference/kernel_macros.h"
#include "NNInference/kernel_texts.h"
#include "NNInference/nn_error_log.h"

#include <initializer_list>
#include <vector>

namespace {

// One kernel of a layer: its source, the suffix of its name ("" for a
// one-kernel layer), its work-group size (0, 0 keeps the layer's) and, for
// the group-norm steps, the word defined around its copy of the source.
struct LayerKernel {
    // Source text from kernel_texts, appended to the layer's accumulated program source.
    const char* text;
    // Appended to the layer name. Suffixes _0, _1 ... give the names createKernel builds when the
    // count is above 1.
    const char* suffix;
    // Handed to loadKernelFromString. A value of 0 leaves the layer's current work-group size in
    // place.
    int localX;
    int localY;
    // When set, the source is wrapped in a define of this word, so one source text yields a
    // distinct kernel for each group-norm step.
    const char* defineWord;
};

// keep leaves the layer's inPlace as set earlier; no and yes overwrite it.
enum class InPlace { keep, no, yes };

// A row of the op-code table. Several rows share an op where a parameter
// chooses the kernel ("avg2" by stride and pool size, "co2d" by filter size,
// "conc" by input count): `variant` tells them apart.
enum class Variant { any, avg2Stride2, avg2Pool3Stride1, avg2Stride1, co2dPointwise, co2dGeneral, conc2, conc3 };

// One row: its kernels in load order, its in-place rule, its launch dimensions and the count
// stored on the layer.
struct KernelRow {
    operationEnum op;
    Variant variant;
    std::vector<LayerKernel> kernels;
    InPlace inPlace;
    kernelDimensionsEnum dimensions;
    // In every row this equals the number of kernels listed.
    int kernelCount;
};

// A one-kernel entry without suffix, so the kernel takes the layer's name itself.
LayerKernel one(const char* text, int x = 0, int y = 0)
{
    return {text, "", x, y, nullptr};
}

const std::vector<KernelRow>& kernelTable()
{
    using namespace kernel_texts;
    // Built on first use. findRow takes the first row whose op and variant both match.
    static const std::vector<KernelRow> table = {
        {op_add, Variant::any, {one(kernel_add, 8, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_subt, Variant::any, {one(kernel_subtract, 8, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_mult, Variant::any, {one(kernel_mult, 8, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_inve, Variant::any, {one(kernel_invert, 8, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_zero, Variant::any, {one(kernel_zero, 8, 1)}, InPlace::no, dimsPerPixel, 1},
        {op_elu, Variant::any, {one(kernel_activation_elu)}, InPlace::yes, dimsPerPixel, 1},
        {op_relu, Variant::any, {one(kernel_activation_relu)}, InPlace::yes, dimsPerPixel, 1},
        {op_lre1, Variant::any, {one(kernel_activation_leakyrelu1)}, InPlace::yes, dimsPerPixel, 1},
        {op_lre3, Variant::any, {one(kernel_activation_leakyrelu3)}, InPlace::yes, dimsPerPixel, 1},
        {op_mre1, Variant::any, {one(kernel_activation_sigmoid)}, InPlace::yes, dimsPerPixel, 1},
        {op_avg2, Variant::avg2Stride2, {one(kernel_average_pooling)}, InPlace::keep, dimsPerPixel, 1},
        {op_avg2, Variant::avg2Pool3Stride1, {one(kernel_average_pooling_3x3strides1)}, InPlace::keep, dimsPerPixel, 1},
        {op_avg2, Variant::avg2Stride1, {one(kernel_average_pooling_strides1)}, InPlace::keep, dimsPerPixel, 1},
        {op_maxp, Variant::any, {one(kernel_max_pooling)}, InPlace::keep, dimsPerPixel, 1},
        {op_ups2, Variant::any, {one(kernel_upsampling2d)}, InPlace::keep, dimsPerPixel, 1},
        {op_upsb, Variant::any, {one(kernel_upsamplingbilinear2d)}, InPlace::keep, dimsPerPixel, 1},
        {op_depw, Variant::any, {one(kernel_depth_wise_conv)}, InPlace::keep, dimsPerPixel, 1},
        {op_co2d, Variant::co2dPointwise, {one(kernel_point_wise_conv, 32, 1)}, InPlace::keep, dimsPerPixel, 1},
        {op_co2d, Variant::co2dGeneral, {one(kernel_conv2dt, 32, 1)}, InPlace::keep, dimsPerPixel, 1},
        {op_sepa, Variant::any, {one(kernel_separableconv, 32, 1)}, InPlace::keep, dimsPerPixel, 1},
        {op_Tile, Variant::any, {one(kernel_tile, 32, 1)}, InPlace::keep, dimsPerPixel, 1},
        {op_spli, Variant::any, {one(kernel_split, 32, 1)}, InPlace::keep, dimsPerPixel, 1},
        {op_gavg, Variant::any, {one(kernel_global_average_pooling2d, 32, 1)}, InPlace::keep, dimsPerChannel, 1},
        {op_gmax, Variant::any, {one(kernel_global_max_pooling, 32, 1)}, InPlace::keep, dimsPerChannel, 1},
        {op_Resh, Variant::any, {one(kernel_copy, 8, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_Clip, Variant::any, {one(kernel_activation_clip)}, InPlace::yes, dimsPerPixel, 1},
        {op_dens, Variant::any, {one(kernel_dense)}, InPlace::no, dimsPerChannel, 1},
        {op_conc, Variant::conc2, {one(kernel_concatenate2, 8, 1)}, InPlace::no, dimsPerPixel, 1},
        {op_conc, Variant::conc3, {one(kernel_concatenate3, 8, 1)}, InPlace::no, dimsPerPixel, 1},
        {op_Mix2, Variant::any, {one(kernel_mix2, 8, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_AXB, Variant::any, {one(kernel_linear_axplusb, 32, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_Satu, Variant::any, {one(kernel_saturation, 32, 1)}, InPlace::yes, dimsPerPixel, 1},
        {op_IIRB,
         Variant::any,
         {{kernel_iir_blur_horizontal, "_0", 32, 1, nullptr}, {kernel_iir_blur_vertical, "_1", 32, 1, nullptr}},
         InPlace::yes,
         dimsPerPixel,
         2},
        {op_IIRH, Variant::any, {one(kernel_iir_blur_horizontal, 32, 1)}, InPlace::yes, dimsPerRow, 1},
        {op_IIRV, Variant::any, {one(kernel_iir_blur_vertical, 32, 1)}, InPlace::yes, dimsPerColumn, 1},
        {op_Bila, Variant::any, {one(kernel_bilateral_filter, 16, 1)}, InPlace::keep, dimsPerPixel, 1},
        {op_SBlu,
         Variant::any,
         {{kernel_iir_blur_horizontal, "_0", 32, 1, nullptr},
          {kernel_iir_blur_vertical, "_1", 32, 1, nullptr},
          {kernel_bilateral_filter, "_2", 16, 1, nullptr},
          {kernel_median_filter, "_3", 32, 1, nullptr},
          {kernel_rgb2yuv, "_4", 32, 1, nullptr},
          {kernel_median_luma_filter, "_5", 32, 1, nullptr},
          {kernel_yuv2rgb, "_6", 32, 1, nullptr}},
         InPlace::no,
         dimsPerPixel,
         7},
        {op_grpn,
         Variant::any,
         {{kernel_groupnorm, "_0", 0, 0, "SUM"},
          {kernel_matrix_vector, "_1", 0, 0, "PLUS"},
          {kernel_groupnorm, "_2", 8, 1, "SQUARE"},
          {kernel_matrix_vector, "_3", 8, 1, "MULTIPLY"},
          {kernel_groupnorm_step2, "_4", 0, 0, "AVERAGE"},
          {kernel_groupnorm_step2, "_5", 0, 0, "DEVIATION"}},
         InPlace::yes,
         dimsPerPixel,
         6},
        // A median layer of its own: the median kernel, one work item per row
        // as the smoothing blur's median mode launches it.
        {op_ideM, Variant::any, {one(kernel_median_filter, 32, 1)}, InPlace::no, dimsPerPixel, 1},
    };
    return table;
}

// The parameter that chooses among an op's rows; `any` for the others.
Variant variantOf(const NNLayer& layer)
{
    // avg2 with stride 2 ignores the pool size. With stride 1, a pool of 3 picks the 3 x 3 kernel
    // and any other pool picks the general stride-1 kernel.
    switch (layer.operation) {
    case op_avg2:
        if (layer.strides == 2)
            return Variant::avg2Stride2;
        if (layer.strides == 1)
            return layer.poolSize == 3 ? Variant::avg2Pool3Stride1 : Variant::avg2Stride1;
        // No avg2 row has Variant::any, so findRow returns null and loadKernelRow reports the
        // kernel as missing.
        return Variant::any; // no kernel for other strides
    case op_co2d:
        return layer.filterWidth == 1 && layer.filterHeight == 1 ? Variant::co2dPointwise : Variant::co2dGeneral;
    case op_conc:
        // Any third index other than -1 picks the three-input kernel.
        return layer.inputs[2] == -1 ? Variant::conc2 : Variant::conc3;
    default:
        return Variant::any;
    }
}

// Null when the op has no row or when no row of the op has the chosen variant.
const KernelRow* findRow(const NNLayer& layer)
{
    const Variant variant = variantOf(layer);
    for (const KernelRow& row : kernelTable())
        if (row.op == layer.operation && row.variant == variant)
            return &row;
    return nullptr;
}

} // namespace

// Appends every kernel of the matched row to kernelSource, then takes the in-place rule,
// dimensions and kernel count from the row. Without a row these fields stay as they were and the
// result is false.
bool NNLayer::loadKernelRow(cl_context context, cl_device_id device, const std::string& name)
{
    const KernelRow* row = findRow(*this);
    if (!row) {
        NNreportError("kernel not found " + fourCCText(operation) + "\n");
        return false;
    }
    for (const LayerKernel& kernel : row->kernels) {
        std::string text = kernel.text;
        // defineWord SUM gives "#define SUM 1", the groupnorm source and then "#undef SUM". The
        // next copy of the same source therefore sees SUM undefined and compiles its own branch.
        if (kernel.defineWord)
            text = std::string("#define ") + kernel.defineWord + " 1\n" + text + "\n#undef " + kernel.defineWord + "\n";
        // Its result is not checked; loadKernelFromString as shown always returns true.
        loadKernelFromString(text, name + kernel.suffix, context, device, kernel.localX, kernel.localY);
    }
    // keep rows (pooling, convolutions, Tile, split and others) leave whatever the layer or its
    // loader set.
    if (row->inPlace != InPlace::keep)
        inPlace = row->inPlace == InPlace::yes;
    // Replaces any dimensions set before the call, including those a layer's own loader or
    // loadKernel chose.
    kernelDimensions = row->dimensions;
    kernelCount = row->kernelCount;
    return true;
}

bool NNLayer::loadKernel(cl_context context, cl_device_id device, std::string name)
{
    // Empty and input layers have no kernel and succeed without a source.
    if (operation == op_none || operation == op_inpu)
        return true;
    kernelDimensions = dimsPerPixel;
    return loadKernelRow(context, device, name);
}

// Every positive local size overwrites the layer's. Over a row's several kernels, the last
// positive one wins: for grpn that is the 8 x 1 of MULTIPLY.
bool NNLayer::loadKernelFromString(std::string source, std::string name, cl_context, cl_device_id, int localX,
                                   int localY)
{
    if (localX > 0)
        localWorkSizeX = localX;
    if (localY > 0)
        localWorkSizeY = localY;
    kernelSource += source;
    kernelSource += "\n";
    // Runs over the whole accumulated text. Earlier kernels' placeholders were already replaced by
    // their own names, so only the text just added still holds KERNEL_NAME.
    replaceAll(kernelSource, "KERNEL_NAME", name);
    return true;
}

// Maps a four-character activation code to the function name used in the kernel source; any other
// code gives null.
const char* activationFunctionName(uint32_t activation)
{
    switch (activation) {
    case fourCC("line"):
        return "activationLinear";
    case fourCC("relu"):
        return "activationRelu";
    case fourCC("elu "):
        return "activationElu";
    case fourCC("lre1"):
        return "activationLeakyRelu1";
    case fourCC("lre3"):
        return "activationLeakyRelu3";
    case fourCC("sigm"):
        return "activationSigmoid";
    default:
        return nullptr;
    }
}

std::string NNLayer::getActivationFunctionName()
{
    if (const char* name = activationFunctionName(activation))
        return name;
    // The loader refuses such codes; a layer set up by hand still never
    // puts its code's bytes into the program text: the build rejects this
    // name instead.
    NNreportError("No activation functions found!\n");
    return "activationUnknown";
}

// Fills KernelMacros from the sizes recorded at shape inference and writes the specialised source
// into the output string. Shape inference must have run first, or the macros get whatever those
// fields hold.
bool NNLayer::applyMacros(bool fixStrideOrigin, std::string& specialised)
{
    // Cleared first, so a layer without a kernel returns an empty string rather than a stale one.
    specialised.clear();
    if (operation == op_none || operation == op_inpu)
        return true;
    // An empty source for a kernel layer means loadKernel was not run or found no row.
    if (kernelSource.empty()) {
        NNreportError("No kernel source for layer " + fourCCText(operation));
        return false;
    }
    KernelMacros values;
    values.inputChannels = inputChannels;
    values.inputChannels2 = inputChannels2;
    values.inputChannels3 = inputChannels3;
    values.outputChannels = outputChannels;
    values.sourceWidth = sourceWidth;
    values.sourceHeight = sourceHeight;
    values.strides = strides;
    values.dilationRate = dilationRate;
    values.filterWidth = filterWidth;
    values.filterHeight = filterHeight;
    values.activation = getActivationFunctionName();
    values.medianCoefficient = medianCoefficient;
    specialised = applyKernelMacros(kernelSource, values, fixStrideOrigin);
    return true;
}
