// PhotoEngine: the list processing's entry point, until the image list's
// processing is built.
//
// Index of this file:
// [SECTION] List processing (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] List processing (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: " Start Processing " and " Resume " start nothing.
void PhotoEngine::startListProcessing()
{
}
