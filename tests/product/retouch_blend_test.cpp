// UpdateImage's blend wiring on the CPU path, with a prediction in place:
// the bound strength and warmth and the painted mask reach the preview (the
// display image and its texture) and the output's full-resolution result;
// the overlay and the failures.
// The formulas themselves are the product tests' subject; the network's
// part is engine_model_tests'.
#include "product/PhotoCreator.h"
#include "product/display_resize.h"
#include "product/worker_threads.h"
#include "tests/product/soft_light_reference.h"
#include "tests/support/memory_texture_store.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using testing_support::MemoryTextureStore;

namespace {

// Only its address is used, as engine.metalDevice; its value is never read here.
int fakeDevice = 0;

// Full paints 255, None paints 0, and Pattern paints (i * 37) % 256 at pixel i.
enum class MaskKind { Full, None, Pattern };

// A 13 x 7 photo loaded on the CPU path, with a prediction set directly and strength and warmth
// bound to fixture fields, so tests change the engine's values by assigning to the fields.
class RetouchBlend : public ::testing::Test {
protected:
    static constexpr int w = 13;
    static constexpr int h = 7;

    void SetUp() override
    {
        // Written before LoadTexture, so the photo is set up without the GPU kernels.
        setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
        MemoryTextureStore::reset();
        // One pixel more than the photo is allocated; only the first w * h * 3 samples are filled
        // and copied into source.
        float* photo = new float[(w * h + 1) * 3];
        for (int i = 0; i < w * h * 3; ++i)
            // Includes values at and below 0 (the blend gives 0) and above 1.
            photo[i] = -0.1f + 1.25f * float((i * 7) % 23) / 22.0f;
        ASSERT_TRUE(engine.LoadTexture(photo, w, h, 3));
        // source keeps the photo's values for computing the expected results.
        source.assign(photo, photo + w * h * 3);
        predictionValues.resize(w * h);
        for (int i = 0; i < w * h; ++i)
            predictionValues[i] = 0.45f * std::sin(0.9f * float(i));
        // The prediction and the processed flag are set by hand, so UpdateImage blends without
        // running a network.
        engine.prediction = predictionValues.data();
        engine.processed = true;
        engine.metalDevice = &fakeDevice;
        // Both calls bind the fixture's floats by reference, as SetSecondAlpha is shown to do, so
        // later assignments to strength or warmth reach the engine without another call.
        engine.SetAlpha(strength);
        engine.SetSecondAlpha(warmth);
    }

    // Writes the engine's mask directly, one byte per pixel.
    void paint(MaskKind kind)
    {
        for (int i = 0; i < w * h; ++i)
            engine.mask[i] = kind == MaskKind::Full ? 255 : kind == MaskKind::None ? 0 : uint8_t((i * 37) % 256);
    }

    // The expected result per pixel: the reference effect from mask, strength and prediction,
    // blended with factor warmth + 1 (warmth 0.25 gives 1.25), then each channel clamped to [0,
    // 1].
    std::vector<float> expectedResult() const
    {
        std::vector<float> out(w * h * 3);
        for (int i = 0; i < w * h; ++i) {
            const float e = reference::effect(engine.mask[i], strength, predictionValues[i]);
            reference::blendPixel(&source[i * 3], e, warmth + 1.0f, &out[i * 3]);
            for (int c = 0; c < 3; ++c)
                out[i * 3 + c] = reference::clampToUnit(out[i * 3 + c]);
        }
        return out;
    }

    float strength = 1.0f;
    float warmth = 0.0f;
    std::vector<float> source;
    std::vector<float> predictionValues;
    PhotoCreator engine{false};
};

} // namespace

