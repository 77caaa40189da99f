// The full-resolution output: what GetOutputImage delivers, and when nothing.
#include "engine/PhotoEngine.h"
#include "tests/engine/output_test_engine.h"
#include "tests/engine/test_images.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using engine_test::OutputTestEngine;

namespace {

// Settings section shared by the fixture engine and the fresh engines of the failure cases; the
// count test moves to a section of its own.
const char* const kSection = "Corvalle Mirevo";

std::string storedReluIndex(const std::string& section)
{
    std::string value;
    return getFromPlist(section + "_reluindex", value) ? value : "<none>";
}

// Each test gets an OutputTestEngine already loaded with a 3 x 2 three-channel gradient photo, so
// every delivered output is 6 pixels of 4 floats.
class OutputImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.settingsSection = kSection;
        // The assertion ends the test if the photo is not taken, since every later check reads its
        // pixels.
        ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(kWidth, kHeight), kWidth, kHeight, 3));
    }

    // GetOutputImage into an owned array; null when nothing was delivered.
    std::unique_ptr<float[]> output(bool& delivered)
    {
        // Starting from null means a call that delivers nothing leaves the returned unique_ptr
        // empty; a delivered array is released with delete[] when the pointer goes out of scope.
        float* out = nullptr;
        delivered = engine.GetOutputImage(out, engine_test::quietProgress, true);
        return std::unique_ptr<float[]>(out);
    }

    static constexpr int kWidth = 3;
    static constexpr int kHeight = 2;
    OutputTestEngine engine;
};

} // namespace

TEST_F(OutputImage, DeliversTheBlendedPhotoAsRgbaRowsFromTheTop)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Result samples in pixel order: red, green, blue.
    const float result[kWidth * kHeight * 3] = {
        -0.2f, 1.3f, 0.5f,   nan, 0.0f, 1.0f,    0.25f, 0.75f, 2.0f,
        0.1f, 0.2f, 0.3f,    -1.0f, -0.0f, 0.9f, 0.4f, 0.6f, 0.8f,
    };
    // Traced from result: negative and NaN samples become 0 (pixel 0 red -0.2, pixel 1 red NaN,
    // pixel 4 red -1.0), -0.0 compares equal to 0.0, and values above 1 (1.3, 2.0) pass through
    // unclipped.
    const float expected[kWidth * kHeight * 3] = {
        0.0f, 1.3f, 0.5f,    0.0f, 0.0f, 1.0f,   0.25f, 0.75f, 2.0f,
        0.1f, 0.2f, 0.3f,    0.0f, 0.0f, 0.9f,   0.4f, 0.6f, 0.8f,
    };
    // editResult runs after the test engine copies the photo into resultImage, so the computed
    // result holds exactly these 18 samples.
    engine.editResult = [&](image_template<float>& image) {
        std::copy(std::begin(result), std::end(result), image.data);
    };

    bool delivered = false;
    const std::unique_ptr<float[]> out = output(delivered);
    ASSERT_TRUE(delivered);
    ASSERT_NE(out, nullptr);
    // displayDuringUpdate starts true and records the display argument of the last UpdateImage, so
    // false shows the output ran it with display off.
    EXPECT_FALSE(engine.displayDuringUpdate) << "the output is computed without the display step";
    // Input pixels are 3 floats wide and output pixels 4, hence p * 3 + c against p * 4 + c; the
    // fourth channel of each pixel must be 1.0.
    for (int p = 0; p < kWidth * kHeight; ++p) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[p * 4 + c], expected[p * 3 + c]) << "pixel " << p << " channel " << c;
        EXPECT_EQ(out[p * 4 + 3], 1.0f) << "pixel " << p;
    }
}

