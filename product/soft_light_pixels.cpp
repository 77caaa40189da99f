#include "product/soft_light_pixels.h"

#include "product/soft_light.h"

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct BlendParameters {
    float strength;
    float warmth;
};

// Pixels are blended in blocks that stay in the first-level cache: first the
// effect of every channel (e x W, e, e / W per pixel), then one flat loop over
// the channel values, which the compiler vectorises four values at a time.
constexpr std::uint64_t kBlockPixels = 512;

void channelEffects(const unsigned char* __restrict mask, const float* __restrict prediction, std::uint64_t count,
                    const BlendParameters& p, float* __restrict effects)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        const float e = SoftLightEffect(mask[i], p.strength, prediction[i]);
        effects[3 * i + 0] = p.warmth * e;
        effects[3 * i + 1] = e;
        effects[3 * i + 2] = e / p.warmth;
    }
}

template <bool Clamp>
inline float blendValue(float c, float e)
{
    const float blended = SoftLight(c, e);
    if constexpr (Clamp)
        return ClampToUnit(blended);
    else
        return blended;
}

// Separate arrays.
template <bool Clamp>
void blendValuesApart(const float* __restrict source, float* __restrict destination, const float* __restrict effects,
                      std::uint64_t count)
{
    for (std::uint64_t j = 0; j < count; ++j)
        destination[j] = blendValue<Clamp>(source[j], effects[j]);
}

// In place: each value is read and written at the same index.
template <bool Clamp>
void blendValuesInPlace(float* __restrict values, const float* __restrict effects, std::uint64_t count)
{
    for (std::uint64_t j = 0; j < count; ++j)
        values[j] = blendValue<Clamp>(values[j], effects[j]);
}

// The display is written once and not read again here: streaming stores
// skip loading each of its cache lines before the write, which saves a
// third of the memory traffic of a redraw.
void copyToDisplay(const float* __restrict rgb, float* __restrict rgba, std::uint64_t count)
{
#if defined(__SSE2__)
    if ((reinterpret_cast<std::uintptr_t>(rgba) & 15) == 0) {
        for (std::uint64_t i = 0; i < count; ++i)
            _mm_stream_ps(rgba + 4 * i, _mm_setr_ps(rgb[3 * i + 0], rgb[3 * i + 1], rgb[3 * i + 2], 1.0f));
        return;
    }
#endif
    for (std::uint64_t i = 0; i < count; ++i) {
        rgba[4 * i + 0] = rgb[3 * i + 0];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 1.0f;
    }
}

template <bool Clamp>
void blendPixels(const float* source, float* destination, const unsigned char* mask, const float* prediction,
                 std::uint64_t count, const BlendParameters& p, float* display)
{
    alignas(64) float effects[3 * kBlockPixels];
    // Without a destination the block is blended here, for the display only.
    alignas(64) float block[3 * kBlockPixels];
    for (std::uint64_t first = 0; first < count; first += kBlockPixels) {
        const std::uint64_t n = std::min(kBlockPixels, count - first);
        channelEffects(mask + first, prediction + first, n, p, effects);
        float* blended = destination ? destination + 3 * first : block;
        if (source == destination)
            blendValuesInPlace<Clamp>(blended, effects, 3 * n);
        else
            blendValuesApart<Clamp>(source + 3 * first, blended, effects, 3 * n);
        if (display)
            copyToDisplay(blended, display + 4 * first, n);
    }
}

} // namespace

void SoftLightPixels(const float* source, float* destination, const unsigned char* mask, const float* prediction,
                     std::uint64_t count, float strength, float warmth, bool clampToUnit, float* display)
{
    const BlendParameters p{strength, warmth};
    if (clampToUnit)
        blendPixels<true>(source, destination, mask, prediction, count, p, display);
    else
        blendPixels<false>(source, destination, mask, prediction, count, p, display);
#if defined(__SSE2__)
    // Streaming stores are weakly ordered: make them visible before the
    // caller (or the thread that joins this one) reads the display.
    if (display)
        _mm_sfence();
#endif
}
