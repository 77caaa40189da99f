/*
 * Sets up the editor's look on the current Dear ImGui style: every corner rounding becomes 4, and
 * each colour it assigns is a neutral grey (equal red, green and blue) chosen from the level
 * constants, with its own alpha. The levels are named by the part they mostly paint, and `grey`
 * turns a level and an alpha into the ImVec4 the style stores.
 */
#include "engine/UiTheme.h"

#include <imgui.h>

namespace {

// The theme's greys (r = g = b).
constexpr float color_for_text = 0.9f;
constexpr float color_for_head = 0.25f;
constexpr float color_for_area = 0.2f;
constexpr float color_for_body = 0.1f;
// 165/255 ≈ 0.647, and average_gray below is 105/255 ≈ 0.412: between the head and text levels.
constexpr float color_for_pops = 165.0f / 255.0f;
constexpr float average_gray = 105.0f / 255.0f;

ImVec4 grey(float level, float alpha)
{
    return ImVec4(level, level, level, alpha);
}

} // namespace

void SetupThemes()
{
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 4.0f;
    style.ChildRounding = 4.0f;
    style.FrameRounding = 4.0f;
    style.GrabRounding = 4.0f;
    style.PopupRounding = 4.0f;
    style.ScrollbarRounding = 4.0f;

    // Indexed by ImGuiCol_ values; any entry not assigned below keeps whatever the style already
    // held.
    ImVec4* colors = style.Colors;
    colors[ImGuiCol_Text] = grey(color_for_text, 1.0f);
    colors[ImGuiCol_TextDisabled] = grey(average_gray, 1.0f);
    colors[ImGuiCol_WindowBg] = grey(color_for_body, 1.0f);
    colors[ImGuiCol_PopupBg] = grey(color_for_body, 0.95f);
    // Border and border shadow are the same opaque grey as the window background, so window edges
    // blend into the window.
    colors[ImGuiCol_Border] = grey(color_for_body, 1.0f);
    colors[ImGuiCol_BorderShadow] = grey(color_for_body, 1.0f);
    colors[ImGuiCol_FrameBg] = grey(color_for_area, 0.7f);
    colors[ImGuiCol_FrameBgHovered] = grey(color_for_head, 0.5f);
    colors[ImGuiCol_FrameBgActive] = grey(color_for_head, 0.5f);
    colors[ImGuiCol_TitleBg] = grey(color_for_body, 1.0f);
    colors[ImGuiCol_TitleBgActive] = grey(color_for_body, 1.0f);
    // Collapsed titles, the menu bar and the scroll bar track are drawn at alpha 0.1, nearly
    // transparent over what lies behind them.
    colors[ImGuiCol_TitleBgCollapsed] = grey(color_for_area, 0.1f);
    colors[ImGuiCol_MenuBarBg] = grey(color_for_area, 0.1f);
    colors[ImGuiCol_ScrollbarBg] = grey(color_for_area, 0.1f);
    colors[ImGuiCol_ScrollbarGrab] = grey(color_for_head, 0.9f);
    colors[ImGuiCol_ScrollbarGrabHovered] = grey(color_for_head, 0.95f);
    colors[ImGuiCol_ScrollbarGrabActive] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_CheckMark] = grey(color_for_text, 1.0f);
    colors[ImGuiCol_SliderGrab] = grey(color_for_text, 0.7f);
    colors[ImGuiCol_SliderGrabActive] = grey(color_for_text, 0.8f);
    colors[ImGuiCol_Button] = grey(color_for_head, 0.8f);
    colors[ImGuiCol_ButtonHovered] = grey(color_for_head, 0.9f);
    // A pressed button drops to alpha 0.1, far fainter than its 0.8 at rest and 0.9 under the
    // mouse.
    colors[ImGuiCol_ButtonActive] = grey(color_for_head, 0.1f);
    // Headers and resize grips look the same at rest, hovered and active: they give no hover
    // feedback.
    colors[ImGuiCol_Header] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_HeaderHovered] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_HeaderActive] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_ResizeGrip] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_ResizeGripHovered] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_ResizeGripActive] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_PlotLines] = grey(color_for_text, 1.0f);
    colors[ImGuiCol_PlotHistogram] = grey(color_for_text, 1.0f);
    colors[ImGuiCol_PlotLinesHovered] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_PlotHistogramHovered] = grey(color_for_head, 1.0f);
    colors[ImGuiCol_TableHeaderBg] = grey(color_for_pops, 1.0f);
    // Selected text is backed by the text grey at alpha 0.3.
    colors[ImGuiCol_TextSelectedBg] = grey(color_for_text, 0.3f);
}
