// PhotoEngine: the progress and resolution dialogs. The main window opens the
// modals (PhotoEngine_MainWindow.cpp); these functions draw their bodies and
// end them.
//
// Index of this file:
// [SECTION] Progress window
// [SECTION] Resolution selector
// [SECTION] Resolution question
//
// ShowProgressWindow(), the body of the progress modal while it is open:
//   the product's hook (not while saving), the status line, the bar
//   closes itself once `busy` clears
//   state 1: nothing more
//   states 0 and 3, not saving: the face-size selector; a change predicts
//     again at once (0), or stops the list and asks the question (3)
//   " Cancel "         stops the running work (status Aborted first):
//     list processing (3)   joined, then Running and state 4 (resumable)
//     standalone mode       the photo goes: the start screen or the list
//     hosted mode           Closed: the window ends
#include "engine/PhotoEngine.h"

#include "engine/ImGuiToast.h"

#include <imgui.h>

#include <cstdio>
#include <mutex>

//-----------------------------------------------------------------------------
// [SECTION] Progress window
//-----------------------------------------------------------------------------

void PhotoEngine::ShowProgressWindow()
{
    ImGui::SetWindowFontScale(0.85f);
    if (!saving)
        PutToProgress();
    if (!statusText.empty())
        ImGui::TextUnformatted(statusText.c_str());
    // An empty overlay: no percentage over the bar.
    ImGui::ProgressBar(progress.load(), ImVec2(400.0f, 25.0f), "");
    if (!busy.load())
        ImGui::CloseCurrentPopup();
    if (batchState == 1) {
        ImGui::EndPopup();
        return;
    }

    ImGui::SameLine();
    ImGui::Spacing();
    ImGui::SameLine();
    if ((batchState == 0 || batchState == 3) && !saving && ShowResolutionSelector()) {
        if (batchState == 3) {
            // The list stops and the user is asked what the change means for
            // it, in the next frame; the choice before the change is kept for
            // " Cancel the change ".
            resolutionBeforeChange = previousResolution;
            ImGui::CloseCurrentPopup();
            resolutionChangePending = true;
        } else {
            ReUpdateImage(true);
        }
    }
    if (ImGui::Button(" Cancel "))
        cancelProgress();
    ImGui::EndPopup();
}

void PhotoEngine::cancelProgress()
{
    std::fputs("Cancel\n", stdout);
    std::fflush(stdout);
    // Aborted first, so the running prediction stops at its next tile.
    status = EngineStatus::Aborted;
    if (saving)
        endSave();
    ImGui::RemoveAllNotifications();

    if (batchState == 3) {
        // Aborted until the list's thread has ended, so the photo in progress
        // stops within one tile instead of running to its end at full size.
        stopListProcessing();
        status = EngineStatus::Running;
        batchState = 4;
    } else if (standaloneMode) {
        StopNetProcessing();
        status = EngineStatus::Running;
        ClearImageData();
        if (batchState == 0) {
            // Re-binding brings the warmth slider back in line with the bound value.
            SetAlpha(*alphaRef);
            SetSecondAlpha(*secondAlphaRef);
        }
    } else {
        status = EngineStatus::Closed;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Resolution selector
//-----------------------------------------------------------------------------

bool PhotoEngine::ShowResolutionSelector()
{
    ImGui::SameLine();
    ImGui::Spacing();
    return resolutionEnabled && RadioFaceSize();
}

//-----------------------------------------------------------------------------
// [SECTION] Resolution question
//-----------------------------------------------------------------------------

// Asked after the face size changed during list processing; the processing
// has been stopped and joined before it opens.
void PhotoEngine::ShowResolutionWasChangedQuestion()
{
    if (ImGui::Button(" Start over again ")) {
        resetListEntryStates();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(" Resume "))
        ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(" Cancel the change ")) {
        // The engine's own copy with the choice from before the change; later
        // changes no longer reach the variable the caller had bound.
        std::lock_guard<std::mutex> lock(predictionLock);
        previousResolution = resolutionBeforeChange;
        resolutionRef = &previousResolution;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
