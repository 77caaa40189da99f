// PhotoEngine: the feedback dialog and its upload.
//
// Index of this file:
// [SECTION] Feedback (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Feedback (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: the " Not happy? " button.
void PhotoEngine::ShowNotHappyButton()
{
}

// Not built yet: the feedback modal.
void PhotoEngine::ShowNotHappyWindow()
{
}
