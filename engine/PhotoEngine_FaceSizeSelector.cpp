// PhotoEngine: the resolution selector, a row of four buttons (automatic and
// the three portrait classes) that overrides the face-size estimate.
//
// Index of this file:
// [SECTION] Automatic button
// [SECTION] Selector
//
// RadioFaceSize()                  inside the current ImGui window
//   " Auto "                       icon of the estimate's class and a label
//   three image buttons            close-up, half-length, full-length
//   a click: SwitchModelRevision   a digit key held switches the revision
//   scaleFactor                    from the settings, read once a frame
//   netDownscaleK                  recomputed
//   true: the prediction must be made again
//
// Dear ImGui 1.86's image buttons take their id from the texture, which is
// null for every icon without a window, so each one is given an id of its own.
#include "engine/PhotoEngine.h"

#include "engine/NetScale.h"
#include "ui/tooltip.h"
#include "utils/settings_store.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <mutex>

namespace {

const ImVec4 kColorActive(1.0f, 1.0f, 1.0f, 0.3f);
const ImVec4 kColorDeactive(0.2f, 0.2f, 0.2f, 0.6f);
const ImVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const char* const kAutoLabel = " Auto ";

struct ClassButton {
    int value;
    const char* tooltip;
};
const ClassButton kClassButtons[] = {
    {1, "Close-up portrait"},
    {2, "Half-length portrait"},
    {3, "Full-length portrait"},
};

//-----------------------------------------------------------------------------
// [SECTION] Automatic button
//-----------------------------------------------------------------------------

// A framed item of an icon of size x size and the label beside it, each
// centred on the taller one. True when clicked.
bool autoButton(float size, ImTextureID icon, const ImVec4& background)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(kAutoLabel);
    const ImVec2 label = ImGui::CalcTextSize(kAutoLabel, nullptr, true);
    const float gap = label.x > 0.0f ? 2.0f : 0.0f;

    const ImVec2 p = window->DC.CursorPos;
    const ImRect box(p, ImVec2(p.x + size + gap + label.x + 4.0f, p.y + ImMax(size, label.y) + 4.0f));
    ImGui::ItemSize(box);
    if (!ImGui::ItemAdd(box, id))
        return false;
    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);

    ImVec2 iconMin(p.x + 2.0f, p.y + 2.0f);
    if (label.y > size)
        iconMin.y += (label.y - size) * 0.5f;
    ImVec2 labelPos(iconMin.x + size + gap, p.y + 2.0f);
    if (size > label.y)
        labelPos.y += (size - label.y) * 0.5f;

    ImGui::RenderFrame(box.Min, box.Max, ImGui::GetColorU32(background), true, ImMin(style.FrameRounding, 2.0f));
    if (icon)
        window->DrawList->AddImage(icon, iconMin, ImVec2(iconMin.x + size, iconMin.y + size), ImVec2(0, 0),
                                   ImVec2(1, 1), ImGui::GetColorU32(kWhite));
    ImGui::RenderText(labelPos, kAutoLabel);
    return pressed;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Selector
//-----------------------------------------------------------------------------

bool PhotoEngine::RadioFaceSize()
{
    const float size = 24.0f * ImGui::GetCurrentWindow()->FontWindowScale;
    // Only this thread writes the choice, so reading it needs no lock.
    int choice = *resolutionRef;
    previousResolution = choice;
    bool changed = false;

    ImGui::SameLine();
    ImTextureID estimateIcon = faceSizeIconTextures[faceSizeIconIndexOf(faceSizeEstimate)];
    if (autoButton(size, estimateIcon, choice == 0 ? kColorActive : kColorDeactive)) {
        SwitchModelRevision();
        choice = 0;
        changed = true;
    }
    if (ImGui::IsItemHovered())
        ImGuiTooltip::Show("Automatic human scale detection");

    for (const ClassButton& button : kClassButtons) {
        ImGui::SameLine();
        ImGui::PushID(button.value);
        const bool clicked =
            ImGui::ImageButton(faceSizeIconTextures[button.value - 1], ImVec2(size, size), ImVec2(0, 0),
                               ImVec2(1, 1), 2, choice == button.value ? kColorActive : kColorDeactive, kWhite);
        ImGui::PopID();
        if (clicked) {
            SwitchModelRevision();
            choice = button.value;
            changed = true;
        }
        if (ImGui::IsItemHovered())
            ImGuiTooltip::Show(button.tooltip);
    }
    ImGui::SameLine();
    ImGui::SameLine();

    // Read every frame, so a change in the settings file takes effect at once,
    // but once only: the progress window and the editor's bottom row may both
    // draw the selector. A text that is not a number counts as the default.
    ImGuiContext* const context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    if (context != scaleReadContext || frame != scaleReadFrame) {
        storedScaleFactor = clampScalePercent(getFromRegIntOr(settingsSection, "scaleFactor", 100));
        scaleReadContext = context;
        scaleReadFrame = frame;
    }
    const float storedScale = storedScaleFactor;

    // The prediction thread reads the choice and the scale holding the lock.
    std::lock_guard<std::mutex> lock(predictionLock);
    scaleFactor = storedScale;
    bool recompute = false;
    if (changed) {
        *resolutionRef = choice;
        const int old = netDownscaleK;
        recompute = CalcNetDownscaleK(downscaleBase) != old || modelLoadPending != modelRevision;
    }
    const float previous = previousScaleFactor;
    previousScaleFactor = scaleFactor;
    netDownscaleK = CalcNetDownscaleK(downscaleBase);
    return previous != scaleFactor || recompute;
}
