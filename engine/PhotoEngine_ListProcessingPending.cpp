// PhotoEngine: the list processing's entry points, until the image list's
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

// Until the list has a lock of its own nothing else changes the entries
// while the question is asked (the processing has been joined).
void PhotoEngine::resetListEntryStates()
{
    for (BatchImage& entry : batchImages)
        entry.state = 0;
}
