/*
 * Drops the tooltip when a modal is open and the current window's root is another window.
 */
#include "ui/tooltip.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace ImGuiTooltip {

void Show(const char* text)
{
    const ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    if (modal && ImGui::GetCurrentWindow()->RootWindow != modal)
        return;
    ImGui::SetTooltip("%s", text);
}

} // namespace ImGuiTooltip
