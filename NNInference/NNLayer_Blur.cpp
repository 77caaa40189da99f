/*
 * Runs the blur layers by dispatching on intArgument to one of four filters. Each filter sets a
 * kernel's arguments and launches it through executeKernel with the layer's default work-group
 * size. The luma median and the IIR blur chain several launches over the same buffers in a fixed
 * order, and a failed launch stops the chain at once. Argument statuses are ORed together and the
 * launches still run, so a bad argument turns the result false only after the kernels have run.
 * runCount grows by at most one per run, not once per launch.
 */
#include "NNInference/NNLayer_Blur.h"

#include "NNInference/NNImage.h"
#include "NNInference/kernel_arguments.h"
#include "NNInference/nn_error_log.h"

#include <algorithm>
#include <cmath>

namespace {

// These are fixed indices into kernels: the luma median uses slots 4, 5 and 6, and the IIR blur
// uses slots 0 and 1.
enum BlurKernel { iirHorizontal = 0, iirVertical = 1, bilateral = 2, median = 3, rgbToYuv = 4, lumaMedian = 5,
                  yuvToRgb = 6 };

constexpr double halfPi = 1.57079632679489661923;
constexpr const char* sourceName = "NNLayer_Blur";

} // namespace

float iirBlurCoefficient(float radius)
{
    // The denominator in single precision, the quotient and the tangent in
    // double: the blur's strength depends on these exact values.
    const float denominator = 0.7f * radius + 1.0f;
    // For example, r = 2 gives a denominator of 2.4 and tan(0.6545), about 0.767. Any r up to
    // about 1.43 reaches the 0.9999 cap, because the angle then stays at or above pi/4.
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

float NNLayer_Blur::floatArgument(size_t index) const
{
    return index < floatArguments.size() ? floatArguments[index] : 0.0f;
}

cl_int NNLayer_Blur::setMedianArguments(int slot, const NNImage& input, const NNImage& output)
{
    // The radius is at least 1, and the threshold is medianCoefficient (256 unless changed) times
    // float 1, so float 1 = 0.5 gives 128.
    return NN_KERNEL_ARGS(kernels[slot].get(), 0, sourceName, input.buffer, output.buffer, inputChannels, outputChannels,
                          output.width, std::max(1.0f, floatArgument(0)),
                          float(medianCoefficient) * floatArgument(1));
}

cl_int NNLayer_Blur::setIirArguments(int slot, cl_mem from, cl_mem to, int32_t length, float k)
{
    cl_kernel kernel = kernels[slot].get();
    cl_int combined = NN_KERNEL_ARGS(kernel, 0, sourceName, from, to, inputChannels, outputChannels, length, k);
    // Index 6 follows the six fixed arguments. Float 0 is the radius, already turned into k, so
    // the extras start at float 1: floats {4, a, b} put a at index 6 and b at index 7.
    cl_uint index = 6;
    for (size_t i = 1; i < floatArguments.size(); ++i)
        combined |= NN_KERNEL_ARG(kernel, index++, floatArguments[i], sourceName);
    return combined;
}

bool NNLayer_Blur::launchPass(int slot, NNImage& image, kernelDimensionsEnum dimensions, cl_command_queue queue,
                              const char* failure)
{
    if (executeKernel(image, queue, kernels[slot].get(), 0, dimensions, 0))
        return true;
    if (failure)
        NNreportError(failure);
    return false;
}

bool NNLayer_Blur::processBilateral(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const float r = floatArgument(0);
    const float t = floatArgument(1);
    const cl_int combined = NN_KERNEL_ARGS(kernels[bilateral].get(), 0, sourceName, input.buffer, output.buffer,
                                           inputChannels, outputChannels, output.width, output.height, r * 0.5f,
                                           0.01f / (t * t));
    ++runCount;
    return launchPass(bilateral, input, dimsPerPixel, queue) && combined == CL_SUCCESS;
}

bool NNLayer_Blur::processMedian(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const cl_int combined = setMedianArguments(median, input, output);
    ++runCount;
    return launchPass(median, input, dimsPerRow, queue) && combined == CL_SUCCESS;
}

bool NNLayer_Blur::processLumaMedian(NNImage& input, NNImage& output, cl_command_queue queue)
{
    // The input is converted in place and converted back at the end, so the
    // layers that read it later see their own pixels again.
    cl_int combined = NN_KERNEL_ARGS(kernels[rgbToYuv].get(), 0, sourceName, input.buffer, input.buffer);
    if (!launchPass(rgbToYuv, input, dimsPerPixel, queue, "Execute kernel in RGB2YUV error"))
        return false;

    combined |= setMedianArguments(lumaMedian, input, output);
    if (!launchPass(lumaMedian, input, dimsPerRow, queue, "Execute kernel in MedianLuma error"))
        return false;

    // The output is converted back to RGB in place before the input is. Both conversions use the
    // yuvToRgb kernel, and its arguments are set again between the two launches.
    combined |= NN_KERNEL_ARGS(kernels[yuvToRgb].get(), 0, sourceName, output.buffer, output.buffer);
    if (!launchPass(yuvToRgb, output, dimsPerPixel, queue, "Execute kernel in YUV2RGB error"))
        return false;

    combined |= NN_KERNEL_ARGS(kernels[yuvToRgb].get(), 0, sourceName, input.buffer, input.buffer);
    ++runCount;
    if (!launchPass(yuvToRgb, input, dimsPerPixel, queue, "Execute kernel in YUV2RGB2 error"))
        return false;
    return combined == CL_SUCCESS;
}

bool NNLayer_Blur::processIirBlur(NNImage& input, NNImage& output, cl_command_queue queue)
{
    const float k = iirBlurCoefficient(floatArgument(0));
    cl_int combined = setIirArguments(iirHorizontal, input.buffer, output.buffer, input.width, k);
    // Rows span the input width and columns span the input height, and both passes launch over the
    // input's geometry.
    if (!launchPass(iirHorizontal, input, dimsPerRow, queue, "Execute kernel in IIRBlurHorizontal error"))
        return false;

    // The vertical pass works in place on the horizontal result.
    combined |= setIirArguments(iirVertical, output.buffer, output.buffer, input.height, k);
    ++runCount;
    if (!launchPass(iirVertical, input, dimsPerColumn, queue, "Execute kernel in IIRBlurVertical error"))
        return false;
    return combined == CL_SUCCESS;
}
