// Preview re-blend of a slider move on the CPU, at two sizes: a 3000 x 2000
// photo (display of the same size) and a 6000 x 4000 photo (display
// 3000 x 2000). For each, the preview as the editor draws it (the photo
// blended straight into the display, SoftLightDisplayCpu) beside the way
// through the full-resolution result (blend and clamp into the result, then
// the display resize), and the steps of that way on their own. At
// 3000 x 2000 also the preview kernel, where an OpenCL device is reachable
// (blend and resize on the device, read back, clamp). Prints the median of
// several runs in milliseconds, wall time and the process's CPU time: the
// machine may be shared, and the CPU time does not depend on how busy it is.
//
// PoCL has no GPU: unless CORVALLE_PREVIEW_DEVICE_TYPE is set, the kernel
// figure is taken on the CPU device ("cpu").
#include "bench/bench_support.h"
#include "bench/bench_timing.h"
#include "product/display_resize.h"
#include "product/element_thread_soft_light.h"
#include "product/soft_light.h"
#include "product/soft_light_cpu.h"
#include "product/soft_light_display.h"
#include "utils/OpenCLKernel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 15;

struct Figures {
    double wall;
    double cpu;
};

// Median wall time and median CPU time (all threads) of one call.
Figures measure(const std::function<void()>& body)
{
    body();
    std::vector<double> wall, cpu;
    for (int i = 0; i < kRuns; ++i) {
        const double cpuStart = processCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        body();
        wall.push_back(millisecondsSince(start));
        cpu.push_back(processCpuMilliseconds() - cpuStart);
    }
    return {median(wall), median(cpu)};
}

void print(const char* what, const Figures& figures)
{
    std::printf("  %-58s %8.2f ms wall, %8.2f ms CPU\n", what, figures.wall, figures.cpu);
}

struct Scene {
    int w, h, dw, dh;
    std::vector<float> image, prediction, result, display;
    std::vector<unsigned char> mask;

    Scene(int width, int height, int displayWidth, int displayHeight)
        : w(width), h(height), dw(displayWidth), dh(displayHeight)
    {
        const size_t pixels = size_t(w) * size_t(h);
        image.resize(pixels * 3);
        prediction.resize(pixels);
        mask.resize(pixels);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> colour(0.0f, 1.0f);
        std::uniform_real_distribution<float> effect(-0.5f, 0.5f);
        for (float& value : image)
            value = colour(random);
        for (float& value : prediction)
            value = effect(random);
        for (size_t i = 0; i < pixels; ++i)
            mask[i] = (i % 7 == 0) ? 0 : 255;
        result.resize(pixels * 3);
        display.resize(size_t(dw) * size_t(dh) * 4);
    }
    size_t pixels() const { return size_t(w) * size_t(h); }
};

constexpr float kStrength = 1.3f;
constexpr float kWarmth = 1.2f;

void cpuFigures(Scene& s)
{
    std::printf("%d x %d photo, %d x %d display (target < 33 ms a frame at 6000 x 4000):\n", s.w, s.h, s.dw, s.dh);
    print("preview straight into the display (SoftLightDisplayCpu):", measure([&] {
              SoftLightDisplayCpu(s.image.data(), s.prediction.data(), s.mask.data(), s.w, s.h, kStrength, kWarmth,
                                  s.display.data(), s.dw, s.dh);
          }));
    print("through the result (blend and clamp, then resize):", measure([&] {
              SoftLightBlendCpu(s.image.data(), s.prediction.data(), s.mask.data(), s.w, s.h, kStrength, kWarmth,
                                s.result.data(), s.display.data(), s.dw, s.dh);
          }));
    print("  the blend and clamp alone on ten workers:", measure([&] {
              ElementThreadSoftLightRun(s.prediction.data(), s.image.data(), s.result.data(), s.mask.data(),
                                        s.pixels(), kStrength, kWarmth, /*clampToUnit=*/true);
          }));
    print("  the display resize alone on ten workers:", measure([&] {
              ResizeImageForDisplay34OnWorkers(s.result.data(), s.w, s.h, s.display.data(), s.dw, s.dh);
          }));
}

void deviceFigures(Scene& s)
{
    if (!std::getenv("CORVALLE_PREVIEW_DEVICE_TYPE"))
        setenv("CORVALLE_PREVIEW_DEVICE_TYPE", "cpu", 1);
    OpenCLKernel kernels;
    std::string failure = kernels.InitOpenCL();
    std::vector<float> packed;
    if (failure.empty()) {
        packed.resize(s.pixels() * 4);
        for (size_t i = 0; i < s.pixels(); ++i) {
            std::copy_n(&s.image[3 * i], 3, &packed[4 * i]);
            packed[4 * i + 3] = s.prediction[i];
        }
        failure = kernels.SetupBuffersOpenCL(packed.data(), s.display.data(), s.w, s.h, s.dw, s.dh);
    }
    if (!failure.empty()) {
        std::printf("  OpenCL preview kernel: not available (%s)\n", failure.c_str());
        return;
    }
    float* out = s.display.data();
    const Figures device = measure([&] {
        kernels.RunOpenCLSoftLightPreview(s.mask.data(), out, kStrength, kWarmth, s.w, s.h, s.dw, s.dh);
        ClampToUnitRange(s.display.data(), s.display.size());
    });
    std::printf("  OpenCL preview kernel (%s device), read-back, clamp: %8.2f ms wall%s\n",
                std::getenv("CORVALLE_PREVIEW_DEVICE_TYPE"), device.wall,
                kernels.isEnableGPU() ? "" : " (the kernel failed)");
}

} // namespace

int main()
{
    std::printf("soft-light preview re-blend, median of %d runs; load average %s\n", kRuns,
                bench_support::loadAverage().c_str());
    {
        Scene large(6000, 4000, 3000, 2000);
        cpuFigures(large);
    }
    Scene equal(3000, 2000, 3000, 2000);
    cpuFigures(equal);
    deviceFigures(equal);
    std::printf("load average at the end %s\n", bench_support::loadAverage().c_str());
    return 0;
}
