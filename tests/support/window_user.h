// A person at an editor window: a modal window runs on the thread that
// opened it (the main thread, for GLFW), so the person acts from a thread of
// their own once the window shows, and is told when the window's work ended.
#pragma once

#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// The editor window's title (its first part: the editor adds the photo's
// path in standalone mode).
constexpr const char* editorWindowTitle = "Corvalle Mirevo v.1.019";

// What the person does once the window shows; `ended` turns true when the
// work that opened it has returned.
using WindowUser = std::function<void(x11::WindowId window, const std::atomic<bool>& ended)>;

// Runs `work` on this thread while `user` acts on the first window titled
// `titlePrefix`; a window that never shows fails the test (after a minute)
// and `user` is not called.
void whileWindowShows(const std::function<void()>& work, const WindowUser& user,
                      const std::string& titlePrefix = editorWindowTitle);

// Runs the program `arguments` (as runProgram) while `user` acts on its first
// window titled `titlePrefix`, and gives the program's run. When no such
// window shows within a minute the test fails and the program is ended (the
// close button of any window it shows, then SIGTERM, then SIGKILL), where it
// would have been waited for without end.
ProgramRun runWhileWindowShows(const std::vector<std::string>& arguments, const WindowUser& user,
                               const std::string& titlePrefix = editorWindowTitle);

// Return until the window's work ended; after a minute the close button
// instead, so a broken Apply fails the test rather than hanging it.
void pressReturnUntilEnded(x11::WindowId window, const std::atomic<bool>& ended);

// The close button, as a window manager reports it.
void pressCloseButton(x11::WindowId window, const std::atomic<bool>& ended);

// Whether the editor shows its own dark grey at the window's top-right
// corner, where nothing is drawn: neither the black of a window not drawn
// yet nor the much lighter grey with which a modal window (the progress of a
// retouch) dims it.
bool editorUndimmed(const x11::RgbaImage& image);

} // namespace testing_support
