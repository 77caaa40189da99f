/*
 * Dense layer. Loading reads the activation, the input length N, the output length M, N x M
 * weights and the biases from the model stream, then uploads weights and biases. Shape inference
 * fixes a 1 x 1 output and keeps M from the stream. The bound check ties N and M to the connected
 * input image and to the sizes of both arrays before any launch.
 */
#include "NNInference/NNLayer_Dense.h"

#include "NNInference/ModelReader.h"
#include "NNInference/NNImage.h"

bool NNLayer_Dense::loadLayerFromStream(ModelReader& reader, const std::string&, cl_context context, cl_device_id,
                                        kernelDimensionsEnum dimensions)
{
    // Each output value reads the whole input, so the output must not share the input's buffer.
    inPlace = false;
    kernelDimensions = dimensions;
    readActivation(reader);
    reader.readI32(inputChannels);
    reader.readI32(outputChannels);
    // The weight count is inputChannels times outputChannels: 256 inputs and 10 outputs read 2560
    // floats.
    reader.readFloats(weights, ModelReader::checkedProduct({inputChannels, outputChannels}, "dense weights"));
    weightCount = int32_t(weights.size());
    // The bias count is stored apart from outputChannels. The bound check later needs at least
    // outputChannels biases.
    reader.readI32(biasCount);
    reader.readFloats(biases, biasCount);
    uploadArray(context, weights, weightsBuffer);
    uploadArray(context, biases, biasBuffer);
    return true;
}

bool NNLayer_Dense::loadKernel(cl_context context, cl_device_id device, std::string name)
{
    return loadKernelRow(context, device, name);
}

bool NNLayer_Dense::calculateOutputSize(NNLayer* (&)[10])
{
    // outputChannels stays as read from the stream.
    outputWidth = 1;
    outputHeight = 1;
    return true;
}

bool NNLayer_Dense::checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const
{
    if (!NNLayer::checkKernelBounds(inputImages, index))
        return false;
    const NNImage* input = inputImages[0];
    if (!input)
        return refuse(index, "input not connected");
    // The input is measured in values, not channels. A 4 x 4 x 16 input holds 256 values, so N may
    // be at most 256.
    if (inputChannels < 0 || inputChannels > input->size())
        return refuse(index, "reads " + std::to_string(inputChannels) + " values of an input of " +
                                 std::to_string(input->size()));
    if (int64_t(weights.size()) < int64_t(inputChannels) * outputChannels || int64_t(biases.size()) < outputChannels)
        return refuse(index, std::to_string(weights.size()) + " weights and " + std::to_string(biases.size()) +
                                 " biases for " + std::to_string(inputChannels) + " x " + std::to_string(outputChannels));
    return true;
}
