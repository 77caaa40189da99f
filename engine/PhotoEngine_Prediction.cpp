// PhotoEngine: the prediction thread and the retouch computation.
//
// Index of this file:
// [SECTION] Prediction thread
// [SECTION] Retouch computation
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Prediction thread
//-----------------------------------------------------------------------------

void PhotoEngine::StopNetProcessing()
{
    if (netThread.joinable())
        netThread.join();
}

// Not built yet: start netThread unless a run is pending.
void PhotoEngine::StartNetProcessingInThread()
{
}

// Not built yet: stop the run, reload the model, start a new run.
void PhotoEngine::ReUpdateImage(bool /*resetProcessed*/)
{
}

//-----------------------------------------------------------------------------
// [SECTION] Retouch computation
//-----------------------------------------------------------------------------

// Products supply the prediction and blend.
void PhotoEngine::UpdateImage(bool /*display*/, ProgressCallback /*callback*/, bool /*force*/)
{
}
