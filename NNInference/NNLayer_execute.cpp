// NNLayer: one kernel launch. The launch geometry comes from the layer's work
// dimensions and the image the launch covers; work-groups shrink until they
// divide the global width, and a launch the device refuses for lack of
// resources or for its work-group size is retried with smaller ones.
#include "NNInference/NNLayer.h"

#include "NNInference/NNImage.h"
#include "NNInference/kernel_launch.h"
#include "NNInference/nn_error_log.h"
#include "utils/debug_log.h"

namespace {

// Zero or negative sizes become 0, so a bad image size gives an empty range instead of wrapping to
// a huge size_t.
size_t extent(int32_t value)
{
    return value > 0 ? size_t(value) : 0;
}

// All three global and local sizes, attached to the final error report.
std::string sizesText(const KernelLaunch& launch)
{
    return "GlobalWorkSize: " + std::to_string(launch.global[0]) + " " + std::to_string(launch.global[1]) + " " +
           std::to_string(launch.global[2]) + ", localWorkSize: " + std::to_string(launch.local[0]) + " " +
           std::to_string(launch.local[1]) + " " + std::to_string(launch.local[2]);
}

} // namespace

bool NNLayer::executeKernel(NNImage& image, cl_command_queue queue, cl_kernel kernel, int localX,
                            kernelDimensionsEnum dimensions, int localY)
{
    KernelLaunch launch;
    launch.kernel = kernel;
    const size_t width = extent(image.width), height = extent(image.height);
    // A layer with 0 output channels falls back to the image's channels for the flat range.
    const size_t channels = extent(outputChannels != 0 ? outputChannels : image.channels);
    // Arguments above zero override the layer's default work-group size.
    size_t x = size_t(localX > 0 ? localX : localWorkSizeX);
    size_t y = size_t(localY > 0 ? localY : localWorkSizeY);
    size_t z = 0;
    switch (dimensions) {
    case dimsFlat:
        launch.workDimensions = 1;
        launch.global[0] = width * height * channels;
        break;
    case dimsOneItem:
        launch.workDimensions = 1;
        launch.global[0] = 1;
        x = y = 1;
        break;
    case dimsPerColumn:
        launch.workDimensions = 1;
        launch.global[0] = width;
        break;
    case dimsPerPixel:
        launch.workDimensions = 2;
        launch.global[0] = width;
        launch.global[1] = height;
        break;
    case dimsPerElement:
        launch.workDimensions = 3;
        launch.global[0] = width;
        launch.global[1] = height;
        // The third dimension covers the output channels, with work-groups one channel deep.
        launch.global[2] = extent(outputChannels);
        z = 1;
        break;
    case dimsPerChannel:
        launch.workDimensions = 1;
        launch.global[0] = extent(outputChannels);
        break;
    case dimsPerRow:
        launch.workDimensions = 1;
        launch.global[0] = height;
        break;
    default:
        NNreportError("Unknown kernel dimensions " + std::to_string(int(dimensions)) + " for " +
                      fourCCText(operation));
        return false;
    }
    // The local width shrinks to a divisor of the global width. Global 100 with local 32 steps
    // down 32, 31, ... 25, and 25 divides 100; a global width of 97 ends at 1.
    while (x != 0 && launch.global[0] % x != 0)
        --x;
    launch.local[0] = x;
    launch.local[1] = y;
    launch.local[2] = z;

    cl_int status = enqueueKernelLaunch(queue, launch);
    if (status == CL_OUT_OF_RESOURCES) {
        if (globalLogging.load())
            addLineToTempLog("ailayers.log", "ExecuteKernel error for workdim " + std::to_string(int(dimensions)) +
                                                 ". Reducing localWorkSize");
        // First retry: the local width is quartered (32 becomes 8; anything below 4 becomes 1) and
        // the local height is set to 1.
        launch.local[0] = launch.local[0] < 4 ? 1 : launch.local[0] / 4;
        launch.local[1] = 1;
        status = enqueueKernelLaunch(queue, launch);
    }
    // This also catches a failure of the retry above. With 1 x 1 groups in the first two
    // dimensions the launch is sent again.
    if (status == CL_INVALID_WORK_GROUP_SIZE) {
        launch.local[0] = 1;
        launch.local[1] = 1;
        status = enqueueKernelLaunch(queue, launch);
    }
    // Any failure still left is reported along with the launch sizes.
    __oclCheckErrorEX(status, CL_SUCCESS, nullptr, "NNLayer", __LINE__, sizesText(launch));
    return status == CL_SUCCESS;
}
