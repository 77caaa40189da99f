// The texture store's pixel conversion: float RGBA samples to the 8-bit
// samples of a texture.
#pragma once

#include <cstddef>
#include <cstdint>

// Each sample v becomes trunc(min(v, 1) * 255), saturated to 0..255: negative
// values and NaN give 0, 1.0 and above give 255, nothing is rounded (0.999
// gives 254). `count` samples are read from `samples` and written to `out`.
void convertToTextureBytes(const float* samples, size_t count, uint8_t* out);
