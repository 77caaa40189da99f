// Convolution kernel speed on the first OpenCL device, launched the way the
// network launches them: the text specialised for the layer, built with the
// network's options, one work item per output pixel with the convolutions'
// work-group size (32 x 1, shrunk to divide the width) and the layer's
// argument list. Each figure is the median of several runs after a warm-up,
// printed beside an FMA loop run on the same device in the same process, so
// a busy machine shows in both.
//
//   bench_kernels [runs]
#include "NNInference/kernel_macros.h"
#include "NNInference/kernel_texts.h"
#include "bench/bench_support.h"
#include "utils/cl_handle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// These options are used for every build in this tool, including the FMA loop, so the reference
// and the convolutions compile under the same relaxed floating-point rules.
const char* const kBuildOptions =
    " -cl-denorms-are-zero -cl-no-signed-zeros -cl-unsafe-math-optimizations -cl-finite-math-only";

// Twelve independent chains of 16-wide FMAs, enough to keep two FMA units
// busy through their latency.
const char* const kFmaPeak = R"CL(
__kernel void fmaPeak(__global float* out, float a, float b, int iterations)
{
    float16 x[12];
    for (int c = 0; c < 12; c++)
        x[c] = (float16)(get_global_id(0) + c);
    for (int i = 0; i < iterations; i++) {
#pragma unroll
        for (int c = 0; c < 12; c++)
            x[c] = fma(x[c], a, b);
    }
    float16 s = 0.0f;
    for (int c = 0; c < 12; c++)
        s += x[c];
    out[get_global_id(0)] = s.s0 + s.s5 + s.sa + s.sf;
}
)CL";

struct Device {
    cl_device_id id = nullptr;
    ClContext context;
    ClQueue queue;
};

// Takes the first platform and that platform's first device of any type. It returns false at the
// first failing call, leaving the device partly filled.
bool openDevice(Device& device)
{
    cl_platform_id platform = nullptr;
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device.id, nullptr) != CL_SUCCESS)
        return false;
    cl_int status = CL_SUCCESS;
    device.context.reset(clCreateContext(nullptr, 1, &device.id, nullptr, nullptr, &status));
    if (status != CL_SUCCESS)
        return false;
    device.queue.reset(clCreateCommandQueue(device.context.get(), device.id, 0, &status));
    return status == CL_SUCCESS;
}

