// The IIR blur both ways ("IIRB") and the smoothing blur ("SBlu"): layers
// that run several kernels in a row, the filter chosen by intArgument.
// Reading, kernel choice and shape are those of NNLayer.
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_Blur : public NNLayer {
public:
    using NNLayer::NNLayer;
};
