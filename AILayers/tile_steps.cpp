/*
 * Connects the resampling functions to the tile geometry. The shrink side picks a plain box shrink
 * for k > 0 or a residual-keeping one for k < 0. The enlarge side either makes a whole tile-sized
 * record or writes only the core straight into the output image. The sign of k selects the path,
 * while s or g.factor is the factor actually used.
 */
#include "AILayers/tile_steps.h"

#include "AILayers/resampling.h"
#include "AILayers/row_workers.h"

#include <algorithm>

image_template<float> viewOf(float* data, int width, int height, int channels)
{
    image_template<float> view;
    view.width = width;
    view.height = height;
    view.channels = channels;
    view.data = data;
    return view;
}

bool shrinkTile(const image_template<float>& tile, int k, int s, OwnedImage<float>& shrunk,
                OwnedImage<float>& residual, RowWorkers* workers)
{
    // For k > 0 the residual is left untouched.
    if (k > 0)
        imageDownscale(tile, s, shrunk.get(), workers);
    else
        imageNonDestructiveDownscale(tile, s, shrunk.get(), residual.get(), workers);
    return !shrunk.empty();
}

bool shrinkPhotoTile(const image_template<float>& photo, const TileGeometry& g, int column, int row, int k,
                     const image_template<float>& tile, OwnedImage<float>& shrunk, OwnedImage<float>& residual,
                     RowWorkers* workers)
{
    if (k < 0)
        return shrinkTile(tile, k, g.factor, shrunk, residual, workers);
    // Origins may be negative or past the edge. imageDownscaleClamped repeats the edge pixels
    // there, so no tile has to be filled first.
    imageDownscaleClamped(photo, g.originX(column), g.originY(row), g.tile, g.factor, shrunk.get(), workers);
    return !shrunk.empty();
}

void enlargeTileOutput(float* output, int window, int channels, const image_template<float>& residual, int s,
                       OwnedImage<float>& enlarged, RowWorkers* workers)
{
    // The network's buffer is only wrapped, never released. enlarged takes ownership of the new
    // record, which is empty if allocation failed.
    enlarged.adopt(imageArrNonDestructiveUpsample(viewOf(output, window, window, channels), residual, s, workers));
}

void enlargeTileCore(const float* networkOutput, int channels, const image_template<float>& residual,
                     const TileGeometry& g, int column, int row, image_template<float>& output, RowWorkers* workers)
{
    const TileGeometry::Core place = g.core(column, row, output.width, output.height);
    if (place.width <= 0 || place.height <= 0)
        return;
    const int64_t rowPitch = int64_t(output.width) * channels;
    float* core = output.data + place.y * rowPitch + place.x * channels;
    // Only the core's pixels of the T x T enlargement are computed, starting at tile pixel
    // (margin, margin). Each row lands one output row pitch below the previous.
    imageUpscaleBilinearRegion(networkOutput, g.window, g.window, g.tile, g.tile, channels, g.margin, g.margin,
                               int(place.width), int(place.height), core, rowPitch, workers);
    if (!residual.data)
        return;
    // The residual at the same tile pixels, on the channels both have, as
    // imageArrNonDestructiveUpsample subtracts it.
    const int64_t shared = std::min<int64_t>(channels, residual.channels);
    const int64_t residualPixels = residual.pixelCount();
    forRows(workers, place.height, [&](int64_t first, int64_t end) {
        for (int64_t i = first; i < end; ++i) {
            float* out = core + i * rowPitch;
            // The residual is read as a tile-wide record. With margin 64 and tile 512, core row 0
            // starts at residual pixel 64 * 512 + 64 = 32832. The residualPixels bound stops
            // reading at the residual's end.
            const int64_t tilePixel = (g.margin + i) * g.tile + g.margin;
            for (int64_t j = 0; j < place.width && tilePixel + j < residualPixels; ++j)
                for (int64_t c = 0; c < shared; ++c)
                    out[j * channels + c] -= residual.data[(tilePixel + j) * residual.channels + c];
        }
    });
}

std::string outputSizeError(const image_sizes& returned, int window, int channels)
{
    if (returned.width == window && returned.height == window && returned.channels == channels)
        return std::string();
    return "\nModel returned an output of " + std::to_string(returned.width) + "x" + std::to_string(returned.height) +
           "x" + std::to_string(returned.channels) + " for an input of " + std::to_string(window) + "x" +
           std::to_string(window) + "\n";
}
