// PhotoCreator: the retouch computation.
//
// Index of this file:
// [SECTION] UpdateImage
// [SECTION] Prediction
// [SECTION] Blend
// [SECTION] Failures
//
// UpdateImage(display, callback, force)
//   pendingPredictions > 0 and not forced   the prediction thread redraws
//   not processed: predictRetouch           once per photo and model
//     CalcNetDownscaleK                     factor k, read under predictionLock
//     TiledPredictionTurn                   one engine of the process at a
//                                           time; a stop ends the wait
//     predictByTilesFloat(1024, 674, k)     the facade's tiled prediction
//     the result refused unless it is one value per photo pixel
//     SetupBuffersOpenCL                    GPU enabled: photo + prediction up
//   blendRetouch                            holding predictionLock:
//     mask overlay                          showMask, or a brush tool on display
//     GPU preview                           display and kernels enabled; a
//                                           failure disables them and falls
//                                           through to the CPU blend
//     CPU preview                           display true: the display straight
//                                           from the photo, resultImage untouched
//     CPU blend                             display false: resultImage (counted),
//                                           clamped unless keepsRange()
//   the preview texture, processed set
//
// Threads: the prediction thread calls UpdateImage(true, none, true); the
// window's thread calls it with force false, which does nothing while a run
// is pending, so the two never compute at once. The blend reads the user's
// inputs (strength, warmth, mask, overlay choice) holding predictionLock,
// under which the window's thread writes them.
#include "product/PhotoCreator.h"

#include "AILayers/AILayers.h"
#include "engine/RetouchableSize.h"
#include "engine/TiledPredictionTurn.h"
#include "product/element_thread_brush_float.h"
#include "product/soft_light.h"
#include "product/soft_light_cpu.h"
#include "product/soft_light_display.h"
#include "utils/settings_store.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kTileWindow = 1024;
constexpr int kTileStep = 674;

const char* const kWorkersFailed = "Failed to process image: a worker thread could not be started.";

bool predictionGoesOn(EngineStatus status)
{
    return status == EngineStatus::Running || status == EngineStatus::Applying;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] UpdateImage
//-----------------------------------------------------------------------------

void PhotoCreator::UpdateImage(bool display, ProgressCallback callback, bool force)
{
    if (pendingPredictions.load() > 0 && !force)
        return;
    const image_template<float>& photo = imageHandler.image;
    if (!photo.data || !resultImage.data || !mask || !displayImage.data)
        return;

    try {
        if (!processed.load() && !predictRetouch(callback))
            return;
    } catch (const std::exception& error) {
        failWithException(error.what());
        return;
    } catch (...) {
        failWithException("");
        return;
    }
    blendRetouch(display);
}

//-----------------------------------------------------------------------------
// [SECTION] Prediction
//-----------------------------------------------------------------------------

