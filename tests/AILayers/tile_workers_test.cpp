// The host-side steps of the tiled prediction split among worker threads:
// every row is covered once, a failing row's exception reaches the caller,
// and filling, shrinking and enlarging give the single-threaded results to
// the bit, for odd sizes, origins beyond every edge and more workers than
// rows.
#include "AILayers/owned_image.h"
#include "AILayers/resampling.h"
#include "AILayers/row_workers.h"
#include "AILayers/tile_fill.h"
#include "AILayers/tile_geometry.h"
#include "AILayers/tile_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

OwnedImage<float> randomImage(int width, int height, int channels, unsigned seed)
{
    OwnedImage<float> image;
    EXPECT_TRUE(image.get().allocate(width, height, channels));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.3f, 1.3f);
    for (int64_t i = 0; i < image.get().sampleCount(); ++i)
        image.data()[i] = value(random);
    return image;
}

::testing::AssertionResult sameBits(const image_template<float>& threaded, const image_template<float>& alone)
{
    if (threaded.width != alone.width || threaded.height != alone.height || threaded.channels != alone.channels)
        return ::testing::AssertionFailure() << threaded.shape() << " against " << alone.shape();
    const size_t bytes = size_t(alone.sampleCount()) * sizeof(float);
    if (bytes && std::memcmp(threaded.data, alone.data, bytes) != 0)
        return ::testing::AssertionFailure() << "samples differ";
    return ::testing::AssertionSuccess();
}

// The shrink as the format defines it: each block summed column after
// column, row after row within a column, then scaled by (1/k)/k.
float blockMean(const image_template<float>& source, int x, int y, int c, int k)
{
    float sum = 0.0f;
    for (int dx = 0; dx < k; ++dx)
        for (int dy = 0; dy < k; ++dy)
            sum += source.data[((int64_t(y) * k + dy) * source.width + int64_t(x) * k + dx) * source.channels + c];
    return sum * ((1.0f / float(k)) / float(k));
}

} // namespace

TEST(RowWorkers, EveryRowOnceAndTheFirstErrorReachesTheCaller)
{
    for (unsigned count : {1u, 2u, 3u, 8u}) {
        RowWorkers workers(count);
        EXPECT_GE(workers.count(), 1u);
        EXPECT_LE(workers.count(), count);
        for (int64_t rows : {0, 1, 2, 7, 1037}) {
            SCOPED_TRACE(std::to_string(count) + " workers, " + std::to_string(rows) + " rows");
            std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
            workers.forRows(rows, [&](int64_t first, int64_t end) {
                for (int64_t row = first; row < end; ++row)
                    ++seen[size_t(row)];
            });
            for (int64_t row = 0; row < rows; ++row)
                ASSERT_EQ(seen[size_t(row)].load(), 1) << "row " << row;
        }
        EXPECT_THROW(workers.forRows(64,
                                     [](int64_t first, int64_t end) {
                                         if (first <= 40 && 40 < end)
                                             throw std::runtime_error("row 40");
                                     }),
                     std::runtime_error);
        // The pool goes on serving after a failed job.
        std::atomic<int64_t> total{0};
        workers.forRows(100, [&](int64_t first, int64_t end) { total += end - first; });
        EXPECT_EQ(total.load(), 100);
    }
}

TEST(TileWorkers, ThreadedStepsEqualTheSingleThreadedOnesToTheBit)
{
    struct Size {
        int width, height, channels, k;
    };
    // Odd sizes with remainders the shrink ignores, one row, one column, and
    // fewer rows than workers.
    const Size sizes[] = {{37, 23, 3, 3}, {101, 67, 1, 2}, {45, 9, 3, 5}, {7, 1, 3, 1}, {1, 13, 2, 1}, {6, 3, 4, 3}};
    for (unsigned count : {2u, 3u, 8u}) {
        RowWorkers workers(count);
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(count) + " workers, " + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + " x " + std::to_string(size.channels) + ", k " +
                         std::to_string(size.k));
            const OwnedImage<float> source = randomImage(size.width, size.height, size.channels, 11);
            const image_template<float>& in = source.get();

            OwnedImage<float> alone, threaded;
            imageDownscale(in, size.k, alone.get());
            imageDownscale(in, size.k, threaded.get(), &workers);
            EXPECT_TRUE(sameBits(threaded.get(), alone.get()));
            for (int y = 0; y < alone.get().height; ++y)
                for (int x = 0; x < alone.get().width; ++x)
                    for (int c = 0; c < size.channels; ++c)
                        ASSERT_EQ(alone.data()[(int64_t(y) * alone.get().width + x) * size.channels + c],
                                  blockMean(in, x, y, c, size.k));

            OwnedImage<float> shrunkAlone, residualAlone, shrunk, residual;
            imageNonDestructiveDownscale(in, size.k, shrunkAlone.get(), residualAlone.get());
            imageNonDestructiveDownscale(in, size.k, shrunk.get(), residual.get(), &workers);
            EXPECT_TRUE(sameBits(shrunk.get(), shrunkAlone.get()));
            EXPECT_TRUE(sameBits(residual.get(), residualAlone.get()));

            // The enlargement of an output of its own, with and without the
            // residual, and with a residual of fewer channels.
            const OwnedImage<float> output = randomImage(size.width, size.height, size.channels, 12);
            const OwnedImage<float> thin = randomImage(size.width * size.k, size.height * size.k, 1, 13);
            const image_template<float> subtracted[] = {image_template<float>(), residualAlone.get(), thin.get()};
            for (const image_template<float>& minus : subtracted) {
                OwnedImage<float> enlargedAlone(imageArrNonDestructiveUpsample(output.get(), minus, size.k));
                OwnedImage<float> enlarged(imageArrNonDestructiveUpsample(output.get(), minus, size.k, &workers));
                EXPECT_TRUE(sameBits(enlarged.get(), enlargedAlone.get()));
            }
        }
    }
}

