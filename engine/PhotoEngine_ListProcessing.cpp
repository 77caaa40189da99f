// PhotoEngine: processing the image list in one go.
//
// Index of this file:
// [SECTION] Starting and stopping
// [SECTION] The run (batchThread)
// [SECTION] The window's part (every frame)
// [SECTION] Finishing
//
// States used: 3 while the run goes on (the progress window offers the
// resolution selector and Cancel; error toasts wait), 4 when it stopped or
// some entries could not be processed (" Resume " goes on with the entries
// still at 0), 6 when every entry is done (adding files makes the list ready
// again). State 1 is not used: Cancel stays offered for the whole run. A run
// never ends in state 3.
//
// startListProcessing()            window's thread, states 2 and 4
//   the open photo's prediction stopped within one tile (Aborted until joined)
//   pendingPredictions held for the whole run: the window starts no
//   prediction and re-blends nothing while batchThread computes
//   state 3, busy, batchThread
// run (batchThread), per entry at state 0, in list order
//   status "<name> (<place> of <count>)"
//   target Retouched/<stem>_retouched<ext> beside it exists: "Already exists"
//   a format that cannot hold the result: noted, nothing read
//   openInWindow                   the next frame opens the photo (its own
//                                  face-size estimate, display image, textures)
//   too small to retouch: noted; then the folder is made
//   computeOutput                  UpdateImage(false, none, forced): prediction
//                                  with the bound strength, warmth and
//                                  resolution choice, blend at full resolution
//   writeOutput                    bitmap, metadata and profile as a save makes
//                                  them, written only where nothing is: state 4
//                                  "Completed", or 3 "Already exists"; stopped
//                                  before the file has its name: nothing left,
//                                  the entry stays at 0
//   a failed file is noted and the run goes on
// runImageListFrame()              window's thread, every frame
// stopListProcessing(), finishRun()
//                                  join, release, state 4 or 6, photo closed,
//                                  one toast naming the failed files
#include "engine/PhotoEngine.h"
#include "engine/one_line.h"

#include "engine/ImGuiToast.h"
#include "engine/ImageListSteps.h"
#include "engine/NewImageFile.h"
#include "engine/OutputTarget.h"
#include "engine/RetouchableSize.h"
#include "engine/SaveFormats.h"
#include "utils/control_characters.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kListReady = 2;
constexpr int32_t kListProcessing = 3;
constexpr int32_t kListInterrupted = 4;
constexpr int32_t kListDone = 6;

constexpr int kEntryAlreadyExists = 3;
constexpr int kEntryCompleted = 4;

// Holds a Running status at Aborted while a thread is joined, so a running
// tiled prediction stops at its next tile, and sets Running again afterwards.
// Any other status (the caller's Aborted, Closed, Failed) is left alone.
class AbortedWhileJoining {
public:
    explicit AbortedWhileJoining(std::atomic<EngineStatus>& status) : status_(status)
    {
        EngineStatus running = EngineStatus::Running;
        held_ = status_.compare_exchange_strong(running, EngineStatus::Aborted);
    }
    ~AbortedWhileJoining()
    {
        EngineStatus aborted = EngineStatus::Aborted;
        if (held_)
            status_.compare_exchange_strong(aborted, EngineStatus::Running);
    }
    AbortedWhileJoining(const AbortedWhileJoining&) = delete;
    AbortedWhileJoining& operator=(const AbortedWhileJoining&) = delete;

private:
    std::atomic<EngineStatus>& status_;
    bool held_ = false;
};

void finishRun(PhotoEngine& engine);
void runListProcessing(PhotoEngine& engine);

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Starting and stopping
//-----------------------------------------------------------------------------

void PhotoEngine::startListProcessing()
{
    const int32_t state = batchState;
    if ((state != kListReady && state != kListInterrupted) || imageList.runActive || saving ||
        status.load() != EngineStatus::Running || batchImages.empty())
        return;
    // The facade runs one tiled prediction at a time: the open photo's
    // preview gives way first, within one tile.
    {
        AbortedWhileJoining aborted(status);
        StopNetProcessing();
    }
    pendingPredictions += 1;
    {
        std::lock_guard<std::mutex> lock(imageList.lock);
        imageList.predictionsHeld = true;
        imageList.failures.clear();
        imageList.statusText.clear();
        imageList.statusChanged = false;
        imageList.openRequested = false;
        imageList.openAnswered = false;
        imageList.runActive = true;
    }
    imageList.stopRun = false;
    imageList.runEnded = false;
    statusText.clear();
    progress = 0.0f;
    busy = true;
    batchState = kListProcessing;
    try {
        batchThread = std::thread([this] { runListProcessing(*this); });
    } catch (const std::exception&) {
        imageList.runEnded = true;
        finishRun(*this);
        batchState = state;
        recordError("Failed to process the list: thread constructor failed");
    }
}

