// NNModel: shape inference. The layers are visited once, in order; every
// input comes earlier, so its image exists when a layer is sized.
//
//   calculateImageSizes
//     for each layer
//       calculateOutputSize        a subclass's own rule, or
//       applyGeneralShapeRule      the rule by op code
//       output size check          every size fits the kernels' int indices
//       checkKernelBounds          no kernel reads or writes beyond a buffer
//       group-norm scratch
//       the layer's image          no buffer yet
//     compileKernels               the program for these sizes
//     manageColocations            which layers share a buffer
//     createImageBuffers           one buffer per owner
#include "NNInference/NNModel.h"

#include "NNInference/nn_error_log.h"

#include <limits>
#include <new>

namespace {

constexpr int64_t maxElements = std::numeric_limits<int32_t>::max();

std::string layerText(int index, operationEnum op)
{
    return "Layer " + std::to_string(index) + " " + fourCCText(op) + " refused: ";
}

// Ops whose output has the input's size and channel count.
bool keepsInputShape(operationEnum op)
{
    switch (op) {
    case op_add:
    case op_subt:
    case op_mult:
    case op_inve:
    case op_elu:
    case op_relu:
    case op_lre1:
    case op_lre3:
    case op_mre1:
    case op_avg2:
    case op_maxp:
    case op_depw:
    case op_Mix2:
    case op_Satu:
    case op_IIRB:
    case op_IIRH:
    case op_IIRV:
    case op_Bila:
    case op_SBlu:
        return true;
    default:
        return false;
    }
}

} // namespace

bool NNModel::applyGeneralShapeRule(int index, int channels, size_t& nextInputEntry, cl_context)
{
    NNLayer& layer = *layers[size_t(index)];
    const operationEnum op = layer.operation;

    if (op == op_none) {
        layer.sourceWidth = layer.sourceHeight = layer.outputWidth = layer.outputHeight = 0;
        return true;
    }
    if (op == op_inpu || op == op_zero) {
        if (layer.outputChannels == 0)
            layer.outputChannels = channels;
        if (nextInputEntry >= inputSizes.size()) {
            NNreportError(layerText(index, op) + "no input size for network input " + std::to_string(nextInputEntry) +
                          " (" + std::to_string(inputSizes.size()) + " given)");
            return false;
        }
        const image_sizes& size = inputSizes[nextInputEntry++];
        layer.sourceWidth = layer.outputWidth = size.width;
        layer.sourceHeight = layer.outputHeight = size.height;
        return true;
    }

    if (layer.inputs[0] == -1) {
        NNreportError("Input not connected for layer " + std::to_string(index));
        return false;
    }
    const NNImage& input = *images[size_t(layer.inputs[0])];
    int64_t width = input.width;
    int64_t height = input.height;
    layer.sourceWidth = input.width;
    layer.sourceHeight = input.height;
    if (layer.inputChannels != 0 && layer.inputChannels != input.channels)
        NNreportError(std::to_string(index) + ": " + fourCCText(op) + " Convolution channels mismatch!!!\n");
    layer.inputChannels = input.channels;
    layer.inputChannels2 = layer.inputs[1] >= 0 ? images[size_t(layer.inputs[1])]->channels : 0;

    // The kernels read input 2 at the output's coordinates and pitch: an
    // input 2 of another size would be read out of its bounds.
    if ((op == op_add || op == op_subt || op == op_Mix2) && layer.inputs[1] >= 0) {
        const NNImage& second = *images[size_t(layer.inputs[1])];
        if (second.width != input.width || second.height != input.height) {
            NNreportError("Image sizes mismatch " + std::to_string(index));
            return false;
        }
    }

    if (layer.strides > 0) {
        width /= layer.strides;
        height /= layer.strides;
    }
    if (keepsInputShape(op)) {
        layer.outputChannels = layer.inputChannels;
    } else if (op == op_ups2 || op == op_upsb) {
        width *= 2;
        height *= 2;
        layer.outputChannels = layer.inputChannels;
    } else if (op == op_co2d || op == op_sepa || op == op_spli || op == op_grpn) {
        // Output channels as the model file gives them.
    } else if (op == op_gavg || op == op_gmax) {
        width = height = 1;
        layer.outputChannels = layer.inputChannels;
    } else {
        NNreportError("NNModel Unknown layer in calculateImageSizes");
    }
    if (width > maxElements || height > maxElements) {
        NNreportError(layerText(index, op) + "output of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels");
        return false;
    }
    layer.outputWidth = int32_t(width);
    layer.outputHeight = int32_t(height);
    return true;
}