bool PhotoCreator::predictRetouch(ProgressCallback callback)
{
    const image_template<float>& photo = imageHandler.image;
    int k = 1;
    {
        // The selector writes the factor's inputs on the window's thread.
        std::lock_guard<std::mutex> lock(predictionLock);
        k = CalcNetDownscaleK(downscaleBase);
    }
    progressCallback = callback;

    AILayers* retouch = aiLayers.empty() ? nullptr : aiLayers[0];
    std::string refusal;
    // The entries refuse such a photo first; one that still gets here
    // (the editor's own files) keeps the reason.
    const std::string tooSmall = photoTooSmallReason(photo.width, photo.height);
    if (retouch && tooSmall.empty()) {
        {
            // Other engines of the process may be predicting: wait for the
            // turn, unless this run is stopped meanwhile (then the stop is
            // reported below as for a run stopped at a tile).
            const TiledPredictionTurn turn([this] { return !predictionGoesOn(status.load()); });
            if (turn.taken())
                prediction = retouch->predictByTilesFloat(photo.data, unsigned(photo.width), unsigned(photo.height),
                                                          3, kTileWindow, kTileStep, k,
                                                          &PhotoEngine::pluginProgressCallback, this);
        }
        const image_template<float>& out = retouch->predictionImage;
        // The blend reads one value per photo pixel; a network with another
        // output shape would be read out of step or past its end.
        if (prediction && (out.data != prediction || out.width != photo.width || out.height != photo.height ||
                           out.channels != 1)) {
            refusal = "The retouch network gave " + out.shape() + " values for a photo of " + photo.shape() +
                      "; one value per pixel is needed.";
            prediction = nullptr;
        }
    }

    const EngineStatus verdict = status.load();
    if (!predictionGoesOn(verdict) || !prediction) {
        if (!processed.load()) {
            std::string why = tooSmall.empty() ? retouchErrorText() : tooSmall;
            if (!refusal.empty())
                why += (why.empty() ? "" : "\n") + refusal;
            if (why.empty())
                why = retouch ? "the retouch network gave no result." : "no retouch network is loaded.";
            const std::string text = "Failed to process image: " + why;
            // A run stopped on purpose (Cancel, a reload) keeps quiet.
            setErrorText(text, verdict != EngineStatus::Aborted && verdict != EngineStatus::Reloading);
        }
        return false;
    }

    if (openCLKernel && openCLKernel->isEnableGPU()) {
        const uint64_t pixels = uint64_t(photo.pixelCount());
        std::unique_ptr<float[]> packed(new float[size_t(pixels) * 4]);
        for (uint64_t i = 0; i < pixels; ++i) {
            packed[4 * i + 0] = photo.data[3 * i + 0];
            packed[4 * i + 1] = photo.data[3 * i + 1];
            packed[4 * i + 2] = photo.data[3 * i + 2];
            packed[4 * i + 3] = prediction[i];
        }
        // A failure also disabled the kernels, so the blend takes the CPU path.
        const std::string error = openCLKernel->SetupBuffersOpenCL(packed.get(), displayImage.data, photo.width,
                                                                   photo.height, displayWidth, displayHeight);
        if (!error.empty())
            recordError(error);
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Blend
//-----------------------------------------------------------------------------

void PhotoCreator::blendRetouch(bool display)
{
    const image_template<float>& photo = imageHandler.image;
    const int w = photo.width;
    const int h = photo.height;
    const int dw = displayWidth;
    const int dh = displayHeight;

    std::string gpuError;
    bool drawn = false;
    {
        std::lock_guard<std::mutex> lock(predictionLock);
        const float strength = *alphaRef;
        const float warmthFactor = *secondAlphaRef + 1.0f;

        if (showMask || (tool != 0 && display)) {
            drawn = ElementThreadBrushFloatRun(photo.data, w, h, mask.get(), prediction, strength,
                                               displayImage.data, dw, dh);
        } else {
            if (display && openCLKernel && openCLKernel->isEnableGPU()) {
                float* preview = displayImage.data;
                gpuError = openCLKernel->RunOpenCLSoftLightPreview(mask.get(), preview, strength, warmthFactor, w,
                                                                   h, dw, dh);
                if (gpuError.empty()) {
                    ClampToUnitRange(displayImage.data, size_t(dw) * size_t(dh) * 4);
                    drawn = true;
                } else {
                    openCLKernel->DisableGPU();
                }
            }
            // The CPU blend serves whenever the GPU preview did not draw, in
            // this same call: a redraw asked for again would be dropped on
            // the prediction thread while its own run is pending.
            // A preview writes the display alone: only the output reads the
            // full-resolution result, and it computes it afresh (display
            // false), so a slider move never pays for it.
            if (!drawn && display) {
                drawn = SoftLightDisplayCpu(photo.data, prediction, mask.get(), w, h, strength, warmthFactor,
                                            displayImage.data, dw, dh);
            } else if (!drawn) {
                drawn = SoftLightBlendCpu(photo.data, prediction, mask.get(), w, h, strength, warmthFactor,
                                          resultImage.data, nullptr, dw, dh, keepsRange());
                if (drawn)
                    ++completedResults;
            }
        }
    }

    if (!gpuError.empty()) {
        setToReg(settingsSection, "DISABLE_GPU", "1");
        setToReg(settingsSection, "GPU_ERROR", gpuError);
        recordError("Interface OpenCL Error: " + gpuError);
    }
    if (!drawn) {
        recordError(kWorkersFailed);
        return;
    }
    LoadTextureFromBytesLocal(displayImage.data, &displayTexture, dw, dh);
    processed = true;
    resultReady = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Failures
//-----------------------------------------------------------------------------

void PhotoCreator::failWithException(const std::string& what)
{
    status = EngineStatus::Failed;
    std::string reason;
    try {
        reason = retouchErrorText();
    } catch (...) {
        // The status already tells the window to close; the text is a bonus.
    }
    // A refusal before the facade ran (a prediction started from inside
    // another's progress callback) leaves its text empty: the exception then
    // says why.
    if (reason.empty())
        reason = what;
    if (reason.empty())
        reason = "no reason was given";
    setErrorText("Exception in processing image: " + reason, true);
}

std::string PhotoCreator::retouchErrorText()
{
    if (aiLayers.empty() || !aiLayers[0])
        return "";
    return aiLayers[0]->getErrorText(2048);
}
