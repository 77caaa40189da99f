// The mask overlay: the photo's box means, in false colour where painted.
#include "product/display_box.h"
#include "product/display_resize.h"
#include "product/element_thread_brush_float.h"
#include "product/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A photo of w x h pixels with interleaved RGB samples, plus one prediction value and one mask
// byte per pixel; every pixel gets the same prediction and the same mask value.
struct Photo {
    int w, h;
    std::vector<float> rgb;
    std::vector<float> prediction;
    std::vector<unsigned char> mask;

    Photo(int width, int height, float predictionValue, unsigned char maskValue)
        : w(width), h(height), rgb(size_t(3) * w * h), prediction(size_t(w) * h, predictionValue),
          mask(size_t(w) * h, maskValue)
    {
        // The fill (i * 29) % 97 / 96 keeps each sample in [0, 1] and varies it from sample to
        // sample, so the display boxes get different means; for example, sample 4 gives 116 % 97 =
        // 19, so 19 / 96.
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = float((i * 29) % 97) / 96.0f;
    }
};

// Box means of the photo at display size, from the display resize (the
// overlay covers the photo with the same boxes).
std::vector<float> boxMeans(const Photo& photo, int dw, int dh)
{
    // Four floats per display pixel, the same layout the overlay writes, so means[i] and out[i]
    // index the same channel of the same display pixel.
    std::vector<float> means(size_t(4) * dw * dh);
    ResizeImageForDisplay34(photo.rgb.data(), photo.w, photo.h, means.data(), dw, dh);
    return means;
}

std::vector<float> overlay(const Photo& photo, float strength, int dw, int dh)
{
    // Prefilled with NaN, so any value the run leaves unwritten fails every equality check below.
    std::vector<float> display(size_t(4) * dw * dh, std::numeric_limits<float>::quiet_NaN());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(ElementThreadBrushFloatRun(photo.rgb.data(), photo.w, photo.h, photo.mask.data(),
                                           photo.prediction.data(), strength, display.data(), dw, dh));
    return display;
}

float clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

TEST(MaskOverlay, PaintedWithoutEffectShowsDimmedRed)
{
    // Painted everywhere with prediction 0, so p is 0: red is 0.4 times the box mean, and green
    // and blue are clamp01(0) = 0.
    const Photo photo(10, 7, 0.0f, 255);
    const std::vector<float> means = boxMeans(photo, 4, 3);
    const std::vector<float> out = overlay(photo, 1.0f, 4, 3);
    for (size_t i = 0; i < out.size(); i += 4) {
        // For example, a box mean of 0.5 gives red 0.2.
        EXPECT_FLOAT_EQ(out[i + 0], 0.4f * means[i + 0]) << "display pixel " << i / 4;
        EXPECT_EQ(out[i + 1], 0.0f);
        EXPECT_EQ(out[i + 2], 0.0f);
        EXPECT_EQ(out[i + 3], 1.0f);
    }
}

TEST(MaskOverlay, UnpaintedShowsThePhoto)
{
    // Mask 0 with a nonzero prediction and strength 2: unpainted pixels ignore the effect
    // completely, so all four values, alpha included, equal the box means.
    const Photo photo(10, 7, 0.3f, 0);
    const std::vector<float> means = boxMeans(photo, 4, 3);
    const std::vector<float> out = overlay(photo, 2.0f, 4, 3);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], means[i]) << "value " << i;
}

// Painted: lightening in green, darkening in blue, from prediction x
// strength x 10 (clamped to [0, 1]); red mixes the dimmed photo with it.
TEST(MaskOverlay, EffectInFalseColour)
{
    struct Row {
        float prediction, strength;
    };
    // Rows traced: 0.02 x 1 x 10 = 0.2 gives green 0.2; 0.3 x 1.5 x 10 = 4.5 clamps green and red
    // to 1; -0.04 x 10 = -0.4 gives blue 0.4; -0.2 x 2 x 10 = -4 gives blue 1 and red 0.
    for (const Row row : {Row{0.02f, 1.0f}, Row{0.3f, 1.5f}, Row{-0.04f, 1.0f}, Row{-0.2f, 2.0f}}) {
        SCOPED_TRACE(::testing::Message() << "p " << row.prediction << " strength " << row.strength);
        // A 13 x 11 photo on a 5 x 4 display, so the boxes are not all the same size.
        const Photo photo(13, 11, row.prediction, 255);
        const std::vector<float> means = boxMeans(photo, 5, 4);
        const std::vector<float> out = overlay(photo, row.strength, 5, 4);
        const float p = row.prediction * row.strength * 10.0f;
        for (size_t i = 0; i < out.size(); i += 4) {
            EXPECT_FLOAT_EQ(out[i + 0], clamp01(0.4f * means[i] + 0.6f * p));
            EXPECT_FLOAT_EQ(out[i + 1], clamp01(p));
            EXPECT_FLOAT_EQ(out[i + 2], clamp01(-p));
        }
    }
}

