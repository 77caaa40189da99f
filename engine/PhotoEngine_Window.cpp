// PhotoEngine: one opening of the editor window and its resources.
//
// Index of this file:
// [SECTION] Window lifecycle
// [SECTION] Colour profile hand-over
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Window lifecycle
//-----------------------------------------------------------------------------

// Not built yet: no window exists, so the run ends as if closed at once.
EngineStatus PhotoEngine::Show(bool /*unused*/, bool /*modal*/)
{
    EngineStatus expected = EngineStatus::Running;
    status.compare_exchange_strong(expected, EngineStatus::Closed);
    return status.load();
}

std::string PhotoEngine::GetTitle()
{
    return displayName + versionText + " " + currentPath;
}

// Not built yet: PrepareResources(), then PrepareImage().
void PhotoEngine::Prepare()
{
}

// Not built yet: false ends the window.
bool PhotoEngine::LoadWindow(int /*width*/, int /*height*/)
{
    return false;
}

// Not built yet: the window's close button.
void PhotoEngine::Close()
{
}

void PhotoEngine::PostWindowRender()
{
}

//-----------------------------------------------------------------------------
// [SECTION] Colour profile hand-over
//-----------------------------------------------------------------------------

// While an image list is active the thumbnails' profiles do not concern the
// window, so a change waits.
bool PhotoEngine::IsICCChanged()
{
    return batchState == 0 && imageHandler.iccChanged;
}
