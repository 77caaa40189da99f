// "Tile": repeats its input over a target shape (width, height, channels).
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_Tile : public NNLayer {
public:
    using NNLayer::NNLayer;

    // Reads the target shape (three i32).
    bool loadLayerFromStream(ModelReader& reader, const std::string& name, cl_context context, cl_device_id device,
                             kernelDimensionsEnum dimensions) override;
    // The output is the target shape; the input's sizes are kept for the
    // kernel, which reads it modulo its own width, height and channels.
    bool calculateOutputSize(NNLayer* (&inputs)[10]) override;
    // The input must have at least one pixel and one channel.
    bool checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const override;
};