TEST(TileWorkers, ThreadedFillEqualsTheSingleThreadedFill)
{
    const OwnedImage<float> photo = randomImage(53, 31, 3, 21);
    std::vector<unsigned char> bytes(size_t(53) * 31 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 % 251);
    // Tiles reaching past every edge, and one wholly beside the photo.
    const int origins[][2] = {{-20, -15}, {30, 10}, {-5, 25}, {60, -40}, {0, 0}};
    RowWorkers workers(3);
    for (const auto& origin : origins) {
        SCOPED_TRACE(std::to_string(origin[0]) + ", " + std::to_string(origin[1]));
        OwnedImage<float> alone, threaded;
        ASSERT_TRUE(alone.get().allocate(47, 47, 3));
        ASSERT_TRUE(threaded.get().allocate(47, 47, 3));
        fillTile(photo.get(), origin[0], origin[1], alone.get());
        fillTile(photo.get(), origin[0], origin[1], threaded.get(), &workers);
        EXPECT_TRUE(sameBits(threaded.get(), alone.get()));

        fillTile8(bytes.data(), 53, 31, 4, 1.0f / 255.0f, origin[0], origin[1], alone.get());
        fillTile8(bytes.data(), 53, 31, 4, 1.0f / 255.0f, origin[0], origin[1], threaded.get(), &workers);
        EXPECT_TRUE(sameBits(threaded.get(), alone.get()));
    }
}

TEST(TileWorkers, ShrinkingStraightFromThePhotoEqualsShrinkingTheFilledTile)
{
    const OwnedImage<float> photo = randomImage(53, 31, 3, 31);
    const OwnedImage<float> grey = randomImage(5, 3, 1, 32);
    RowWorkers workers(3);
    struct Case {
        const image_template<float>* photo;
        int x0, y0, side, k;
    };
    // Tiles over every edge, wholly beside the photo, larger than it, and
    // with a remainder the shrink ignores.
    const Case cases[] = {{&photo.get(), -20, -15, 45, 3}, {&photo.get(), 30, 10, 45, 5}, {&photo.get(), 60, -40, 20, 2},
                          {&photo.get(), 0, 0, 47, 3},     {&grey.get(), -7, -9, 30, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + ", " + std::to_string(c.y0) + ", side " + std::to_string(c.side) + ", k " +
                     std::to_string(c.k));
        OwnedImage<float> tile, fromTile, direct, threaded;
        ASSERT_TRUE(tile.get().allocate(c.side, c.side, c.photo->channels));
        fillTile(*c.photo, c.x0, c.y0, tile.get());
        imageDownscale(tile.get(), c.k, fromTile.get());
        imageDownscaleClamped(*c.photo, c.x0, c.y0, c.side, c.k, direct.get());
        imageDownscaleClamped(*c.photo, c.x0, c.y0, c.side, c.k, threaded.get(), &workers);
        EXPECT_TRUE(sameBits(direct.get(), fromTile.get()));
        EXPECT_TRUE(sameBits(threaded.get(), fromTile.get()));
    }
}

TEST(TileWorkers, CoreEnlargedIntoTheOutputEqualsEnlargingTheTileAndCopyingItsCore)
{
    // Odd sizes: the last column and row of tiles keep a narrower core.
    for (const int k : {3, -3, 2}) {
        for (const int outChannels : {1, 2, 4}) {
            SCOPED_TRACE("k " + std::to_string(k) + ", " + std::to_string(outChannels) + " channels");
            std::string why;
            const TileGeometry g = *tileGeometry(47, 31, 9, 5, k, why);
            OwnedImage<float> copied, direct, threaded;
            ASSERT_TRUE(copied.get().allocate(47, 31, outChannels));
            ASSERT_TRUE(direct.get().allocate(47, 31, outChannels));
            ASSERT_TRUE(threaded.get().allocate(47, 31, outChannels));
            RowWorkers workers(3);
            unsigned seed = 100;
            for (int r = 0; r < g.rows; ++r)
                for (int c = 0; c < g.columns; ++c) {
                    const OwnedImage<float> output = randomImage(g.window, g.window, outChannels, ++seed);
                    // The residual of the photo's three channels, for k < 0.
                    OwnedImage<float> residual;
                    if (k < 0)
                        residual = randomImage(g.tile, g.tile, 3, ++seed);
                    OwnedImage<float> enlarged;
                    enlargeTileOutput(output.data(), g.window, outChannels, residual.get(), g.factor, enlarged);
                    copyTileCore(enlarged.data(), g, c, r, copied.get());
                    enlargeTileCore(output.data(), outChannels, residual.get(), g, c, r, direct.get());
                    enlargeTileCore(output.data(), outChannels, residual.get(), g, c, r, threaded.get(), &workers);
                }
            EXPECT_TRUE(sameBits(direct.get(), copied.get()));
            EXPECT_TRUE(sameBits(threaded.get(), copied.get()));
        }
    }
}
