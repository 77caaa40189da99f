// PhotoEngine: the face-size estimate and the network downscale factor.
//
// Index of this file:
// [SECTION] Estimate (not built yet)
// [SECTION] Network scale and selector (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Estimate (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: -1.0 means no estimate was made.
float PhotoEngine::FaceSizePredict()
{
    return -1.0f;
}

//-----------------------------------------------------------------------------
// [SECTION] Network scale and selector (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: 1 is the factor that leaves the photo unscaled.
int PhotoEngine::CalcNetDownscaleK(int /*base*/)
{
    return 1;
}

// Not built yet: digit keys 0..6 switch the model revision.
bool PhotoEngine::SwitchModelRevision()
{
    return false;
}

// Not built yet: the resolution selector's row of four buttons.
bool PhotoEngine::RadioFaceSize()
{
    return false;
}

bool PhotoEngine::LiveIcons()
{
    return false;
}
