// The display image: its size, the box cells and the averaging, and
// LoadTexture adopting a host buffer.
#include "engine/DisplayImage.h"
#include "engine/PhotoEngine.h"
#include "tests/engine/test_images.h"

#include <gtest/gtest.h>

#include <vector>

using engine_test::newGradientPhoto;

TEST(DisplayImage, SizeKeepsTheLongerSideAtMost3000)
{
    struct Case {
        int width, height;
        int displayWidth, displayHeight;
    };
    const Case cases[] = {
        {4000, 3000, 3000, 2250},
        {3000, 3000, 3000, 3000},
        {3001, 10, 3000, 9},
        {4190, 4190, 2999, 2999}, // single precision: 4190 * (3000 / 4190) < 3000
        {1, 1, 1, 1},
        {6001, 1, 3000, 1},      // the short side would truncate to 0
        {100000, 2, 3000, 1},
        {2, 100000, 1, 3000},
    };
    for (const Case& c : cases) {
        const DisplaySize size = displaySizeFor(c.width, c.height);
        EXPECT_EQ(size.width, c.displayWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.displayHeight) << c.width << "x" << c.height;
    }
    EXPECT_FLOAT_EQ(displaySizeFor(4000, 3000).scale, 0.75f);
    EXPECT_FLOAT_EQ(displaySizeFor(3000, 3000).scale, 1.0f);
}

TEST(DisplayImage, BoxCellsCoverTheAxisInOrder)
{
    const std::vector<BoxRange> halves = boxRanges(6000, 3000);
    ASSERT_EQ(halves.size(), 3000u);
    EXPECT_EQ(halves[0].begin, 0);
    EXPECT_EQ(halves[0].end, 2);
    EXPECT_EQ(halves[1].begin, 2);
    EXPECT_EQ(halves[1].end, 4);
    EXPECT_EQ(halves[2999].begin, 5999);
    EXPECT_EQ(halves[2999].end, 6000);

    struct Case {
        int source, display;
    };
    for (const Case c : {Case{6000, 3000}, Case{3001, 3000}, Case{10, 9}, Case{4190, 2999}, Case{7, 1},
                         Case{1, 1}, Case{3, 256}, Case{1, 256}}) {
        const std::vector<BoxRange> cells = boxRanges(c.source, c.display);
        ASSERT_EQ(int(cells.size()), c.display);
        for (int i = 0; i < c.display; ++i) {
            // Every cell averages at least one pixel inside the source.
            EXPECT_GE(cells[size_t(i)].begin, 0) << c.source << "->" << c.display << " cell " << i;
            EXPECT_GT(cells[size_t(i)].end, cells[size_t(i)].begin) << c.source << "->" << c.display << " cell " << i;
            EXPECT_LE(cells[size_t(i)].end, c.source) << c.source << "->" << c.display << " cell " << i;
            if (i > 0 && c.display <= c.source) {
                EXPECT_EQ(cells[size_t(i)].begin, cells[size_t(i) - 1].end) << c.source << "->" << c.display;
            }
        }
        if (c.display <= c.source) {
            EXPECT_EQ(cells.front().begin, 0);
            EXPECT_EQ(cells.back().end, c.source);
        }
    }
}

TEST(DisplayImage, BoxAverageIsTheMeanOfEachBlock)
{
    // 5 x 3 source, pixel value = its index, reduced to 2 x 1: cells cover
    // columns [0, 4) and [4, 5) over all three rows.
    std::vector<float> source(5 * 3 * 3);
    for (int p = 0; p < 15; ++p)
        source[size_t(p) * 3] = source[size_t(p) * 3 + 1] = source[size_t(p) * 3 + 2] = float(p);
    std::vector<float> out(2 * 1 * 4, -1.0f);
    boxAverageRGB(source.data(), 5, 3, out.data(), 2, 1, 4);
    const float left = (0 + 1 + 2 + 3 + 5 + 6 + 7 + 8 + 10 + 11 + 12 + 13) / 12.0f;
    const float right = (4 + 9 + 14) / 3.0f;
    EXPECT_FLOAT_EQ(out[0], left);
    EXPECT_FLOAT_EQ(out[2], left);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    EXPECT_FLOAT_EQ(out[4], right);
    EXPECT_FLOAT_EQ(out[7], 1.0f);

    // Same size: an exact copy with alpha 1; three channels: no alpha written.
    std::vector<float> copy(5 * 3 * 4);
    boxAverageRGB(source.data(), 5, 3, copy.data(), 5, 3, 4);
    for (int p = 0; p < 15; ++p) {
        EXPECT_EQ(copy[size_t(p) * 4], float(p));
        EXPECT_EQ(copy[size_t(p) * 4 + 3], 1.0f);
    }
    std::vector<float> rgb(2 * 1 * 3);
    boxAverageRGB(source.data(), 5, 3, rgb.data(), 2, 1, 3);
    EXPECT_FLOAT_EQ(rgb[3], right);
}