TEST_F(RetouchBlend, StrengthWarmthAndMaskReachThePreviewAndTheResult)
{
    struct Case {
        float strength, warmth;
        MaskKind mask;
    };
    // Strength 0 and mask None must leave the photo unchanged except for the clamp; Pattern mixes
    // partly painted pixels.
    const Case cases[] = {
        {1.0f, 0.0f, MaskKind::Full},  {2.0f, 0.0f, MaskKind::Full}, {0.5f, 0.5f, MaskKind::Pattern},
        {0.0f, 0.3f, MaskKind::Full},  {1.3f, 0.25f, MaskKind::None}, {1.7f, 0.4f, MaskKind::Pattern},
    };
    for (const Case& c : cases) {
        strength = c.strength;
        warmth = c.warmth;
        paint(c.mask);
        const std::string label = std::to_string(c.strength) + " " + std::to_string(c.warmth);
        const std::vector<float> expected = expectedResult();

        // A preview (a slider move) draws the display and its texture and
        // leaves the full-resolution result alone: no result is counted.
        std::fill(engine.resultImage.data, engine.resultImage.data + w * h * 3, -3.0f);
        const uint64_t resultsBefore = engine.completedResults.load();
        const size_t texturesBefore = MemoryTextureStore::createdCount();
        // display true and force false: the slider-move path.
        engine.UpdateImage(true, nullptr, false);

        for (int i = 0; i < w * h; ++i) {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(engine.displayImage.data[i * 4 + k], expected[i * 3 + k], 1e-6f) << label << " " << i;
            ASSERT_EQ(engine.displayImage.data[i * 4 + 3], 1.0f);
        }
        for (int i = 0; i < w * h * 3; ++i)
            ASSERT_EQ(engine.resultImage.data[i], -3.0f) << label << " sample " << i;
        EXPECT_EQ(engine.completedResults.load(), resultsBefore) << label;
        // Each preview creates exactly one new texture.
        EXPECT_EQ(MemoryTextureStore::createdCount(), texturesBefore + 1) << label;
        const auto texture = MemoryTextureStore::texture(engine.displayTexture);
        ASSERT_TRUE(texture);
        // Byte 4 is the second pixel's red, at four bytes per pixel, converted by truncating value
        // x 255.
        EXPECT_EQ(texture->bytes[4], uint8_t(engine.displayImage.data[4] * 255.0f)) << label;
        EXPECT_TRUE(engine.processed.load());
        EXPECT_TRUE(engine.resultReady.load());
        EXPECT_FALSE(engine.errorFlag) << engine.errorText;

        // The output's computation fills the result and counts it; the
        // preview already showed exactly that result.
        const std::vector<float> preview(engine.displayImage.data, engine.displayImage.data + w * h * 4);
        // display false: the output path, which writes resultImage.
        engine.UpdateImage(false, nullptr, false);
        for (int i = 0; i < w * h * 3; ++i)
            ASSERT_NEAR(engine.resultImage.data[i], expected[i], 1e-6f) << label << " sample " << i;
        for (int i = 0; i < w * h; ++i) {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(preview[i * 4 + k], engine.resultImage.data[i * 3 + k]) << label;
        }
        EXPECT_EQ(engine.completedResults.load(), resultsBefore + 1) << label;
        EXPECT_FALSE(engine.errorFlag) << engine.errorText;
    }
}

// A photo over the display limit: the preview is the box average of the
// result the output computes, to the bit.
TEST(RetouchPreview, TheScaledPreviewIsTheDisplayOfTheOutputsResult)
{
    setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
    MemoryTextureStore::reset();
    // One column over the 3000 limit: the width becomes 3000, and the height 10 x 3000 / 3001
    // (about 9.997) becomes 9, as the asserts check.
    const int w = 3001;
    const int h = 10;
    PhotoCreator engine(false);
    float* photo = new float[(w * h + 1) * 3];
    for (int i = 0; i < w * h * 3; ++i)
        photo[i] = -0.1f + 1.25f * float((i * 7) % 23) / 22.0f;
    ASSERT_TRUE(engine.LoadTexture(photo, w, h, 3));
    ASSERT_EQ(engine.displayWidth, 3000);
    ASSERT_EQ(engine.displayHeight, 9);
    std::vector<float> predictionValues(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Larger predictions than the fixture's, up to 0.8, for stronger effects.
        predictionValues[i] = 0.8f * std::sin(0.9f * float(i));
        engine.mask[i] = uint8_t((i * 37) % 256);
    }
    engine.prediction = predictionValues.data();
    engine.processed = true;
    engine.metalDevice = &fakeDevice;
    float strength = 1.6f;
    float warmth = 0.35f;
    engine.SetAlpha(strength);
    engine.SetSecondAlpha(warmth);

    engine.UpdateImage(true, nullptr, false);
    ASSERT_FALSE(engine.errorFlag) << engine.errorText;
    const std::vector<float> preview(engine.displayImage.data, engine.displayImage.data + 3000 * 9 * 4);
    engine.UpdateImage(false, nullptr, false);
    std::vector<float> expected(preview.size());
    // The expected preview is the output's full-resolution result resized to the display, compared
    // bit for bit.
    ResizeImageForDisplay34(engine.resultImage.data, w, h, expected.data(), 3000, 9);
    EXPECT_EQ(std::memcmp(preview.data(), expected.data(), preview.size() * sizeof(float)), 0);
}

