// The soft-light layer: mid-grey where nothing changes.
#include "product/soft_light_layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of the table: the inputs given to every pixel, and the red, green and blue the layer
// must then hold.
struct LayerCase {
    float prediction;
    unsigned char mask;
    float strength;
    float warmth; // the factor W
    float red, green, blue;
};

// The rows show the layer as 0.5 plus mask/255 times the strength, taken as at least 1, times the
// prediction, with red times W and blue over W; at p 0.3, strength 2 and W 1.5 that is red 1.4 and
// green 1.1, both held at 1, and blue 0.9.
const LayerCase kCases[] = {
    {0.0f, 255, 1.0f, 1.3f, 0.5f, 0.5f, 0.5f},          // no effect: neutral grey
    {0.2f, 255, 1.0f, 1.0f, 0.7f, 0.7f, 0.7f},          // W = 1: one value
    {0.2f, 255, 1.0f, 1.5f, 0.8f, 0.7f, 0.2f / 1.5f + 0.5f},
    {0.2f, 255, 2.0f, 1.0f, 0.9f, 0.9f, 0.9f},          // strength above 1 scales
    {0.2f, 255, 0.5f, 1.0f, 0.7f, 0.7f, 0.7f},          // below 1 acts as 1
    {0.2f, 0, 2.0f, 1.5f, 0.5f, 0.5f, 0.5f},            // unpainted
    {0.3f, 255, 2.0f, 1.5f, 1.0f, 1.0f, 0.6f / 1.5f + 0.5f}, // upper clamp at 1
    {-0.4f, 255, 2.0f, 1.0f, -0.3f, -0.3f, -0.3f},      // no lower clamp
};

TEST(SoftLightLayer, Table)
{
    for (const LayerCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "p " << c.prediction << " mask " << int(c.mask) << " strength "
                                          << c.strength << " W " << c.warmth);
        // Two pixels in a row of one, so the second pixel's place in the output is checked too.
        const float prediction[2] = {c.prediction, c.prediction};
        const unsigned char mask[2] = {c.mask, c.mask};
        // Eight floats: two pixels of four channels each; -9 shows any channel left unwritten.
        std::vector<float> out(8, -9.0f);
        ComputeSoftLightLayer(out.data(), prediction, mask, 2, 1, c.strength, c.warmth);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(out[4 * i + 0], c.red);
            EXPECT_FLOAT_EQ(out[4 * i + 1], c.green);
            EXPECT_FLOAT_EQ(out[4 * i + 2], c.blue);
            // Alpha is exactly 1 in every case, whatever the effect.
            EXPECT_EQ(out[4 * i + 3], 1.0f);
        }
    }
}

TEST(SoftLightLayer, StrengthHalfEqualsStrengthOne)
{
    const int w = 7, h = 3;
    std::vector<float> prediction(w * h);
    std::vector<unsigned char> mask(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Predictions step from -0.5 to 0.5 by 0.05, and masks from 0 to 240, so every weight of
        // mask and sign is met.
        prediction[i] = 0.05f * (i - 10);
        mask[i] = static_cast<unsigned char>(i * 12);
    }
    std::vector<float> half(4 * w * h), one(4 * w * h);
    ComputeSoftLightLayer(half.data(), prediction.data(), mask.data(), w, h, 0.5f, 1.2f);
    ComputeSoftLightLayer(one.data(), prediction.data(), mask.data(), w, h, 1.0f, 1.2f);
    // Vector equality compares floats exactly, so strength 0.5 must give the very same bits as 1.
    EXPECT_EQ(half, one);
}

} // namespace
