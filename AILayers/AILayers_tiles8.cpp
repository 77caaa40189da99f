// AILayers: tiled prediction of 8-bit RGB photos, for hosts with 8-bit
// images. The tiles, their shrinking, the network call, the enlargement and
// the core copy are those of the float form (AILayers_tiles.cpp); here the
// photo is scaled into floats, each tile's output is turned into bytes
// before its core is copied, and there is no re-entry guard, no log line and
// no setting. A stop leaves predictionImage8 allocated.
#include "AILayers/AILayers.h"

#include "AILayers/ModelLogic.h"
#include "AILayers/owned_image.h"
#include "AILayers/row_workers.h"
#include "AILayers/tile_fill.h"
#include "AILayers/tile_geometry.h"
#include "AILayers/tile_steps.h"

#include <climits>

namespace {

constexpr const char* memoryFailureText =
    "Not enough RAM to process the image. Please try to downscale the image or add more RAM\n";

// One channel: the index of each pixel's largest channel (the first one on a tie).
void argmaxToBytes(const float* samples, int64_t pixels, int channels, unsigned char* bytes)
{
    // Every pixel gets one byte, holding its channel index; with more than 256 channels the index
    // is cut to its low byte by the conversion.
    for (int64_t p = 0; p < pixels; ++p) {
        const float* pixel = samples + p * channels;
        int best = 0;
        // The comparison is strict, so the first channel wins a tie: for (0.2, 0.7, 0.7) the byte
        // is 1.
        for (int c = 1; c < channels; ++c)
            if (pixel[c] > pixel[best])
                best = c;
        bytes[p] = static_cast<unsigned char>(best);
    }
}

// Each sample times `scale`, rounded half up and clamped to 0..255. The clamp
// comes before the conversion, so NaN and huge values stay defined.
void scaleToBytes(const float* samples, int64_t count, float scale, unsigned char* bytes)
{
    for (int64_t i = 0; i < count; ++i) {
        // The half is added before the truncation to get rounding half up: 0.5 times a scale of
        // 255 gives 127.5 + 0.5 = 128.
        const float v = samples[i] * scale + 0.5f;
        // NaN fails both comparisons and becomes 0; negative values also give 0.
        bytes[i] = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<unsigned char>(int(v)) : 0);
    }
}

// Why an 8-bit photo cannot be tiled, or "".
std::string photoError8(const unsigned char* pixels, unsigned int width, unsigned int height, unsigned int channels)
{
    // A zero-sized photo raises no complaint here and needs no pixel pointer; only the geometry's
    // verdict on it counts.
    if (width == 0 || height == 0)
        return std::string();
    if (!pixels)
        return "the image has no pixel data";
    // The channel count is later passed as an int, so values beyond INT_MAX are refused together
    // with fewer than three.
    if (channels < 3 || channels > unsigned(INT_MAX))
        return "the image has " + std::to_string(channels) + " channels, the network reads 3";
    return std::string();
}

} // namespace

