// PhotoEngine: the editor screen, where the user compares, sets the sliders,
// paints the mask, zooms, and applies or cancels.
//
// Index of this file:
// [SECTION] Drawing hooks
// [SECTION] Editor screen
// [SECTION] Header row
// [SECTION] Bottom row
// [SECTION] Apply and Cancel
//
// ShowMainImageEditor(W, H, listPanelHeight), once per frame with a photo:
//   header row       "Original" (or Space), PutToHeader ("Preview", warmth),
//                    the strength slider, the layer check box (hosted mode)
//   ToolsButtons     the tool column (PhotoEngine_MaskBrush.cpp)
//   RightButtons     the product's hook beside the view
//   ShowImages       the image view (PhotoEngine_ImageView.cpp)
//   bottom row       About, the preview redrawn once for the slider, the
//                    face-size selector (a change predicts again), the zoom
//                    row, then Apply (hosted) or the list's actions
//                    (standalone), and " Cancel "
//   Applying         "ProgressApply" until the result is ready
//
// The strength slider asks for one redraw per changed value and one more on
// release; the redraw runs after the view, so the frame shows the new value.
#include "engine/PhotoEngine.h"

#include "AILayers/AILayers.h"
#include "engine/BottomRowLayout.h"
#include "engine/ImGuiToast.h"
#include "ui/editor_style.h"
#include "ui/imgui_keys.h"
#include "ui/tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace {

constexpr ImGuiWindowFlags kApplyProgressFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;

const char* const kApplyProgress = "ProgressApply";
const char* const kNoResult = "Failed to process image: there is no retouched result to apply.";

// The space the list's strip takes at the bottom while a list exists.
int listSpace(int batchState, int listPanelHeight)
{
    return batchState != 0 ? listPanelHeight : 0;
}

// Where the bottom row's items right of the zoom row begin in this frame's
// mode: the mode's actions, the list's buttons, " Cancel ".
float rightItemsX(const PhotoEngine& engine, float width)
{
    using namespace BottomRowLayout;
    const int32_t state = engine.batchState;
    float x = CancelX(width);
    if (!engine.standaloneMode)
        x = std::min(x, ApplyButtonsX(width, engine.feedbackButtonEnabled, engine.feedbackLabel.c_str()));
    else if (state == 0)
        x = std::min(x, SaveButtonsX(width, engine.feedbackButtonEnabled, engine.feedbackLabel.c_str()));
    else if (state == 2 || state == 4)
        x = std::min(x, ListActionX(width, state));
    if (ListRowShown(state))
        x = std::min(x, ListButtonsX(width, true, state));
    return x;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Drawing hooks
//-----------------------------------------------------------------------------

// Products draw into these; the base draws nothing.
bool PhotoEngine::PutToProgress()
{
    return false;
}

bool PhotoEngine::PutToHeader()
{
    return false;
}

bool PhotoEngine::PutSecondSlider()
{
    return false;
}

void PhotoEngine::RightButtons(int /*x*/, int /*height*/)
{
}

//-----------------------------------------------------------------------------
// [SECTION] Editor screen
//-----------------------------------------------------------------------------

void PhotoEngine::ShowMainImageEditor(int width, int height, int listPanelHeight)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::Spacing();

    // Header row.
    drawOriginalButton();
    const bool wide = PutToHeader();
    const float layerWidth = layerName.empty() ? 0.0f : ImGui::CalcTextSize(layerName.c_str()).x;
    const int sliderWidth = int(float(width) / 2.0f - layerWidth);
    if (!wide)
        ImGui::SameLine(centre.x - float(sliderWidth / 2) + 24.0f);
    else
        ImGui::SameLine();
    ImGui::PushItemWidth(float(sliderWidth));
    if (!alphaName.empty() && strengthSlider())
        previewUpdateRequested = true;
    ImGui::PopItemWidth();
    if (!standaloneMode && layerOptionEnabled && !layerName.empty()) {
        ImGui::SameLine(float(width) - ImGui::GetFrameHeight() - layerWidth - style.DisplayWindowPadding.x);
        bool layerOption = *maskRef;
        if (ImGui::Checkbox(layerName.c_str(), &layerOption)) {
            std::lock_guard<std::mutex> lock(predictionLock);
            *maskRef = layerOption;
        }
    } else {
        ImGui::Spacing();
    }

    // Tool column, the product's column and the image view side by side.
    ImGui::Spacing();
    ImGui::Spacing();
    const ImVec2 viewTop = ImGui::GetCursorPos();
    ToolsButtons();
    ImGui::SetCursorPosY(viewTop.y);
    RightButtons(int(3.0f * style.ScrollbarSize - 20.0f),
                 int(float(height) - ImGui::GetCursorPosY() - 55.0f - float(listSpace(batchState, listPanelHeight))));
    ImGui::SetCursorPos(viewTop);
    ShowImages(int(float(width) - 3.0f * style.ScrollbarSize), height - listSpace(batchState, listPanelHeight));

    // Bottom row.
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::Spacing();
    LoginDialog();
    if (previewUpdateRequested) {
        previewUpdateRequested = false;
        UpdateImage(true, nullptr, false);
    }
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 2.0f);
    if (ShowResolutionSelector()) {
        // Another face size: the cached prediction no longer fits.
        processed = false;
        StopNetProcessing();
        LoadModel(ModelSystem::OpenCL, true);
        StartNetProcessingInThread();
    }
    drawZoomRow(centre.x, rightItemsX(*this, float(width)));
    if (!standaloneMode)
        drawApplyButton(width);
    else
        ShowBatchInterface();
    if (status.load() == EngineStatus::Applying)
        updateApplying();

    ImGui::SameLine();
    ImGui::SetCursorPosX(BottomRowLayout::CancelX(float(width)));
    if (ImGui::Button(" Cancel "))
        cancelEditing();
}