void PhotoEngine::stopListProcessing()
{
    if (!imageList.runActive)
        return;
    AbortedWhileJoining aborted(status);
    {
        std::lock_guard<std::mutex> lock(imageList.lock);
        imageList.stopRun = true;
    }
    imageList.changed.notify_all();
    finishRun(*this);
}

//-----------------------------------------------------------------------------
// [SECTION] The run (batchThread)
//-----------------------------------------------------------------------------

namespace {

struct NextEntry {
    std::string path;
    std::string name;
    // How the run's summary names it: its name, or its path when another
    // listed photo has the same name (a.jpg from two folders).
    std::string label;
    size_t place = 0;
    size_t count = 0;
};

// A path in the summary: one line, and no longer than a line of the toast.
constexpr size_t kSummaryPathCharacters = 80;
// A name in the summary: with its reason, about a line of the toast. Whole
// long names made a summary taller than the editor.
constexpr size_t kSummaryNameCharacters = 50;

bool runGoesOn(const PhotoEngine& engine)
{
    return !engine.imageList.stopRun && engine.status.load() == EngineStatus::Running;
}

// The first entry still at 0 that this run has not tried: files added while
// the run goes on are taken too; a file that failed is not tried twice.
bool takeNextEntry(PhotoEngine& engine, std::vector<std::string>& tried, NextEntry& next)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    const std::vector<BatchImage>& entries = engine.batchImages;
    for (size_t i = 0; i < entries.size(); ++i) {
        const BatchImage& entry = entries[i];
        if (entry.state != 0 || listsPath(tried, entry.path) || listsPath(engine.imageList.unreadable, entry.path))
            continue;
        tried.push_back(entry.path);
        const bool nameShared = std::count_if(entries.begin(), entries.end(), [&](const BatchImage& other) {
                                    return other.name == entry.name;
                                }) > 1;
        const std::string label = nameShared
                                      ? shortenedInTheMiddle(controlCharactersShown(entry.path), kSummaryPathCharacters)
                                      : shortenedInTheMiddle(entry.name, kSummaryNameCharacters);
        next = {entry.path, entry.name, label, i + 1, entries.size()};
        return true;
    }
    return false;
}

void setEntryState(PhotoEngine& engine, const std::string& path, int state)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    if (BatchImage* entry = findEntry(engine.batchImages, path))
        entry->state = state;
}

void postStatus(PhotoEngine& engine, const std::string& text)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    engine.imageList.statusText = text;
    engine.imageList.statusChanged = true;
}

// The first line of the toast that sums up a run's failures.
constexpr char kFailureSummary[] = "These photos could not be processed:";
// Failures named in the summary; more are counted after them.
constexpr size_t kNamedFailures = 8;

void noteFailure(PhotoEngine& engine, const std::string& text)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    engine.imageList.failures.push_back(text);
}

