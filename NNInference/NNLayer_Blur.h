// The IIR blur both ways ("IIRB") and the smoothing blur ("SBlu"): layers
// that run several kernels in a row, the filter chosen by intArgument
// (0 and any other value IIR blur, 1 bilateral, 2 median, 3 median of the
// luma in YUV). Reading, kernel choice and shape are those of NNLayer.
#pragma once

#include "NNInference/NNLayer.h"

class NNLayer_Blur : public NNLayer {
public:
    using NNLayer::NNLayer;

    bool processImages(NNImage& input, NNImage& output, cl_command_queue queue) override;

private:
    bool processBilateral(NNImage& input, NNImage& output, cl_command_queue queue);
    bool processMedian(NNImage& input, NNImage& output, cl_command_queue queue);
    bool processLumaMedian(NNImage& input, NNImage& output, cl_command_queue queue);
    bool processIirBlur(NNImage& input, NNImage& output, cl_command_queue queue);
};

// The weight k of the pixel itself in the IIR blur of radius `radius`:
// tan(pi/2 / (0.7 r + 1)), at most 0.9999 (r = 0 gives 0.9999, r = 10 about
// 0.199).
float iirBlurCoefficient(float radius);
