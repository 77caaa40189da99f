#include "shell/texture_pixels.h"

#include <algorithm>
#include <array>
#include <exception>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The rule for one sample. NaN fails both comparisons and gives 0; v * 255
// clamped to 255 equals min(v, 1) * 255 for every float v.
uint8_t toByte(float sample)
{
    float scaled = sample * 255.0f;
    scaled = scaled > 0.0f ? scaled : 0.0f;
    scaled = scaled < 255.0f ? scaled : 255.0f;
    return uint8_t(int32_t(scaled));
}

// Below this many samples per part (about a 512 x 512 texture in all) a
// conversion stays on the calling thread.
constexpr size_t kMinSamplesPerPart = size_t(1) << 20;

// Parts start at multiples of 64 samples: on bytes aligned to a cache line,
// as large allocations are, no two threads write the same line.
constexpr size_t kPartAlignment = 64;

struct PartRange {
    size_t begin;
    size_t end;
};

PartRange partRangeOf(unsigned part, unsigned parts, size_t count)
{
    size_t length = (count + parts - 1) / parts;
    length = (length + kPartAlignment - 1) / kPartAlignment * kPartAlignment;
    const size_t begin = std::min(count, length * part);
    return {begin, std::min(count, begin + length)};
}

} // namespace

void convertToTextureBytes(const float* samples, size_t count, uint8_t* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen samples at a time: minimum, multiply, truncating conversion,
    // saturating packs. The minimum takes 1 first, so a NaN sample passes
    // through it (the instruction returns its second operand when either is
    // NaN); the conversion turns NaN, like every value out of range, into
    // the most negative integer, which the signed and then unsigned packs
    // saturate to 0. Negative values go to 0 the same way, and values of 1
    // and above give 255.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f);
    for (; i + 16 <= count; i += 16) {
        __m128i words[4];
        for (int part = 0; part < 4; ++part) {
            const __m128 value = _mm_loadu_ps(samples + i + size_t(part) * 4);
            words[part] = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(one, value), scale));
        }
        const __m128i low = _mm_packs_epi32(words[0], words[1]);
        const __m128i high = _mm_packs_epi32(words[2], words[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i)
        out[i] = toByte(samples[i]);
}

unsigned textureConversionParts(size_t count)
{
    const size_t bySize = std::max<size_t>(1, count / kMinSamplesPerPart);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::min<size_t>({bySize, threads, kMaxTextureConversionParts}));
}

void convertToTextureBytesInParts(const float* samples, size_t count, uint8_t* out, unsigned parts)
{
    parts = std::max(1u, std::min(parts, kMaxTextureConversionParts));
    const auto convertPart = [samples, count, out, parts](unsigned part) {
        const PartRange range = partRangeOf(part, parts, count);
        convertToTextureBytes(samples + range.begin, range.end - range.begin, out + range.begin);
    };
    std::array<std::thread, kMaxTextureConversionParts> threads;
    for (unsigned part = 1; part < parts; ++part) {
        if (partRangeOf(part, parts, count).begin == count)
            break; // this part and the ones after it are empty
        try {
            threads[part] = std::thread(convertPart, part);
        } catch (const std::exception&) {
            // std::system_error when the system has no thread left, bad_alloc
            // for the thread's state: the part is done here instead.
            convertPart(part);
        }
    }
    convertPart(0);
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

TextureBytes textureBytesOf(const float* samples, size_t count)
{
    TextureBytes bytes(count);
    convertToTextureBytesInParts(samples, count, bytes.data(), textureConversionParts(count));
    return bytes;
}
