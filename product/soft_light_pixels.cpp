#include "product/soft_light_pixels.h"

#include "product/soft_light.h"

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below are written once and compiled twice: for the base
// instruction set and, on x86-64 processors that have it, for AVX2, eight
// values at a time instead of four. Every operation is a single IEEE
// operation in the same order in both (AVX2 brings no fused multiply-add),
// so both give the same bits; only the width differs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVALLE_BLEND_AVX2 1
#endif
#define PIXEL_LOOP inline __attribute__((always_inline))

namespace {

struct BlendParameters {
    float strength;
    float warmth;
};

// Pixels are blended in blocks that stay in the first-level cache: first the
// effect of every channel (e x W, e, e / W per pixel), then one flat loop over
// the channel values, which the compiler vectorises.
constexpr std::uint64_t kBlockPixels = 512;

// The effects of the three channels in their own arrays first: plain loops
// that vectorise.
PIXEL_LOOP void effectsApart(const unsigned char* __restrict mask, const float* __restrict prediction,
                             std::uint64_t count, const BlendParameters& p, float* __restrict red,
                             float* __restrict green, float* __restrict blue)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        const float e = SoftLightEffect(mask[i], p.strength, prediction[i]);
        red[i] = p.warmth * e;
        green[i] = e;
        blue[i] = e / p.warmth;
    }
}

// Then interleaved as the pixels are (red, green, blue per pixel). Written
// out with shuffles: compilers left to themselves store lane by lane.
PIXEL_LOOP void interleaveEffects(const float* __restrict red, const float* __restrict green,
                                  const float* __restrict blue, std::uint64_t count, float* __restrict effects)
{
    std::uint64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128 r = _mm_load_ps(red + i);
        const __m128 g = _mm_load_ps(green + i);
        const __m128 b = _mm_load_ps(blue + i);
        const __m128 rgLow = _mm_unpacklo_ps(r, g);  // r0 g0 r1 g1
        const __m128 rgHigh = _mm_unpackhi_ps(r, g); // r2 g2 r3 g3
        const __m128 b0r1 = _mm_shuffle_ps(b, rgLow, _MM_SHUFFLE(0, 2, 0, 0));
        const __m128 g1b1 = _mm_shuffle_ps(rgLow, b, _MM_SHUFFLE(1, 1, 3, 3));
        const __m128 b2r3 = _mm_shuffle_ps(b, rgHigh, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 g3b3 = _mm_shuffle_ps(rgHigh, b, _MM_SHUFFLE(3, 3, 3, 3));
        float* out = effects + 3 * i;
        _mm_store_ps(out + 0, _mm_shuffle_ps(rgLow, b0r1, _MM_SHUFFLE(2, 0, 1, 0)));  // r0 g0 b0 r1
        _mm_store_ps(out + 4, _mm_shuffle_ps(g1b1, rgHigh, _MM_SHUFFLE(1, 0, 2, 0))); // g1 b1 r2 g2
        _mm_store_ps(out + 8, _mm_shuffle_ps(b2r3, g3b3, _MM_SHUFFLE(2, 0, 2, 0)));  // b2 r3 g3 b3
    }
#endif
    for (; i < count; ++i) {
        effects[3 * i + 0] = red[i];
        effects[3 * i + 1] = green[i];
        effects[3 * i + 2] = blue[i];
    }
}

// e x W, e, e / W for each pixel, in the order of the pixels' channels.
PIXEL_LOOP void channelEffects(const unsigned char* __restrict mask, const float* __restrict prediction,
                               std::uint64_t count, const BlendParameters& p, float* __restrict effects)
{
    alignas(64) float red[kBlockPixels];
    alignas(64) float green[kBlockPixels];
    alignas(64) float blue[kBlockPixels];
    effectsApart(mask, prediction, count, p, red, green, blue);
    interleaveEffects(red, green, blue, count, effects);
}

template <bool Clamp>
PIXEL_LOOP float blendValue(float c, float e)
{
    const float blended = SoftLight(c, e);
    if constexpr (Clamp)
        return ClampToUnit(blended);
    else
        return blended;
}

// Separate arrays.
template <bool Clamp>
PIXEL_LOOP void blendValuesApart(const float* __restrict source, float* __restrict destination,
                                 const float* __restrict effects, std::uint64_t count)
{
    for (std::uint64_t j = 0; j < count; ++j)
        destination[j] = blendValue<Clamp>(source[j], effects[j]);
}