// lstat: a link at the target counts as there, whatever it points to.
bool somethingAt(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The photo, its display image and textures are what the window draws, so
// they change only on the window's thread: the next frame opens the file.
// False, with the intake's reason when it gave one, when it was not opened.
bool openInWindow(PhotoEngine& engine, const std::string& path, std::string& reason)
{
    ImageListState& list = engine.imageList;
    std::unique_lock<std::mutex> lock(list.lock);
    list.openRequest = path;
    list.openAnswered = false;
    list.openRequested = true;
    list.changed.wait(lock, [&] { return list.openAnswered || list.stopRun; });
    list.openRequested = false;
    reason = list.openFailure;
    return list.openAnswered && list.openSucceeded;
}

// The bound layer option, which the window's thread writes holding the lock.
bool layerChosen(PhotoEngine& engine)
{
    std::lock_guard<std::mutex> lock(engine.predictionLock);
    return *engine.maskRef;
}

// The open photo's full-resolution result as an output array (RGBA floats,
// the caller's), or null. GetOutputImage's computation, forced: the run holds
// the pending count that keeps the window's own calls from computing.
float* computeOutput(PhotoEngine& engine)
{
    const uint64_t before = engine.completedResults.load();
    engine.UpdateImage(false, nullptr, true);
    engine.countOutputComputation();
    if (engine.completedResults.load() == before)
        return nullptr;
    return engine.newOutputArray(layerChosen(engine));
}

// The bitmap a save would make (format from the extension, metadata, profile,
// orientation), written only where nothing is, unless the run is stopped
// before the file has its name. Takes `output`.
NewFileResult writeOutput(PhotoEngine& engine, float* output, const std::string& target, std::string& why)
{
    // A stop (Cancel, a face-size change) that comes during the write leaves
    // the photo unwritten, to be resumed: a file made with the old face size
    // would be kept as done. The join still waits for the encoding to end.
    const StillWanted stillWanted = [&engine] {
        if (engine.imageList.onWriteCheck)
            engine.imageList.onWriteCheck();
        return runGoesOn(engine);
    };
    ImageHandler& handler = engine.imageHandler;
    handler.outputData = output;
    const bool layer = layerChosen(engine);
    NewFileResult result = NewFileResult::Failed;
    why = "not enough memory for its bitmap";
    if (handler.PrepareDataForSaving(target, layer && engine.standaloneMode)) {
        handler.saveFlags = handler.SaveImageICC();
        if (handler.outputBitmap)
            result = writeNewImageFile(handler.outputBitmap.get(), handler.saveFormat, target, handler.saveFlags,
                                       why, stillWanted);
    }
    handler.releaseSaveOutput();
    return result;
}

void processEntry(PhotoEngine& engine, const NextEntry& next)
{
    // The progress window is as wide as its text: a long name would spread it
    // over the editor and push the count past its edge.
    postStatus(engine, shortenedInTheMiddle(next.name, kStatusNameCharacters) + " (" + std::to_string(next.place) +
                           " of " + std::to_string(next.count) + ")");
    const OutputTarget target = outputTargetFor(next.path, "");
    if (somethingAt(target.file)) {
        setEntryState(engine, next.path, kEntryAlreadyExists);
        return;
    }
    // What can be known before the retouch is refused before it, with the
    // reasons the other ways in give, and before the folder is made: a
    // refused photo leaves no empty folder behind.
    const std::string badFormat = saveFormatProblem(target.file);
    if (!badFormat.empty()) {
        noteFailure(engine, next.label + ": " + badFormat);
        return;
    }
    std::string reason;
    if (!openInWindow(engine, next.path, reason)) {
        if (runGoesOn(engine))
            noteFailure(engine,
                        next.label + ": the photo could not be opened" + (reason.empty() ? "" : " (" + reason + ")"));
        return;
    }
    const std::string tooSmall = photoTooSmallReason(engine.imageHandler.image.width, engine.imageHandler.image.height);
    if (!tooSmall.empty()) {
        noteFailure(engine, next.label + ": " + tooSmall);
        return;
    }
    std::string noFolder;
    if (ensureFolder(target.folder, &noFolder) == FolderState::Failed) {
        noteFailure(engine,
                    next.label + ": the folder " + toastPath(target.folder) + " could not be made (" + noFolder + ")");
        return;
    }
    float* output = computeOutput(engine);
    // Stopped: the photo is not written, its entry stays to be resumed.
    if (!runGoesOn(engine)) {
        delete[] output;
        return;
    }
    if (!output) {
        noteFailure(engine, next.label + ": the retouch could not be computed");
        return;
    }
    std::string why;
    switch (writeOutput(engine, output, target.file, why)) {
    case NewFileResult::Written:
        setEntryState(engine, next.path, kEntryCompleted);
        break;
    case NewFileResult::AlreadyExists:
        setEntryState(engine, next.path, kEntryAlreadyExists);
        break;
    case NewFileResult::Failed:
        noteFailure(engine, next.label + ": " + toastPath(target.file) + " could not be written (" + why + ")");
        break;
    case NewFileResult::Stopped:
        // As a stop during the computation: the entry stays to be resumed.
        break;
    }
}

void runListProcessing(PhotoEngine& engine)
{
    try {
        std::vector<std::string> tried;
        NextEntry next;
        while (runGoesOn(engine) && takeNextEntry(engine, tried, next)) {
            try {
                processEntry(engine, next);
            } catch (const std::exception& error) {
                noteFailure(engine, next.label + ": " + error.what());
            }
        }
    } catch (...) {
        // The run ends; what it did stays recorded in the entries.
    }
    engine.imageList.runEnded = true;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] The window's part (every frame)
//-----------------------------------------------------------------------------

namespace {

void openRequestedPhoto(PhotoEngine& engine)
{
    ImageListState& list = engine.imageList;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(list.lock);
        if (!list.openRequested || list.openAnswered)
            return;
        path = list.openRequest;
    }
    // Each photo gets its own face-size estimate here (LoadTexture makes one
    // per photo): its portrait class decides how far the network shrinks it.
    bool errorBefore = false;
    {
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        errorBefore = engine.errorFlag;
    }
    const bool opened = engine.LoadMainTextureFromFile(path);
    if (!opened && !errorBefore) {
        // The run's summary names the photo and why: the error the failed
        // open left would follow it as a second toast without the name.
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        engine.errorFlag = false;
    }
    // Textures only: the run's held count keeps the prediction thread off.
    if (opened)
        engine.PrepareImage();
    // A failed load clears `busy`; the run goes on.
    engine.busy = true;
    engine.progress = 0.0f;
    {
        std::lock_guard<std::mutex> lock(list.lock);
        list.openSucceeded = opened;
        list.openFailure = opened ? std::string() : engine.intakeFailure;
        list.openAnswered = true;
    }
    list.changed.notify_all();
}

void dropUnreadableEntries(PhotoEngine& engine)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    std::vector<std::string>& unreadable = engine.imageList.unreadable;
    if (unreadable.empty())
        return;
    std::vector<BatchImage>& entries = engine.batchImages;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const BatchImage& entry) { return listsPath(unreadable, entry.path); }),
                  entries.end());
    unreadable.clear();
}

} // namespace

