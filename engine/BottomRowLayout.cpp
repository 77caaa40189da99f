/*
 * Gives the left x of each button group on the editor's bottom row. Each result is the available
 * width minus the ButtonWidth of the labels that follow, the item spacing and the window padding,
 * so the group ends near the right edge. The results come from the current ImGui style, so an
 * ImGui context must be current.
 */
#include "engine/BottomRowLayout.h"

#include "ui/editor_style.h"

#include <imgui.h>

#include <algorithm>

namespace BottomRowLayout {

using EditorStyle::ButtonWidth;

float ApplyButtonsX(float width, bool feedbackShown, const char* feedbackLabel)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // A shown feedback label reserves its width plus 4 spacings; without one, 3 spacings remain.
    const float feedback =
        feedbackShown ? ButtonWidth(feedbackLabel) + 4.0f * style.ItemSpacing.x : 3.0f * style.ItemSpacing.x;
    return width - feedback - ButtonWidth(" Apply ") - ButtonWidth(" Cancel ") - style.DisplayWindowPadding.x;
}

float SaveButtonsX(float width, bool feedbackShown, const char* feedbackLabel)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float feedback =
        feedbackShown ? ButtonWidth(feedbackLabel) + 6.0f * style.ItemSpacing.x : 4.0f * style.ItemSpacing.x;
    return width - feedback - ButtonWidth(" Save ") - ButtonWidth(" Save As ") - ButtonWidth(" Cancel ") -
           style.DisplayWindowPadding.x;
}

float ListButtonsX(float width, bool photoOpen, int batchState)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    float x = width - ButtonWidth("  Add Images  ") - ButtonWidth(" Clear List ") - 2.0f * style.ItemSpacing.x -
              2.0f * style.DisplayWindowPadding.x;
    // When a photo is open and batchState is not 3, room is kept for two more buttons. Their first
    // label depends on whether batchState is 2.
    if (photoOpen && batchState != 3) {
        // Room for the editor's own buttons on the same line.
        x -= ButtonWidth(batchState == 2 ? " Start processing " : " Resume ") + ButtonWidth(" Cancel ") +
             2.0f * style.ItemSpacing.x;
    }
    return x;
}

float ListActionX(float width, int batchState)
{
    const char* label = batchState == 2 ? " Start Processing " : " Resume ";
    return width - ButtonWidth(" Cancel ") - 2.0f * ImGui::GetStyle().DisplayWindowPadding.x - ButtonWidth(label);
}

float CancelX(float width)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return width - ButtonWidth(" Cancel") - style.DisplayWindowPadding.x - style.ItemSpacing.x;
}

// The row is centred when it fits, shifted left to end at rightLimit otherwise, but never left of
// leftLimit. For example, centred 500, width 300, right 700 gives 400; with leftLimit 450 it gives
// 450.
float ZoomRowX(float centredX, float rowWidth, float leftLimit, float rightLimit)
{
    const float x = std::min(centredX, rightLimit - rowWidth);
    return std::max(x, leftLimit);
}

} // namespace BottomRowLayout
