// Tile geometry, clamped tile filling and the core copy of the tiled
// prediction, against plain per-pixel references.
#include "AILayers/owned_image.h"
#include "AILayers/tile_fill.h"
#include "AILayers/tile_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A photo whose samples tell their own position and channel.
OwnedImage<float> positionPhoto(int width, int height, int channels)
{
    // Each sample holds y * 10000 + x * 10 + c, so a value read from a tile names the photo
    // position and channel it came from.
    OwnedImage<float> photo;
    EXPECT_TRUE(photo.get().allocate(width, height, channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                photo.data()[(int64_t(y) * width + x) * channels + c] = float(y * 10000 + x * 10 + c);
    return photo;
}

} // namespace

TEST(TileGeometry, EditorWindowGivesTheKnownTilesAndMargins)
{
    struct Case {
        int width, height, k;
        int tile, stride, margin, columns, rows;
    };
    // With window 1024 and step 674, factor k scales tile and stride, and margin is (tile -
    // stride) / 2, for example (1024 - 674) / 2 = 175. Columns and rows round up: 4000 / 674 gives
    // 6, because 5 x 674 = 3370 is short. For k = 2, 4000 / 1348 gives 3. A negative k gives the
    // same result as its magnitude, and window stays 1024 for every k.
    const Case cases[] = {
        {4000, 3000, 1, 1024, 674, 175, 6, 5},
        {4000, 3000, 2, 2048, 1348, 350, 3, 3},
        {4000, 3000, -2, 2048, 1348, 350, 3, 3},
        {674, 674, 1, 1024, 674, 175, 1, 1},   // at most S x S: one tile
        {675, 674, 1, 1024, 674, 175, 2, 1},   // one pixel more: a partial column
        {1348, 2022, 1, 1024, 674, 175, 2, 3}, // exact multiples: no partial tile
        {0, 3000, 1, 1024, 674, 175, 0, 5},
        {6000, 4000, 5, 5120, 3370, 875, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " k=" + std::to_string(c.k));
        std::string why;
        const std::optional<TileGeometry> g = tileGeometry(c.width, c.height, 1024, 674, c.k, why);
        ASSERT_TRUE(g) << why;
        EXPECT_EQ(g->tile, c.tile);
        EXPECT_EQ(g->stride, c.stride);
        EXPECT_EQ(g->margin, c.margin);
        EXPECT_EQ(g->columns, c.columns);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(g->window, 1024);
    }
}

TEST(TileGeometry, RefusesArgumentsThatLeaveCoresOutsideTheirTiles)
{
    struct Case {
        int width, height, window, step, k;
    };
    // Refused: a window of zero or below, a step of zero or below or larger than the window, k of
    // 0, negative sizes, a window times k of 2^20 x 2^12 = 2^32, and k = INT_MIN.
    const Case refused[] = {
        {100, 100, 0, 0, 1},     {100, 100, -8, 4, 1},   {100, 100, 8, 0, 1},  {100, 100, 8, -1, 1},
        {100, 100, 8, 9, 1},     {100, 100, 8, 4, 0},    {-1, 100, 8, 4, 1},   {100, -5, 8, 4, 1},
        {100, 100, 1 << 20, 4, 1 << 12}, {100, 100, 8, 4, -2147483647 - 1},
    };
    for (const Case& c : refused) {
        std::string why;
        EXPECT_FALSE(tileGeometry(c.width, c.height, c.window, c.step, c.k, why))
            << c.width << "x" << c.height << " window " << c.window << " step " << c.step << " k " << c.k;
        // Each refusal also explains itself in why.
        EXPECT_FALSE(why.empty());
    }
    std::string why;
    // A step equal to the window is accepted, and so is a negative k.
    EXPECT_TRUE(tileGeometry(100, 100, 8, 8, -3, why)) << why; // step == window is allowed
}

TEST(TileGeometry, ProgressDividesByTheHundredthOfTheTileCount)
{
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(tileProgress(i, 30), float(i) / (30.0f / 100.0f));
    EXPECT_FLOAT_EQ(tileProgress(1, 30), 3.3333333f);
    // A single tile at index 0 gives 0.
    EXPECT_EQ(tileProgress(0, 1), 0.0f);
}

TEST(TileFill, EdgePixelsRepeatBeyondEveryBorder)
{
    const int width = 13, height = 9, channels = 3, side = 8;
    OwnedImage<float> photo = positionPhoto(width, height, channels);
    OwnedImage<float> tile;
    ASSERT_TRUE(tile.get().allocate(side, side, channels));

    // Origins inside, straddling each border and corner, and a tile wider
    // than the photo's remaining columns on both sides.
    const int origins[][2] = {{2, 1}, {-3, -2}, {9, 5}, {-7, 4}, {10, -6}, {0, 0}, {12, 8}, {-2, 3}};
    for (const auto& origin : origins) {
        const int x0 = origin[0], y0 = origin[1];
        // The tile is filled with -1 first, so a pixel that fillTile skipped would show.
        std::fill(tile.data(), tile.data() + side * side * channels, -1.0f);
        fillTile(photo.get(), x0, y0, tile.get());
        for (int ty = 0; ty < side; ++ty)
            for (int tx = 0; tx < side; ++tx) {
                const int sx = std::clamp(x0 + tx, 0, width - 1);
                const int sy = std::clamp(y0 + ty, 0, height - 1);
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(tile.data()[(ty * side + tx) * channels + c],
                              photo.data()[(sy * width + sx) * channels + c])
                        << "origin " << x0 << "," << y0 << " tile pixel " << tx << "," << ty;
            }
    }

    // A photo narrower and lower than the tile on both sides at once.
    OwnedImage<float> small = positionPhoto(2, 1, channels);
    // Photo 2 x 1 at origin (-3, -3). Tile column tx reads photo column clamp(tx - 3, 0, 1), and
    // channel 0 there holds x * 10.
    fillTile(small.get(), -3, -3, tile.get());
    for (int ty = 0; ty < side; ++ty)
        for (int tx = 0; tx < side; ++tx)
            ASSERT_EQ(tile.data()[(ty * side + tx) * channels], float(std::clamp(tx - 3, 0, 1) * 10));
}

TEST(TileFill, EightBitPixelsAreScaledAndReadWithTheirStride)
{
    const int width = 5, height = 4, stride = 4, side = 6;
    // Each pixel takes four bytes, but only the first three are read as channels.
    std::vector<unsigned char> pixels(width * height * stride);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 % 251);
    OwnedImage<float> tile;
    ASSERT_TRUE(tile.get().allocate(side, side, 3));
    // Scale 0.5 and origin (-2, 1): tile pixel (tx, ty) reads photo pixel (clamp(tx - 2), clamp(ty
    // + 1)) times 0.5.
    fillTile8(pixels.data(), width, height, stride, 0.5f, -2, 1, tile.get());
    for (int ty = 0; ty < side; ++ty)
        for (int tx = 0; tx < side; ++tx) {
            const int sx = std::clamp(tx - 2, 0, width - 1), sy = std::clamp(ty + 1, 0, height - 1);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(tile.data()[(ty * side + tx) * 3 + c], pixels[(sy * width + sx) * stride + c] * 0.5f)
                    << tx << "," << ty;
        }
}

