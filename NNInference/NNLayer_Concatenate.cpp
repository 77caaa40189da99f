/*
 * Concatenation layer. Shape inference takes input 1's width and height and sums the channels of
 * every connected input slot. Loading picks the two-input or three-input kernel row. The bound
 * check then confirms that each connected image holds the channels recorded for its slot and that
 * the output can take their sum. calculateOutputSize must run before checkKernelBounds, because
 * the check compares the images against the counts it records.
 */
#include "NNInference/NNLayer_Concatenate.h"

#include "NNInference/NNImage.h"

#include <algorithm>
#include <limits>

bool NNLayer_Concatenate::loadKernel(cl_context context, cl_device_id device, std::string name)
{
    // A set inputs[3] means a fourth input. A third index below -1 is neither unconnected (-1) nor
    // a layer index.
    if (inputs[3] != -1 || inputs[2] < -1)
        throw 4;
    // Set before the row lookup. Both conc rows also give dimsPerPixel, so a found row writes the
    // same value again.
    kernelDimensions = dimsPerPixel;
    return loadKernelRow(context, device, name);
}

bool NNLayer_Concatenate::calculateOutputSize(NNLayer* (&layerInputs)[10])
{
    if (!layerInputs[0])
        return false; // the general rule reports the missing input
    inputChannels = layerInputs[0]->outputChannels;
    // An unconnected second or third slot records 0 channels for the kernel macros.
    inputChannels2 = layerInputs[1] ? layerInputs[1]->outputChannels : 0;
    inputChannels3 = layerInputs[2] ? layerInputs[2]->outputChannels : 0;
    sourceWidth = outputWidth = layerInputs[0]->outputWidth;
    sourceHeight = outputHeight = layerInputs[0]->outputHeight;
    int64_t channels = 0;
    inputCount = 0;
    // All ten slots are summed, not just three. Inputs of 3, 4 and 5 channels give 12 output
    // channels and an inputCount of 3.
    for (NNLayer* input : layerInputs) {
        if (!input)
            continue;
        channels += input->outputChannels;
        ++inputCount;
    }
    // A sum beyond the field saturates; the bounds check then refuses it.
    outputChannels = int32_t(std::clamp<int64_t>(channels, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
    return true;
}

bool NNLayer_Concatenate::checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const
{
    if (!NNLayer::checkKernelBounds(inputImages, index))
        return false;
    // Each connected slot must hold at least the channels recorded for it. An input 2 recorded
    // with 4 channels but arriving as a 3-channel image is refused.
    const int32_t read[3] = {inputChannels, inputChannels2, inputChannels3};
    int64_t written = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const NNImage* input = inputImages[slot];
        if (!input)
            continue;
        if (read[slot] < 0 || input->channels < read[slot])
            return refuse(index, "input " + std::to_string(slot + 1) + " has " + std::to_string(input->channels) +
                                     " channels, the kernel reads " + std::to_string(read[slot]));
        written += read[slot];
    }
    // Three non-negative int32 counts cannot overflow the int64 sum. With reads of 3 + 4 + 5 = 12,
    // an output below 12 channels is refused.
    if (written > outputChannels)
        return refuse(index, "output of " + std::to_string(outputChannels) + " channels for " +
                                 std::to_string(written) + " concatenated channels");
    return true;
}
