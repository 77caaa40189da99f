/*
 * Checks the tiling arguments, writing a reason into why and returning nothing on failure. It then
 * derives the tile, stride, margin and tile counts from the window, the step and |k|.
 */
#include "AILayers/tile_geometry.h"

#include <climits>

std::optional<TileGeometry> tileGeometry(int width, int height, int window, int step, int k, std::string& why)
{
    const std::string given = " (window " + std::to_string(window) + ", step " + std::to_string(step) +
                              ", factor " + std::to_string(k) + ")";
    if (window <= 0 || step <= 0 || step > window || k == 0) {
        why = "window and step must be positive, the step no larger than the window and the factor not 0" + given;
        return std::nullopt;
    }
    if (width < 0 || height < 0) {
        why = "the image size " + std::to_string(width) + "x" + std::to_string(height) + " is negative";
        return std::nullopt;
    }
    const int64_t s = k < 0 ? -int64_t(k) : int64_t(k);
    const int64_t tile = int64_t(window) * s;
    const int64_t stride = int64_t(step) * s;
    // Photo coordinates reach width + tile; keep them in int.
    if (tile > INT_MAX / 4 || int64_t(width) + tile > INT_MAX || int64_t(height) + tile > INT_MAX) {
        why = "the tile is too large for the image" + given;
        return std::nullopt;
    }

    // Take window 256, step 192 and k = -2. This gives tile 512, stride 384 and margin 64. A
    // height of 1000 gives (1000 + 383) / 384 = 3 rows, whose cores reach 1152.
    TileGeometry g;
    g.window = window;
    g.factor = int(s);
    g.tile = int(tile);
    g.stride = int(stride);
    g.margin = int((tile - stride) / 2);
    g.rows = int((int64_t(height) + stride - 1) / stride);
    g.columns = int((int64_t(width) + stride - 1) / stride);
    return g;
}

float tileProgress(int64_t index, int64_t count)
{
    // For index 3 of 8 the divisor is 0.08 and the result about 37.5.
    const float divisor = float(count) / 100.0f;
    return float(index) / divisor;
}
