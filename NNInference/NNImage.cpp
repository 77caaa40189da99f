/*
 * Builds an image's shape, then manages its device buffer and the model's shared count of existing
 * buffers. The constructor only marks ownership and records the element count. createBuffer later
 * makes the OpenCL buffer and counts it when it exists, and the destructor releases it and
 * uncounts it.
 */
#include "NNInference/NNImage.h"

#include "NNInference/nn_error_log.h"

NNImage::NNImage(int width, int height, int channels, bool allocate, int32_t* counter)
    : width(width), height(height), channels(channels), bufferCounter(counter)
{
    const int64_t count = size();
    // A zero-size image is never marked as owning, even when `allocate` is set.
    if (allocate && count != 0) {
        elementCount = uint32_t(count);
        ownsBuffer = true;
    }
}

NNImage::~NNImage()
{
    // An image that owns nothing, or whose creation failed, leaves the counter untouched.
    if (ownsBuffer && ownedBuffer_) {
        NN_CHECK_CL(ownedBuffer_.reset(), "NNImage");
        buffer = nullptr;
        if (bufferCounter)
            --*bufferCounter;
    }
    ownsBuffer = false;
    if (hostAllocated) {
        hostData.clear();
        hostData.shrink_to_fit();
    }
}

bool NNImage::createBuffer(cl_context context, unsigned int count)
{
    cl_int status = CL_SUCCESS;
    ownedBuffer_.reset(clCreateBuffer(context, CL_MEM_READ_WRITE, size_t(count) * sizeof(float), nullptr, &status));
    buffer = ownedBuffer_.get();
    NN_CHECK_CL(status, "NNImage");
    ownsBuffer = true;
    // The counter follows the buffers that exist, so a failed creation does
    // not count.
    if (ownedBuffer_ && bufferCounter)
        ++*bufferCounter;
    return status == CL_SUCCESS;
}
