// PhotoEngine: the full-resolution output and saving.
//
// Index of this file:
// [SECTION] Output (not built yet)
// [SECTION] Saving (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Output (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: the blended photo as RGBA.
bool PhotoEngine::GetOutputImageNonMasked(float* /*out*/, bool /*flag*/)
{
    return false;
}

// Products that offer a soft-light layer write it; the base has none.
bool PhotoEngine::GetOutputImageMasked(float* /*out*/, bool /*flag*/)
{
    return true;
}

// Not built yet: `out` is left untouched and no output exists.
bool PhotoEngine::GetOutputImage(float*& /*out*/, ProgressCallback /*callback*/, bool /*flag*/)
{
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Saving (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: keep the callback (ConsoleCallback when null).
void PhotoEngine::SaveImage(std::string /*path*/, bool /*first*/, bool /*second*/, ProgressCallback /*callback*/)
{
}

// Not built yet: one step of the save state machine.
void PhotoEngine::UpdateSave(bool /*verbose*/)
{
}
