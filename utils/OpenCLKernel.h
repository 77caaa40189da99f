// OpenCLKernel: the editor's soft-light preview on an OpenCL device of its
// own (platform, device, context, queue and one program of three image
// kernels), apart from the inference engine's runtime.
//
// - Every operation that can fail returns a text; an empty text is success.
// - Any OpenCL error also disables the component for the rest of its life;
//   the caller then falls back to the CPU blend in the same call.
// - The device is the first GPU of the first platform. The environment
//   variable CORVALLE_PREVIEW_DEVICE_TYPE ("gpu" default, "cpu", "all")
//   changes the device type, for tests and diagnostics on machines whose
//   OpenCL has no GPU.
// - Not thread-safe: one engine uses one object from one thread at a time.
#pragma once

#include "utils/cl_handle.h"

#include <CL/cl.h>

#include <cstddef>
#include <string>

class OpenCLKernel {
public:
    OpenCLKernel() = default;
    ~OpenCLKernel();
    OpenCLKernel(const OpenCLKernel&) = delete;
    OpenCLKernel& operator=(const OpenCLKernel&) = delete;

    // Opens the device, context and queue, builds the program and creates the
    // kernels; on success the component is enabled. A failure gives
    // "Build error: " and the names of the failed OpenCL calls.
    std::string InitOpenCL();

    // Uploads the photo and the prediction (w x h RGBA floats: red, green,
    // blue, prediction) and the display image (dw x dh RGBA floats) into the
    // kernels' images, replacing those of an earlier call.
    std::string SetupBuffersOpenCL(float* input, float* output, int w, int h, int dw, int dh);

    // The preview: blends the box means of the uploaded photo with the
    // effect (prediction x 2 alpha x mask / 255) at display size and reads
    // the result into `output` (dw x dh RGBA floats, not clamped). `mask` is
    // w x h bytes and is used in place. Warmth is the factor W (1 to 1.5).
    // Disabled: does nothing and returns "".
    std::string RunOpenCLSoftLightPreview(unsigned char* mask, float*& output, float alpha, float warmth, int w, int h,
                                          int dw, int dh);

    // Full-resolution blend of `prediction` into `image` (w x h RGB floats, in
    // place), without warmth. Disabled: does nothing and returns "".
    std::string RunOpenCLPlugin(unsigned char* clearMask, float* prediction, float*& image, float alpha, int w, int h);

    // Box downscale of `input` (w x h RGB floats) into `output` (dw x dh RGBA
    // floats, alpha 1). Disabled: does nothing and returns "".
    std::string RunOpenCLResize(float*& input, float*& output, int w, int h, int dw, int dh);

    // Releases every OpenCL object held, enabled or not, and disables the
    // component. True when every release succeeded (also when nothing was held).
    bool ClearOpenCL();

    bool isEnableGPU() const { return enabled; }
    void DisableGPU() { enabled = false; }

    // Reads the device's first two maximum work-item sizes. Returns "".
    std::string TryBuild(cl_device_id device);
    size_t getMaxWorkItemSizeX() const { return maxWorkItemSizeX; }
    size_t getMaxWorkItemSizeY() const { return maxWorkItemSizeY; }

private:
    using ClDevice = ClHandle<cl_device_id, clReleaseDevice>;

    std::string openDevice();
    void releaseAll(std::string& errors);

    bool enabled = false;
    size_t maxWorkItemSizeX = 0;
    size_t maxWorkItemSizeY = 0;
    ClContext context;
    ClQueue queue;
    ClProgram program;
    ClDevice device;
    ClKernel softLightKernel;
    ClKernel resizeKernel;
    ClKernel softLightResizeKernel;
    ClMem inputImage;
    ClMem outputImage;
};
