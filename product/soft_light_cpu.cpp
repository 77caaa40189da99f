#include "product/soft_light_cpu.h"

#include "product/display_resize.h"
#include "product/element_thread_soft_light.h"

#include <cstdint>

bool SoftLightBlendCpu(const float* image, const float* prediction, const unsigned char* mask, int w, int h,
                       float strength, float warmth, float* result, float* display, int dw, int dh, bool keepRange)
{
    if (w <= 0 || h <= 0)
        return true;
    const std::uint64_t pixels = std::uint64_t(w) * std::uint64_t(h);
    if (!ElementThreadSoftLightRun(prediction, image, result, mask, pixels, strength, warmth,
                                   /*clampToUnit=*/!keepRange))
        return false;
    if (display)
        ResizeImageForDisplay34OnWorkers(result, w, h, display, dw, dh);
    return true;
}
