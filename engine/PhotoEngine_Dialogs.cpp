// PhotoEngine: the progress and resolution dialogs.
//
// Index of this file:
// [SECTION] Progress and resolution dialogs (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Progress and resolution dialogs (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: true when the user picked another face size.
bool PhotoEngine::ShowResolutionSelector()
{
    return false;
}

// Not built yet: the progress modal's body.
void PhotoEngine::ShowProgressWindow()
{
}

// Not built yet: the answers to a resolution change during list processing.
void PhotoEngine::ShowResolutionWasChangedQuestion()
{
}
