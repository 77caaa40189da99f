/*
 * Builds and launches single OpenCL kernels for the kernel tests on one device, sharing one
 * context and one command queue across every test through harness(). A test first calls build()
 * with kernel texts, usually made by specialise(). That makes the built program current and
 * empties the kernel cache. kernel() then creates kernels by name from the current program, while
 * upload(), buffer() and read() move float arrays to and from device buffers. run() binds the
 * arguments, launches over the global range and waits for the queue to finish. Any failure leaves
 * its reason in error_, which later failures overwrite.
 */
#include "tests/NNInference/kernel_harness.h"

#include "tests/NNInference/kernel_check.h"

#include "NNInference/kernel_texts.h"

#include <algorithm>

namespace kernel_testing {

namespace {

// Fixed options added to every build. They start with a space, and extra options are appended
// after another space. Because the options are part of the program cache key, the same text built
// with different extra options becomes a separate program.
const std::string kBuildOptions =
    " -cl-denorms-are-zero -cl-no-signed-zeros -cl-unsafe-math-optimizations -cl-finite-math-only";

// Asks for the log size first, then fills a string of that size. If the size query itself fails, a
// placeholder text is returned instead of a log.
std::string buildLog(cl_program program, cl_device_id device)
{
    size_t size = 0;
    if (clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != CL_SUCCESS)
        return "(no build log)";
    std::string log(size, '\0');
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    return log;
}

} // namespace

// The name is substituted before the macros, so the macros also apply to the define and undef
// lines around the text. The trailing newline keeps texts joined one after another on separate
// lines.
std::string specialise(const char* text, const std::string& name, const KernelMacros& macros, bool fixStrideOrigin,
                       const std::string& word)
{
    std::string source = text;
    replaceAll(source, "KERNEL_NAME", name);
    if (!word.empty())
        source = "#define " + word + " 1\n" + source + "\n#undef " + word + "\n";
    return applyKernelMacros(source, macros, fixStrideOrigin) + "\n";
}

std::string stripComments(const std::string& text)
{
    std::string code;
    // The index advances inside the branches, not in the loop header, because each branch moves it
    // by a different amount.
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            // A line comment on the last line with no newline ends the scan.
            if (i == std::string::npos)
                break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            code += ' ';
        } else {
            code += text[i++];
        }
    }
    return code;
}

// Uses only the first platform and the first device of any type on it. Every failure returns early
// with error_ set, and the queue is then never created, which is what ready() reports.
KernelHarness::KernelHarness()
{
    cl_platform_id platform = nullptr;
    cl_uint platforms = 0;
    if (clGetPlatformIDs(1, &platform, &platforms) != CL_SUCCESS || platforms == 0) {
        error_ = "no OpenCL platform";
        return;
    }
    if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device_, nullptr) != CL_SUCCESS) {
        error_ = "no OpenCL device";
        return;
    }
    cl_int status = CL_SUCCESS;
    // The status is checked after reset because the handle alone is not used here to detect
    // failure.
    context_.reset(clCreateContext(nullptr, 1, &device_, nullptr, nullptr, &status));
    if (status != CL_SUCCESS) {
        error_ = "clCreateContext failed: " + std::to_string(status);
        return;
    }
    queue_.reset(clCreateCommandQueue(context_.get(), device_, 0, &status));
    if (status != CL_SUCCESS) {
        // Clears the queue handle so that ready() reports false after a failed creation.
        queue_.reset();
        error_ = "clCreateCommandQueue failed: " + std::to_string(status);
    }
}

// Source and options together form the cache key, so a second call with the same text and options
// reuses the built program without compiling. On failure, current_ and the kernel cache keep their
// previous state.
bool KernelHarness::build(const std::string& texts, const std::string& extraOptions)
{
    // The activation prelude always comes first, so the given texts can use the activation
    // functions it defines.
    const std::string source = std::string(kernel_texts::kernel_activations) + texts;
    const std::string options = kBuildOptions + (extraOptions.empty() ? "" : " " + extraOptions);
    auto found = programs_.find(options + "\n" + source);
    if (found == programs_.end()) {
        const char* text = source.c_str();
        const size_t length = source.size();
        cl_int status = CL_SUCCESS;
        ClProgram program(clCreateProgramWithSource(context_.get(), 1, &text, &length, &status));
        if (status != CL_SUCCESS) {
            error_ = "clCreateProgramWithSource failed: " + std::to_string(status);
            return false;
        }
        // A failed build stores the device's build log as the error, so a test can print the
        // compiler messages.
        if (clBuildProgram(program.get(), 1, &device_, options.c_str(), nullptr, nullptr) != CL_SUCCESS) {
            error_ = buildLog(program.get(), device_);
            return false;
        }
        found = programs_.emplace(options + "\n" + source, std::move(program)).first;
    }
    // current_ is a non-owning handle; the program itself stays owned by programs_ for the
    // harness's lifetime.
    current_ = found->second.get();
    // Cached kernels belong to the previous program and must not be returned for names in the new
    // one. The cache is emptied even when the same program is rebuilt from the cache.
    kernels_.clear();
    return true;
}

