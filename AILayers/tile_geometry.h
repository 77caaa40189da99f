// Geometry of the tiled prediction: square tiles of window*s photo pixels
// whose origins are step*s apart (s = |k|), each with a margin of context
// around the core it contributes. The cores tile the photo without gaps or
// overlap: output pixel (x, y) comes from tile (x / stride, y / stride), at
// tile position (margin + x % stride, margin + y % stride).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TileGeometry {
    int window = 0;  // network input side W
    int factor = 1;  // s = |k|
    int tile = 0;    // T = W * s
    int stride = 0;  // S = P * s
    int margin = 0;  // M = (T - S) / 2, left and top
    int rows = 0;    // R = ceil(h / S)
    int columns = 0; // C = ceil(w / S)

    // The core of tile (column, row) in a width x height photo: its first
    // photo column and row, and its size, which the last column and row of
    // tiles cut to the photo (0 or less: nothing of it lies inside).
    struct Core {
        int64_t x, y, width, height;
    };
    Core core(int column, int row, int64_t width, int64_t height) const
    {
        const int64_t x = int64_t(column) * stride;
        const int64_t y = int64_t(row) * stride;
        return {x, y, x + stride <= width ? stride : width - x, y + stride <= height ? stride : height - y};
    }

    int64_t count() const { return int64_t(rows) * columns; }
    // Photo coordinates of a tile's top-left corner (may lie outside the photo).
    int originX(int column) const { return column * stride - margin; }
    int originY(int row) const { return row * stride - margin; }
};

// The geometry for a width x height photo, or a reason why the arguments
// cannot be tiled (window or step not positive, step larger than window,
// factor 0, sizes beyond 32 bits). Rows and columns are counted exactly in
// integers, so the last tile always reaches the photo's edge.
std::optional<TileGeometry> tileGeometry(int width, int height, int window, int step, int k, std::string& why);

// Progress before tile `index` of `count`, in single precision as the
// editor's progress bar expects: index / (count / 100).
float tileProgress(int64_t index, int64_t count);