TEST(TileCore, CoresTileTheOutputAndPartialOnesStayInside)
{
    // 10 x 7 output, stride 4, margin 2, tile 8: 3 x 2 tiles, the last
    // column 2 wide and the last row 3 high.
    std::string why;
    // The margin is (8 - 4) / 2 = 2. Columns are 10 / 4 rounded up, which is 3, and rows are 7 / 4
    // rounded up, which is 2.
    const std::optional<TileGeometry> g = tileGeometry(10, 7, 8, 4, 1, why);
    ASSERT_TRUE(g) << why;
    ASSERT_EQ(g->margin, 2);
    OwnedImage<float> output;
    ASSERT_TRUE(output.get().allocate(10, 7, 2));
    const int64_t samples = output.get().sampleCount();
    std::fill(output.data(), output.data() + samples + 2, -1.0f); // the spare pixel included

    std::vector<float> tileOutput(8 * 8 * 2);
    for (int r = 0; r < g->rows; ++r)
        for (int c = 0; c < g->columns; ++c) {
            // Each tile output holds, at tile pixel (tx, ty), the photo
            // position it stands for.
            for (int ty = 0; ty < 8; ++ty)
                for (int tx = 0; tx < 8; ++tx) {
                    // Each tile pixel holds its own photo position. Output pixel (x, y) therefore
                    // ends up holding x and y only if copyTileCore takes it from the matching tile
                    // pixel.
                    tileOutput[(ty * 8 + tx) * 2] = float(g->originX(c) + tx);
                    tileOutput[(ty * 8 + tx) * 2 + 1] = float(g->originY(r) + ty);
                }
            copyTileCore(tileOutput.data(), *g, c, r, output.get());
        }
    // Every output pixel is checked, so the cores must cover the output with no gap and no
    // misplaced sample.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(output.data()[(y * 10 + x) * 2], float(x));
            EXPECT_EQ(output.data()[(y * 10 + x) * 2 + 1], float(y));
        }
    // The two floats past the image keep -1, showing that the partial cores wrote nothing beyond
    // it.
    EXPECT_EQ(output.data()[samples], -1.0f);
    EXPECT_EQ(output.data()[samples + 1], -1.0f);
}