unsigned char* AILayers::predictByTiles(const unsigned char* pixels, unsigned int width, unsigned int height,
                                        unsigned int channels, int window, int step, bool argmax, float inScale,
                                        float outScale, int k, PredictProgressCallback progress, void* context)
{
    std::string why;
    // The geometry is checked first, so its complaint takes precedence over the photo's.
    const std::optional<TileGeometry> geometry = tileGeometry(int(width), int(height), window, step, k, why);
    if (why.empty())
        why = photoError8(pixels, width, height, channels);
    if (!why.empty()) {
        errorText += "AILayers error - tiled prediction refused: " + why + "\n";
        // A refusal happens before any tile is touched, so predictionImage8 keeps the previous
        // result.
        return nullptr;
    }
    const TileGeometry& g = *geometry;
    const int w = int(width), h = int(height), s = g.factor;
    const int64_t count = g.count();

    try {
        OwnedImage<float> tile;
        RowWorkers workers;
        int64_t started = 0;
        for (int r = 0; r < g.rows; ++r) {
            for (int c = 0; c < g.columns; ++c, ++started) {
                // Cancelling returns null without the final progress call of 100.
                if (progress && progress(context, tileProgress(started, count)))
                    return nullptr;
                // One tile buffer of three float channels is allocated on the first tile and
                // reused for every later one.
                if (tile.empty() && !tile.get().allocate(g.tile, g.tile, 3)) {
                    errorText += memoryFailureText;
                    return nullptr;
                }
                // Each tile is refilled from the photo with its samples multiplied by inScale.
                fillTile8(pixels, w, h, int(channels), inScale, g.originX(c), g.originY(r), tile.get(), &workers);

                OwnedImage<float> shrunk;
                OwnedImage<float> residual;
                // Shrinking happens only for factors of 2 or more; factor 1 feeds the filled tile
                // itself.
                if (s >= 2 && !shrinkTile(tile.get(), k, s, shrunk, residual, &workers)) {
                    errorText += "AILayers error - failed to allocate memory for rescaling";
                    return nullptr;
                }
                // modelLoaded is false when there is no back-end, so the back-end is only used
                // below once this check passes.
                if (!modelLoaded()) {
                    errorText += "AILayers error: model not loaded, can't predict";
                    return nullptr;
                }
                // Each tile is a new input, so the layers cached from the previous tile must not
                // be reused.
                modelLogic->invalidateCache();
                int outChannels = 0;
                float* out = nullptr;
                try {
                    out = modelLogic->runModel(s >= 2 ? shrunk.data() : tile.data(), g.window, g.window, 3,
                                               &outChannels);
                } catch (const std::exception& error) {
                    errorText += std::string("Exception in modelLogic.runModel: ") + error.what();
                    return nullptr;
                }
                // The shrunk input is freed as soon as the network has read it, before the
                // enlargement allocates.
                shrunk.release();
                if (outChannels == 0 || !out) {
                    errorText += "\nModel returned 0 channels\n";
                    return nullptr;
                }
                // The core copy reads a full window of output, so a wrong output size stops the
                // run.
                const std::string sizeError =
                    outputSizeError(modelLogic->getLastOutputSize(), g.window, outChannels);
                if (!sizeError.empty()) {
                    errorText += sizeError;
                    return nullptr;
                }

                OwnedImage<float> enlarged;
                const float* tileOutput = out;
                if (s >= 2) {
                    enlargeTileOutput(out, g.window, outChannels, residual.get(), s, enlarged, &workers);
                    // The residual is no longer needed once the enlargement has used it.
                    residual.release();
                    if (enlarged.empty()) {
                        errorText += memoryFailureText;
                        return nullptr;
                    }
                    tileOutput = enlarged.data();
                }

                // argmax collapses the output into one byte channel; otherwise each output channel
                // keeps its own byte.
                const int byteChannels = argmax ? 1 : outChannels;
                OwnedImage<unsigned char> bytes;
                if (!bytes.get().allocate(g.tile, g.tile, byteChannels)) {
                    errorText += argmax ? "Ailayers error: failed to allocate RAM buffer for argmax"
                                        : "Ailayers error: failed to allocate RAM buffer for bitdepth conversion";
                    return nullptr;
                }
                // Computed in 64 bits so that a large tile side cannot overflow the pixel count.
                const int64_t tilePixels = int64_t(g.tile) * g.tile;
                if (argmax)
                    argmaxToBytes(tileOutput, tilePixels, outChannels, bytes.data());
                else
                    scaleToBytes(tileOutput, tilePixels * outChannels, outScale, bytes.data());

                // The channel count is known only from the network's output, so the output image
                // is sized inside the loop, after the first tile has run.
                if (!predictionImage8.realloc(w, h, byteChannels)) {
                    errorText += memoryFailureText;
                    return nullptr;
                }
                // Only the tile's core lands in the output, so the overlapping margins of
                // neighbouring tiles do not overwrite each other.
                copyTileCore(bytes.data(), g, c, r, predictionImage8);
            }
        }
    } catch (const std::exception& error) {
        // Any standard exception raised while processing a tile ends the run with null and a text.
        errorText += std::string("Exception in processing tile: ") + error.what();
        return nullptr;
    }
    // Reached only when every tile has completed.
    if (progress)
        progress(context, 100.0f);
    // The bytes belong to the facade and stay allocated, also after a stop.
    return predictionImage8.data;
}