TEST_F(RetouchBlend, TheOverlayDrawsOnlyTheDisplay)
{
    strength = 0.8f;
    paint(MaskKind::Pattern);
    // A plain output blend first, as the baseline for the result and the count.
    engine.UpdateImage(false, nullptr, false);
    const std::vector<float> blended(engine.resultImage.data, engine.resultImage.data + w * h * 3);
    const uint64_t results = engine.completedResults.load();

    // The brush chosen shows the overlay on the display; for the output
    // (display false) it blends as before.
    engine.tool = 1;
    engine.UpdateImage(false, nullptr, false);
    EXPECT_EQ(engine.completedResults.load(), results + 1);
    // The display call with tool 1 draws the overlay, counts nothing and leaves resultImage
    // exactly as blended.
    engine.UpdateImage(true, nullptr, false);
    EXPECT_EQ(engine.completedResults.load(), results + 1) << "the overlay computes no result";
    EXPECT_EQ(std::memcmp(engine.resultImage.data, blended.data(), blended.size() * sizeof(float)), 0);
    for (int i = 0; i < w * h; ++i) {
        // m is the painted fraction: 255 gives pure false colour and 0 the photo itself; 128 gives
        // about 0.502 of each.
        const float m = engine.mask[i] / 255.0f;
        const float p = predictionValues[i] * strength * 10.0f;
        const float* in = &source[i * 3];
        const float* out = &engine.displayImage.data[i * 4];
        // Only red is clamped as a whole. In green and blue only the false colour is clamped, so
        // the unpainted part of a source value below 0 or above 1 passes through unclamped.
        ASSERT_NEAR(out[0], reference::clampToUnit(m * (0.4f * in[0] + 0.6f * p) + (1 - m) * in[0]), 1e-5f) << i;
        ASSERT_NEAR(out[1], m * reference::clampToUnit(p) + (1 - m) * in[1], 1e-5f) << i;
        ASSERT_NEAR(out[2], m * reference::clampToUnit(-p) + (1 - m) * in[2], 1e-5f) << i;
        ASSERT_EQ(out[3], 1.0f);
    }

    // The overlay shown by "Preview" also covers the output call.
    engine.tool = 0;
    // showMask on with tool 0 also makes the output call compute no result.
    engine.showMask = true;
    engine.UpdateImage(false, nullptr, false);
    EXPECT_EQ(engine.completedResults.load(), results + 1);
}

TEST_F(RetouchBlend, NothingIsDrawnWhileARunIsPendingUnlessForced)
{
    paint(MaskKind::Full);
    const size_t texturesBefore = MemoryTextureStore::createdCount();
    // A pending prediction run holds back an unforced redraw; force draws anyway.
    engine.pendingPredictions = 1;
    engine.UpdateImage(true, nullptr, false);
    EXPECT_EQ(MemoryTextureStore::createdCount(), texturesBefore);
    engine.UpdateImage(true, nullptr, true);
    EXPECT_EQ(MemoryTextureStore::createdCount(), texturesBefore + 1);
    engine.pendingPredictions = 0;
}

