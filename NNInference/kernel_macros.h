// Specialisation of kernel texts: the library's kernels carry placeholders
// (sizes, channel counts, strides, activation) that are replaced by a layer's
// numbers before the model's program is built, so every size reaches the
// compiler as a constant.
#pragma once

#include <string>

// Replaces every occurrence of `from`, left to right; the scan resumes behind
// each inserted text, so what `to` brings in is not scanned again.
void replaceAll(std::string& text, const std::string& from, const std::string& to);

// The numbers a layer gives its kernels.
struct KernelMacros {
    int inputChannels = 0;
    int inputChannels2 = 0;
    int inputChannels3 = 0;
    int outputChannels = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int strides = 1;
    int dilationRate = 1;
    int filterWidth = 0;
    int filterHeight = 0;
    std::string activation = "activationLinear"; // a function of the activation prelude
    int medianCoefficient = 256;
};

// The specialised copy of `source`. With `fixStrideOrigin`, "+(STRIDES/2)"
// first becomes "+((STRIDES-(FILTER_WIDTH%2))/2)", which moves the sampling
// origin of odd filters at stride 2 from 2x+1 to 2x. When the input channel
// count is a multiple of 4, INPUT_CHANNELS_T is a quarter of it and INPUTS_4
// becomes TRUE (vector mode); otherwise INPUTS_4 stays, undefined.
std::string applyKernelMacros(const std::string& source, const KernelMacros& values, bool fixStrideOrigin);
