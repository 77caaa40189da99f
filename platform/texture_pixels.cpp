#include "platform/texture_pixels.h"

#include <algorithm>
#include <array>
#include <atomic>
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

// Below this many samples per thread (about a 512 x 512 texture in all) a
// conversion stays on the calling thread.
constexpr size_t kMinSamplesPerThread = size_t(1) << 20;

// The samples a thread takes at a time (65,536 pixels, a megabyte of
// floats): small enough to share the work out evenly, large enough that
// taking one costs nothing. A multiple of 64: on bytes aligned to a cache line, as large
// allocations are, no two threads write the same line.
constexpr size_t kChunkSamples = size_t(1) << 18;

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

unsigned textureConversionThreads(size_t count)
{
    const size_t bySize = std::max<size_t>(1, count / kMinSamplesPerThread);
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::min<size_t>({bySize, hardware, kMaxTextureConversionThreads}));
}

void convertToTextureBytesOnThreads(const float* samples, size_t count, uint8_t* out, unsigned threads)
{
    const size_t chunks = (count + kChunkSamples - 1) / kChunkSamples;
    threads = unsigned(std::min<size_t>({std::max(1u, threads), kMaxTextureConversionThreads, chunks}));
    std::atomic<size_t> nextChunk{0};
    const auto convertChunks = [samples, count, out, chunks, &nextChunk] {
        for (;;) {
            const size_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks)
                return;
            const size_t begin = chunk * kChunkSamples;
            convertToTextureBytes(samples + begin, std::min(kChunkSamples, count - begin), out + begin);
        }
    };
    std::array<std::thread, kMaxTextureConversionThreads> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers[i] = std::thread(convertChunks);
        } catch (const std::exception&) {
            // std::system_error when the system has no thread left, bad_alloc
            // for the thread's state: the threads there are take every chunk.
            break;
        }
    }
    convertChunks();
    for (std::thread& helper : helpers) {
        if (helper.joinable())
            helper.join();
    }
}

TextureBytes textureBytesOf(const float* samples, size_t count)
{
    TextureBytes bytes(count);
    convertToTextureBytesOnThreads(samples, count, bytes.data(), textureConversionThreads(count));
    return bytes;
}
