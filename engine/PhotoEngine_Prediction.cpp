// PhotoEngine: the prediction thread.
//
// Index of this file:
// [SECTION] Prediction thread
// [SECTION] Progress and cancel
// [SECTION] Retouch computation
//
// StartNetProcessingInThread()      window's thread; one run at a time
//   pending run: dropped            the pending run shows the current state
//   join the finished thread, busy, processed cleared, counter raised
//   netThread: runPrediction        UpdateImage(true, none, true), then the
//                                   counter lowered and busy cleared
// ReUpdateImage(resetProcessed)     Reloading stops the run at its next tile,
//                                   LoadModel, Running (Applying kept), a
//                                   new run
// pluginProgressCallback            progress, the host's callback, and stop
//                                   once the status leaves Running/Applying
#include "engine/PhotoEngine.h"

#include "AILayers/AILayers.h"

#include <exception>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Prediction thread
//-----------------------------------------------------------------------------

void PhotoEngine::StopNetProcessing()
{
    if (netThread.joinable())
        netThread.join();
}

void PhotoEngine::StartNetProcessingInThread()
{
    if (pendingPredictions.load() >= 1)
        return;
    StopNetProcessing();
    busy = true;
    processed = false;
    // Apply waits for this run's result, not an earlier one's.
    resultReady = false;
    pendingPredictions += 1;
    try {
        netThread = std::thread(&PhotoEngine::runPrediction, this);
    } catch (const std::exception&) {
        // A thread the system refuses is an error for the user, not the end
        // of the host; the counter must not wait for a run that never comes.
        pendingPredictions -= 1;
        busy = false;
        recordError("Failed to process image: thread constructor failed");
    }
}

void PhotoEngine::runPrediction()
{
    try {
        UpdateImage(true, nullptr, true);
    } catch (const std::exception& error) {
        // UpdateImage turns the prediction's own failures into texts; what
        // still escapes (memory, a texture) ends this run only.
        failFromPredictionThread(error.what());
    } catch (...) {
        failFromPredictionThread("unknown exception");
    }
    pendingPredictions -= 1;
    busy = false;
}

void PhotoEngine::failFromPredictionThread(const std::string& what)
{
    EngineStatus current = status.load();
    while ((current == EngineStatus::Running || current == EngineStatus::Applying) &&
           !status.compare_exchange_weak(current, EngineStatus::Failed)) {
    }
    recordError("Exception in processing image: " + what);
}

void PhotoEngine::ReUpdateImage(bool resetProcessed)
{
    // An Apply the user gave while the old run went on still stands: the
    // window applies the new run's result.
    const EngineStatus before = status.exchange(EngineStatus::Reloading);
    StopNetProcessing();
    LoadModel(ModelSystem::OpenCL, true);
    status = before == EngineStatus::Applying ? EngineStatus::Applying : EngineStatus::Running;
    if (!imageHandler.image.data)
        return;
    if (resetProcessed)
        processed = false;
    StartNetProcessingInThread();
}

//-----------------------------------------------------------------------------
// [SECTION] Progress and cancel
//-----------------------------------------------------------------------------

bool PhotoEngine::pluginProgressCallback(void* context, float percent)
{
    if (!context)
        return false;
    PhotoEngine* engine = static_cast<PhotoEngine*>(context);
    engine->progress = percent / 100.0f;
    if (engine->progressCallback)
        engine->progressCallback(engine, percent);
    const EngineStatus current = engine->status.load();
    return current != EngineStatus::Running && current != EngineStatus::Applying;
}

//-----------------------------------------------------------------------------
// [SECTION] Retouch computation
//-----------------------------------------------------------------------------

// Products supply the prediction and blend.
void PhotoEngine::UpdateImage(bool /*display*/, ProgressCallback /*callback*/, bool /*force*/)
{
}
