// PhotoEngine: one opening of the editor window and its resources.
//
// Index of this file:
// [SECTION] Window lifecycle
// [SECTION] Colour profile hand-over
#include "engine/PhotoEngine.h"

#include "engine/ImGuiToast.h"
#include "engine/ImageListSteps.h"
#include "engine/WindowFrameCounter.h"
#include "platform/window_shell.h"
#include "utils/settings_store.h"

#include <stdexcept>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Window lifecycle
//-----------------------------------------------------------------------------

// One window (Show):
//   "WIN_MAX" read; standalone: the resolution choice from "resolution"
//   StartMetalWindow               the shell's loop, until the editor or the user ends it
//     Prepare                      before the first frame: resources, then the photo's
//                                  textures (the prediction starts)
//     LoadWindow                   each frame: a save step when due, the main window,
//                                  false once the status left Running and Applying
//                                  (a save in progress finished first)
//     PostWindowRender             after each frame
//     Close                        the close button: a save in progress finished,
//                                  Closed, then the threads stop
//   Running -> Closed; prediction stopped, image list and toasts cleared; texture
//   ids forgotten (the store released them with the window)

namespace {

// The stored resolution choice: an empty text, or one that is not a number,
// means none was made (-1).
int32_t storedResolutionChoice(const std::string& text)
{
    try {
        return parseSettingInt(text, -1);
    } catch (const std::logic_error&) { // invalid_argument, out_of_range
        return -1;
    }
}

// The window's end, also when it failed: no prediction or list thread may
// outlive the window that drew it, and the texture store released every
// texture with the window, so a later window of this engine makes its
// resources and textures again.
void endWindow(PhotoEngine& engine)
{
    engine.StopNetProcessing();
    engine.ClearBatching();
    ImGui::RemoveAllNotifications();

    std::lock_guard<std::mutex> lock(engine.predictionLock);
    for (void** texture : {&engine.headerTexture, &engine.swapIconTexture, &engine.zoomIconTexture,
                           &engine.brushIconTexture, &engine.eraserIconTexture, &engine.deleteIconTexture,
                           &engine.displayTexture, &engine.originalTexture})
        *texture = nullptr;
    for (void*& texture : engine.faceSizeIconTextures)
        texture = nullptr;
    for (void*& texture : engine.handIconTextures)
        texture = nullptr;
    for (void*& texture : engine.presetIconTextures)
        texture = nullptr;
    for (void*& texture : engine.liveIconTextures)
        texture = nullptr;
    engine.retiredTextures[0] = engine.retiredTextures[1] = nullptr;
    // A later window's context may take this one's address and frame count.
    engine.scaleReadContext = nullptr;
}

} // namespace

uint8_t& windowFrameCounter()
{
    static uint8_t frame = 0;
    return frame;
}

EngineStatus PhotoEngine::Show(bool /*unused*/, bool modal)
{
    getFromReg(settingsSection, "WIN_MAX", "");
    if (standaloneMode) {
        const int32_t choice = storedResolutionChoice(getFromReg(settingsSection, "resolution", "0"));
        std::lock_guard<std::mutex> lock(predictionLock);
        *resolutionRef = choice;
    }

    PhotoEngine* self = this;
    try {
        StartMetalWindow(&self, modal);
    } catch (...) {
        // Not caught here (the window's failure is its caller's), only ended.
        endWindow(*this);
        throw;
    }
    EngineStatus running = EngineStatus::Running;
    status.compare_exchange_strong(running, EngineStatus::Closed);
    endWindow(*this);
    return status.load();
}

std::string PhotoEngine::GetTitle()
{
    return displayName + versionText + " " + currentPath;
}

void PhotoEngine::Prepare()
{
    PrepareResources();
    PrepareImage();
}

bool PhotoEngine::LoadWindow(int width, int height)
{
    uint8_t& frame = windowFrameCounter();
    if (saving && frame % 60 == 0)
        UpdateSave(false);
    else
        ++frame;

    LoadMainWindow(width, height);

    const EngineStatus now = status.load();
    if (now == EngineStatus::Running || now == EngineStatus::Applying)
        return true;
    finishSaveBeforeWindowEnds(*this);
    busy = false;
    StopNetProcessing();
    return false;
}

// A save the user asked for is finished first, while the status still lets
// the prediction it may wait for run. Then the status changes: a running
// prediction sees it at its next tile and stops, so the join below never
// holds the window until a full-size prediction ends. A close during Apply
// ends the window unapplied as well.
void PhotoEngine::Close()
{
    finishSaveBeforeWindowEnds(*this);
    EngineStatus open = EngineStatus::Running;
    if (!status.compare_exchange_strong(open, EngineStatus::Closed) && open == EngineStatus::Applying)
        status.compare_exchange_strong(open, EngineStatus::Closed);

    ClearBatching();
    StopNetProcessing();
    ImGui::RemoveAllNotifications();
    if (standaloneMode)
        setToReg(settingsSection, "resolution", std::to_string(*resolutionRef));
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