bool NNModel::createGroupNormScratch(NNLayer& layer, int index, int32_t width, cl_context context)
{
    // Partial sums per column and channel, and one statistic per channel.
    const int64_t sums = int64_t(layer.outputChannels) * width;
    if (sums > maxElements) {
        NNreportError(layerText(index, layer.operation) + "scratch of " + std::to_string(sums) + " values");
        return false;
    }
    cl_int status = CL_SUCCESS;
    layer.groupSumsBuffer.reset(
        clCreateBuffer(context, CL_MEM_READ_WRITE, size_t(sums) * sizeof(float), nullptr, &status));
    NN_CHECK_CL(status, "NNModel");
    layer.groupStatsBuffer.reset(
        clCreateBuffer(context, CL_MEM_READ_WRITE, size_t(layer.outputChannels) * sizeof(float), nullptr, &status));
    NN_CHECK_CL(status, "NNModel");
    // Host copies only of scratch that exists: a device that refused the
    // buffer must not be mirrored by gigabytes of host memory.
    layer.groupSums.assign(layer.groupSumsBuffer ? size_t(sums) : 0, 0.0f);
    layer.groupStats.assign(layer.groupStatsBuffer ? size_t(layer.outputChannels) : 0, 0.0f);
    return true;
}

bool NNModel::calculateImageSizes(cl_context context, cl_device_id device, int channels, bool fixStrideOrigin)
{
    try {
        return inferSizes(context, device, channels, fixStrideOrigin);
    } catch (const std::bad_alloc&) {
        // The runtime calls this outside any handler; a model whose sizes
        // need more host memory than there is must fail, not end the host.
        sizesCalculated = false;
        NNreportError("Out of memory during shape inference");
        return false;
    }
}

bool NNModel::inferSizes(cl_context context, cl_device_id device, int channels, bool fixStrideOrigin)
{
    freeImages();
    // Until this inference completes, no sizing is valid: the images are gone.
    sizesCalculated = false;
    shapesRefused = false;
    auto refuseShapes = [this] {
        shapesRefused = true;
        return false;
    };
    for (const std::unique_ptr<NNLayer>& layer : layers) {
        layer->consumerCount = 0;
        layer->consumedCount = 0;
        layer->colocationIndex = -1;
    }

    size_t nextInputEntry = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        NNLayer& layer = *layers[i];
        const int index = int(i);

        NNLayer* inputLayers[10] = {};
        const NNImage* inputImages[10] = {};
        for (int slot = 0; slot < 10; ++slot) {
            const int32_t source = layer.inputs[slot];
            if (source == -1)
                continue;
            if (source < 0 || source >= index) {
                NNreportError(layerText(index, layer.operation) + "input " + std::to_string(source) +
                              " is not an earlier layer");
                return refuseShapes();
            }
            inputLayers[slot] = layers[size_t(source)].get();
            inputImages[slot] = images[size_t(source)].get();
            ++layers[size_t(source)]->consumerCount;
        }

        if (!layer.calculateOutputSize(inputLayers) &&
            !applyGeneralShapeRule(index, channels, nextInputEntry, context))
            return refuseShapes();

        int32_t width = layer.outputWidth, height = layer.outputHeight, imageChannels = layer.outputChannels;
        if (layer.operation == op_none)
            width = height = imageChannels = 0;
        int64_t elements = 0;
        const bool overflows = __builtin_mul_overflow(int64_t(width), int64_t(height), &elements) ||
                               __builtin_mul_overflow(elements, int64_t(imageChannels), &elements);
        const auto refuseOutput = [&] {
            NNreportError(layerText(index, layer.operation) + "output of " + std::to_string(width) + " x " +
                          std::to_string(height) + " x " + std::to_string(imageChannels));
            return refuseShapes();
        };
        if (width < 0 || height < 0 || imageChannels < 0 || overflows || elements > maxElements)
            return refuseOutput();
        if (!layer.checkKernelBounds(inputImages, index))
            return refuseShapes();
        // An empty output (a halving of a 1-pixel side) would be a buffer of
        // no bytes, which the driver refuses as if the device had failed.
        if (layer.operation != op_none && elements == 0)
            return refuseOutput();

        if (layer.operation == op_grpn && !createGroupNormScratch(layer, index, width, context))
            return refuseShapes();

        images.push_back(std::make_unique<NNImage>(width, height, imageChannels, false, &bufferCount));
    }

    if (!compileKernels(context, device, fixStrideOrigin)) {
        NNreportError("Error compiling kernels!");
        return false;
    }
    manageColocations();
    sizesCalculated = createImageBuffers(context);
    if (sizesCalculated && !inputSizes.empty()) {
        inputWidth = inputSizes[0].width;
        inputHeight = inputSizes[0].height;
    }
    return sizesCalculated;
}
