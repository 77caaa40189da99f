// Runs an editor window in a test: on the calling thread, on the private
// display, with a clock that never sleeps (frames follow one another at
// once; pacing has tests of its own), and a safety net: a window still open
// after `safetySeconds` of the wall clock is closed and the test fails, so a
// broken window never hangs the test run. The net counts time, not frames:
// frames that follow one another at once say nothing of how long the
// machine takes for what a test waits for.
#pragma once

#include "shell/editor_window.h"
#include "shell/frame_pacer.h"
#include "tests/support/x11_windows.h"

#include <functional>
#include <optional>
#include <vector>

class PhotoEngine;

namespace testing_support {

// A pacing clock that never sleeps: sleeping moves its time forward and
// records the time slept until.
class InstantClock : public FrameClock {
public:
    double now() override { return time; }
    void sleepUntil(double until) override
    {
        sleeps.push_back(until);
        if (until > time)
            time = until;
    }
    double time = 1000.0;
    std::vector<double> sleeps;
};

struct WindowTestOptions {
    int width = 800;
    int height = 600;
    double safetySeconds = 120.0;
    FrameClock* clock = nullptr; // an InstantClock of the run when null
    std::function<void(FrameSizes&)> adjustSizes;
    std::function<void(GLFWwindow*, const FrameReport&)> afterFrame;
};

// The frames drawn; the window ended by the engine, the close request, or
// the safety net.
long runTestWindow(PhotoEngine& engine, const WindowTestOptions& options);

// Asks the window to close as its close button does (the loop then calls
// Close and ends the window).
void requestClose(GLFWwindow* window);

// What a window of this process shows, once everything GLFW sent for it has
// reached the server (in the after-frame hook: the frame just presented).
std::optional<x11::RgbaImage> captureShown(GLFWwindow* window);

} // namespace testing_support
