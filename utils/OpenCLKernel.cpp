// OpenCLKernel: device set-up, image upload and the three kernel launches.
// Each OpenCL status goes through CheckError; a step whose input a failed
// step should have made is not attempted, so no call gets a null handle.
#include "utils/OpenCLKernel.h"

#include "utils/OpenCLKernelCheck.h"
#include "utils/kernel_texts.h"
#include "utils/opencl_discovery.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

using opencl_kernel::CheckError;

namespace {

// Tag appended after each status name in set-up failures; InitOpenCL puts "Build error: " before
// the collected texts.
constexpr const char* kInitTag = " ";
constexpr cl_int kPlatformNotFound = -1001; // CL_PLATFORM_NOT_FOUND_KHR

// Only exactly "cpu" or "all" changes the type; unset, empty or other text, "CPU" included since
// the comparison is case-sensitive, gives GPU.
cl_device_type previewDeviceType()
{
    const char* value = std::getenv("CORVALLE_PREVIEW_DEVICE_TYPE");
    const std::string type = value ? value : "";
    if (type == "cpu")
        return CL_DEVICE_TYPE_CPU;
    if (type == "all")
        return CL_DEVICE_TYPE_ALL;
    return CL_DEVICE_TYPE_GPU;
}

// OpenCL takes sizes unsigned: a negative size becomes 0, which OpenCL
// refuses, rather than a huge one.
size_t extent(int size)
{
    return size_t(std::max(size, 0));
}

// Passes sizeof the argument as given, so the casts at each call decide the byte count: a plain
// double would pass 8 where a cl_float parameter takes 4.
template <typename T>
cl_int setArg(cl_kernel kernel, cl_uint index, const T& value)
{
    return clSetKernelArg(kernel, index, sizeof(T), &value);
}

} // namespace

OpenCLKernel::~OpenCLKernel()
{
    ClearOpenCL();
}

// Starts from nothing: an earlier call's objects are released first, and any failure, returned or
// thrown, releases the partial set-up and leaves the component disabled.
std::string OpenCLKernel::InitOpenCL()
{
    try {
        std::string ignored;
        releaseAll(ignored);
        // releaseAll's checks clear the flag only on a failed release; it is cleared here so the
        // component stays off until openDevice has fully succeeded.
        enabled = false;

        const std::string errors = openDevice();
        if (!errors.empty()) {
            releaseAll(ignored);
            enabled = false;
            return "Build error: " + errors;
        }
        enabled = true;
        return "";
    } catch (const std::exception& e) {
        std::string ignored;
        releaseAll(ignored);
        enabled = false;
        return e.what();
    }
}

// Opens device, context and queue and builds the program and kernels;
// returns the collected check texts, empty on success.
std::string OpenCLKernel::openDevice()
{
    std::string errors;
    bool ok = true;
    // check appends the status text and reports success; CheckError gets the local ok, so set-up
    // failures leave the member flag to InitOpenCL.
    auto check = [&](cl_int status) {
        errors += CheckError(status, kInitTag, ok);
        return status == CL_SUCCESS;
    };

    cl_device_id id = nullptr;
    {
        // Discovery runs under the lock from lockOpenCLDiscovery, held by this block only until
        // the device id is known; context creation and the build come after its release.
        const std::unique_lock<std::mutex> discovery = lockOpenCLDiscovery();
        cl_uint platformCount = 0;
        if (!check(clGetPlatformIDs(0, nullptr, &platformCount)))
            return errors;
        // A query that succeeds with no platform is what the ICD loader
        // reports as "platform not found"; the failure must not read as
        // success.
        if (platformCount == 0)
            return CheckError(kPlatformNotFound, kInitTag, ok);
        std::vector<cl_platform_id> platforms(platformCount);
        if (!check(clGetPlatformIDs(platformCount, platforms.data(), nullptr)))
            return errors;

        const cl_device_type type = previewDeviceType();
        cl_uint deviceCount = 0;
        // Only the first platform is searched, and only one id is asked for, so the first device
        // of the type is taken; a platform without one fails here with CL_DEVICE_NOT_FOUND from
        // clGetDeviceIDs.
        if (!check(clGetDeviceIDs(platforms[0], type, 0, nullptr, &deviceCount)))
            return errors;
        if (!check(clGetDeviceIDs(platforms[0], type, 1, &id, nullptr)))
            return errors;
    }
    if (!id)
        return CheckError(CL_DEVICE_NOT_FOUND, kInitTag, ok);
    device.reset(id);

    cl_int status = CL_SUCCESS;
    context.reset(clCreateContext(nullptr, 1, &id, nullptr, nullptr, &status));
    if (!check(status))
        return errors;
    queue.reset(clCreateCommandQueue(context.get(), id, 0, &status));
    if (!check(status))
        return errors;

    // One program source holds all three kernels; the names given to clCreateKernel below must
    // exist in it or creation fails.
    const char* text = utils_kernel_texts::soft_light;
    program.reset(clCreateProgramWithSource(context.get(), 1, &text, nullptr, &status));
    if (!check(status))
        return errors;
    if (!check(clBuildProgram(program.get(), 1, &id, nullptr, nullptr, nullptr)))
        return errors;

    // Kernel failures are collected rather than returned early, so one text names every kernel
    // that could not be made; any of them leaves errors non-empty and fails InitOpenCL.
    softLightKernel.reset(clCreateKernel(program.get(), "apply_softlight", &status));
    check(status);
    resizeKernel.reset(clCreateKernel(program.get(), "apply_resize", &status));
    check(status);
    softLightResizeKernel.reset(clCreateKernel(program.get(), "apply_softlight_resize", &status));
    check(status);
    return errors;
}

