/*
 * Clip layer: it reads two bounds from the stream, loads the per-pixel clip kernel and passes its
 * first input's shape through unchanged.
 */
#include "NNInference/NNLayer_NonLinear.h"

#include "NNInference/ModelReader.h"

bool NNLayer_NonLinear::loadLayerFromStream(ModelReader& reader, const std::string&, cl_context, cl_device_id,
                                            kernelDimensionsEnum)
{
    reader.readF32(minValue);
    reader.readF32(maxValue);
    return true;
}

bool NNLayer_NonLinear::loadKernel(cl_context context, cl_device_id device, std::string name)
{
    // Any other op returns false without adding a source or touching kernelDimensions.
    if (operation != op_Clip)
        return false;
    kernelDimensions = dimsPerPixel;
    return loadKernelRow(context, device, name);
}

bool NNLayer_NonLinear::calculateOutputSize(NNLayer* (&inputs)[10])
{
    if (!inputs[0])
        return false; // the general rule reports the missing input
    // Only slot 0 is read; other inputs are ignored.
    inputChannels = outputChannels = inputs[0]->outputChannels;
    outputWidth = inputs[0]->outputWidth;
    outputHeight = inputs[0]->outputHeight;
    return true;
}
