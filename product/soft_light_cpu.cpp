#include "product/soft_light_cpu.h"

#include "product/display_resize.h"
#include "product/element_thread_soft_light.h"
#include "product/soft_light_pixels.h"
#include "product/worker_threads.h"

#include <array>
#include <cstdint>

namespace {

// Display and photo of one size (the usual case up to 3000 pixels): each
// worker writes the display pixels of its range right after blending them.
bool blendIntoResultAndDisplay(const float* image, const float* prediction, const unsigned char* mask,
                               std::uint64_t pixels, float strength, float warmth, float* result, float* display)
{
    std::array<std::unique_ptr<std::thread>, kWorkerCount> threads;
    bool allStarted = true;
    for (int i = 0; i < kWorkerCount && allStarted; ++i) {
        const WorkerRange range = WorkerRangeOf(i, pixels);
        allStarted = StartWorkerThread(threads[i], [=] {
            SoftLightPixels(image + 3 * range.begin, result + 3 * range.begin, mask + range.begin,
                            prediction + range.begin, range.end - range.begin, strength, warmth,
                            /*clampToUnit=*/true, display + 4 * range.begin);
        });
    }
    for (auto& thread : threads)
        JoinWorkerThread(thread);
    return allStarted;
}

} // namespace

bool SoftLightBlendCpu(const float* image, const float* prediction, const unsigned char* mask, int w, int h,
                       float strength, float warmth, float* result, float* display, int dw, int dh)
{
    if (w <= 0 || h <= 0)
        return true;
    const std::uint64_t pixels = std::uint64_t(w) * std::uint64_t(h);
    if (display && dw == w && dh == h)
        return blendIntoResultAndDisplay(image, prediction, mask, pixels, strength, warmth, result, display);
    if (!ElementThreadSoftLightRun(prediction, image, result, mask, pixels, strength, warmth, /*clampToUnit=*/true))
        return false;
    if (display)
        ResizeImageForDisplay34OnWorkers(result, w, h, display, dw, dh);
    return true;
}
