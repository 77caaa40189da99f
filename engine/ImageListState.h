// The image list's own bookkeeping inside the engine: the lock of the list,
// the thumbnail loader's stop request, and the hand-over between the list
// processing on batchThread and the window's frames.
//
// Who does what while a list is processed:
//   batchThread        picks the next entry, asks a frame to open its photo,
//                      computes the full-resolution result (UpdateImage,
//                      forced) and writes the file; it never touches what
//                      the window draws or the save state machine
//   the window's frames  open each photo the thread asks for (the photo, its
//                      display image and textures change only here, so the
//                      screens can read them as they draw), show the status
//                      text, and finish the run once the thread has ended
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct ImageListState {
    // Guards PhotoEngine::batchImages and every field below that is not atomic.
    // Rule: only the window's thread adds or removes entries (so it may read
    // the list's size without the lock); the loader and the list processing
    // change entries' fields, found again by path, holding the lock. Never
    // held while joining a thread or while holding predictionLock.
    std::mutex lock;
    // Signals a change of the hand-over below (a photo opened, a stop).
    std::condition_variable changed;

    // [Thumbnail loader]
    // ClearBatching's request to end the loader before its walk is through.
    std::atomic<bool> stopThumbnails{false};
    // Paths the loader could not read; the window's next frame drops them.
    std::vector<std::string> unreadable;
    // The window's device when the loader was last started (window's thread):
    // files listed before the window opened get their thumbnails once it has.
    void* thumbnailDevice = nullptr;

    // [List processing]
    // batchThread was started and its run not yet finished (joined).
    bool runActive = false;
    // The run's request to stop: Cancel, a resolution change, closing.
    std::atomic<bool> stopRun{false};
    // batchThread has returned (the next frame finishes the run).
    std::atomic<bool> runEnded{false};
    // pendingPredictions was raised for the run, so the window starts no
    // prediction of its own while it lasts.
    bool predictionsHeld = false;
    // A photo batchThread asks the window's thread to open, and the answer.
    std::string openRequest;
    bool openRequested = false;
    bool openAnswered = false;
    bool openSucceeded = false;
    // Why the intake refused it, when it said.
    std::string openFailure;
    // The status line for the progress window, handed over by the next frame.
    std::string statusText;
    bool statusChanged = false;
    // Files that could not be processed, with the reason, for one toast at
    // the end of the run.
    std::vector<std::string> failures;
    // Test hook, on batchThread: runs each time the writer asks whether the
    // photo in progress is still wanted, so a test can stop the run in the
    // middle of a write. None in the product.
    std::function<void()> onWriteCheck;

    // [Standalone saving] (window's thread only)
    // Asked for while the photo's prediction still ran: starts once it ended.
    std::string deferredSavePath;
    // The photo the deferred save belongs to.
    std::string deferredSavePhoto;
    // The save in progress whose end a toast reports.
    std::string announcedSavePath;
};
