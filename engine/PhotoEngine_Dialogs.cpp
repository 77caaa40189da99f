// PhotoEngine: the progress and resolution dialogs, feedback and About.
//
// Index of this file:
// [SECTION] Progress and resolution dialogs (not built yet)
// [SECTION] Feedback (not built yet)
// [SECTION] About (not built yet)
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

//-----------------------------------------------------------------------------
// [SECTION] Feedback (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: the " Not happy? " button.
void PhotoEngine::ShowNotHappyButton()
{
}

//-----------------------------------------------------------------------------
// [SECTION] About (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: the About button and its toast.
void PhotoEngine::LoginDialog()
{
}

// Not built yet: the About text.
std::string PhotoEngine::GetAboutMessage()
{
    return {};
}
