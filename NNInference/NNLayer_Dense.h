// "dens": a matrix times the input read as a plain vector; the output is
// 1 x 1 x M.
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_Dense : public NNLayer {
public:
    using NNLayer::NNLayer;

    // Reads activation, N, M, the N x M weights and the biases and uploads
    // them; a failed upload is reported and the load goes on.
    bool loadLayerFromStream(ModelReader& reader, const std::string& name, cl_context context, cl_device_id device,
                             kernelDimensionsEnum dimensions) override;
    // One work item per output value.
    bool loadKernel(cl_context context, cl_device_id device, std::string name) override;
    bool calculateOutputSize(NNLayer* (&inputs)[10]) override;
    // N values must exist in the input, and the arrays must cover N x M.
    bool checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const override;
};
