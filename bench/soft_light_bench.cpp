// Preview re-blend of a slider move at 3000 x 2000 (image and display):
// the CPU path (blend, clamp, display resize) and, where an OpenCL device
// is reachable, the preview kernel (blend and resize on the device, read
// back, clamp). Prints the median of several runs in milliseconds.
//
// PoCL has no GPU: unless CORVALLE_PREVIEW_DEVICE_TYPE is set, the kernel
// figure is taken on the CPU device ("cpu").
#include "bench/bench_timing.h"
#include "product/display_resize.h"
#include "product/element_thread_soft_light.h"
#include "product/soft_light.h"
#include "product/soft_light_cpu.h"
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

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
constexpr int kRuns = 15;


} // namespace

int main()
{
    const size_t pixels = size_t(kWidth) * kHeight;
    std::vector<float> image(pixels * 3);
    std::vector<float> prediction(pixels);
    std::vector<unsigned char> mask(pixels);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> colour(0.0f, 1.0f);
    std::uniform_real_distribution<float> effect(-0.5f, 0.5f);
    for (float& value : image)
        value = colour(random);
    for (float& value : prediction)
        value = effect(random);
    for (size_t i = 0; i < pixels; ++i)
        mask[i] = (i % 7 == 0) ? 0 : 255;
    std::vector<float> result(pixels * 3);
    std::vector<float> display(pixels * 4);
    const float strength = 1.3f;
    const float warmth = 1.2f;

    std::printf("soft-light preview re-blend, %d x %d image and display, median of %d runs\n", kWidth, kHeight, kRuns);

    const double cpu = medianMilliseconds(kRuns, [&] {
        SoftLightBlendCpu(image.data(), prediction.data(), mask.data(), kWidth, kHeight, strength, warmth,
                          result.data(), display.data(), kWidth, kHeight);
    });
    std::printf("  CPU re-blend, SoftLightBlendCpu (blend, clamp, display): %8.2f ms (target < 30 ms)\n", cpu);

    const double literal = medianMilliseconds(kRuns, [&] {
        std::memcpy(result.data(), image.data(), pixels * 3 * sizeof(float));
        ElementThreadSoftLightRun(prediction.data(), result.data(), result.data(), mask.data(), pixels, strength,
                                  warmth);
        ClampToUnitRange(result.data(), pixels * 3);
        ResizeImageForDisplay34(result.data(), kWidth, kHeight, display.data(), kWidth, kHeight);
    });
    std::printf("  the same step by step (copy, blend, clamp, resize):      %8.2f ms\n", literal);

    const double blendOnly = medianMilliseconds(kRuns, [&] {
        ElementThreadSoftLightRun(prediction.data(), image.data(), result.data(), mask.data(), pixels, strength,
                                  warmth);
    });
    std::printf("  the blend alone on ten workers:                          %8.2f ms\n", blendOnly);

    const double resizeOnly = medianMilliseconds(kRuns, [&] {
        ResizeImageForDisplay34OnWorkers(result.data(), kWidth, kHeight, display.data(), kWidth, kHeight);
    });
    std::printf("  the display resize alone on ten workers:                 %8.2f ms\n", resizeOnly);

    if (!std::getenv("CORVALLE_PREVIEW_DEVICE_TYPE"))
        setenv("CORVALLE_PREVIEW_DEVICE_TYPE", "cpu", 1);
    OpenCLKernel kernels;
    std::string failure = kernels.InitOpenCL();
    std::vector<float> packed;
    if (failure.empty()) {
        packed.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            std::copy_n(&image[3 * i], 3, &packed[4 * i]);
            packed[4 * i + 3] = prediction[i];
        }
        failure = kernels.SetupBuffersOpenCL(packed.data(), display.data(), kWidth, kHeight, kWidth, kHeight);
    }
    if (!failure.empty()) {
        std::printf("  OpenCL preview kernel: not available (%s)\n", failure.c_str());
        return 0;
    }
    float* out = display.data();
    const double device = medianMilliseconds(kRuns, [&] {
        kernels.RunOpenCLSoftLightPreview(mask.data(), out, strength, warmth, kWidth, kHeight, kWidth, kHeight);
        ClampToUnitRange(display.data(), pixels * 4);
    });
    std::printf("  OpenCL preview kernel (%s device), read-back, clamp:    %8.2f ms%s\n",
                std::getenv("CORVALLE_PREVIEW_DEVICE_TYPE"), device,
                kernels.isEnableGPU() ? "" : " (the kernel failed)");
    return 0;
}
