#include "product/soft_light_layer.h"

#include <algorithm>
#include <cstdint>

void ComputeSoftLightLayer(float* out, const float* prediction, const unsigned char* mask, int w, int h,
                           float strength, float warmth)
{
    if (w <= 0 || h <= 0)
        return;
    const float a = std::max(strength, 1.0f);
    const std::int64_t count = std::int64_t(w) * h;
    for (std::int64_t i = 0; i < count; ++i) {
        const float m = mask[i] / 255.0f;
        const float p = prediction[i];
        out[4 * i + 0] = std::min(p * a * m * warmth + 0.5f, 1.0f);
        out[4 * i + 1] = std::min(p * a * m + 0.5f, 1.0f);
        out[4 * i + 2] = std::min(p * a * m / warmth + 0.5f, 1.0f);
        out[4 * i + 3] = 1.0f;
    }
}