// Kernels are cached by name for the current program. A failed creation returns nullptr with the
// reason in error_ and is not cached, so a later call tries again.
cl_kernel KernelHarness::kernel(const std::string& name)
{
    auto found = kernels_.find(name);
    if (found != kernels_.end())
        return found->second.get();
    cl_int status = CL_SUCCESS;
    ClKernel kernel(clCreateKernel(current_, name.c_str(), &status));
    if (status != CL_SUCCESS) {
        error_ = "clCreateKernel " + name + " failed: " + std::to_string(status);
        return nullptr;
    }
    return kernels_.emplace(name, std::move(kernel)).first->second.get();
}

ClMem KernelHarness::upload(const std::vector<float>& values)
{
    cl_int status = CL_SUCCESS;
    // A buffer of at least one float: OpenCL refuses empty buffers.
    std::vector<float> data = values.empty() ? std::vector<float>(1, 0.0f) : values;
    // CL_MEM_COPY_HOST_PTR copies the host data at creation, so the local vector may be destroyed
    // when this returns.
    return ClMem(clCreateBuffer(context_.get(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, data.size() * sizeof(float),
                                data.data(), &status));
}

// A buffer of `floats` copies of `fill`; zero floats still gives a one-float buffer through
// upload().
ClMem KernelHarness::buffer(size_t floats, float fill)
{
    return upload(std::vector<float>(floats, fill));
}

std::vector<float> KernelHarness::read(const ClMem& buffer, size_t floats)
{
    std::vector<float> values(floats);
    // A blocking read from offset 0. Zero floats gives an empty vector without any OpenCL call.
    // After a failed read every value becomes -12345 instead of the zeros the vector started with.
    if (floats > 0 && clEnqueueReadBuffer(queue_.get(), buffer.get(), CL_TRUE, 0, floats * sizeof(float),
                                          values.data(), 0, nullptr, nullptr) != CL_SUCCESS)
        values.assign(floats, -12345.0f);
    return values;
}

// Arguments bind in order, so args[i] is kernel argument i. The first failing clSetKernelArg
// status is returned before any launch.
cl_int KernelHarness::run(cl_kernel kernel, const std::vector<KernelArg>& args, const std::vector<size_t>& global,
                          size_t localX)
{
    for (cl_uint i = 0; i < args.size(); i++) {
        cl_int status = std::visit(
            [&](auto value) { return clSetKernelArg(kernel, i, sizeof(value), &value); }, args[i]);
        if (status != CL_SUCCESS)
            return status;
    }
    // The x size shrinks one step at a time until it divides the global x size. For example,
    // global 100 with localX 16 tries 16 through 11 and stops at 10. The y and z sizes are always
    // 1, and localX 0 is treated as 1.
    size_t local[3] = {std::max<size_t>(localX, 1), 1, 1};
    while (local[0] > 1 && global[0] % local[0] != 0)
        local[0]--;
    // The number of work dimensions is the number of entries in `global`, and a null offset starts
    // every dimension at 0.
    cl_int status = clEnqueueNDRangeKernel(queue_.get(), kernel, static_cast<cl_uint>(global.size()), nullptr,
                                           global.data(), local, 0, nullptr, nullptr);
    if (status != CL_SUCCESS)
        return status;
    // Waits for the queue, so results can be read and the next launch sees this one's output.
    return clFinish(queue_.get());
}

// One shared harness, constructed on the first call, so the device setup and the program cache
// last across all tests.
KernelHarness& harness()
{
    static KernelHarness instance;
    return instance;
}

} // namespace kernel_testing
