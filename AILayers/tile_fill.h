// Moving pixels between a photo and one tile of the tiled prediction.
//
// Filling: tile pixel (tx, ty) is the photo pixel at (x0 + tx, y0 + ty),
// both clamped to the photo, so beyond an edge the edge pixel repeats. Each
// tile row is at most three runs: copies of the row's first pixel, one block
// copy of the pixels inside the photo, copies of the row's last pixel. Rows
// above and below the photo are copies of the tile row made just before.
#pragma once

#include "AILayers/tile_geometry.h"
#include "NNInference/image_template.h"

#include <cstdint>
#include <cstring>

class RowWorkers;

// `tile` is allocated (side x side x photo channels); the photo has at least
// one pixel. With `workers` the tile's rows are split among them.
void fillTile(const image_template<float>& photo, int x0, int y0, image_template<float>& tile,
              RowWorkers* workers = nullptr);

// The same from 8-bit pixels of `stride` samples (at least 3): the first
// three samples of each pixel, times `scale`, into a 3-channel float tile.
void fillTile8(const unsigned char* pixels, int width, int height, int stride, float scale, int x0, int y0,
               image_template<float>& tile, RowWorkers* workers = nullptr);

// Copies the core of tile (column, row) from that tile's output (tile x tile
// pixels of output.channels samples) into `output`: the run of the core's
// width that starts at tile pixel (margin, margin + i) goes to output pixel
// (column * stride, row * stride + i). The last column and row keep only the
// part inside the photo.
template <typename T>
void copyTileCore(const T* tileOutput, const TileGeometry& g, int column, int row, image_template<T>& output)
{
    const TileGeometry::Core core = g.core(column, row, output.width, output.height);
    if (core.width <= 0 || core.height <= 0)
        return;
    const int64_t channels = output.channels;
    for (int64_t i = 0; i < core.height; ++i) {
        const T* from = tileOutput + ((g.margin + i) * g.tile + g.margin) * channels;
        T* to = output.data + ((core.y + i) * output.width + core.x) * channels;
        std::memcpy(to, from, size_t(core.width * channels) * sizeof(T));
    }
}
