#include "shell/menu_strip.h"

#include "engine/PhotoEngine.h"

#include <imgui.h>

#include <exception>
#include <functional>
#include <string>

namespace {

// A menu action must not end the window: disableGPU throws on a stored
// value that is not a number, and the error is shown like the editor's own.
void runAction(PhotoEngine& engine, const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        engine.raiseErrorToast(error.what());
    }
}

} // namespace

float menuStripHeight()
{
    return ImGui::GetFrameHeight();
}

void drawMenuStrip(PhotoEngine& engine, float windowWidth, float windowHeight)
{
    const float height = menuStripHeight();
    ImGui::SetNextWindowPos(ImVec2(0.0f, windowHeight - height));
    ImGui::SetNextWindowSize(ImVec2(windowWidth, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    const bool visible = ImGui::Begin("##Corvalle menu strip", nullptr, flags);
    ImGui::PopStyleVar(4);
    if (visible && ImGui::BeginMenuBar()) {
        if (ImGui::BeginMenu("GPU")) {
            for (int device = 0; device < 3; ++device) {
                const std::string label = "Switch to GPU " + std::to_string(device);
                if (ImGui::MenuItem(label.c_str()))
                    runAction(engine, [&] { engine.switchGPU(device); });
            }
            if (ImGui::MenuItem("Disable GPU"))
                runAction(engine, [&] { engine.disableGPU(-1); });
            ImGui::Separator();
            ImGui::TextDisabled("Takes effect when the plug-in starts next.");
            ImGui::EndMenu();
        }
        if (ImGui::MenuItem("Check version"))
            runAction(engine, [&] { engine.CheckVersion(true); });
        ImGui::EndMenuBar();
    }
    ImGui::End();
}
