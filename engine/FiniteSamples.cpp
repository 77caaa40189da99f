#include "engine/FiniteSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kExponentBits = 0x7F800000u;
constexpr size_t kBlock = 4096;

// True when a sample of the block is NaN or infinite: all exponent bits set.
// Written without branches so it vectorises; the fix-up below is the rare case.
bool blockHasNonFinite(const float* samples, size_t count)
{
    uint32_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, samples + i, sizeof(bits));
        found |= uint32_t((bits & kExponentBits) == kExponentBits);
    }
    return found != 0;
}

} // namespace

size_t replaceNonFiniteSamples(float* samples, size_t count)
{
    size_t replaced = 0;
    for (size_t start = 0; start < count; start += kBlock) {
        const size_t length = std::min(kBlock, count - start);
        float* block = samples + start;
        if (!blockHasNonFinite(block, length))
            continue;
        for (size_t i = 0; i < length; ++i) {
            if (std::isnan(block[i])) {
                block[i] = 0.0f;
                ++replaced;
            } else if (std::isinf(block[i])) {
                block[i] = block[i] > 0.0f ? 1.0f : 0.0f;
                ++replaced;
            }
        }
    }
    return replaced;
}
