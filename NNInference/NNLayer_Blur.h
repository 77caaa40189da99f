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

    // Float argument `index` of the model file; 0 when the file gave fewer.
    float floatArgument(size_t index) const;
    // The arguments of both median filters (kernels 3 and 5).
    cl_int setMedianArguments(int slot, const NNImage& input, const NNImage& output);
    // The arguments of an IIR pass (kernels 0 and 1): the buffers, the
    // channel counts, the length of its rows or columns, k, then the model
    // file's floats after the radius.
    cl_int setIirArguments(int slot, cl_mem from, cl_mem to, int32_t length, float k);
    // Launches kernel `slot`, its arguments set, over `image` with the
    // layer's work-group size; a failed launch reports `failure` when given.
    bool launchPass(int slot, NNImage& image, kernelDimensionsEnum dimensions, cl_command_queue queue,
                    const char* failure = nullptr);
};

// The weight k of the pixel itself in the IIR blur of radius `radius`:
// tan(pi/2 / (0.7 r + 1)), at most 0.9999 (r = 0 gives 0.9999, r = 10 about
// 0.199).
float iirBlurCoefficient(float radius);