//-----------------------------------------------------------------------------
// [SECTION] Header row
//-----------------------------------------------------------------------------

// Held (the mouse on it, or Space) it shows the unretouched photo; the view
// swaps textures, so no prediction or blend runs.
void PhotoEngine::drawOriginalButton()
{
    if (!originalButtonEnabled)
        return;
    {
        const EditorStyle::HeldColours colours(showOriginal);
        const bool clicked = ImGui::Button("Original");
        const bool active = ImGui::IsItemActive();
        showOriginal = clicked || active || shortcutHeld(GLFW_KEY_SPACE);
        if (ImGui::IsItemHovered() && !active)
            ImGuiTooltip::Show("Hold to view original photo");
    }
    ImGui::SameLine();
}

bool PhotoEngine::strengthSlider()
{
    const std::string format = EditorStyle::EscapeFormat(alphaName) + ": %.0f";
    // Clamped also when typed in (Ctrl + click): the value is the setting the
    // retouch and the saved photo read.
    const bool moved =
        ImGui::SliderFloat("##alpha", &blendSliderValue, 0.0f, alphaMax, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    DisableTranslate();
    // A typed "-0" passes the clamp; it is 0.
    blendSliderValue = std::max(0.0f, blendSliderValue);
    // Escape in a typed value puts the old value back in the frame the field
    // closes, no longer active: that change is stored as well.
    if (ImGui::IsItemActive() || moved) {
        const float value = blendSliderValue / 100.0f;
        bool store = false;
        {
            std::lock_guard<std::mutex> lock(predictionLock);
            // Written so that NaN on either side counts as a change.
            store = !(value == *alphaRef) || !blendSliderActive;
            if (store)
                *alphaRef = value;
        }
        blendSliderActive = true;
        return store;
    }
    if (blendSliderActive) {
        // One more redraw on release.
        blendSliderActive = false;
        return true;
    }
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Bottom row
//-----------------------------------------------------------------------------

// The zoom asked for, in percent, between "-" and "+"; the view clamps the
// target to 1..3 in its next frame. Centred in the window, unless that would
// put it under the items on either side: in a narrow window with a list, the
// list's buttons reach past the centre.
void PhotoEngine::drawZoomRow(float centreX, float rightItemsX)
{
    // Rounded, not truncated: sixty wheel notches of 1/30 sum to a little
    // under 3 in floats, and the label read 299% at the largest zoom.
    const std::string percent = std::to_string(int(std::lround(zoomTarget * 100.0f))) + "%";
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float percentWidth = ImGui::CalcTextSize(percent.c_str()).x;
    const float rowWidth =
        EditorStyle::ButtonWidth("  -  ") + percentWidth + EditorStyle::ButtonWidth("  +  ") + 2.0f * spacing;
    // The face-size selector ends with SameLine: the cursor is where the
    // next item of the row may begin. Pushed off the centre, the row keeps a
    // double spacing from its neighbours, so it still reads as a group.
    ImGui::SameLine(BottomRowLayout::ZoomRowX(centreX - EditorStyle::ButtonWidth("  -  ") - percentWidth / 2.0f + 24.0f,
                                              rowWidth, ImGui::GetCursorPosX() + spacing,
                                              rightItemsX - 2.0f * spacing));
    if (ImGui::Button("  -  "))
        zoomTarget -= 0.5f;
    ImGui::SameLine();
    ImGui::TextUnformatted(percent.c_str());
    ImGui::SameLine();
    if (ImGui::Button("  +  "))
        zoomTarget += 0.5f;
}

//-----------------------------------------------------------------------------
// [SECTION] Apply and Cancel
//-----------------------------------------------------------------------------

void PhotoEngine::drawApplyButton(int width)
{
    ImGui::SameLine(BottomRowLayout::ApplyButtonsX(float(width), feedbackButtonEnabled, feedbackLabel.c_str()));
    if (feedbackButtonEnabled)
        ShowNotHappyButton();

    const EditorStyle::AccentColours accent;
    // Centred in every frame: the window can change size while a big photo
    // is applied.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(kApplyProgress, nullptr, kApplyProgressFlags)) {
        ImGui::TextUnformatted("Processing in progress...");
        // Apply can also end without a result; then the editor goes on.
        if (status.load() != EngineStatus::Applying)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::Button(" Apply ") || enterPressed) {
        // Only a running editor applies: Enter must not revive a window that
        // is ending.
        EngineStatus expected = EngineStatus::Running;
        status.compare_exchange_strong(expected, EngineStatus::Applying);
    }
}

void PhotoEngine::updateApplying()
{
    // While the progress window reports the prediction, it stays; the apply
    // modal follows it.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        ImGui::OpenPopup(kApplyProgress);

    // The prediction thread sets resultReady before it lowers the counter, so
    // once the counter reads 0 the flag is final.
    if (pendingPredictions.load() != 0)
        return;
    EngineStatus expected = EngineStatus::Applying;
    if (resultReady.load()) {
        status.compare_exchange_strong(expected, EngineStatus::Applied);
        return;
    }
    // The prediction ended without a result (failed, or stopped) and no run
    // is pending that could bring one: the user gets the error and the editor
    // back instead of a window that never ends.
    if (status.compare_exchange_strong(expected, EngineStatus::Running))
        recordError(kNoResult, true);
}

void PhotoEngine::cancelEditing()
{
    ImGui::RemoveAllNotifications();
    if (!standaloneMode) {
        status = EngineStatus::Closed;
        return;
    }
    ClearImageData();
    // Re-binding brings the warmth slider back in line with the bound value.
    SetAlpha(*alphaRef);
    SetSecondAlpha(*secondAlphaRef);
}
