// PhotoEngine: saving the result to an image file.
//
// Index of this file:
// [SECTION] Starting a save
// [SECTION] Save steps
// [SECTION] Writing and ending
//
// SaveImage(path, verbose, synchronous, callback)
//   startSave                     drops a save in progress, step 0
//   synchronous: finishSave, UpdateSave until idle (no window: the file
//                exists on return; a closing window finishes its save so too)
//   otherwise:   the window's frames call UpdateSave while `saving`
// UpdateSave(verbose)             one step per call
//   0  saveFormatProblem, imageTargetProblem   a target that cannot be
//                                       written is refused before the work
//      computeSaveOutput                GetOutputImage into outputData (the
//                                       prediction and blend run here), then
//                                       the console bar's line ended
//   1  PrepareDataForSaving             8- or 16-bit bitmap for the format
//   2  pass
//   3  SaveImageICC                     metadata, orientation, profile, flags
//      writeSavedImage                  the file, then endSave (idle)
#include "engine/PhotoEngine.h"
#include "engine/one_line.h"

#include "engine/ImageFileWriter.h"
#include "engine/SaveFormats.h"
#include "utils/control_characters.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Why `path` cannot take the saved photo, or empty: its format, or what is
// already there under that name.
std::string saveTargetProblem(const std::string& path)
{
    std::string problem = saveFormatProblem(path);
    if (problem.empty())
        problem = imageTargetProblem(path);
    return problem;
}

// The file's bitmap could not be made or was lost for lack of memory.
void failForBitmapMemory(PhotoEngine& engine)
{
    engine.saveError = "not enough memory for the file's image";
    {
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        engine.errorFlag = true;
    }
    engine.SetToast(PhotoEngine::kErrorToastMs, "Image not saved - Allocation failed", "");
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Starting a save
//-----------------------------------------------------------------------------

void PhotoEngine::SaveImage(std::string path, bool verbose, bool synchronous, ProgressCallback callback)
{
    saveProgressCallback = callback ? callback : ConsoleCallback;
    startSave(path);
    if (synchronous)
        finishSave(verbose);
}

void PhotoEngine::finishSave(bool verbose)
{
    // Each call advances the step or ends the save, so this ends after at
    // most four calls.
    while (saving && saveStep >= 0 && saveStep <= 3)
        UpdateSave(verbose);
}

// The status text stays: step 0 puts "Saving.. " before what it says.
void PhotoEngine::startSave(const std::string& path)
{
    imageHandler.releaseSaveOutput();
    savePath = path;
    saveWritten = false;
    saveError.clear();
    progress = 0.0f;
    saveStep = 0;
    saving = true;
    busy = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Save steps
//-----------------------------------------------------------------------------

void PhotoEngine::UpdateSave(bool verbose)
{
    switch (saveStep) {
    case 0:
        statusText = "Saving.. " + statusText;
        if (verbose) {
            const image_template<float>& photo = imageHandler.image;
            const std::string header = "File: " + controlCharactersShown(currentPath) +
                                       "\nSize: " + std::to_string(photo.width) + "x" +
                                       std::to_string(photo.height) + "\n";
            std::fwrite(header.data(), 1, header.size(), stdout);
            std::fflush(stdout);
        }
        if (!resultImage.data) {
            saveError = "there is no retouched photo to save (not enough memory?)";
            raiseSaveFailureToast(
                "Can't save the image - image data missing. Please check that you have enough RAM available");
            endSave();
        } else if (const std::string problem = saveTargetProblem(savePath); !problem.empty()) {
            // Known before the computation: the photo is not computed for a
            // file that cannot take it.
            saveError = problem;
            // Named, as the other write failures are: two refused saves would
            // otherwise raise two toasts the user cannot tell apart.
            raiseSaveFailureToast("Can't save the image - " + toastPath(savePath) + ": " + saveError);
            endSave();
        } else if (const uint64_t writesBefore = errorTextWrites.load(); computeSaveOutput()) {
            saveStep = 1;
        } else {
            saveError = "the result could not be computed";
            // A computation that failed left why in the error text; a caller
            // with no window (the exported functions) has only this line to
            // tell it. An older text (a notice, an earlier photo's) is not
            // this failure's.
            std::string why;
            {
                std::lock_guard<std::mutex> lock(predictionLock);
                if (errorTextWrites != writesBefore)
                    why = onOneLine({errorText});
            }
            if (!why.empty())
                saveError += " (" + why + ")";
            raiseSaveFailureToast("Can't save the image - Failed to prepare image for saving.");
            endSave();
        }
        break;
    case 1:
        // Transparency belongs to a layer saved on its own; in hosted mode the
        // host composites the layer itself.
        if (imageHandler.PrepareDataForSaving(savePath, *maskRef && standaloneMode)) {
            saveStep = 2;
        } else {
            failForBitmapMemory(*this);
            endSave();
        }
        break;
    case 2:
        saveStep = 3;
        break;
    case 3:
        imageHandler.saveFlags = imageHandler.SaveImageICC();
        saveStep = 4;
        writeSavedImage();
        progress = saveWritten ? 1.0f : -0.25f;
        return;
    case 4:
        return;
    default:
        break;
    }
    progress = float(saveStep) * 0.25f;
}

//-----------------------------------------------------------------------------
// [SECTION] Writing and ending
//-----------------------------------------------------------------------------

void PhotoEngine::writeSavedImage()
{
    ImageHandler& handler = imageHandler;
    if (!handler.outputBitmap) {
        // The bitmap was dropped on the way (the photo cleared, or turning it
        // to the camera's orientation ran out of memory).
        failForBitmapMemory(*this);
    } else if (writeImageFile(handler.outputBitmap.get(), handler.saveFormat, savePath, handler.saveFlags,
                              saveError)) {
        saveWritten = true;
    } else {
        raiseSaveFailureToast("Image not saved - the file could not be written: " + toastPath(savePath) + ": " +
                              saveError);
    }
    endSave();
}

bool PhotoEngine::computeSaveOutput()
{
    // Also when the computation throws: the exception is reported on a line
    // of its own.
    struct BarLineEnd {
        PhotoEngine& engine;
        ~BarLineEnd()
        {
            if (engine.consoleBarDrawn)
                EndConsoleBar();
            engine.consoleBarDrawn = false;
        }
    } barLineEnd{*this};
    consoleBarDrawn = false;
    return GetOutputImage(imageHandler.outputData, saveProgressCallback, true);
}

void PhotoEngine::endSave()
{
    imageHandler.releaseSaveOutput();
    busy = false;
    saveStep = -1;
    saving = false;
    statusText.clear();
}
