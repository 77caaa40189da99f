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
    cl_int combined = CL_SUCCESS;
    auto failed = [](bool launched) {
        if (!launched)
            NNreportError("Execute kernel in groupNorm error");
        return !launched;
    };

    cl_kernel k = kernels[sumKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, in, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, sums, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, input.height, "NNLayer");
    if (failed(executeKernel(input, queue, k, 0, dimsPerColumn, 0)))
        return false;

    k = kernels[averageKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, sums, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, stats, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, scale, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 3, groups, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 4, input.width, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 5, input.height, "NNLayer");
    if (failed(executeKernel(input, queue, k, 1, dimsOneItem, 1)))
        return false;

    k = kernels[plusKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, in, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, out, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, stats, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 3, input.height, "NNLayer");
    if (failed(executeKernel(input, queue, k, 0, dimsPerPixel, 0)))
        return false;

    k = kernels[squareKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, out, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, sums, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, input.height, "NNLayer");
    if (failed(executeKernel(output, queue, k, 0, dimsPerColumn, 0)))
        return false;

    k = kernels[deviationKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, sums, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, stats, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, scale, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 3, groups, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 4, input.width, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 5, input.height, "NNLayer");
    if (failed(executeKernel(input, queue, k, 1, dimsOneItem, 1)))
        return false;

    k = kernels[multiplyKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, out, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, out, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, stats, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 3, input.height, "NNLayer");
    if (failed(executeKernel(output, queue, k, 0, dimsPerPixel, 0)))
        return false;

    // The centring kernel again, now adding the bias; the launch above keeps
    // the arguments it was enqueued with.
    k = kernels[plusKernel].get();
    combined |= NN_KERNEL_ARG(k, 0, out, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 1, out, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 2, bias, "NNLayer");
    combined |= NN_KERNEL_ARG(k, 3, input.height, "NNLayer");
    ++runCount;
    if (failed(executeKernel(output, queue, k, 0, dimsPerPixel, 0)))
        return false;
    return combined == CL_SUCCESS;
}
