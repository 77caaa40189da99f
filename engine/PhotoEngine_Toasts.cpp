// PhotoEngine: raising toasts. The list and its drawing live in ImGuiToast.cpp.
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
    ImGui::InsertNotification(toast);
}

void PhotoEngine::SetToast(int milliseconds, std::string text, std::string title)
{
    SetToast(milliseconds, text.c_str(), title.c_str());
}
