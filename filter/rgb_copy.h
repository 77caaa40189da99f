// The engine's copy of a caller's RGBA float image: three floats per pixel
// (alpha dropped) and one spare pixel, in an array allocated with new[] that
// the engine adopts (PhotoEngine::LoadTexture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Whether a width x height image can be handed to the engine: both sides at
// least 1 and at most INT_MAX (the engine's sizes), and the caller's RGBA
// array and the copy addressable in memory.
bool rgbCopyFits(uint32_t width, uint32_t height);

// Samples of the copy: 3 x width x height + 3. Only for sizes that fit.
size_t rgbCopySampleCount(uint32_t width, uint32_t height);

// The copy, or null when the size does not fit or memory runs out.
std::unique_ptr<float[]> makeRgbCopy(const float* rgba, uint32_t width, uint32_t height);