// On a failed creation or build this prints the build log and returns an empty ClProgram, which
// callers test with !program.
ClProgram buildProgram(const Device& device, const std::string& source)
{
    const char* text = source.c_str();
    const size_t length = source.size();
    cl_int status = CL_SUCCESS;
    ClProgram program(clCreateProgramWithSource(device.context.get(), 1, &text, &length, &status));
    if (status != CL_SUCCESS || clBuildProgram(program.get(), 1, &device.id, kBuildOptions, nullptr, nullptr) != CL_SUCCESS) {
        size_t size = 0;
        // The build log is read in two calls: first its size, then the text into a string of that
        // size.
        clGetProgramBuildInfo(program.get(), device.id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
        std::string log(size, '\0');
        clGetProgramBuildInfo(program.get(), device.id, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
        std::fprintf(stderr, "build failed:\n%s\n", log.c_str());
        return ClProgram();
    }
    return program;
}

// Fills `count` floats uniformly from -1 to 1 with a fixed seed, so every run of the tool times
// the same data. CL_MEM_COPY_HOST_PTR copies the vector at creation, so the vector may go when the
// function returns.
ClMem randomBuffer(const Device& device, size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = distribution(generator);
    cl_int status = CL_SUCCESS;
    return ClMem(clCreateBuffer(device.context.get(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, count * sizeof(float),
                                values.data(), &status));
}

struct Timing {
    double seconds = -1;    // median wall-clock time of one launch
    double cpuSeconds = -1; // median process CPU time of one launch
};

double processCpuSeconds()
{
    timespec now{};
    // This is CPU time over all threads of the process, so it includes threads that the OpenCL
    // implementation runs inside the process.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Medians of `runs` timed launches after two untimed ones (the first launch
// also compiles the work-group function).
Timing timeLaunches(const Device& device, cl_kernel kernel, cl_uint dimensions, const size_t* global,
                    const size_t* local, int runs)
{
    std::vector<double> times, cpuTimes;
    // There are runs + 2 iterations, of which the first two are not recorded. clFinish inside the
    // timed region makes each figure cover the whole execution, not just the enqueue.
    for (int i = 0; i < runs + 2; i++) {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Any failed enqueue or finish abandons the timing and returns the default -1 values.
        if (clEnqueueNDRangeKernel(device.queue.get(), kernel, dimensions, nullptr, global, local, 0, nullptr, nullptr) !=
                CL_SUCCESS ||
            clFinish(device.queue.get()) != CL_SUCCESS)
            return {};
        if (i >= 2) {
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpuTimes.push_back(processCpuSeconds() - cpuStart);
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    // Takes the middle element: with 7 runs that is index 3, and with an even count the upper of
    // the two middle values. Since main allows at least 1 run, the vectors are never empty.
    return {times[times.size() / 2], cpuTimes[cpuTimes.size() / 2]};
}

struct Figures {
    double gflops = -1;    // by wall-clock time
    double cpuGflops = -1; // by CPU time over the compute units
    double milliseconds = 0;
};

Figures figures(double flops, const Timing& timing, cl_uint computeUnits)
{
    // A failed timing yields the default Figures, -1 GFLOP/s and 0 ms.
    if (timing.seconds <= 0)
        return {};
    // Example: 2e9 flops in 0.01 s give 200 GFLOP/s. If the process used 0.08 s of CPU on 8
    // compute units, the CPU figure divides by 0.01 s per unit and is also 200.
    return {flops / timing.seconds * 1e-9, flops / (timing.cpuSeconds / computeUnits) * 1e-9, timing.seconds * 1e3};
}

Figures fmaPeak(const Device& device, int runs, cl_uint computeUnits)
{
    ClProgram program = buildProgram(device, kFmaPeak);
    if (!program)
        return {};
    cl_int status = CL_SUCCESS;
    ClKernel kernel(clCreateKernel(program.get(), "fmaPeak", &status));
    // The flop count is 65536 items x 2048 iterations x 12 chains x 16 lanes x 2 flops per FMA,
    // about 5.15e10 per launch.
    const size_t items = 64 * 1024;
    const int iterations = 2048;
    ClMem out = randomBuffer(device, items, 1);
    // With a just below 1 and a small b, each chain converges towards b / (1 - a) = 1 and stays
    // finite.
    const float a = 0.999f, b = 0.001f;
    cl_mem buffer = out.get();
    clSetKernelArg(kernel.get(), 0, sizeof(buffer), &buffer);
    clSetKernelArg(kernel.get(), 1, sizeof(a), &a);
    clSetKernelArg(kernel.get(), 2, sizeof(b), &b);
    clSetKernelArg(kernel.get(), 3, sizeof(iterations), &iterations);
    // Since 64 x 1024 is a multiple of 32, this work-group size divides the global size.
    const size_t local = 32;
    return figures(double(items) * iterations * 12 * 16 * 2, timeLaunches(device, kernel.get(), 1, &items, &local, runs),
                   computeUnits);
}

struct Convolution {
    int size;
    int channelsIn;
    int channelsOut;
    int filter;
};

Figures convolution(const Device& device, const Convolution& c, int runs, cl_uint computeUnits)
{
    KernelMacros macros;
    macros.inputChannels = c.channelsIn;
    macros.outputChannels = c.channelsOut;
    macros.sourceWidth = c.size;
    macros.sourceHeight = c.size;
    macros.filterWidth = c.filter;
    macros.filterHeight = c.filter;
    macros.activation = "activationRelu";
    // A 1x1 filter uses the point-wise text and any other filter the general 2D one. Both get
    // their entry point renamed to the name clCreateKernel asks for below.
    std::string text = c.filter == 1 ? kernel_texts::kernel_point_wise_conv : kernel_texts::kernel_conv2dt;
    replaceAll(text, "KERNEL_NAME", "convolution");
    // The activation prelude goes in front, unspecialised, to supply the function that the
    // activation placeholder is replaced by. Strides keep their default of 1, and the origin
    // rewrite is off.
    ClProgram program = buildProgram(device, std::string(kernel_texts::kernel_activations) +
                                                 applyKernelMacros(text, macros, false));
    if (!program)
        return {};
    cl_int status = CL_SUCCESS;
    ClKernel kernel(clCreateKernel(program.get(), "convolution", &status));
    const size_t pixels = size_t(c.size) * c.size;
    ClMem input = randomBuffer(device, pixels * c.channelsIn, 2);
    ClMem output = randomBuffer(device, pixels * c.channelsOut, 3);
    // The weights hold filter x filter x channelsIn x channelsOut floats, which is 3 x 3 x 16 x 16
    // = 2304 for the first case.
    ClMem weights = randomBuffer(device, size_t(c.filter) * c.filter * c.channelsIn * c.channelsOut, 4);
    ClMem biases = randomBuffer(device, c.channelsOut, 5);
    // Arguments 0 to 3 are these buffers in order, and 4 to 6 are the two channel counts and the
    // side length as ints.
    const cl_mem buffers[] = {input.get(), output.get(), weights.get(), biases.get()};
    for (cl_uint i = 0; i < 4; i++)
        clSetKernelArg(kernel.get(), i, sizeof(cl_mem), &buffers[i]);
    clSetKernelArg(kernel.get(), 4, sizeof(int), &c.channelsIn);
    clSetKernelArg(kernel.get(), 5, sizeof(int), &c.channelsOut);
    clSetKernelArg(kernel.get(), 6, sizeof(int), &c.size);

    const size_t global[2] = {size_t(c.size), size_t(c.size)};
    // The work-group width starts at 32 and drops until it divides the image width. Every size in
    // the table is a multiple of 32, so it stays 32, while a width of 100 would end at 25.
    size_t local[2] = {32, 1};
    while (global[0] % local[0] != 0)
        local[0]--;
    // Counts two flops per multiply-add for every filter tap, input channel and output channel at
    // every pixel. At 1024x1024 with a 3x3 filter and 16 to 16 channels this is about 4.8e9.
    return figures(2.0 * c.filter * c.filter * c.channelsIn * c.channelsOut * double(pixels),
                   timeLaunches(device, kernel.get(), 2, global, local, runs), computeUnits);
}

} // namespace

int main(int argc, char** argv)
{
    // The default is 7 runs unless one argument from 1 to 1000 is given.
    int runs = 7;
    const bench_support::Usage usage("bench_kernels", "[runs]  (runs from 1 to 1000, 7 by default)");
    // --help is tested before the argument count and the number, so it is honoured whatever else
    // is wrong.
    if (argc == 2 && std::string(argv[1]) == "--help")
        return usage.help();
    if (argc > 2)
        return usage.refuse("one argument at most, the number of runs");
    if (argc == 2) {
        const std::optional<int> number = bench_support::wholeNumber(argv[1], 1, 1000);
        if (!number)
            return usage.refuse("the number of runs is a whole number from 1 to 1000, not \"" +
                                std::string(argv[1]) + "\"");
        runs = *number;
    }
    Device device;
    if (!openDevice(device)) {
        std::fprintf(stderr, "no OpenCL device\n");
        return 1;
    }
    // One byte is held back from the request, so the zeroed array stays terminated even for a name
    // that fills the rest.
    char name[256] = {};
    clGetDeviceInfo(device.id, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr);
    cl_uint computeUnits = 1;
    clGetDeviceInfo(device.id, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(computeUnits), &computeUnits, nullptr);
    std::printf("device: %s, %u compute units, median of %d runs\n", name, computeUnits, runs);
    std::printf("GFLOP/s by wall-clock time, and by process CPU time over the compute units\n\n");

    // The FMA loop runs both before and after the table, so a change of load or clock during the
    // table shows as a difference between the two lines.
    const Figures peakBefore = fmaPeak(device, runs, computeUnits);
    std::printf("%-33s %10s %10.0f %10.0f\n", "FMA loop (16-wide, 12 chains)", "", peakBefore.gflops,
                peakBefore.cpuGflops);

    // The thirteen cases are 3x3 and 1x1 filters at 1024 and 512 with 16, 32 and 64 channels, plus
    // one 3-to-16 channel layer.
    const Convolution cases[] = {
        {1024, 16, 16, 3}, {1024, 32, 32, 3}, {1024, 64, 64, 3}, {512, 16, 16, 3}, {512, 32, 32, 3},
        {512, 64, 64, 3},  {1024, 3, 16, 3},  {1024, 16, 16, 1}, {1024, 32, 32, 1}, {1024, 64, 64, 1},
        {512, 16, 16, 1},  {512, 32, 32, 1},  {512, 64, 64, 1},
    };
    std::printf("%-10s %-12s %-9s %10s %10s %10s\n", "size", "channels", "filter", "ms", "GFLOP/s", "CPU-time");
    for (const Convolution& c : cases) {
        const Figures f = convolution(device, c, runs, computeUnits);
        // A failed case prints 0 ms and -1 for both rates.
        std::printf("%4dx%-5d %3d -> %-5d %dx%-7d %10.2f %10.1f %10.1f\n", c.size, c.size, c.channelsIn,
                    c.channelsOut, c.filter, c.filter, f.milliseconds, f.gflops, f.cpuGflops);
    }
    const Figures peakAfter = fmaPeak(device, runs, computeUnits);
    std::printf("%-33s %10s %10.0f %10.0f\n", "FMA loop again", "", peakAfter.gflops, peakAfter.cpuGflops);
    return 0;
}