// Each case builds a fresh engine so one arrangement cannot carry over into the next case.
TEST_F(OutputImage, DeliversNothingThatThisCallDidNotCompute)
{
    struct Case {
        const char* name;
        std::function<void(OutputTestEngine&)> arrange;
    };
    const Case cases[] = {
        // resultImage still holds the earlier result: it must not pass for this one.
        {"failed after an earlier result",
         [](OutputTestEngine& e) {
             // The first call succeeds and leaves resultImage filled; with computeSucceeds then
             // false, UpdateImage returns before copying, so only that stale result is left to
             // deliver.
             float* earlier = nullptr;
             ASSERT_TRUE(e.GetOutputImage(earlier, engine_test::quietProgress, true));
             delete[] earlier;
             e.computeSucceeds = false;
         }},
        {"failed with the buffers never written", [](OutputTestEngine& e) { e.computeSucceeds = false; }},
        {"no photo", [](OutputTestEngine& e) { e.ClearImageData(); }},
        // The base engine has no layer and no prediction to make one from.
        {"layer option without a prediction",
         [](OutputTestEngine& e) { *e.maskRef = true; }},
    };
    for (const Case& c : cases) {
        // Built like the fixture's engine: same section, same 3 x 2 photo.
        OutputTestEngine fresh;
        fresh.settingsSection = kSection;
        ASSERT_TRUE(fresh.LoadTexture(engine_test::newGradientPhoto(kWidth, kHeight), kWidth, kHeight, 3));
        c.arrange(fresh);

        float* out = nullptr;
        // On failure out must stay null; delete[] on a null pointer does nothing, so the cleanup
        // holds either way.
        EXPECT_FALSE(fresh.GetOutputImage(out, engine_test::quietProgress, true)) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        delete[] out;
    }
}

TEST_F(OutputImage, ReluIndexCountsEveryCallWhateverItsOutcome)
{
    // A section of its own: other tests of this process count outputs too.
    const std::string section = "Output Count";
    engine.settingsSection = section;
    // The lambda hides the free helper inside this test; the :: prefix reaches the namespace-level
    // function.
    auto storedReluIndex = [&] { return ::storedReluIndex(section); };
    EXPECT_EQ(storedReluIndex(), "<none>");
    bool delivered = false;
    output(delivered);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(storedReluIndex(), "1");

    // A failed computation still advances the count, from 1 to 2.
    engine.computeSucceeds = false;
    output(delivered);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(storedReluIndex(), "2");

    // A stored 41 leads to 42, so each output reads the stored count before adding one.
    setToReg(section, "reluindex", "41");
    output(delivered);
    EXPECT_EQ(storedReluIndex(), "42");

    // A corrupt count starts again rather than failing the output.
    setToReg(section, "reluindex", "lots");
    // "lots" is not a number: the count restarts at 1 and the output is still delivered.
    engine.computeSucceeds = true;
    output(delivered);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(storedReluIndex(), "1");
}

TEST_F(OutputImage, TheMaskOverlayIsNeverDelivered)
{
    // With the overlay on, the test engine's UpdateImage computes nothing, so a delivery means
    // GetOutputImage turned the overlay off for its computation and restored it after.
    engine.showMask = true;
    bool delivered = false;
    const std::unique_ptr<float[]> out = output(delivered);
    ASSERT_TRUE(delivered);
    EXPECT_FALSE(engine.overlayDuringUpdate) << "the result is computed with the overlay off";
    EXPECT_TRUE(engine.showMask) << "the editor's overlay choice is kept";
    // No editResult is set, so each output red sample must equal the photo's red sample.
    const float* photo = engine.imageHandler.image.data;
    for (int p = 0; p < kWidth * kHeight; ++p)
        EXPECT_EQ(out[p * 4], photo[p * 3]) << "pixel " << p << " is the blended photo";
}

TEST_F(OutputImage, TheLayerOptionChoosesTheSoftLightLayer)
{
    // With layerAlpha set, the overridden GetOutputImageMasked fills every pixel with 0.5 grey and
    // this alpha.
    engine.layerAlpha = 0.75f;
    bool layer = true;
    // SetMask binds the variable itself, so setting layer to false below switches the option
    // without binding again.
    engine.SetMask(layer);
    bool delivered = false;
    std::unique_ptr<float[]> out = output(delivered);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[3], 0.75f);

    layer = false;
    out = output(delivered);
    ASSERT_TRUE(delivered);
    // With the layer option off, the first pixel is the photo's red again with alpha 1.
    EXPECT_EQ(out[0], engine.imageHandler.image.data[0]);
    EXPECT_EQ(out[3], 1.0f);
}
