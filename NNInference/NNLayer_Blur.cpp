#include "NNInference/NNLayer_Blur.h"

#include "NNInference/NNImage.h"
#include "NNInference/kernel_arguments.h"
#include "NNInference/nn_error_log.h"

#include <algorithm>
#include <cmath>

namespace {

enum BlurKernel { iirHorizontal = 0, iirVertical = 1, bilateral = 2, median = 3, rgbToYuv = 4, lumaMedian = 5,
                  yuvToRgb = 6 };

constexpr double halfPi = 1.57079632679489661923;

} // namespace

float iirBlurCoefficient(float radius)
{
    // The denominator in single precision, the quotient and the tangent in
    // double: the blur's strength depends on these exact values.
    const float denominator = 0.7f * radius + 1.0f;
    const double k = std::tan(halfPi / double(denominator));
    return float(std::min(k, double(0.9999f)));
}

bool NNLayer_Blur::processImages(NNImage& input, NNImage& output, cl_command_queue queue)
{
    switch (intArgument) {
    case 1:
        return processBilateral(input, output, queue);
    case 2:
        return processMedian(input, output, queue);
    case 3:
        return processLumaMedian(input, output, queue);
    default:
        return processIirBlur(input, output, queue);
    }
}

bool NNLayer_Blur::processBilateral(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const float r = floatArguments.size() > 0 ? floatArguments[0] : 0.0f;
    const float t = floatArguments.size() > 1 ? floatArguments[1] : 0.0f;
    cl_kernel k = kernels[bilateral].get();
    cl_int combined = CL_SUCCESS;
    combined |= NN_KERNEL_ARG(k, 0, input.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 1, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 2, inputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 3, outputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 4, output.width, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 5, output.height, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 6, r * 0.5f, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 7, 0.01f / (t * t), "NNLayer_Blur");
    ++runCount;
    if (!executeKernel(input, queue, k, 0, dimsPerPixel, 0))
        return false;
    return combined == CL_SUCCESS;
}

bool NNLayer_Blur::processMedian(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const float r = floatArguments.size() > 0 ? floatArguments[0] : 0.0f;
    const float t = floatArguments.size() > 1 ? floatArguments[1] : 0.0f;
    cl_kernel k = kernels[median].get();
    cl_int combined = CL_SUCCESS;
    combined |= NN_KERNEL_ARG(k, 0, input.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 1, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 2, inputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 3, outputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 4, output.width, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 5, std::max(1.0f, r), "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 6, float(medianCoefficient) * t, "NNLayer_Blur");
    ++runCount;
    if (!executeKernel(input, queue, k, 0, dimsPerRow, 0))
        return false;
    return combined == CL_SUCCESS;
}

bool NNLayer_Blur::processLumaMedian(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const float r = floatArguments.size() > 0 ? floatArguments[0] : 0.0f;
    const float t = floatArguments.size() > 1 ? floatArguments[1] : 0.0f;
    cl_int combined = CL_SUCCESS;

    // The input is converted in place and converted back at the end, so the
    // layers that read it later see their own pixels again.
    cl_kernel k = kernels[rgbToYuv].get();
    combined |= NN_KERNEL_ARG(k, 0, input.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 1, input.buffer, "NNLayer_Blur");
    if (!executeKernel(input, queue, k, 0, dimsPerPixel, 0)) {
        NNreportError("Execute kernel in RGB2YUV error");
        return false;
    }

    k = kernels[lumaMedian].get();
    combined |= NN_KERNEL_ARG(k, 0, input.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 1, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 2, inputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 3, outputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 4, output.width, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 5, std::max(1.0f, r), "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 6, float(medianCoefficient) * t, "NNLayer_Blur");
    if (!executeKernel(input, queue, k, 0, dimsPerRow, 0)) {
        NNreportError("Execute kernel in MedianLuma error");
        return false;
    }

    k = kernels[yuvToRgb].get();
    combined |= NN_KERNEL_ARG(k, 0, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 1, output.buffer, "NNLayer_Blur");
    if (!executeKernel(output, queue, k, 0, dimsPerPixel, 0)) {
        NNreportError("Execute kernel in YUV2RGB error");
        return false;
    }

    combined |= NN_KERNEL_ARG(k, 0, input.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(k, 1, input.buffer, "NNLayer_Blur");
    ++runCount;
    if (!executeKernel(input, queue, k, 0, dimsPerPixel, 0)) {
        NNreportError("Execute kernel in YUV2RGB2 error");
        return false;
    }
    return combined == CL_SUCCESS;
}

bool NNLayer_Blur::processIirBlur(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const float k = iirBlurCoefficient(floatArguments.empty() ? 0.0f : floatArguments[0]);
    cl_int combined = CL_SUCCESS;

    cl_kernel pass = kernels[iirHorizontal].get();
    cl_uint index = 0;
    combined |= NN_KERNEL_ARG(pass, index++, input.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, inputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, outputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, input.width, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, k, "NNLayer_Blur");
    for (size_t i = 1; i < floatArguments.size(); ++i)
        combined |= NN_KERNEL_ARG(pass, index++, floatArguments[i], "NNLayer_Blur");
    if (!executeKernel(input, queue, pass, 0, dimsPerRow, 0)) {
        NNreportError("Execute kernel in IIRBlurHorizontal error");
        return false;
    }

    // The vertical pass works in place on the horizontal result.
    pass = kernels[iirVertical].get();
    index = 0;
    combined |= NN_KERNEL_ARG(pass, index++, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, output.buffer, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, inputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, outputChannels, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, input.height, "NNLayer_Blur");
    combined |= NN_KERNEL_ARG(pass, index++, k, "NNLayer_Blur");
    for (size_t i = 1; i < floatArguments.size(); ++i)
        combined |= NN_KERNEL_ARG(pass, index++, floatArguments[i], "NNLayer_Blur");
    ++runCount;
    if (!executeKernel(input, queue, pass, 0, dimsPerColumn, 0)) {
        NNreportError("Execute kernel in IIRBlurVertical error");
        return false;
    }
    return combined == CL_SUCCESS;
}
