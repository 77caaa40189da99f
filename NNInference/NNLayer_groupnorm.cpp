// NNLayer: group normalisation ("grpn") in seven launches over six kernels:
// column sums, group means, centring, column sums of squares, group
// deviations, scaling and bias. Each launch sees the one before it through
// the in-order queue.
#include "NNInference/NNLayer.h"

#include "NNInference/NNImage.h"
#include "NNInference/kernel_arguments.h"
#include "NNInference/nn_error_log.h"

namespace {

enum GroupNormKernel { sumKernel = 0, plusKernel = 1, squareKernel = 2, multiplyKernel = 3, averageKernel = 4,
                       deviationKernel = 5 };

} // namespace

bool NNLayer::processImagesGroupNorm(NNImage& input, NNImage& output, cl_command_queue queue)
{
    // The kernels write into the scratch: without it they would write
    // through a null pointer.
    if (!groupSumsBuffer || !groupStatsBuffer) {
        NNreportError("No group normalisation scratch for layer " + fourCCText(operation));
        return false;
    }
    cl_mem in = input.buffer, out = output.buffer;
    cl_mem sums = groupSumsBuffer.get(), stats = groupStatsBuffer.get();
    cl_mem scale = weightsBuffer.get(), bias = biasBuffer.get();
    const int32_t width = input.width, height = input.height;

    // One step: the kernel's arguments from index 0, then its launch over
    // `image` (work-groups of `local` x `local`, 0 for the layer's own). A
    // failed argument does not stop the steps; it fails the run at the end.
    cl_int combined = CL_SUCCESS;
    auto step = [&](GroupNormKernel slot, NNImage& image, kernelDimensionsEnum dimensions, int local,
                    auto... arguments) {
        cl_kernel kernel = kernels[slot].get();
        combined |= NN_KERNEL_ARGS(kernel, 0, "NNLayer", arguments...);
        if (executeKernel(image, queue, kernel, local, dimensions, local))
            return true;
        NNreportError("Execute kernel in groupNorm error");
        return false;
    };

    if (!step(sumKernel, input, dimsPerColumn, 0, in, sums, height) ||
        !step(averageKernel, input, dimsOneItem, 1, sums, stats, scale, groups, width, height) ||
        !step(plusKernel, input, dimsPerPixel, 0, in, out, stats, height) ||
        !step(squareKernel, output, dimsPerColumn, 0, out, sums, height) ||
        !step(deviationKernel, input, dimsOneItem, 1, sums, stats, scale, groups, width, height) ||
        !step(multiplyKernel, output, dimsPerPixel, 0, out, out, stats, height))
        return false;
    // The centring kernel again, now adding the bias; the launch above keeps
    // the arguments it was enqueued with.
    ++runCount;
    if (!step(plusKernel, output, dimsPerPixel, 0, out, out, bias, height))
        return false;
    return combined == CL_SUCCESS;
}