// Runs whether or not the component is enabled, and any failure clears enabled through CheckError.
std::string OpenCLKernel::SetupBuffersOpenCL(float* input, float* output, int w, int h, int dw, int dh)
{
    // The images of an earlier image are of no further use.
    std::string errors = CheckError(inputImage.reset(), "1", enabled);
    errors += CheckError(outputImage.reset(), "2", enabled);
    if (!errors.empty())
        return errors;
    if (!context)
        return CheckError(CL_INVALID_CONTEXT, "1", enabled);

    // Four floats per pixel: a 4000 × 3000 photo needs 48,000,000 floats. COPY_HOST_PTR copies the
    // arrays when the images are made, so the caller may reuse them afterwards.
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = extent(w);
    description.image_height = extent(h);
    cl_int status = CL_SUCCESS;
    inputImage.reset(clCreateImage(context.get(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &description,
                                   input, &status));
    // Assigned rather than appended: errors is known to be empty here.
    errors = CheckError(status, "1", enabled);
    if (!errors.empty())
        return errors;

    description.image_width = extent(dw);
    description.image_height = extent(dh);
    outputImage.reset(clCreateImage(context.get(), CL_MEM_WRITE_ONLY | CL_MEM_COPY_HOST_PTR, &format, &description,
                                    output, &status));
    return CheckError(status, "2", enabled);
}

std::string OpenCLKernel::RunOpenCLSoftLightPreview(unsigned char* mask, float*& output, float alpha, float warmth,
                                                    int w, int h, int dw, int dh)
{
    if (!enabled)
        return "";
    // Without the images of a set-up the kernel would get null image
    // arguments, which not every OpenCL refuses.
    if (!inputImage || !outputImage)
        return CheckError(CL_INVALID_MEM_OBJECT, "41", enabled);
    const size_t origin[3] = {0, 0, 0};
    // One work item per display pixel: 1280 × 720 gives 921,600 items, and region bounds the read
    // of the output image.
    const size_t region[3] = {extent(dw), extent(dh), 1};

    cl_int status = CL_SUCCESS;
    // USE_HOST_PTR lets the device read the caller's w × h mask bytes in place, so they must stay
    // unchanged until the kernel ends; each exit below releases the buffer only once no kernel can
    // still read it.
    ClMem maskBuffer(clCreateBuffer(context.get(), CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, extent(w) * extent(h),
                                    mask, &status));
    std::string errors = CheckError(status, "41", enabled);
    if (!errors.empty())
        return errors;

    cl_kernel kernel = softLightResizeKernel.get();
    const cl_mem maskHandle = maskBuffer.get();
    const cl_mem inputHandle = inputImage.get();
    const cl_mem outputHandle = outputImage.get();
    // Indices 0 to 8 follow the kernel's parameters: four cl_int sizes, two cl_float factors, then
    // the mask buffer and the input and output images.
    errors += CheckError(setArg(kernel, 0, cl_int(w)), "41", enabled);
    errors += CheckError(setArg(kernel, 1, cl_int(h)), "41", enabled);
    errors += CheckError(setArg(kernel, 2, cl_int(dw)), "41", enabled);
    errors += CheckError(setArg(kernel, 3, cl_int(dh)), "41", enabled);
    errors += CheckError(setArg(kernel, 4, cl_float(alpha)), "41", enabled);
    errors += CheckError(setArg(kernel, 5, cl_float(warmth)), "41", enabled);
    errors += CheckError(setArg(kernel, 6, maskHandle), "41", enabled);
    errors += CheckError(setArg(kernel, 7, inputHandle), "41", enabled);
    errors += CheckError(setArg(kernel, 8, outputHandle), "41", enabled);
    if (errors.empty()) {
        const size_t global[2] = {region[0], region[1]};
        errors += CheckError(clEnqueueNDRangeKernel(queue.get(), kernel, 2, nullptr, global, nullptr, 0, nullptr,
                                                    nullptr),
                             "5", enabled);
    }
    if (!errors.empty()) {
        errors += CheckError(maskBuffer.reset(), "41", enabled);
        return errors;
    }

    // Blocking read on an in-order queue returns after the kernel has written the image; row pitch
    // 0 means rows of dw × 4 floats packed one after another.
    errors += CheckError(clEnqueueReadImage(queue.get(), outputHandle, CL_TRUE, origin, region, 0, 0, output, 0,
                                            nullptr, nullptr),
                         "6", enabled);
    if (!errors.empty()) {
        // A read refused up front does not wait for the kernel, which reads
        // the caller's mask in place: let it end before the caller goes on.
        clFinish(queue.get());
    }
    // Released only now, when the kernel is done with the caller's mask.
    errors += CheckError(maskBuffer.reset(), "7", enabled);
    return errors;
}

// Its try block turns a std::exception into the returned text and disables the component; the
// handle destructors release the buffers during the unwinding.
std::string OpenCLKernel::RunOpenCLPlugin(unsigned char* clearMask, float* prediction, float*& image, float alpha,
                                          int w, int h)
{
    if (!enabled)
        return "";
    try {
        // Three floats per pixel for the image, one for the prediction and one byte of mask: 4000
        // × 3000 gives 144,000,000 image bytes.
        const size_t pixels = extent(w) * extent(h);
        cl_int status = CL_SUCCESS;
        std::string errors;
        // All three buffers copy from the caller at creation; one that fails leaves a null handle,
        // and the guard below keeps it from any launch.
        ClMem imageBuffer(clCreateBuffer(context.get(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                         pixels * 3 * sizeof(float), image, &status));
        errors += CheckError(status, "1", enabled);
        ClMem predictionBuffer(clCreateBuffer(context.get(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                              pixels * sizeof(float), prediction, &status));
        errors += CheckError(status, "4", enabled);
        ClMem maskBuffer(clCreateBuffer(context.get(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, pixels, clearMask,
                                        &status));
        errors += CheckError(status, "41", enabled);

        // Indices 0 to 5: width, height, alpha, then the prediction, mask and image buffers; the
        // image buffer is read and written in place.
        cl_kernel kernel = softLightKernel.get();
        errors += CheckError(setArg(kernel, 0, cl_int(w)), "41", enabled);
        errors += CheckError(setArg(kernel, 1, cl_int(h)), "41", enabled);
        errors += CheckError(setArg(kernel, 2, cl_float(alpha)), "41", enabled);
        errors += CheckError(setArg(kernel, 3, predictionBuffer.get()), "41", enabled);
        errors += CheckError(setArg(kernel, 4, maskBuffer.get()), "41", enabled);
        errors += CheckError(setArg(kernel, 5, imageBuffer.get()), "41", enabled);

        // A kernel whose buffers or arguments failed would run on null
        // pointers: it is launched only when everything before succeeded.
        if (errors.empty()) {
            const size_t global[2] = {extent(w), extent(h)};
            errors += CheckError(clEnqueueNDRangeKernel(queue.get(), kernel, 2, nullptr, global, nullptr, 0, nullptr,
                                                        nullptr),
                                 "5", enabled);
            errors += CheckError(clFinish(queue.get()), "41", enabled);
            // Read back only inside the launch branch, so after a failed buffer or argument the
            // caller's image is left as it was.
            errors += CheckError(clEnqueueReadBuffer(queue.get(), imageBuffer.get(), CL_TRUE, 0,
                                                     pixels * 3 * sizeof(float), image, 0, nullptr, nullptr),
                                 "41", enabled);
        }
        errors += CheckError(clFinish(queue.get()), "6", enabled);
        errors += CheckError(imageBuffer.reset(), "41", enabled);
        errors += CheckError(predictionBuffer.reset(), "41", enabled);
        errors += CheckError(maskBuffer.reset(), "41", enabled);
        return errors;
    } catch (const std::exception& e) {
        enabled = false;
        return e.what();
    }
}

// Unlike RunOpenCLPlugin it catches nothing: a std::exception reaches the caller, the buffer
// handles releasing their objects as they unwind.
std::string OpenCLKernel::RunOpenCLResize(float*& input, float*& output, int w, int h, int dw, int dh)
{
    if (!enabled)
        return "";
    // Three floats per input pixel, four per output: 4000 × 3000 gives 144,000,000 input bytes, a
    // 1280 × 720 display 14,745,600 output bytes.
    const size_t inputBytes = extent(w) * extent(h) * 3 * sizeof(float);
    const size_t outputBytes = extent(dw) * extent(dh) * 4 * sizeof(float);
    cl_int status = CL_SUCCESS;
    std::string errors;
    ClMem inputBuffer(clCreateBuffer(context.get(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, inputBytes, input,
                                     &status));
    errors += CheckError(status, "1", enabled);
    // The output is copied in as well, so a pixel the kernel does not write keeps the caller's
    // value after the read-back.
    ClMem outputBuffer(clCreateBuffer(context.get(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, outputBytes, output,
                                      &status));
    errors += CheckError(status, "2", enabled);

    cl_kernel kernel = resizeKernel.get();
    errors += CheckError(setArg(kernel, 0, cl_int(w)), "41", enabled);
    errors += CheckError(setArg(kernel, 1, cl_int(h)), "41", enabled);
    errors += CheckError(setArg(kernel, 2, cl_int(dw)), "41", enabled);
    errors += CheckError(setArg(kernel, 3, cl_int(dh)), "41", enabled);
    errors += CheckError(setArg(kernel, 4, inputBuffer.get()), "41", enabled);
    errors += CheckError(setArg(kernel, 5, outputBuffer.get()), "41", enabled);

    // As in RunOpenCLPlugin: no launch on buffers or arguments that failed.
    if (errors.empty()) {
        const size_t global[2] = {extent(dw), extent(dh)};
        errors += CheckError(clEnqueueNDRangeKernel(queue.get(), kernel, 2, nullptr, global, nullptr, 0, nullptr,
                                                    nullptr),
                             "5", enabled);
        errors += CheckError(clFinish(queue.get()), "5", enabled);
        // Blocking read of dw × dh × 4 floats into the caller's output, done only after a launch
        // that was attempted with every argument set.
        errors += CheckError(clEnqueueReadBuffer(queue.get(), outputBuffer.get(), CL_TRUE, 0, outputBytes, output, 0,
                                                 nullptr, nullptr),
                             "5", enabled);
    }
    errors += CheckError(clFinish(queue.get()), "5", enabled);
    errors += CheckError(inputBuffer.reset(), "5", enabled);
    errors += CheckError(outputBuffer.reset(), "5", enabled);
    return errors;
}

// A second call finds every handle empty: clFinish is skipped without a queue and each reset
// returns CL_SUCCESS, so it returns true.
bool OpenCLKernel::ClearOpenCL()
{
    std::string errors;
    releaseAll(errors);
    enabled = false;
    return errors.empty();
}

// Waits for the queue, then releases in dependency order: the images and
// kernels before the program, everything before the context.
void OpenCLKernel::releaseAll(std::string& errors)
{
    // clFinish needs a queue; calling it on none would add an error text of its own.
    if (queue)
        errors += CheckError(clFinish(queue.get()), "41", enabled);
    errors += CheckError(inputImage.reset(), "41", enabled);
    errors += CheckError(outputImage.reset(), "41", enabled);
    errors += CheckError(softLightResizeKernel.reset(), "41", enabled);
    errors += CheckError(softLightKernel.reset(), "41", enabled);
    errors += CheckError(resizeKernel.reset(), "41", enabled);
    errors += CheckError(program.reset(), "41", enabled);
    errors += CheckError(queue.reset(), "41", enabled);
    errors += CheckError(context.reset(), "41", enabled);
    errors += CheckError(device.reset(), "41", enabled);
}
