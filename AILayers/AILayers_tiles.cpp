// AILayers: tiled whole-image prediction of float photos.
//
// The network runs on square windows of a fixed size (the editor's 1024),
// while photos come in any size. Call flow of one prediction:
//
// predictByTilesFloat(pixels, ...)        wraps the caller's pixels in a view
// └─ predictByTilesFloat(image, ...)
//    ├─ EnterGuard                        one tiled prediction in the whole
//    │                                    program; a second call throws
//    │                                    AILayersException, released on every
//    │                                    way out
//    ├─ tileGeometry                      T = W*s, S = P*s, margin M = (T-S)/2:
//    │                                    every kept pixel has >= M pixels of
//    │                                    context within its tile
//    ├─ RowWorkers                        a few threads for this run: the
//    │                                    host-side steps below split their
//    │                                    rows among them (same results)
//    ├─ for each tile, row after row (runTiles)
//    │  ├─ progress(i / (N / 100))        before each tile; true cancels
//    │  ├─ fillTile                       clamped: edge pixels repeat, so the
//    │  │                                 network never sees an artificial border
//    │  │                                 (k > 1 skips it: the shrink reads the
//    │  │                                 same clamped pixels from the photo)
//    │  ├─ shrink by s                    one window covers s*s more of the
//    │  │                                 photo (k < 0 keeps the residual)
//    │  ├─ invalidateCache + runModel     the back-end caches layer results;
//    │  │                                 each tile is a new input
//    │  ├─ output size check              the core copy reads T x T pixels
//    │  └─ enlargeTileCore (s >= 2)       the S x S core of the output
//    │     or copyTileCore (s = 1)        enlarged back by s (k < 0: minus
//    │                                    the residual, restoring lost
//    │                                    detail) into predictionImage
//    └─ finish                            progress 100, "tilessplit" and
//                                         "Device" settings, result view
//
// Every stop (memory, rescaling, cancel, network failure, a standard
// exception) releases the run's images and predictionImage and returns an
// empty result with its text in errorText; only a completed run touches the
// settings.
#include "AILayers/AILayers.h"

#include "AILayers/ModelLogic.h"
#include "AILayers/owned_image.h"
#include "AILayers/row_workers.h"
#include "AILayers/tile_fill.h"
#include "AILayers/tile_geometry.h"
#include "AILayers/tile_steps.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <atomic>
#include <limits>

namespace {

// Tiled predictions in progress, across all facades.
std::atomic<int32_t> enterCount{0};

// Raises enterCount for one call, or throws when another call holds it.
class EnterGuard {
public:
    EnterGuard()
    {
        int32_t idle = 0;
        if (!enterCount.compare_exchange_strong(idle, 1))
            throw AILayersException();
    }
    ~EnterGuard() { enterCount.fetch_sub(1); }
    EnterGuard(const EnterGuard&) = delete;
    EnterGuard& operator=(const EnterGuard&) = delete;
};

constexpr const char* memoryFailureText =
    "Not enough RAM to process the image. Please try to downscale the image or add more RAM\n";
constexpr const char* memoryFailureLog =
    "Not enough RAM to process the image. Please try to downscale the image or add more ram";

void logLine(const AILayers& facade, const std::string& text)
{
    if (facade.loggingEnabled)
        addLineToTempLog("ailayers.log", text);
}

// Runs every tile into facade.predictionImage. False on a stop, whose text
// (if any) is already in facade.errorText.
bool runTiles(AILayers& facade, const image_template<float>& photo, const TileGeometry& g, int k,
              PredictProgressCallback progress, void* context)
{
    ModelLogic& model = *facade.modelLogic;
    const int s = g.factor;
    const int64_t count = g.count();
    OwnedImage<float> tile;
    // The host-side steps split their rows among the machine's cores.
    RowWorkers workers;
    const bool fillsTile = tileIsFilled(g, k);

    int64_t started = 0;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c, ++started) {
            if (fillsTile && tile.empty() && !tile.get().allocate(g.tile, g.tile, photo.channels)) {
                facade.errorText += memoryFailureText;
                logLine(facade, memoryFailureLog);
                return false;
            }
            if (progress && progress(context, tileProgress(started, count)))
                return false;

            if (fillsTile)
                fillTile(photo, g.originX(c), g.originY(r), tile.get(), &workers);

            OwnedImage<float> shrunk;
            OwnedImage<float> residual;
            const bool shrunkOk = s == 1 || shrinkPhotoTile(photo, g, c, r, k, tile.get(), shrunk, residual, &workers);
            if (!shrunkOk) {
                facade.errorText += "AILayers error - failed to allocate memory for rescaling";
                return false;
            }
            const float* input = s >= 2 ? shrunk.data() : tile.data();

            model.invalidateCache();
            logLine(facade, "*** Processing tile " + std::to_string(c) + "x" + std::to_string(r));
            int outChannels = 0;
            float* out = nullptr;
            try {
                out = model.runModel(input, g.window, g.window, photo.channels, &outChannels);
            } catch (const std::exception& error) {
                facade.errorText += std::string("Exception in runModel ") + error.what();
                logLine(facade, "PredictByTilesFloat exception! Quitting");
                return false;
            }
            shrunk.release();
            if (outChannels == 0 || !out) {
                facade.errorText += "\nModel returned 0 channels\n";
                logLine(facade, "PredictByTilesFloat Model returned 0 channels");
                return false;
            }
            const std::string sizeError = outputSizeError(model.getLastOutputSize(), g.window, outChannels);
            if (!sizeError.empty()) {
                facade.errorText += sizeError;
                return false;
            }

            if (!facade.predictionImage.realloc(photo.width, photo.height, outChannels)) {
                facade.errorText += memoryFailureText;
                logLine(facade, memoryFailureLog);
                return false;
            }
            // Enlarged back to tile size: only the core is kept, so only the
            // core is computed, straight into the output.
            if (s >= 2)
                enlargeTileCore(out, outChannels, residual.get(), g, c, r, facade.predictionImage, &workers);
            else
                copyTileCore(out, g, c, r, facade.predictionImage);
        }
    }
    return true;
}

