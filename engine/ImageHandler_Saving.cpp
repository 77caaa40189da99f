// ImageHandler: preparing the output bitmap of a save.
//
// Index of this file:
// [SECTION] Saving (not built yet)
#include "engine/ImageHandler.h"

//-----------------------------------------------------------------------------
// [SECTION] Saving (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: the conversion of outputData into outputBitmap.
bool ImageHandler::PrepareDataForSaving(std::string /*path*/, bool /*alpha*/)
{
    return false;
}

// Not built yet: metadata, orientation, profile and save flags.
int ImageHandler::SaveImageICC()
{
    return 0;
}
