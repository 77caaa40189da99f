/*
 * Fills a square tile from a float photo or from 8-bit pixels. rowRuns splits every tile row into
 * the same three runs for the tile's x0. Each worker walks its own rows. A row is copied from the
 * row above when both clamp to the same photo row; otherwise it is built from the runs. Both fill
 * functions share this path and differ only in how a photo pixel becomes floats.
 */
#include "AILayers/tile_fill.h"

#include "AILayers/resampling.h"
#include "AILayers/row_workers.h"

#include <algorithm>

namespace {

// The runs of one tile row: `left` copies of photo column 0, the photo's
// columns [first, first + inside), then `right` copies of column width - 1.
struct RowRuns {
    int left, first, inside, right;
};

// With x0 = -3, side = 8 and width = 4, the tile columns clamp to 0,0,0,0,1,2,3,3, giving left =
// 3, first = 0, inside = 4 and right = 1. A tile wholly to the right, x0 = 10, gives inside = 0
// and right = 8.
RowRuns rowRuns(int x0, int side, int width)
{
    RowRuns runs;
    runs.left = std::clamp(-x0, 0, side);
    runs.first = std::max(x0, 0);
    // The sum is formed in 64 bits before clamping, so x0 + side cannot overflow int.
    const int64_t end = std::clamp<int64_t>(int64_t(x0) + side, 0, width);
    runs.inside = std::max(int(end) - runs.first, 0);
    runs.right = side - runs.left - runs.inside;
    return runs;
}

// Row ty of the tile repeats tile row ty - 1 when both clamp to one photo
// row; `first` is the first row a worker fills, which it cannot copy.
bool sameSourceRow(int y0, int ty, int first, int height)
{
    // Another worker may still be writing the row above a range's first row, so that row is always
    // built from the photo.
    if (ty == first)
        return false;
    const int previous = std::clamp(y0 + ty - 1, 0, height - 1);
    return std::clamp(y0 + ty, 0, height - 1) == previous;
}

} // namespace

void fillTile(const image_template<float>& photo, int x0, int y0, image_template<float>& tile, RowWorkers* workers)
{
    const int side = tile.width;
    const int64_t channels = photo.channels;
    const int64_t rowSamples = int64_t(side) * channels;
    const RowRuns runs = rowRuns(x0, side, photo.width);

    forRows(workers, side, [&](int64_t first, int64_t end) {
        for (int ty = int(first); ty < int(end); ++ty) {
            float* to = tile.data + ty * rowSamples;
            if (sameSourceRow(y0, ty, int(first), photo.height)) {
                std::memcpy(to, to - rowSamples, size_t(rowSamples) * sizeof(float));
                continue;
            }
            const int sy = std::clamp(y0 + ty, 0, photo.height - 1);
            const float* row = photo.data + int64_t(sy) * photo.width * channels;
            repeatArray3(row, uint64_t(channels), to, runs.left);
            to += runs.left * channels;
            std::memcpy(to, row + runs.first * channels, size_t(runs.inside * channels) * sizeof(float));
            to += runs.inside * channels;
            repeatArray3(row + int64_t(photo.width - 1) * channels, uint64_t(channels), to, runs.right);
        }
    });
}

void fillTile8(const unsigned char* pixels, int width, int height, int stride, float scale, int x0, int y0,
               image_template<float>& tile, RowWorkers* workers)
{
    const int side = tile.width;
    const int64_t rowSamples = int64_t(side) * 3;
    const RowRuns runs = rowRuns(x0, side, width);

    auto convert = [&](const unsigned char* from, float* to) {
        to[0] = from[0] * scale;
        to[1] = from[1] * scale;
        to[2] = from[2] * scale;
    };

    forRows(workers, side, [&](int64_t first, int64_t end) {
        for (int ty = int(first); ty < int(end); ++ty) {
            float* to = tile.data + ty * rowSamples;
            if (sameSourceRow(y0, ty, int(first), height)) {
                std::memcpy(to, to - rowSamples, size_t(rowSamples) * sizeof(float));
                continue;
            }
            const int sy = std::clamp(y0 + ty, 0, height - 1);
            // Rows are width * stride bytes apart, with no padding between them.
            const unsigned char* row = pixels + int64_t(sy) * width * stride;

            float firstPixel[3], lastPixel[3];
            // The two edge pixels are converted to floats once per row, so repeatArray3 can repeat
            // float samples.
            convert(row, firstPixel);
            convert(row + int64_t(width - 1) * stride, lastPixel);
            repeatArray3(firstPixel, 3, to, runs.left);
            to += runs.left * 3;
            for (int i = 0; i < runs.inside; ++i, to += 3)
                convert(row + int64_t(runs.first + i) * stride, to);
            repeatArray3(lastPixel, 3, to, runs.right);
        }
    });
}
