/*
 * Reshape layer. The target shape read from the stream becomes the output shape whatever the
 * input's shape. The bound check makes sure the copy kernel, which reads as many values as it
 * writes, finds all of them in the input.
 */
#include "NNInference/NNLayer_Reshape.h"

#include "NNInference/NNImage.h"

bool NNLayer_Reshape::loadLayerFromStream(ModelReader& reader, const std::string&, cl_context, cl_device_id,
                                          kernelDimensionsEnum dimensions)
{
    readTargetShape(reader, dimensions);
    return true;
}

bool NNLayer_Reshape::loadKernel(cl_context context, cl_device_id device, std::string name)
{
    // Set before the row lookup; the Resh row sets the same dimensions.
    kernelDimensions = dimsPerPixel;
    return loadKernelRow(context, device, name);
}

bool NNLayer_Reshape::calculateOutputSize(NNLayer* (&)[10])
{
    outputWidth = shapeWidth;
    outputHeight = shapeHeight;
    outputChannels = shapeChannels;
    return true;
}

bool NNLayer_Reshape::checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const
{
    if (!NNLayer::checkKernelBounds(inputImages, index))
        return false;
    const NNImage* input = inputImages[0];
    if (!input)
        return refuse(index, "input not connected");
    // The product is taken in int64. A 2 x 3 x 4 target copies 24 values and needs an input of at
    // least 24. A larger input passes.
    const int64_t copied = int64_t(outputWidth) * outputHeight * outputChannels;
    if (copied > input->size())
        return refuse(index, "target shape of " + std::to_string(copied) + " values is larger than its input of " +
                                 std::to_string(input->size()));
    return true;
}