TEST(PhotoEngineLoadTexture, AdoptsTheBufferAndMakesTheDisplayImage)
{
    PhotoEngine engine;
    float* photo = newGradientPhoto(3001, 10);
    ASSERT_TRUE(engine.LoadTexture(photo, 3001, 10, 3));

    EXPECT_EQ(engine.imageHandler.image.data, photo);
    EXPECT_EQ(engine.displayWidth, 3000);
    EXPECT_EQ(engine.displayHeight, 9);
    EXPECT_FLOAT_EQ(engine.displayScale, 3000.0f / 3001.0f);
    EXPECT_EQ(engine.faceInputWidth, 256);
    EXPECT_EQ(engine.faceInputHeight, 256);
    EXPECT_FALSE(engine.processed);
    EXPECT_FALSE(engine.errorFlag);

    ASSERT_NE(engine.mask, nullptr);
    for (int64_t i = 0; i < 3001 * 10; ++i)
        ASSERT_EQ(engine.mask[size_t(i)], 255) << i;
    EXPECT_EQ(engine.resultImage.shape(), "(3001, 10, 3)");
    EXPECT_EQ(engine.displayImage.shape(), "(3000, 9, 4)");

    // 3001 columns in 3000 cells: cell 2998 averages columns 2998 and 2999;
    // 10 rows in 9 cells: cell 0 is row 0 alone. Alpha is 1.
    const float pixels = 3001.0f * 10.0f;
    const float* display = engine.displayImage.data;
    EXPECT_FLOAT_EQ(display[0], 0.0f);
    EXPECT_FLOAT_EQ(display[3], 1.0f);
    EXPECT_FLOAT_EQ(display[2998 * 4], (2998.0f / pixels + 2999.0f / pixels) / 2.0f);
    // The last display pixel holds the last photo pixel alone.
    const float* last = display + (3000 * 9 - 1) * 4;
    EXPECT_FLOAT_EQ(last[0], 30009.0f / pixels);
    EXPECT_FLOAT_EQ(last[3], 1.0f);
}

TEST(PhotoEngineLoadTexture, SmallPhotoIsShownAtFullSize)
{
    PhotoEngine engine;
    float* photo = newGradientPhoto(4, 3);
    ASSERT_TRUE(engine.LoadTexture(photo, 4, 3, 3));
    EXPECT_EQ(engine.displayWidth, 4);
    EXPECT_EQ(engine.displayHeight, 3);
    EXPECT_FLOAT_EQ(engine.displayScale, 1.0f);
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(engine.displayImage.data[p * 4], photo[p * 3]) << p;
}

TEST(PhotoEngineLoadTexture, RefusesBuffersItCannotRead)
{
    struct Case {
        int width, height, channels;
        bool withData;
    };
    // Everything downstream reads three floats per pixel.
    const Case cases[] = {
        {4, 4, 1, true}, {4, 4, 4, true}, {0, 4, 3, true}, {4, -1, 3, true}, {4, 4, 3, false},
    };
    for (const Case& c : cases) {
        PhotoEngine engine;
        float* data = c.withData ? new float[(4 * 4 + 1) * 4] : nullptr;
        EXPECT_FALSE(engine.LoadTexture(data, c.width, c.height, c.channels))
            << c.width << "x" << c.height << "x" << c.channels;
        EXPECT_TRUE(engine.errorFlag);
        EXPECT_FALSE(engine.errorText.empty());
        EXPECT_FALSE(engine.busy);
        // The refused buffer was the engine's and is gone; nothing is loaded.
        EXPECT_EQ(engine.imageHandler.image.data, nullptr);
        EXPECT_EQ(engine.displayImage.data, nullptr);
    }
}

TEST(PhotoEngineLoadTexture, AllocationFailureLeavesTheMessageAndTheBuffer)
{
    float* photo = newGradientPhoto(4, 4);
    // A product whose per-photo buffers cannot be allocated and left no text.
    struct FailingEngine : PhotoEngine {
        bool AllocateArrays() override { return false; }
    } failing;
    EXPECT_FALSE(failing.LoadTexture(photo, 4, 4, 3));
    EXPECT_TRUE(failing.errorFlag);
    EXPECT_EQ(failing.errorText, "Corvalle RAM allocation failed");
    EXPECT_FALSE(failing.busy);
    // Still the engine's: ClearImageData (run by the destructor) releases it.
    EXPECT_EQ(failing.imageHandler.image.data, photo);
}