// Mask and prediction are taken at each box's first pixel only.
TEST(MaskOverlay, MaskAndPredictionSampledAtTheBoxCorner)
{
    Photo photo(10, 7, 0.0f, 0);
    const int dw = 4, dh = 3;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            // DisplayBoxOf gives the range of photo rows (or columns) that one display row (or
            // column) covers; begin is the first of them.
            const size_t row = size_t(DisplayBoxOf(y, photo.h, dh).begin);
            const size_t corner = row * photo.w + size_t(DisplayBoxOf(x, photo.w, dw).begin);
            photo.mask[corner] = 255;
            // Only each box's corner is painted. Odd x + y gives 0.05 x 1 x 10 = 0.5 in green,
            // even gives 0.5 in blue. Every other pixel has mask 0, so any averaging over the box
            // would not give exactly 0.5.
            photo.prediction[corner] = (x + y) % 2 ? 0.05f : -0.05f;
        }
    }
    const std::vector<float> out = overlay(photo, 1.0f, dw, dh);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            const float* pixel = &out[4 * (size_t(y) * dw + x)];
            const bool lighten = (x + y) % 2;
            EXPECT_FLOAT_EQ(pixel[1], lighten ? 0.5f : 0.0f) << x << ", " << y;
            EXPECT_FLOAT_EQ(pixel[2], lighten ? 0.0f : 0.5f) << x << ", " << y;
        }
    }
}

// A display 11 rows high: stripes of two rows, the last workers empty; every
// row is drawn exactly as by one worker.
TEST(MaskOverlay, ElevenRowDisplayIsComplete)
{
    // Half-painted mask (128) with a small prediction, so every channel carries a nonzero,
    // mask-dependent value.
    const Photo photo(15, 22, 0.02f, 128);
    const int dw = 6, dh = 11;
    const std::vector<float> out = overlay(photo, 1.0f, dw, dh);

    std::vector<float> oneWorker(out.size(), std::numeric_limits<float>::quiet_NaN());
    // A single draw over rows [0, dh) serves as the one-worker reference that the split run must
    // match.
    ElementThreadBrushFloat all;
    all.rowBegin = 0;
    all.rowEnd = dh;
    all.displayWidth = dw;
    all.displayHeight = dh;
    all.imageWidth = photo.w;
    all.imageHeight = photo.h;
    all.strength = 1.0f;
    all.mask = photo.mask.data();
    all.prediction = photo.prediction.data();
    all.display = oneWorker.data();
    all.image = photo.rgb.data();
    // draw fills display rows from rowBegin up to rowEnd, reading the photo, mask and prediction
    // through the pointers set above.
    all.draw();

    for (size_t i = 0; i < out.size(); ++i) {
        // ASSERT stops at the first NaN: a row no worker drew.
        ASSERT_FALSE(std::isnan(out[i])) << "value " << i << " not drawn";
        EXPECT_EQ(out[i], oneWorker[i]) << "value " << i;
    }
}

TEST(MaskOverlay, OnePixelDisplayCoversTheWholePhoto)
{
    // With a 1 x 1 display, one box covers all 9 x 5 = 45 photo pixels; mask 0 shows the plain
    // mean.
    const Photo photo(9, 5, 0.0f, 0);
    const std::vector<float> out = overlay(photo, 1.0f, 1, 1);
    float sum = 0.0f;
    // Stepping by 3 sums only the red samples.
    for (size_t i = 0; i < photo.rgb.size(); i += 3)
        sum += photo.rgb[i];
    EXPECT_FLOAT_EQ(out[0], sum / 45.0f);
}

TEST(MaskOverlay, AThreadThatCannotStartIsReported)
{
    const Photo photo(10, 7, 0.1f, 255);
    // Not NaN-filled: only the return value is checked here.
    std::vector<float> display(4 * 4 * 3);
    // The hook lets two worker starts succeed and then makes starts fail. The run must report
    // false rather than end the process.
    FailWorkerStartsAfterForTesting(2);
    const bool drawn = ElementThreadBrushFloatRun(photo.rgb.data(), photo.w, photo.h, photo.mask.data(),
                                                  photo.prediction.data(), 1.0f, display.data(), 4, 3);
    // -1 lifts the limit straight after the call, so later tests get normal thread starts.
    FailWorkerStartsAfterForTesting(-1);
    EXPECT_FALSE(drawn);
}

} // namespace