// Completion of a run: the final progress call and the settings that count
// runs and name the device.
void finishRun(AILayers& facade, PredictProgressCallback progress, void* context)
{
    if (progress)
        progress(context, 100.0f);
    // A counter of runs: at its largest value it stays there instead of
    // overflowing into a negative count.
    if (facade.tilesSplit < std::numeric_limits<int32_t>::max())
        facade.tilesSplit += 1;
    setToReg("AILayers", "tilessplit", std::to_string(facade.tilesSplit));
    setToReg("AILayers", "Device", facade.modelLogic->getNNEngineInformation(facade.productName.c_str(), nullptr));
    if (facade.loggingEnabled && !facade.predictionImage.empty())
        logLine(facade, "PredictByTilesFloat Done, returning " + std::to_string(facade.predictionImage.data[0]));
}

// Why a photo cannot be tiled at all, or "".
std::string photoError(const image_template<float>& photo)
{
    if (photo.width <= 0 || photo.height <= 0)
        return std::string();
    if (!photo.data)
        return "the image has no pixel data";
    if (photo.channels < 1)
        return "the image has " + std::to_string(photo.channels) + " channels";
    return std::string();
}

} // namespace

image_template<float> AILayers::predictByTilesFloat(image_template<float> image, int window, int step, int k,
                                                    PredictProgressCallback progress, void* context)
{
    log("*predictByTilesFloat start");
    const EnterGuard guard;
    try {
        if (!modelLogic) {
            predictionImage.release();
            return image_template<float>();
        }
        std::string why;
        const std::optional<TileGeometry> geometry = tileGeometry(image.width, image.height, window, step, k, why);
        if (why.empty())
            why = photoError(image);
        if (!why.empty()) {
            errorText += "AILayers error - tiled prediction refused: " + why + "\n";
            predictionImage.release();
            return image_template<float>();
        }
        if (!runTiles(*this, image, *geometry, k, progress, context)) {
            predictionImage.release();
            return image_template<float>();
        }
        finishRun(*this, progress, context);
        return predictionImage;
    } catch (const std::exception& error) {
        const std::string text = std::string("Exception in predictByTilesFloat: ") + error.what();
        errorText += text;
        log(text);
        predictionImage.release();
        return image_template<float>();
    }
}

float* AILayers::predictByTilesFloat(const float* pixels, unsigned int width, unsigned int height,
                                     unsigned int channels, int window, int step, int k,
                                     PredictProgressCallback progress, void* context)
{
    // The view is never released: the pixels stay the caller's. Sizes beyond
    // the int range turn negative here and are refused by the geometry.
    const image_template<float> photo = viewOf(const_cast<float*>(pixels), int(width), int(height), int(channels));
    return predictByTilesFloat(photo, window, step, k, progress, context).data;
}
