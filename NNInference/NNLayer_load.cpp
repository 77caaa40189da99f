// NNLayer: the parameter blocks of the model file, one per op, in file order.
// The block layouts and weight orders are those of the model format; the
// reader checks every count, so nothing here parses bytes or sizes arrays.
#include "NNInference/NNLayer.h"

#include "NNInference/ModelReader.h"
#include "NNInference/nn_error_log.h"

#include <stdexcept>

namespace {

// Float arguments of the filter ops, appended to floatArguments in file
// order; values the stream cannot supply are 0.
int floatArgumentCount(operationEnum op)
{
    switch (op) {
    case op_Satu:
        return 1;
    case op_Bila:
    case op_IIRB:
    case op_IIRH:
    case op_IIRV:
    case op_ideM:
    case op_SBlu:
        return 2;
    case op_Mix2:
        return 6;
    default:
        return 0;
    }
}

// A code of the file as text that shows every byte: printable ones as they
// are, others as \xHH.
std::string quotedCode(uint32_t code)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : fourCCText(code)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        }
    }
    return text + "\"";
}

} // namespace

bool NNLayer::loadLayerFromStream(ModelReader& reader, const std::string&, cl_context context, cl_device_id,
                                  kernelDimensionsEnum dimensions)
{
    inPlace = false;
    kernelDimensions = dimensions;
    const bool convolution = operation == op_co2d || operation == op_depw || operation == op_sepa;

    switch (operation) {
    case op_inpu:
        if (reader.version() >= 4)
            reader.readI32(outputChannels);
        else
            outputChannels = 3;
        inputChannels = outputChannels;
        break;
    case op_zero:
        reader.readI32(outputChannels);
        inputChannels = outputChannels;
        break;
    case op_co2d:
    case op_depw: {
        readFilterHeader(reader);
        reader.readFloats(weights, ModelReader::checkedProduct(
                                       {filterWidth, filterHeight, inputChannels, outputChannels}, "convolution weights"));
        weightCount = int32_t(weights.size());
        reader.readI32(biasCount);
        reader.readFloats(biases, biasCount);
        if (operation == op_depw)
            outputChannels = inputChannels;
        break;
    }
    case op_sepa: {
        readFilterHeader(reader);
        reader.readFloats(weights, ModelReader::checkedProduct({filterWidth, filterHeight, inputChannels},
                                                               "depth-wise weights"));
        weightCount = int32_t(weights.size());
        reader.readI32(outputChannels);
        for (int i = 0; i < 3; ++i)
            reader.readI32(inputChannels);
        reader.readFloats(pointwiseWeights,
                          ModelReader::checkedProduct({inputChannels, outputChannels}, "point-wise weights"));
        pointwiseCount = int32_t(pointwiseWeights.size());
        reader.readI32(biasCount);
        reader.readFloats(biases, biasCount);
        break;
    }
    case op_maxp:
    case op_avg2:
        reader.readI32Twice(strides);
        reader.readI32Twice(poolSize);
        break;
    case op_grpn:
        reader.readI32(groups);
        reader.readI32(inputChannels);
        reader.readFloats(weights, inputChannels);
        weightCount = int32_t(weights.size());
        reader.readI32(outputChannels);
        reader.readFloats(biases, outputChannels);
        biasCount = int32_t(biases.size());
        break;
    case op_spli: {
        int32_t endChannel = 0;
        reader.readI32(splitStartChannel);
        reader.readI32(endChannel);
        const int64_t count = int64_t(endChannel) - splitStartChannel;
        if (count < INT32_MIN || count > INT32_MAX)
            throw ModelFormatError("Split range out of range");
        outputChannels = int32_t(count);
        break;
    }
    default:
        for (int i = floatArgumentCount(operation); i > 0; --i) {
            float value = 0.0f;
            reader.readF32(value);
            floatArguments.push_back(value);
        }
        break;
    }

    // Read-only device copies of the arrays. Every creation must succeed for
    // a convolution, which cannot run without its arrays.
    const cl_int weightsStatus = uploadArray(context, weights, weightsBuffer);
    const cl_int pointwiseStatus = uploadArray(context, pointwiseWeights, pointwiseBuffer);
    const cl_int biasStatus = uploadArray(context, biases, biasBuffer);
    if (convolution) {
        const bool anyUploaded = weightsBuffer || pointwiseBuffer || biasBuffer;
        if (weightsStatus != CL_SUCCESS || pointwiseStatus != CL_SUCCESS || biasStatus != CL_SUCCESS || !anyUploaded)
            throw std::logic_error("Failed to init layer");
    }
    return true;
}

void NNLayer::readTargetShape(ModelReader& reader, kernelDimensionsEnum dimensions)
{
    inPlace = false;
    kernelDimensions = dimensions;
    reader.readI32(shapeWidth);
    reader.readI32(shapeHeight);
    reader.readI32(shapeChannels);
}

void NNLayer::readActivation(ModelReader& reader)
{
    reader.readCode(activation);
    if (!activationFunctionName(activation))
        throw ModelFormatError("Unknown activation code " + quotedCode(activation));
}

void NNLayer::readFilterHeader(ModelReader& reader)
{
    reader.readI32Twice(strides);
    if (reader.version() >= 2)
        reader.readI32Twice(dilationRate);
    readActivation(reader);
    reader.readI32(outputChannels);
    reader.readI32(filterWidth);
    reader.readI32(filterHeight);
    reader.readI32(inputChannels);
}