// In place: each value is read and written at the same index.
template <bool Clamp>
PIXEL_LOOP void blendValuesInPlace(float* __restrict values, const float* __restrict effects, std::uint64_t count)
{
    for (std::uint64_t j = 0; j < count; ++j)
        values[j] = blendValue<Clamp>(values[j], effects[j]);
}

// The display is written once and not read again here: streaming stores
// skip loading each of its cache lines before the write, which saves a
// third of the memory traffic of a redraw.
PIXEL_LOOP void copyToDisplay(const float* __restrict rgb, float* __restrict rgba, std::uint64_t count)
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

// Asks for the inputs of the next block while this one is blended. Three
// input streams read at this pace outrun the processor's own prefetching
// (measured: a row-by-row blend ran at half speed without this). A prefetch
// changes no value and never faults.
PIXEL_LOOP void prefetchBlock(const float* source, const unsigned char* mask, const float* prediction,
                              std::uint64_t count)
{
    constexpr std::uint64_t kLine = 64;
    const char* values = reinterpret_cast<const char*>(source);
    for (std::uint64_t byte = 0; byte < 3 * sizeof(float) * count; byte += kLine)
        __builtin_prefetch(values + byte);
    const char* predicted = reinterpret_cast<const char*>(prediction);
    for (std::uint64_t byte = 0; byte < sizeof(float) * count; byte += kLine)
        __builtin_prefetch(predicted + byte);
    const char* painted = reinterpret_cast<const char*>(mask);
    for (std::uint64_t byte = 0; byte < count; byte += kLine)
        __builtin_prefetch(painted + byte);
}

template <bool Clamp>
PIXEL_LOOP void blendPixels(const float* source, float* destination, const unsigned char* mask,
                            const float* prediction, std::uint64_t count, const BlendParameters& p, float* display)
{
    alignas(64) float effects[3 * kBlockPixels];
    // Without a destination the block is blended here, for the display only.
    alignas(64) float block[3 * kBlockPixels];
    for (std::uint64_t first = 0; first < count; first += kBlockPixels) {
        const std::uint64_t n = std::min(kBlockPixels, count - first);
        const std::uint64_t next = first + n;
        if (next < count)
            prefetchBlock(source + 3 * next, mask + next, prediction + next, std::min(kBlockPixels, count - next));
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

template <bool Clamp>
void blendPixelsBase(const float* source, float* destination, const unsigned char* mask, const float* prediction,
                     std::uint64_t count, const BlendParameters& p, float* display)
{
    blendPixels<Clamp>(source, destination, mask, prediction, count, p, display);
}

#if CORVALLE_BLEND_AVX2
template <bool Clamp>
__attribute__((target("avx2"))) void blendPixelsAvx2(const float* source, float* destination,
                                                     const unsigned char* mask, const float* prediction,
                                                     std::uint64_t count, const BlendParameters& p, float* display)
{
    blendPixels<Clamp>(source, destination, mask, prediction, count, p, display);
}

bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <bool Clamp>
void blendPixelsWidest(const float* source, float* destination, const unsigned char* mask, const float* prediction,
                       std::uint64_t count, const BlendParameters& p, float* display)
{
#if CORVALLE_BLEND_AVX2
    if (processorHasAvx2()) {
        blendPixelsAvx2<Clamp>(source, destination, mask, prediction, count, p, display);
        return;
    }
#endif
    blendPixelsBase<Clamp>(source, destination, mask, prediction, count, p, display);
}

} // namespace

void SoftLightPixels(const float* source, float* destination, const unsigned char* mask, const float* prediction,
                     std::uint64_t count, float strength, float warmth, bool clampToUnit, float* display)
{
    const BlendParameters p{strength, warmth};
    if (clampToUnit)
        blendPixelsWidest<true>(source, destination, mask, prediction, count, p, display);
    else
        blendPixelsWidest<false>(source, destination, mask, prediction, count, p, display);
#if defined(__SSE2__)
    // Streaming stores are weakly ordered: make them visible before the
    // caller (or the thread that joins this one) reads the display.
    if (display)
        _mm_sfence();
#endif
}