void runImageListFrame(PhotoEngine& engine)
{
    ImageListState& list = engine.imageList;
    {
        std::lock_guard<std::mutex> lock(list.lock);
        if (list.statusChanged) {
            engine.statusText = list.statusText;
            list.statusChanged = false;
        }
    }
    openRequestedPhoto(engine);
    dropUnreadableEntries(engine);
    if (list.runActive && list.runEnded)
        finishRun(engine);
    if (engine.metalDevice && engine.metalDevice != list.thumbnailDevice && !engine.batchImages.empty())
        engine.LoadBatching();
    runStandaloneSaveFrame(engine);
}

//-----------------------------------------------------------------------------
// [SECTION] Finishing
//-----------------------------------------------------------------------------

namespace {

// The toast's text for a run's failures. A long list would fill the editor
// (and run past what a toast holds), so the first few are named and the rest
// counted. The list of formats written, which ends every refusal of a
// format, is said once, on the last line that refuses one: said on each, it
// filled the toast.
std::string failureSummary(const std::vector<std::string>& failures)
{
    const size_t named = failures.size() > kNamedFailures + 1 ? kNamedFailures : failures.size();
    std::vector<std::string> lines(failures.begin(), failures.begin() + std::ptrdiff_t(named));
    const std::string note = writtenFormatsNote();
    std::string* lastWithNote = nullptr;
    for (std::string& line : lines) {
        if (line.size() < note.size() || line.compare(line.size() - note.size(), note.size(), note) != 0)
            continue;
        if (lastWithNote)
            lastWithNote->resize(lastWithNote->size() - note.size());
        lastWithNote = &line;
    }
    std::string text = kFailureSummary;
    for (const std::string& line : lines)
        text += "\n" + line;
    if (named < failures.size())
        text += "\n... and " + std::to_string(failures.size() - named) + " more.";
    return text;
}

void finishRun(PhotoEngine& engine)
{
    ImageListState& list = engine.imageList;
    if (engine.batchThread.joinable())
        engine.batchThread.join();

    bool entriesLeft = false;
    std::vector<std::string> failures;
    bool predictionsHeld = false;
    {
        std::lock_guard<std::mutex> lock(list.lock);
        for (const BatchImage& entry : engine.batchImages)
            entriesLeft = entriesLeft || entry.state == 0;
        failures.swap(list.failures);
        predictionsHeld = list.predictionsHeld;
        list.predictionsHeld = false;
        list.openRequested = false;
        list.statusChanged = false;
        list.runActive = false;
    }
    if (predictionsHeld)
        engine.pendingPredictions -= 1;
    engine.busy = false;
    engine.statusText.clear();
    // A caller that already moved the state on (a resolution change) keeps it.
    int32_t processing = kListProcessing;
    engine.batchState.compare_exchange_strong(processing, entriesLeft ? kListInterrupted : kListDone);
    // The run's photo goes: the start screen offers " Resume " or the list.
    engine.ClearImageData();

    // The failed entries are tried again by the next run, whose summary
    // replaces this one: each " Resume " added a copy, and the copies piled
    // up over the controls for hours.
    std::vector<uint64_t> earlierSummaries;
    for (const ImGuiToast& toast : ImGui::NotificationsSnapshot())
        if (std::strncmp(toast.content, kFailureSummary, sizeof(kFailureSummary) - 1) == 0)
            earlierSummaries.push_back(toast.id);
    ImGui::RemoveNotifications(earlierSummaries);
    if (!failures.empty())
        engine.raiseErrorToast(failureSummary(failures));
}

} // namespace
