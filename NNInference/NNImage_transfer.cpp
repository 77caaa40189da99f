// NNImage: uploads into the image's buffer and read-backs into its host copy.
// Both block: the caller's pixels may go away, and the host copy is read as
// soon as the call returns.
#include "NNInference/NNImage.h"

#include "NNInference/nn_error_log.h"

#include <algorithm>

bool NNImage::copyFrom(const float* pixels, cl_command_queue queue)
{
    const size_t bytes = size_t(std::max<int64_t>(size(), 0)) * sizeof(float);
    const cl_int status = clEnqueueWriteBuffer(queue, buffer, CL_TRUE, 0, bytes, pixels, 0, nullptr, nullptr);
    NN_CHECK_CL(status, "NNImage");
    return status == CL_SUCCESS;
}

void NNImage::allocateCPU()
{
    if (!hostAllocated) {
        if (hostData.empty())
            hostData.resize(elementCount);
        hostAllocated = true;
    }
    const size_t needed = size_t(std::max<int64_t>(size(), 0));
    if (hostData.size() < needed)
        hostData.resize(std::max<size_t>(needed, elementCount), 0.0f);
}

bool NNImage::readFromGPU(cl_command_queue queue, cl_event**)
{
    allocateCPU();
    const size_t bytes = size_t(std::max<int64_t>(size(), 0)) * sizeof(float);
    const cl_int readStatus =
        clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, hostData.data(), 0, nullptr, nullptr);
    NN_CHECK_CL(readStatus, "NNImage");
    const cl_int flushStatus = clFlush(queue);
    NN_CHECK_CL(flushStatus, "NNImage");
    if (readStatus != CL_SUCCESS || flushStatus != CL_SUCCESS)
        return false;
    hostDataCurrent = true;
    return true;
}
