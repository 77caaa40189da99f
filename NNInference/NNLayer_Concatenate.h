// "conc": the channels of two or three inputs side by side.
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_Concatenate : public NNLayer {
public:
    using NNLayer::NNLayer;

    // Two or three inputs; a fourth input (or a third index below -1)
    // throws an int of value 4, which the model reader refuses.
    bool loadKernel(cl_context context, cl_device_id device, std::string name) override;
    // Input 1's width and height; the channels of every connected slot.
    bool calculateOutputSize(NNLayer* (&inputs)[10]) override;
    // Inputs of input 1's size, and an output wide enough for all of them.
    bool checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const override;

    // Connected input slots, counted by shape inference.
    int32_t inputCount = 0;
};
