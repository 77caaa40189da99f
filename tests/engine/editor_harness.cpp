/*
 * Reads the last headless frame: drewTexture scans every draw list's commands for a texture, and
 * view finds the editor's image child among the context's windows.
 */
#include "tests/engine/editor_harness.h"

#include <imgui_internal.h>

#include <cstring>

namespace engine_test {

bool EditorHarness::drewTexture(void* id)
{
    const ImDrawData* data = ImGui::GetDrawData();
    // No draw data yet gives false; a command with no elements does not count.
    for (int list = 0; data && list < data->CmdListsCount; ++list)
        for (const ImDrawCmd& command : data->CmdLists[list]->CmdBuffer)
            if (command.TextureId == id && command.ElemCount > 0)
                return true;
    return false;
}

// Child windows are named "<parent>/<id>_<hash>".
ImGuiWindow* EditorHarness::view()
{
    ImGuiContext& context = *ImGui::GetCurrentContext();
    for (ImGuiWindow* window : context.Windows)
        if (std::strstr(window->Name, "/Images_") && window->Active)
            return window;
    return nullptr;
}

} // namespace engine_test
