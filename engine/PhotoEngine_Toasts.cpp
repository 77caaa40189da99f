// PhotoEngine: raising toasts, and collecting the ids of those raised while a
// call without a window runs. The list and its drawing live in ImGuiToast.cpp.
//
// Index of this file:
// [SECTION] Raising toasts
#include "engine/PhotoEngine.h"

#include "engine/ImGuiToast.h"

//-----------------------------------------------------------------------------
// [SECTION] Raising toasts
//-----------------------------------------------------------------------------

// Texts come from files, the network and servers: they are copied as they are
// and never used as a format.
void PhotoEngine::SetToast(int milliseconds, const char* text, const char* title)
{
    ImGuiToast toast;
    toast.dismissTime = milliseconds;
    toast.creationTime = ImGui::ToastClockNow();
    copyToastText(toast.title, title);
    copyToastText(toast.content, text);
    const uint64_t id = ImGui::InsertNotification(toast);
    std::lock_guard<std::mutex> lock(raisedToastsLock);
    if (collectingToasts)
        raisedToasts.push_back(id);
}

void PhotoEngine::beginCollectingToasts()
{
    std::lock_guard<std::mutex> lock(raisedToastsLock);
    collectingToasts = true;
    raisedToasts.clear();
}

std::vector<uint64_t> PhotoEngine::endCollectingToasts()
{
    std::lock_guard<std::mutex> lock(raisedToastsLock);
    collectingToasts = false;
    std::vector<uint64_t> raised;
    raised.swap(raisedToasts);
    return raised;
}

void PhotoEngine::SetToast(int milliseconds, std::string text, std::string title)
{
    SetToast(milliseconds, text.c_str(), title.c_str());
}

void PhotoEngine::raiseErrorToast(const std::string& text)
{
    SetToast(kErrorToastMs, text, productTitle + " Error");
}

void PhotoEngine::raiseSaveFailureToast(const std::string& text)
{
    SetToast(30000, text, "Saving failed!");
}
