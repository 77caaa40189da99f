// The output image of one layer: its shape, its device buffer and a host
// copy for reading results back. Several images may share one buffer (the
// plan of NNModel::manageColocations); only the image that created it
// releases it.
#pragma once

#include "utils/cl_handle.h"

#include <CL/cl.h>

#include <cstdint>
#include <string>
#include <vector>

class NNImage {
public:
    // With `allocate`, the image is marked to own a buffer of its own size
    // (created later by createBuffer). `counter` is the model's count of
    // existing buffers, kept up to date by the images.
    NNImage(int width, int height, int channels, bool allocate, int32_t* counter);
    ~NNImage();
    NNImage(const NNImage&) = delete;
    NNImage& operator=(const NNImage&) = delete;

    // Creates a read-write buffer of `count` floats and owns it; true when
    // OpenCL created it (a failure is reported and leaves `buffer` null).
    bool createBuffer(cl_context context, unsigned int count);

    // width x height x channels, in 64 bits.
    int64_t size() const { return int64_t(width) * height * channels; }

    // Writes size() floats from `pixels` into the buffer; returns when the
    // device has them (NNImage_transfer.cpp).
    bool copyFrom(const float* pixels, cl_command_queue queue);
    // Reads the buffer's size() floats into hostData and returns when they
    // are there; `event` is not used. Sets hostDataCurrent on success.
    bool readFromGPU(cl_command_queue queue, cl_event** event = nullptr);
    // Sizes hostData: elementCount floats the first time, and never fewer
    // than size() floats.
    void allocateCPU();

    int32_t width, height, channels;
    std::vector<float> hostData;
    // The device buffer; the same handle in every image that shares it.
    cl_mem buffer = nullptr;
    bool ownsBuffer = false;
    bool hostDataCurrent = false;
    // Floats the owned buffer holds: the largest image that shares it.
    uint32_t elementCount = 0;
    bool hostAllocated = false;
    std::string logFileName;
    int32_t* bufferCounter;

private:
    ClMem ownedBuffer_;
};
