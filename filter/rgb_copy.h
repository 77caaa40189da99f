// The float RGB image the engine adopts (PhotoEngine::LoadTexture): three
// floats per pixel and one spare pixel, in an array allocated with new[]. The
// exported functions make it as a copy of a caller's RGBA float image (alpha
// dropped); the filter run fills it from the host's planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Whether a width x height image can be handed to the engine: both sides at
// least 1 and at most INT_MAX (the engine's sizes), and an RGBA array of
// that size (the caller's, or the engine's result) and the copy addressable
// in memory.
bool rgbCopyFits(uint32_t width, uint32_t height);

// Samples of the copy: 3 x width x height + 3. Only for sizes that fit.
size_t rgbCopySampleCount(uint32_t width, uint32_t height);

// A width x height image for the engine to adopt, its pixels left for the
// caller to fill and its spare pixel zero; null when the size does not fit or memory
// runs out.
std::unique_ptr<float[]> allocateRgbImage(uint32_t width, uint32_t height);

// The copy, or null when the size does not fit or memory runs out.
std::unique_ptr<float[]> makeRgbCopy(const float* rgba, uint32_t width, uint32_t height);
