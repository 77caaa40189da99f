// The float-to-byte conversion of textures: the sixteen-at-a-time loop, its
// tail and the conversion on several threads all give the bytes of the plain
// rule, for every size and thread count, with NaN, infinities, values out of
// range and exact halves of a step among the samples.
#include "platform/texture_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// The rule written plainly: trunc(min(v, 1) * 255), NaN and negatives to 0.
uint8_t plainByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return uint8_t(std::trunc(std::min(v, 1.0f) * 255.0f));
}

// Samples that mix every kind of value at every position of a vector.
std::vector<float> samplesOf(size_t count)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> special = {nan,
                                        -nan,
                                        inf,
                                        -inf,
                                        -0.0f,
                                        0.0f,
                                        -0.2f,
                                        -1e30f,
                                        1.0f,
                                        1.5f,
                                        1e30f,
                                        std::nextafter(1.0f, 0.0f),
                                        std::nextafter(1.0f, 2.0f),
                                        std::numeric_limits<float>::denorm_min(),
                                        1.0f / 255.0f,
                                        0.999f,
                                        0.5f};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> anyValue(-0.1f, 1.1f);
    std::uniform_int_distribution<int> step(0, 254);
    std::uniform_int_distribution<int> kind(0, 3);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        switch (kind(random)) {
        case 0:
            samples[i] = special[i % special.size()];
            break;
        case 1:
            samples[i] = (float(step(random)) + 0.5f) / 255.0f; // half a step
            break;
        case 2:
            samples[i] = float(step(random)) / 255.0f; // on a step
            break;
        default:
            samples[i] = anyValue(random);
            break;
        }
    }
    return samples;
}

std::vector<uint8_t> plainBytesOf(const float* samples, size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = plainByte(samples[i]);
    return bytes;
}

// The index of the first byte that differs, or -1.
long firstDifference(const std::vector<uint8_t>& expected, const uint8_t* actual)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i])
            return long(i);
    }
    return -1;
}

} // namespace

TEST(TexturePixels, EveryThreadCountGivesThePlainRulesBytes)
{
    // Sizes below, at and past the vector width and 64 samples, odd ones, a
    // texture of odd width, and one of several chunks and a short last one,
    // large enough for more than one thread by the machine's own choice.
    const std::vector<size_t> sizes = {0,   1,    3,    15,   16,    17,          63,
                                       64,  65,   127,  513,  4000,  4 * 333 * 7, 4 * 1001 * 3,
                                       3 * (size_t(1) << 18) + 77, 4 * (size_t(1) << 19) + 12};
    for (size_t count : sizes) {
        // One sample more in front, so the conversion also starts off a
        // vector's alignment.
        const std::vector<float> stored = samplesOf(count + 1);
        for (size_t offset : {size_t(0), size_t(1)}) {
            const float* samples = stored.data() + offset;
            const size_t n = count;
            const std::vector<uint8_t> expected = plainBytesOf(samples, n);

            std::vector<uint8_t> single(n + 1, 0xA5);
            convertToTextureBytes(samples, n, single.data());
            EXPECT_EQ(firstDifference(expected, single.data()), -1) << "one thread, " << n << " samples";
            EXPECT_EQ(single[n], 0xA5) << "written past the end, " << n << " samples";

            for (unsigned threads = 0; threads <= kMaxTextureConversionThreads + 1; ++threads) {
                std::vector<uint8_t> shared(n + 1, 0xA5);
                convertToTextureBytesOnThreads(samples, n, shared.data(), threads);
                EXPECT_EQ(firstDifference(expected, shared.data()), -1) << threads << " threads, " << n << " samples";
                EXPECT_EQ(shared[n], 0xA5) << "written past the end, " << threads << " threads, " << n << " samples";
            }

            const TextureBytes made = textureBytesOf(samples, n);
            ASSERT_EQ(made.size(), n);
            EXPECT_EQ(firstDifference(expected, made.data()), -1)
                << textureConversionThreads(n) << " threads of the store's choice, " << n << " samples";
        }
    }
}

TEST(TexturePixels, SmallTexturesStayOnTheCallingThreadAndLargeOnesUseAtMostTheMaximum)
{
    // Icons, thumbnails and a 512 x 512 texture: the calling thread alone.
    for (size_t count : {size_t(0), size_t(4), size_t(4 * 64 * 64), size_t(4 * 256 * 180), size_t(4 * 512 * 512)})
        EXPECT_EQ(textureConversionThreads(count), 1u) << count;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned large = textureConversionThreads(size_t(4) * 3000 * 2000);
    EXPECT_EQ(large, std::min(hardware, kMaxTextureConversionThreads));
}
