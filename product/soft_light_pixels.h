// The soft-light blend of a run of pixels on the calling thread: the loop
// that every CPU blend worker runs.
#pragma once

#include <cstdint>

// Blends `count` RGB pixels of source into destination (distinct arrays or
// the same one); `warmth` is the factor W. With clampToUnit every value is
// clamped to [0, 1]. With `display`, each blended pixel is also written there
// as RGBA (alpha 1) while it is still in the cache: the display image of
// equal size, without a second pass over the result. With `display`,
// destination may be null: the pixels then go to the display only.
void SoftLightPixels(const float* source, float* destination, const unsigned char* mask, const float* prediction,
                     std::uint64_t count, float strength, float warmth, bool clampToUnit, float* display = nullptr);
