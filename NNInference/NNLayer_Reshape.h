// "Resh": copies its input's values into a target shape.
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_Reshape : public NNLayer {
public:
    using NNLayer::NNLayer;

    // Reads the target shape, as "Tile" does.
    bool loadLayerFromStream(ModelReader& reader, const std::string& name, cl_context context, cl_device_id device,
                             kernelDimensionsEnum dimensions) override;
    bool loadKernel(cl_context context, cl_device_id device, std::string name) override;
    // The output is the target shape.
    bool calculateOutputSize(NNLayer* (&inputs)[10]) override;
    // The copy reads as many values as it writes: the input must hold them.
    bool checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const override;
};
