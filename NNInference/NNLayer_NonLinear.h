// "Clip": clamps its input. The stored bounds come from the model file; the
// clip kernel clamps to 0 ... 1.
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_NonLinear : public NNLayer {
public:
    using NNLayer::NNLayer;

    // Reads the two bounds; sets neither inPlace nor kernelDimensions.
    bool loadLayerFromStream(ModelReader& reader, const std::string& name, cl_context context, cl_device_id device,
                             kernelDimensionsEnum dimensions) override;
    // Only "Clip" has a kernel here; any other op loads nothing and says so
    // by its result alone.
    bool loadKernel(cl_context context, cl_device_id device, std::string name) override;
    // The input's shape.
    bool calculateOutputSize(NNLayer* (&inputs)[10]) override;

    float minValue = 0.0f;
    float maxValue = 1.0f;
};
