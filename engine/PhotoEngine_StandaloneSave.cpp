// PhotoEngine: the standalone editor's action row and saving a single photo.
//
// Index of this file:
// [SECTION] Save and Save As
// [SECTION] Action row
// [SECTION] The window's part (every frame)
// [SECTION] The window's end
//
// " Save "      Retouched/<stem>_retouched<ext> beside the photo, as the
//               exported file processing writes it (an earlier save of the
//               same photo is replaced)
// " Save As "   the desktop's save dialog; the format from the extension,
//               refused with a toast when it cannot hold the photo
// Both start the save state machine, which the window's frames step, once
// the photo's prediction has ended (it is the result being saved); the end of
// a written save is announced with the path. A window that ends first (its
// close button) finishes the save before it goes.
#include "engine/PhotoEngine.h"

#include "engine/BottomRowLayout.h"
#include "engine/ImageListSteps.h"
#include "engine/OutputTarget.h"
#include "engine/one_line.h"
#include "engine/SaveFormats.h"
#include "platform/file_chooser.h"
#include "ui/editor_style.h"
#include "utils/control_characters.h"

#include <imgui.h>

#include <cstdio>
#include <mutex>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Save and Save As
//-----------------------------------------------------------------------------

namespace {

// `path` is a copy: it may be the deferred path, which this clears.
void startSaveWhenReady(PhotoEngine& engine, std::string path)
{
    engine.statusText = shortenedInTheMiddle(pathFileName(path), kStatusNameCharacters);
    ImageListState& list = engine.imageList;
    if (engine.pendingPredictions.load() > 0) {
        list.deferredSavePath = path;
        list.deferredSavePhoto = engine.currentPath;
        return;
    }
    list.deferredSavePath.clear();
    engine.SaveImage(path, false, false, nullptr);
    list.announcedSavePath = path;
}

void saveBesidePhoto(PhotoEngine& engine)
{
    const OutputTarget target = outputTargetFor(engine.currentPath, "");
    if (engine.currentPath.empty() || !engine.imageHandler.image.data)
        return;
    // The name beside the photo keeps its extension: a photo read from a
    // format this program does not write is refused before the folder is
    // made, or an empty "Retouched" would be left behind.
    if (const std::string problem = saveFormatProblem(target.file); !problem.empty()) {
        engine.raiseSaveFailureToast("The photo was not saved: " + problem + "; choose one with Save As.");
        return;
    }
    std::string why;
    if (ensureFolder(target.folder, &why) == FolderState::Failed) {
        engine.raiseSaveFailureToast("The photo was not saved: the folder " + toastPath(target.folder) +
                                     " could not be made (" + why + ").");
        return;
    }
    startSaveWhenReady(engine, target.file);
}

// The name Save As proposes: the one " Save " would write, in PNG when the
// photo's own format is one this program does not write (GIF, no
// extension), so that accepting it saves.
std::string suggestedSaveName(const std::string& besidePath)
{
    std::string name = pathFileName(besidePath);
    if (saveFormatProblem(name).empty())
        return name;
    // The name is the stem, "_retouched" and the photo's extension: a last
    // dot, if any, is the extension's.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".png";
}

void saveAsChosenFile(PhotoEngine& engine)
{
    if (!engine.imageHandler.image.data)
        return;
    const OutputTarget beside = outputTargetFor(engine.currentPath, "");
    const std::string path = SelectSaveImageFile(pathFolderPart(engine.currentPath), suggestedSaveName(beside.file));
    if (path.empty())
        return;
    // Refused before the photo is computed, not after.
    const std::string problem = saveFormatProblem(path);
    if (!problem.empty()) {
        engine.raiseSaveFailureToast("The photo was not saved: " + problem + ".");
        return;
    }
    startSaveWhenReady(engine, path);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Action row
//-----------------------------------------------------------------------------

void PhotoEngine::ShowBatchInterface()
{
    const float width = ImGui::GetWindowWidth();
    const int32_t state = batchState;
    if (state == 0) {
        ImGui::SameLine(BottomRowLayout::SaveButtonsX(width, feedbackButtonEnabled, feedbackLabel.c_str()));
        if (feedbackButtonEnabled)
            ShowNotHappyButton();
        if (ImGui::Button(" Save "))
            saveBesidePhoto(*this);
        ImGui::SameLine();
        if (ImGui::Button(" Save As "))
            saveAsChosenFile(*this);
    } else if (state == 2 || state == 4) {
        ImGui::SameLine(BottomRowLayout::ListActionX(width, state));
        bool clicked = false;
        {
            const EditorStyle::AccentColours accent;
            // The start screen has a " Resume " of its own: this one needs another id.
            clicked = ImGui::Button(state == 2 ? " Start Processing " : " Resume ##batching");
        }
        if (clicked)
            startListProcessing();
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The window's part (every frame)
//-----------------------------------------------------------------------------

void runStandaloneSaveFrame(PhotoEngine& engine)
{
    ImageListState& list = engine.imageList;
    if (!list.deferredSavePath.empty()) {
        // The photo was closed or replaced meanwhile: that save is void.
        if (!engine.imageHandler.image.data || engine.currentPath != list.deferredSavePhoto)
            list.deferredSavePath.clear();
        else if (engine.pendingPredictions.load() == 0)
            startSaveWhenReady(engine, list.deferredSavePath);
    }
    if (!list.announcedSavePath.empty() && !engine.saving) {
        if (engine.saveWritten)
            engine.SetToast(10000, "The retouched photo was saved to " + toastPath(list.announcedSavePath),
                           "Photo saved");
        list.announcedSavePath.clear();
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The window's end
//-----------------------------------------------------------------------------

// The user asked for this save and sees the progress window: closing the
// window must not drop it. It runs to its end here, the prediction it waits
// for first; no toast outlives the window, so the outcome goes to the console.
void finishSaveBeforeWindowEnds(PhotoEngine& engine)
{
    ImageListState& list = engine.imageList;
    if (!list.deferredSavePath.empty()) {
        if (engine.imageHandler.image.data && engine.currentPath == list.deferredSavePhoto) {
            // The run goes on to its end: the status has not left Running.
            engine.StopNetProcessing();
            startSaveWhenReady(engine, list.deferredSavePath);
        } else {
            list.deferredSavePath.clear();
        }
    }
    if (!engine.saving)
        return;
    const std::string path = controlCharactersShown(engine.savePath);
    engine.finishSave(false);
    list.announcedSavePath.clear();
    if (engine.saveWritten) {
        std::printf("The retouched photo was saved to %s\n", path.c_str());
        std::fflush(stdout);
    } else {
        const std::string reason = engine.saveError.empty() ? "" : ": " + engine.saveError;
        std::fprintf(stderr, "The photo was not saved to %s%s\n", path.c_str(), reason.c_str());
    }
}
