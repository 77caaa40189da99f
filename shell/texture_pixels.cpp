#include "shell/texture_pixels.h"

// Written so the compiler vectorises it (compiled with -O3): the two selects
// keep NaN at 0 exactly as the scalar rule does, and v * 255 clamped to 255
// equals min(v, 1) * 255 for every float v.
void convertToTextureBytes(const float* samples, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        float scaled = samples[i] * 255.0f;
        scaled = scaled > 0.0f ? scaled : 0.0f;
        scaled = scaled < 255.0f ? scaled : 255.0f;
        out[i] = uint8_t(int32_t(scaled));
    }
}
