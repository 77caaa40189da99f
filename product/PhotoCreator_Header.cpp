// PhotoCreator: the controls it adds to the editor's header row.
//
// Index of this file:
// [SECTION] Warmth slider
// [SECTION] Header row
//
// Each control redraws the preview at once through UpdateImage(true, none,
// false); while a prediction is pending that call does nothing and the
// prediction thread's own redraw picks the change up. The values the
// prediction thread reads are written holding predictionLock.
#include "product/PhotoCreator.h"

#include "ui/editor_style.h"
#include "ui/imgui_keys.h"
#include "ui/tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

bool rowRanPastLimit(float cursorX)
{
    return cursorX > ImGui::GetWindowWidth() / 4.5f;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Warmth slider
//-----------------------------------------------------------------------------

void PhotoCreator::warmthSlider()
{
    const std::string format = EditorStyle::EscapeFormat(secondAlphaName) + ": %.0f";
    // Clamped also when typed in, as the strength slider.
    const bool moved =
        ImGui::SliderFloat(" ", &secondAlphaSlider, 0.0f, secondAlphaMax, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    DisableTranslate();
    // A typed "-0" passes the clamp; it is 0.
    secondAlphaSlider = std::max(0.0f, secondAlphaSlider);
    // Escape in a typed value puts the old value back in the frame the field
    // closes, no longer active: that change is stored as well.
    if (ImGui::IsItemActive() || moved) {
        const float value = secondAlphaSlider / 200.0f;
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(predictionLock);
            // Written so that NaN on either side counts as a change.
            changed = !(value == *secondAlphaRef);
            if (changed)
                *secondAlphaRef = value;
        }
        if (changed)
            UpdateImage(true, nullptr, false);
    }
    ImGui::SameLine(0.0f, -1.0f);
}

bool PhotoCreator::PutSecondSlider()
{
    warmthSlider();
    return rowRanPastLimit(ImGui::GetCursorPosX());
}

//-----------------------------------------------------------------------------
// [SECTION] Header row
//-----------------------------------------------------------------------------

bool PhotoCreator::PutToHeader()
{
    ImGui::SameLine(0.0f, -1.0f);

    // Only this thread writes showMask, so reading it needs no lock.
    const bool maskShown = showMask;
    {
        const EditorStyle::HeldColours colours(maskShown);
        const bool clicked = ImGui::Button("Preview");
        const bool active = ImGui::IsItemActive();
        const bool hovered = ImGui::IsItemHovered();
        const bool held = clicked || active || shortcutHeld(GLFW_KEY_P);
        if (held != maskShown) {
            {
                std::lock_guard<std::mutex> lock(predictionLock);
                showMask = held;
            }
            UpdateImage(true, nullptr, false);
        }
        if (hovered && !active)
            ImGuiTooltip::Show("Hold to view mask");
    }

    ImGui::SameLine(0.0f, -1.0f);
    ImGui::Spacing();
    ImGui::SameLine(0.0f, -1.0f);
    ImGui::PushItemWidth(ImGui::GetWindowWidth() / 5.0f);
    warmthSlider();
    ImGui::PopItemWidth();

    const float x = ImGui::GetCursorPosX();
    ImGui::Spacing();
    return rowRanPastLimit(x);
}