TEST_F(RetouchBlend, WorkersThatCannotStartBecomeAnErrorText)
{
    paint(MaskKind::Full);
    const uint64_t results = engine.completedResults.load();
    const size_t texturesBefore = MemoryTextureStore::createdCount();
    // Both passes fail the same way: the normal blend and the overlay.
    engine.processed = true;
    for (const bool overlay : {false, true}) {
        engine.showMask = overlay;
        // Limits worker starts to three, so the remaining workers of the run cannot start.
        FailWorkerStartsAfterForTesting(3);
        engine.UpdateImage(true, nullptr, false);
        FailWorkerStartsAfterForTesting(-1);
        EXPECT_TRUE(engine.errorFlag) << overlay;
        EXPECT_EQ(engine.errorText, "Failed to process image: a worker thread could not be started.");
        engine.errorFlag = false;
    }
    // After both failed passes, the count and the texture total are unchanged.
    EXPECT_EQ(engine.completedResults.load(), results) << "a partial blend is no result";
    EXPECT_EQ(MemoryTextureStore::createdCount(), texturesBefore) << "nor a preview";
}

TEST_F(RetouchBlend, TheSoftLightLayerNeedsAPrediction)
{
    paint(MaskKind::Pattern);
    std::vector<float> layer(w * h * 4, -1.0f);
    std::vector<float> strengthOne(w * h * 4, -1.0f);
    // The layer at strength 0.5 must equal the layer at strength 1, because strengths below 1 are
    // raised to 1 for the layer.
    strength = 0.5f;
    warmth = 0.2f;
    ASSERT_TRUE(engine.GetOutputImageMasked(layer.data(), false));
    strength = 1.0f;
    ASSERT_TRUE(engine.GetOutputImageMasked(strengthOne.data(), false));
    EXPECT_EQ(layer, strengthOne) << "below strength 1 the layer keeps strength 1";
    const int i = 5;
    // At pixel 5, e is the prediction times the painted fraction; green is e + 0.5 and red 1.2e +
    // 0.5, each capped at 1.
    const float e = predictionValues[i] * engine.mask[i] / 255.0f;
    EXPECT_NEAR(layer[i * 4 + 1], std::min(e + 0.5f, 1.0f), 1e-6f);
    EXPECT_NEAR(layer[i * 4 + 0], std::min(e * 1.2f + 0.5f, 1.0f), 1e-6f);

    // Without a prediction the layer fails, whatever the destination, null included.
    engine.prediction = nullptr;
    EXPECT_FALSE(engine.GetOutputImageMasked(layer.data(), false));
    EXPECT_FALSE(engine.GetOutputImageMasked(nullptr, false));
}

TEST_F(RetouchBlend, TheOutputIsTheBlendedPhotoOrTheLayer)
{
    paint(MaskKind::Pattern);
    strength = 1.4f;
    // out starts null and comes back with w * h * 4 floats, alpha 1; it is freed here with
    // delete[].
    float* out = nullptr;
    ASSERT_TRUE(engine.GetOutputImage(out, nullptr, false));
    const std::vector<float> expected = expectedResult();
    for (int i = 0; i < w * h; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(out[i * 4 + c], expected[i * 3 + c], 1e-6f);
        ASSERT_EQ(out[i * 4 + 3], 1.0f);
    }
    delete[] out;

    bool layerOption = true;
    // SetMask binds the layer option; true makes GetOutputImage return the soft-light layer
    // instead of the blended photo.
    engine.SetMask(layerOption);
    out = nullptr;
    ASSERT_TRUE(engine.GetOutputImage(out, nullptr, false));
    std::vector<float> layer(w * h * 4);
    ASSERT_TRUE(engine.GetOutputImageMasked(layer.data(), false));
    EXPECT_EQ(std::memcmp(out, layer.data(), layer.size() * sizeof(float)), 0);
    delete[] out;
}

TEST(RetouchWithoutNetwork, ATinyPhotoIsNeverPredicted)
{
    setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
    PhotoCreator engine(false);
    // A zeroed 4 x 4 photo, too small on both sides for a prediction.
    float* photo = new float[(4 * 4 + 1) * 3]();
    ASSERT_TRUE(engine.LoadTexture(photo, 4, 4, 3));
    // With no prediction set, this redraw has to predict, and it refuses with the size message.
    engine.UpdateImage(true, nullptr, false);
    EXPECT_FALSE(engine.processed.load());
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText, "Failed to process image: the photo is too small: 4 x 4 pixels; it needs more than "
                                "4 pixels on at least one side");
}
