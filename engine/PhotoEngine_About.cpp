// PhotoEngine: the About button and its diagnostic text.
//
// Index of this file:
// [SECTION] About (not built yet)
#include "engine/PhotoEngine.h"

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
